/*
 * Prices antennas and exhaust trails, loads their prefabs and builds their shop pages. Prices and
 * cash flags come from CloudSettings under a key prefix supplied by the item type, unless a
 * bundled vehicle sets the coin price. Both catalogues pass their records to one page template,
 * along with the free item they looked up and the GameData test for ownership of their kind. Pages
 * hold pointers into the catalogue's own vector, so they are valid only while that vector is
 * unchanged.
 */
#include "data/AttachableInfo.h"

#include "data/GameData.h"
#include "data/GruvelBundleManager.h"
#include "data/VehicleInfo.h"
#include "engine/resources/Template.h"
#include "services/CloudSettings.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(AntennaInfoSet, "AntennaInfoSet");
ENGINE_REGISTER_DATA_ASSET(ExhaustTrailInfoSet, "ExhaustTrailInfoSet");

// Looks the vehicle up again on each call; null when no id is set or there is no vehicle
// catalogue.
const VehicleInfo* AttachableInfo::bundledVehicle() const {
    if (bundledVehicleID.empty()) return nullptr;
    auto vehicles = VehicleInfoSet::Instance();
    return vehicles ? vehicles->GetData(bundledVehicleID) : nullptr;
}

// A bundled vehicle's price wins outright. Otherwise a result of 0 or more from the item's own
// remote key is the price, with overrideCoinCost as its default. With the default of -1 and no
// remote value, the tier price applies: 500 for premium or 300 for standard, each adjustable
// remotely.
int AttachableInfo::CoinsCost(const std::string& prefix) const {
    if (const VehicleInfo* v = bundledVehicle()) return v->GetCoinsCost();
    int remote = CloudSettings::GetInt(prefix + id, overrideCoinCost);
    if (remote >= 0) return remote;
    return premium ? CloudSettings::GetInt(prefix + "premium-cost", 500) : CloudSettings::GetInt(prefix + "standard-cost", 300);
}

// The flag belongs to the whole tier, not to one item, and is off unless the settings turn it on.
bool AttachableInfo::CanPurchaseWithCash(const std::string& prefix) const {
    return CloudSettings::GetBoolean(prefix + (premium ? "premium" : "standard"), false);
}

std::shared_ptr<engine::Template> AntennaInfo::LoadPrefab() const { return GruvelBundleManager::LoadAntennaPrefabSync(this); }

std::shared_ptr<engine::Template> ExhaustTrailInfo::LoadPrefab() const {
    return GruvelBundleManager::LoadExhaustTrailPrefabSync(this);
}

namespace {
// The shop page of antennas or trails: the free item, plain items, items with a crash effect, then
// owned secret items; each listed at its first place only.
template <class Record>
std::vector<const Record*> LocationPage(const std::vector<Record>& data, int location, const Record* free,
                                        bool (*available)(int)) {
    // A negative location gathers the available items of every set; otherwise membership of the
    // set decides, owned or not.
    std::vector<const Record*> candidates;
    for (const Record& r : data)
        if (location < 0 ? available(r.index) : r.set == location) candidates.push_back(&r);
    std::vector<const Record*> page;
    auto add = [&](const Record* r) {
        if (std::find(page.begin(), page.end(), r) == page.end()) page.push_back(r);
    };
    if (free) add(free);
    for (const Record* r : candidates)
        if (r->specialAbility == CrashEffect::None && !r->available_secret && r != free) add(r);
    for (const Record* r : candidates)
        if (r->specialAbility != CrashEffect::None && !r->available_secret && r != free) add(r);
    // This pass does not exclude the free item, so a free item that is also secret relies on the
    // check in add to appear once.
    for (const Record* r : candidates)
        if (r->available_secret && available(r->index)) add(r);
    return page;
}
}  // namespace

void AntennaInfoSet::Describe(engine::Fields<AntennaInfoSet>& f) {
    f.Field("sets", &AntennaInfoSet::sets);
    f.Field("data", &AntennaInfoSet::data);
}

// The id is looked up in the whole catalogue, so the free item need not belong to the location's
// set.
const AntennaInfo* AntennaInfoSet::GetThemeLocationAntennaFree(int location, std::string_view freeId) const {
    return location < 0 ? nullptr : GetData(freeId);
}

std::vector<const AntennaInfo*> AntennaInfoSet::GetThemeLocationAntennas(int location, std::string_view freeId) const {
    return LocationPage(data, location, GetThemeLocationAntennaFree(location, freeId), &GameData::IsAntennaAvailable);
}

void ExhaustTrailInfoSet::Describe(engine::Fields<ExhaustTrailInfoSet>& f) {
    f.Field("sets", &ExhaustTrailInfoSet::sets);
    f.Field("data", &ExhaustTrailInfoSet::data);
}

const ExhaustTrailInfo* ExhaustTrailInfoSet::GetThemeLocationExhaustTrailFree(int location, std::string_view freeId) const {
    return location < 0 ? nullptr : GetData(freeId);
}

std::vector<const ExhaustTrailInfo*> ExhaustTrailInfoSet::GetThemeLocationExhaustTrails(int location,
                                                                                        std::string_view freeId) const {
    return LocationPage(data, location, GetThemeLocationExhaustTrailFree(location, freeId),
                        &GameData::IsExhaustTrailAvailable);
}

}  // namespace vg
