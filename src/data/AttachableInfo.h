/*
 * Holds the records for antennas and exhaust trails, with one catalogue for each. The shared base
 * carries the data and the pricing rules, while each derived record adds only its remote key
 * prefixes and its prefab loader. The catalogues turn a location into an ordered shop page by
 * comparing it with each record's set and by asking for ownership through its index.
 */
#pragma once

#include <memory>
#include <string>

#include "data/ItemCatalogue.h"
#include "run/CrashEffect.h"

namespace engine {
class Template;
}

namespace vg {

struct VehicleInfo;

// The fields antennas and exhaust trails share: items a vehicle carries.
struct AttachableInfo {
    // Matched against the shop location. An item left at -1 appears on no location's page unless
    // it is that page's free item.
    int set = -1;
    // The number passed to GameData's availability checks; price keys use the id instead.
    int index = 0;
    std::string id;
    std::string prefabName;
    // Chooses the fallback price and which cash flag applies.
    bool premium = false;
    int bonusCoins = 0;
    // Negative means no override. Zero is a real price and stops the fall back to the tier price.
    int overrideCoinCost = -1;
    int overrideCanPurchaseCoins = -1;  // not read
    // Anything but None moves the item behind the plain ones on a shop page.
    CrashEffect::Effect specialAbility = CrashEffect::None;
    bool available_store = true;
    bool available_prizepool = true;
    // A secret item is listed only once it is owned, unless it is the page's free item.
    bool available_secret = false;
    // Empty means no bundle. When it resolves to a vehicle, that vehicle's coin price replaces the
    // item's own.
    std::string bundledVehicleID;

    // An item that is only secret does not count as active.
    bool active() const { return available_store || available_prizepool; }
    std::string label() const { return id; }  // translated once translations exist
    const std::string& GetID() const { return id; }
    const std::string& GetBundledVehicleID() const { return bundledVehicleID; }
    const VehicleInfo* bundledVehicle() const;

protected:
    // T is the derived record, so both kinds register the same names through their own Fields
    // type. A shared field added here reaches both.
    template <class T>
    static void DescribeShared(engine::Fields<T>& f) {
        f.Field("set", &T::set);
        f.Field("index", &T::index);
        f.Field("id", &T::id);
        f.Field("prefabName", &T::prefabName);
        f.Field("premium", &T::premium);
        f.Field("bonusCoins", &T::bonusCoins);
        f.Field("overrideCoinCost", &T::overrideCoinCost);
        f.Field("overrideCanPurchaseCoins", &T::overrideCanPurchaseCoins);
        f.Field("specialAbility", &T::specialAbility);
        f.Field("available_store", &T::available_store);
        f.Field("available_prizepool", &T::available_prizepool);
        f.Field("available_secret", &T::available_secret);
        f.Field("bundledVehicleID", &T::bundledVehicleID);
    }
    // The price under a remote key prefix ("coins-for-antennas--").
    int CoinsCost(const std::string& prefix) const;
    // Expects a prefix that ends just before the tier name, such as "cash-for-antennas--".
    bool CanPurchaseWithCash(const std::string& prefix) const;
};

struct AntennaInfo : AttachableInfo {
    static void Describe(engine::Fields<AntennaInfo>& f) { DescribeShared(f); }
    int GetCoinsCost() const { return CoinsCost("coins-for-antennas--"); }
    bool GetCanPurchaseWithCash() const { return CanPurchaseWithCash("cash-for-antennas--"); }
    std::shared_ptr<engine::Template> LoadPrefab() const;
};

struct ExhaustTrailInfo : AttachableInfo {
    static void Describe(engine::Fields<ExhaustTrailInfo>& f) { DescribeShared(f); }
    int GetCoinsCost() const { return CoinsCost("coins-for-exhausttrails--"); }
    bool GetCanPurchaseWithCash() const { return CanPurchaseWithCash("cash-for-exhausttrails--"); }
    std::shared_ptr<engine::Template> LoadPrefab() const;
};

class AntennaInfoSet : public ItemCatalogue<AntennaInfoSet, AntennaInfo> {
public:
    static constexpr size_t kMaxItems = 1024;
    static std::string ResourcePath() { return "Common/AntennaInfoSet"; }
    static void Describe(engine::Fields<AntennaInfoSet>& f);
    std::vector<ItemSet> sets;

    // Null for a negative location, since the page of owned items has no free item to lead it.
    const AntennaInfo* GetThemeLocationAntennaFree(int location, std::string_view freeId) const;
    std::vector<const AntennaInfo*> GetThemeLocationAntennas(int location, std::string_view freeId = {}) const;
};

class ExhaustTrailInfoSet : public ItemCatalogue<ExhaustTrailInfoSet, ExhaustTrailInfo> {
public:
    static constexpr size_t kMaxItems = 1024;
    static std::string ResourcePath() { return "Common/ExhaustTrailInfoSet"; }
    static void Describe(engine::Fields<ExhaustTrailInfoSet>& f);
    std::vector<ItemSet> sets;

    const ExhaustTrailInfo* GetThemeLocationExhaustTrailFree(int location, std::string_view freeId) const;
    std::vector<const ExhaustTrailInfo*> GetThemeLocationExhaustTrails(int location, std::string_view freeId = {}) const;
};

}  // namespace vg
