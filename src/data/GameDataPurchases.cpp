// Non-consumables bought in the store: what each product id stands for.
#include <functional>

#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/core/Log.h"
#include "services/Analytics.h"
#include "store/BannerAd.h"
#include "store/PurchasePacks.h"

namespace vg {

namespace {

constexpr int kPiggyBankVehicle = 51;
constexpr int kMaxPackDepth = 4;  // packs listing packs: a loop in the files ends here

bool Grant(const std::string& productId, bool withBonus, int depth) {
    if (depth > kMaxPackDepth) return false;
    const std::string id = productId == "vg.doubler.1" ? "car.pig" : productId;
    if (auto vehicles = VehicleInfoSet::Instance()) {
        if (const VehicleInfo* v = vehicles->GetData(id)) {
            auto& mask = GameData::purchasedVehicles;
            if (GameData::IsUnlocked(mask.data(), mask.size(), v->index)) return true;
            GameData::SetUnlocked(mask.data(), mask.size(), v->index, true);
            if (v->index == kPiggyBankVehicle) GameData::piggybankOwned = true;
            if (withBonus && v->bonusCoins > 0) {
                GameData::AddCoinsByPurchase(v->bonusCoins);
                Analytics::IAPResource(ShopItemDataSet::ShopItemData::COINS, v->bonusCoins);
            }
            return true;
        }
    }
    if (auto costumes = CostumeInfoSet::Instance()) {
        if (const CostumeItemInfo* c = costumes->GetCostume(id)) {
            auto& mask = GameData::purchasedCostumes;
            if (GameData::IsUnlocked(mask.data(), mask.size(), c->index)) return true;
            GameData::SetUnlocked(mask.data(), mask.size(), c->index, true);
            if (withBonus && c->bonusCoins > 0) {
                GameData::AddCoinsByPurchase(c->bonusCoins);
                Analytics::IAPResource(ShopItemDataSet::ShopItemData::COINS, c->bonusCoins);
            }
            return true;
        }
    }
    if (productId == "vg.doubler.1") {  // no piggy-bank vehicle in this catalogue: the doubler alone
        GameData::piggybankOwned = true;
        return true;
    }
    if (productId == "gruvel.removeads") {
        GameData::adsRemoved = true;
        BannerAd::RemoveBanner();
        return true;
    }
    if (productId == "vg.doublerdistance.1") {
        GameData::distanceDoublerOwned = true;
        return true;
    }
    if (const auto* pack = PurchasePacks::GetPackFromPackProductID(productId)) {
        // Every part the game knows; a part of no catalogue is left out, as the pack screen shows.
        for (const auto& part : pack->productIDs)
            if (!Grant(part, withBonus, depth + 1)) engine::LogWarning("pack " + productId + ": no such product " + part);
        return true;
    }
    if (depth > 0) {
        // A pack's coins or power-ups: saved goods, granted with the pack (not again on restore).
        auto shop = ShopItemDataSet::instance();
        if (const auto* item = shop ? shop->GetItem(productId) : nullptr)
            return !withBonus || GameData::AddShopItem(*item, 1);
    }
    return false;
}

}  // namespace

bool GameData::ApplyNonConsumable(const std::string& productId) { return Grant(productId, true, 0); }
bool GameData::RestoreNonConsumable(const std::string& productId) { return Grant(productId, false, 0); }

}  // namespace vg
