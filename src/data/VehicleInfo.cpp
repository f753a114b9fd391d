/*
 * Prices vehicles, groups them and lays out their shop pages. Prices pass through remote settings
 * first, with the values in code as the fallback. Enabling the catalogue builds the group map that
 * GetGroup reads, so groups are empty before that. The page and theme queries walk the catalogue
 * in order and ask GameData what the player has available. The pointers they return point into the
 * catalogue's own data and hold only while that list is unchanged.
 */
#include "data/VehicleInfo.h"

#include <algorithm>

#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/GruvelBundleManager.h"
#include "data/SeasonsBase.h"
#include "engine/anim/AnimatorController.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Template.h"
#include "services/CloudSettings.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(VehicleInfoSet, "VehicleInfoSet");

void VehicleInfo::Describe(engine::Fields<VehicleInfo>& f) {
    f.Field("set", &VehicleInfo::set);
    f.Field("index", &VehicleInfo::index);
    f.Field("id", &VehicleInfo::id);
    f.Field("groupId", &VehicleInfo::groupId);
    f.Field("premium", &VehicleInfo::premium);
    f.Field("special", &VehicleInfo::special);
    f.Field("specialAbility", &VehicleInfo::specialAbility);
    f.Field("bonusCoins", &VehicleInfo::bonusCoins);
    f.Field("label", &VehicleInfo::label);
    f.Field("available_store", &VehicleInfo::available_store);
    f.Field("available_prizepool", &VehicleInfo::available_prizepool);
    f.Field("available_secret", &VehicleInfo::available_secret);
    f.Field("prefabName", &VehicleInfo::prefabName);
    f.Field("prefabNameGhost", &VehicleInfo::prefabNameGhost);
    f.Field("characterAnimController", &VehicleInfo::characterAnimController);
    f.Field("overrideCoinCost", &VehicleInfo::overrideCoinCost);
    f.Field("overrideCanPurchaseCoins", &VehicleInfo::overrideCanPurchaseCoins);
    f.Field("bundledCostumeID", &VehicleInfo::bundledCostumeID);
    f.Field("themeOverride", &VehicleInfo::themeOverride);
}

const CostumeItemInfo* VehicleInfo::bundledCostume() const {
    if (bundledCostumeID.empty()) return nullptr;
    auto costumes = CostumeInfoSet::Instance();
    return costumes ? costumes->GetData(bundledCostumeID) : nullptr;
}

int VehicleInfo::GetCoinsCost() const {
    // The vehicle's own price wins, remote or local. The default of -1 means none is set, so any
    // negative result falls through, while 0 counts as a real price.
    int remote = CloudSettings::GetInt("coins-for-cars--" + id, overrideCoinCost);
    if (remote >= 0) return remote;
    if (special) return CloudSettings::GetInt("coins-for-cars--special-cost", 3000);
    constexpr int sets = static_cast<int>(std::size(standard_cost));
    // Sets outside the table use the first price: with 11 entries, set -2 and set 11 both cost 300
    // by default, and set 3 costs 700.
    int s = std::max(set, 0);
    if (s >= sets) s = 0;
    // The last set is priced as the first while the "Retro" season runs.
    if (s == sets - 1 && SeasonsBase::IsActive("Retro")) s = 0;
    // The key uses the adjusted set, so during the season the last set also follows the remote
    // price of set 0.
    return CloudSettings::GetInt("coins-for-cars--standard-cost-" + std::to_string(s), standard_cost[s]);
}

std::shared_ptr<engine::Template> VehicleInfo::LoadPrefab() const { return GruvelBundleManager::LoadVehiclePrefabSync(*this); }

std::shared_ptr<engine::Template> VehicleInfo::LoadGhostPrefab() const {
    return GruvelBundleManager::LoadVehicleGhostPrefabSync(*this);
}

void VehicleInfoSet::Describe(engine::Fields<VehicleInfoSet>& f) {
    f.Field("sets", &VehicleInfoSet::sets);
    f.Field("data", &VehicleInfoSet::data);
}

void VehicleInfoSet::OnEnable() {
    // Read before the base call, which may fill the map. On a later enable the ids are already
    // there and the groups are kept as they are.
    bool fresh = idToIndex.empty();
    ItemCatalogue::OnEnable();
    if (!fresh || data.empty()) return;
    // Each group gets one slot per member, filled in catalogue order.
    groups.clear();
    for (const VehicleInfo& v : data) groups[v.groupId].push_back(-1);
    // A free slot is found every time because the first pass made one per member. A group holding
    // vehicles 2 and 5 goes from {-1, -1} to {2, -1} to {2, 5}.
    for (const VehicleInfo& v : data) {
        auto& slots = groups[v.groupId];
        *std::find(slots.begin(), slots.end(), -1) = v.index;
    }
}

std::vector<int> VehicleInfoSet::GetGroup(std::string_view groupId) const {
    auto it = groups.find(groupId);
    return it == groups.end() ? std::vector<int>{} : it->second;
}

void VehicleInfoSet::AppendUnlockedThemes(std::vector<int>& themes) const {
    for (const VehicleInfo& v : data) {
        if (!v.HasThemeOverride() || !GameData::GetVehicleAvailable(v.index)) continue;
        // The search also covers what the caller already put in the list, so those themes are not
        // added again.
        if (std::find(themes.begin(), themes.end(), v.themeOverride) == themes.end()) themes.push_back(v.themeOverride);
    }
}

const VehicleInfo* VehicleInfoSet::GetThemeLocationVehiclesFree(int location, std::string_view freeId) const {
    // The id is looked up in the whole catalogue, so the free vehicle need not belong to the
    // location's set.
    return location < 0 ? nullptr : GetData(freeId);
}

std::vector<const VehicleInfo*> VehicleInfoSet::GetThemeLocationVehicles(int location, std::string_view freeId) const {
    const VehicleInfo* free = GetThemeLocationVehiclesFree(location, freeId);
    std::vector<const VehicleInfo*> candidates;
    for (const VehicleInfo& v : data) {
        // Without a location the page draws on what the player has available; with one, it takes
        // the whole set, available or not.
        bool candidate = location < 0 ? GameData::GetVehicleAvailable(v.index) : v.set == location;
        if (candidate) candidates.push_back(&v);
    }
    std::vector<const VehicleInfo*> page;
    if (free) page.push_back(free);
    // After the free vehicle come the standard ones, then the special ones, each in catalogue
    // order. Comparing pointers is enough to leave out the free one, as both point into the
    // catalogue.
    for (const VehicleInfo* v : candidates)
        if (!v->special && !v->available_secret && v != free) page.push_back(v);
    for (const VehicleInfo* v : candidates)
        if (v->special && !v->available_secret && v != free) page.push_back(v);
    // Secret vehicles come last and only once the player has them, so a location's page does not
    // reveal the others.
    for (const VehicleInfo* v : candidates)
        if (v->available_secret && GameData::GetVehicleAvailable(v->index)) page.push_back(v);
    return page;
}

}  // namespace vg
