/*
 * Buys a vehicle or a costume with coins, both in the same order. An item already owned ends the
 * purchase before any coins move; then Spend books the cost, and only after that is the item
 * unlocked and selected. The save follows once all game data is changed, and analytics come last
 * with the same cost that was charged.
 */
#include "store/CoinPurchase.h"

#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "services/Analytics.h"
#include "ui/CoinBlinger.h"

namespace vg {

namespace {
// The balance checked again and the cost booked; false when the coins are short.
bool Spend(int cost) {
    // A balance equal to the cost is enough. The balance test comes first, so a short balance
    // never reaches the booking call.
    if (GameData::GetTotalCoinCount() < cost || !GameData::SpendCoinsOnProduct(cost)) return false;
    CoinBlinger::SpendCoins(cost);
    return true;
}
}  // namespace

CoinPurchaseResult BuyVehicleWithCoins(const VehicleInfo& v) {
    if (GameData::GetVehicleAvailable(v.index)) return CoinPurchaseResult::AlreadyOwned;
    int cost = v.GetCoinsCost();
    if (!Spend(cost)) return CoinPurchaseResult::NotEnoughCoins;
    GameData::SetVehicleUnlocked(v.index);
    GameData::AddCoinsByCoinsForCars(v.bonusCoins);
    GameData::SetVehicle(v.index);
    GameData::Save(false);
    Analytics::CoinsForProductEvent("Purchased", v.id, cost);
    Analytics::SpendResource("Coins", cost, "Vehicle", v.id);
    return CoinPurchaseResult::Bought;
}

CoinPurchaseResult BuyCostumeWithCoins(const CostumeItemInfo& c) {
    if (GameData::GetCostumeAvailable(c.index)) return CoinPurchaseResult::AlreadyOwned;
    int cost = c.GetCoinsCost();
    if (!Spend(cost)) return CoinPurchaseResult::NotEnoughCoins;
    // A costume bundled with a vehicle unlocks that vehicle instead of its own entry; the costume
    // and its driver are selected either way.
    if (const VehicleInfo* v = c.bundledVehicle()) GameData::SetVehicleUnlocked(v->index);
    else GameData::SetCostumeUnlocked(c.index);
    GameData::SetCostume(c.driver, c.index);
    GameData::SetDriver(c.driver);
    GameData::Save(false);
    Analytics::CoinsForProductEvent("Purchased", c.id, cost);
    Analytics::SpendResource("Coins", cost, "Costume", c.id);
    return CoinPurchaseResult::Bought;
}

}  // namespace vg
