#pragma once

namespace vg {

struct VehicleInfo;
struct CostumeItemInfo;

// What became of a coin purchase.
enum class CoinPurchaseResult {
    AlreadyOwned,    // the player may use it already (bought meanwhile): nothing is spent
    NotEnoughCoins,  // the balance, checked again, is short (coins spent elsewhere meanwhile)
    Bought,
};

// The coin purchase of one vehicle or costume, once its confirmation and wait are over; the
// vehicle and costume tabs of the customization scene and of the shop all buy through it. A
// purchase books the cost as coins spent on products and counts the coin display down by it,
// unlocks the item (a costume that comes with a vehicle unlocks the vehicle), pays a vehicle's
// bonus coins, selects the item (a costume with its driver), saves in the background and
// reports the purchase to analytics.
CoinPurchaseResult BuyVehicleWithCoins(const VehicleInfo& vehicle);
CoinPurchaseResult BuyCostumeWithCoins(const CostumeItemInfo& costume);

}  // namespace vg
