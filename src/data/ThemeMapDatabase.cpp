/*
 * Places the player on the world map by comparing distances from GameData with the unlock distance
 * of each location and milestone. Two totals matter: the travelled one, and the applied one that
 * follows it when ApplyDistanceUpdate runs. A location or milestone lying between them is newly
 * reached, so UnlockReachedMilestones has to run before the applied distance catches up. The map
 * and the milestone set each live in a slot of their own, reached through instance(). Several
 * searches walk the lists by position and so rely on ascending unlock distances.
 */
#include "data/ThemeMapDatabase.h"

#include <algorithm>
#include <charconv>

#include "core/DownloadCache.h"
#include "core/Global.h"
#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/DataAssetInstance.h"
#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "data/VehicleInfo.h"
#include "engine/app/Engine.h"
#include "engine/resources/Resources.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/RefFields.h"
#include "ui/DynamicDialog.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(ThemeMapDatabase, "ThemeMapDatabase");
ENGINE_REGISTER_DATA_ASSET(MapMilestoneInfoSet, "MapMilestoneInfoSet");

namespace {

// A function-local static is built at first use, so the slot does not depend on the initialization
// order of other source files.
DataAssetInstance<ThemeMapDatabase>& MapSlot() {
    static DataAssetInstance<ThemeMapDatabase> slot("ThemeMapDatabase");
    return slot;
}
DataAssetInstance<MapMilestoneInfoSet>& MilestoneSlot() {
    static DataAssetInstance<MapMilestoneInfoSet> slot("MapMilestones");
    return slot;
}

engine::Subscription& LowMemoryListener() {
    static engine::Subscription listener;
    return listener;
}

// The low-memory notice reaches whichever map is held at the time.
void ListenForLowMemory() {
    // instance() calls this at each successful read, so the check keeps it to one subscription.
    if (LowMemoryListener().Active()) return;
    LowMemoryListener() = engine::Engine::onLowMemory.Subscribe([] {
        if (auto db = MapSlot().Get()) db->OnLowMemory();
    });
}

// The short names serve the comparisons below: T is the travelled total, A the applied one.
float T() { return GameData::GetTravelledDistanceTotal(); }
float A() { return GameData::GetAppliedDistanceTotal(); }

}  // namespace

void MapLocation::Describe(engine::Fields<MapLocation>& f) {
    f.Field("id", &MapLocation::id);
    f.Field("theme", &MapLocation::theme);
    f.Field("unlockDistance", &MapLocation::unlockDistance);
    f.Field("dioramaPrefabName", &MapLocation::dioramaPrefabName);
    f.Field("iconStr", &MapLocation::iconStr);
    f.Field("secretIDs", &MapLocation::secretIDs);
    f.Field("secretUnlockChance", &MapLocation::secretUnlockChance);
    f.Field("freeVehicleID", &MapLocation::freeVehicleID);
    f.Field("freeCostumeIDs", &MapLocation::freeCostumeIDs);
    f.Field("freeExhaustTrailID", &MapLocation::freeExhaustTrailID);
    f.Field("freeAntennaID", &MapLocation::freeAntennaID);
}

// Without a Global instance the raw id is returned untranslated.
std::string MapLocation::name() const { return Global::instance ? Translation::Get(id) : id; }

// Looks for the pin in the common folder first, then in the folder of the resource root. onRefresh
// runs once a pin is stored, or at once when one is already there; it does not run when both
// folders lack the picture.
void MapLocation::LoadPinsAsync(std::function<void()> onRefresh) {
    if (iconSprite) {
        if (onRefresh) onRefresh();
        return;
    }
    // The map may be unloaded meanwhile: the pin goes to whichever map holds this id then.
    std::string locationId = id;
    std::string first = "res:Common/Map/Pins/" + iconStr;
    std::string second = "res:" + Global::ResourceRoot().value_or("Gruvel") + "/Map/Pins/" + iconStr;
    auto deliver = [locationId, onRefresh](std::shared_ptr<CacheSprite> cached) {
        // Lowered before the map is looked up, so that the early return below keeps the count
        // balanced too. Both callers raise it just before they call deliver.
        --ThemeMapDatabase::texturesLoading;
        auto db = ThemeMapDatabase::instance();
        int index = db ? db->GetMapIndex(locationId) : -1;
        if (index < 0) return;  // the map went away: the completion is dropped
        db->content[static_cast<size_t>(index)].iconSprite = DynamicDialog::FromCache(cached);
        if (onRefresh) onRefresh();
    };
    // The second path and deliver are captured by value because the callback may run after this
    // method has returned.
    DownloadCache::LoadSpriteFromResources(first, [second, deliver](std::shared_ptr<CacheSprite> pin) {
        if (pin) {
            ++ThemeMapDatabase::texturesLoading;
            deliver(pin);
            return;
        }
        DownloadCache::LoadSpriteFromResources(second, [deliver](std::shared_ptr<CacheSprite> other) {
            if (!other) return;  // neither folder has it: the pin stays empty
            ++ThemeMapDatabase::texturesLoading;
            deliver(other);
        });
    });
}

void ThemeMapDatabase::Describe(engine::Fields<ThemeMapDatabase>& f) { f.Field("content", &ThemeMapDatabase::content); }

std::shared_ptr<ThemeMapDatabase> ThemeMapDatabase::instance() {
    auto db = MapSlot().Get();
    // The subscription waits until there is a map whose pictures could be released.
    if (db) ListenForLowMemory();
    return db;
}

void ThemeMapDatabase::SetInstance(const std::shared_ptr<ThemeMapDatabase>& db) { MapSlot().Set(db); }

void ThemeMapDatabase::OnDestroy() { MapSlot().Forget(this); }

// Null outside the map, which lets callers pass index + 1 without a check of their own. The
// pointer leads into content and is valid only until that vector changes.
const MapLocation* ThemeMapDatabase::At(int index) const {
    return index >= 0 && index < Count() ? &content[static_cast<size_t>(index)] : nullptr;
}

// Gives the theme's position in the catalogue, which can differ from its position on the map;
// GetMapIndex gives the latter.
int ThemeMapDatabase::CatalogueIndexOf(const GruvelThemeInfo* theme) {
    auto set = ThemeInfoSet::instance();
    if (!theme || !set) return -1;
    for (int i = 0; i < set->Count(); ++i) {
        const auto& t = set->data[static_cast<size_t>(i)];
        // The same asset may be present as two objects, so an equal path counts as a match as
        // well. Empty paths are excluded, or two themes without a path would be taken for one
        // another.
        if (t.get() == theme || (!theme->Path().empty() && t && t->Path() == theme->Path())) return i;
    }
    return -1;
}

int ThemeMapDatabase::GetMapIndex(const GruvelThemeInfo* theme) const {
    if (!theme) return -1;
    for (int i = 0; i < Count(); ++i) {
        const auto& t = content[static_cast<size_t>(i)].theme;
        if (t.get() == theme || (t && !theme->Path().empty() && t->Path() == theme->Path())) return i;
    }
    return -1;
}

// Goes from catalogue index to map index. A bad index, a theme that is not a GruvelThemeInfo (the
// cast gives null) and a theme without a location all end at 0, so the result cannot tell these
// from the first location.
int ThemeMapDatabase::GetMapIndexForTheme(int themeIndex) const {
    auto set = ThemeInfoSet::instance();
    if (!set || themeIndex < 0 || themeIndex >= set->Count()) return 0;
    auto* theme = dynamic_cast<const GruvelThemeInfo*>(set->data[static_cast<size_t>(themeIndex)].get());
    int index = GetMapIndex(theme);
    return index < 0 ? 0 : index;
}

// The first location with this id wins; -1 when there is none.
int ThemeMapDatabase::GetMapIndex(const std::string& locationId) const {
    for (int i = 0; i < Count(); ++i)
        if (content[static_cast<size_t>(i)].id == locationId) return i;
    return -1;
}

// Uses the stored index and so does not trigger the choice of a theme. Null only when the map has
// no locations.
const MapLocation* ThemeMapDatabase::GetCurrentLocation() const {
    // The current theme's own location (the map need not follow the catalogue's order).
    return At(GetMapIndexForTheme(ThemeInfo::currentIndex()));
}

float ThemeMapDatabase::GetCurrentDistance(bool applied) { return applied ? A() : T(); }

// Searches from the end for a reached location. With unlock distances 0, 500 and 1200 and a
// distance of 700, index 2 fails and index 1 is returned. Index 0 is the answer when nothing later
// is reached, so it is not tested.
int ThemeMapDatabase::GetIndexOfLastUnlockedTheme(bool applied) const {
    float d = GetCurrentDistance(applied);
    for (int i = Count() - 1; i >= 1; --i) {
        float u = content[static_cast<size_t>(i)].unlockDistance;
        // A location after the first with distance 0 is not one that travelling unlocks, so it is
        // passed over.
        if (u > 0 && u <= d) return i;
    }
    return 0;
}

float ThemeMapDatabase::GetDistanceToNextTheme(bool applied) const {
    int next = GetIndexOfLastUnlockedTheme(applied) + 1;
    // Past the last location there is nothing left to reach. In the example of 0, 500 and 1200, a
    // distance of 700 leaves 500 to go.
    if (next >= Count()) return 0;
    return content[static_cast<size_t>(next)].unlockDistance - GetCurrentDistance(applied);
}

// Returns catalogue indexes, not map indexes, with -1 for a location whose theme is not in the
// catalogue. Locations with distance 0 are included.
std::vector<int> ThemeMapDatabase::GetUnlockedThemes() const {
    std::vector<int> out;
    float t = T();
    for (const auto& l : content)
        if (l.unlockDistance <= t) out.push_back(CatalogueIndexOf(l.theme.get()));
    return out;
}

// The last location by position that has a positive distance, 0 if none has. GetFinalLevelIndex
// instead compares the distances themselves and gives -1 for none.
int ThemeMapDatabase::GetLastTheme() const {
    for (int i = Count() - 1; i >= 1; --i)
        if (content[static_cast<size_t>(i)].unlockDistance > 0) return i;
    return 0;
}

bool ThemeMapDatabase::IsMapCompleteAtDistance(float distance) {
    auto db = instance();
    // Without a map nothing remains to unlock, so it counts as complete.
    if (!db || db->content.empty()) return true;
    return distance >= db->content[static_cast<size_t>(db->GetLastTheme())].unlockDistance;
}

bool ThemeMapDatabase::ThemeUnlockReady() const {
    float a = A(), t = T();
    // Once the applied distance has reached the last location, no unlock can be pending. The
    // Count() test protects the access, since GetLastTheme gives 0 for an empty map too.
    if (Count() > 0 && a >= content[static_cast<size_t>(GetLastTheme())].unlockDistance) return false;
    return std::any_of(content.begin(), content.end(), [&](const MapLocation& l) { return a < l.unlockDistance && l.unlockDistance < t; });
}

float ThemeMapDatabase::GetFurthestDistance() const {
    float furthest = 0;
    for (const auto& l : content) furthest = std::max(furthest, l.unlockDistance);
    return furthest;
}

// Gives the location being travelled towards: the first one beyond the distance. With 0, 500 and
// 1200, a distance of 500 gives index 2, and 1200 gives 0 because nothing lies beyond. Negative
// distances count as 0.
int ThemeMapDatabase::GetLevelIndexForDistance(float distance) const {
    float d = std::max(distance, 0.0f);
    for (int i = 0; i < Count(); ++i)
        if (content[static_cast<size_t>(i)].unlockDistance > d) return i;
    return 0;
}

float ThemeMapDatabase::GetUnlockDistanceForLevelIndex(int index) const {
    const MapLocation* l = At(index);
    return l ? l->unlockDistance : 0;
}

int ThemeMapDatabase::GetFinalLevelIndex() const {
    int best = -1;
    for (int i = 0; i < Count(); ++i) {
        float u = content[static_cast<size_t>(i)].unlockDistance;
        // The comparison is strict, so of two equally distant locations the earlier stays.
        if (u > 0 && (best < 0 || u > content[static_cast<size_t>(best)].unlockDistance)) best = i;
    }
    return best;
}

// The pointers lead into content and must not outlive a change to it. The stable sort keeps map
// order among locations with equal distances.
std::vector<const MapLocation*> ThemeMapDatabase::GetAllValidLocations() const {
    std::vector<const MapLocation*> out;
    for (const auto& l : content)
        if (l.unlockDistance > 0 || l.id == FIRST_LEVEL_ID) out.push_back(&l);
    std::stable_sort(out.begin(), out.end(), [](const MapLocation* x, const MapLocation* y) { return x->unlockDistance < y->unlockDistance; });
    return out;
}

// Brings the applied distance level with the earned one, separately for travel, purchases, ads and
// rewards. Each call passes the difference: 900 travelled with 600 applied adds 300.
void ThemeMapDatabase::ApplyDistanceUpdate() {
    if (!GameData::IsLoaded()) return;
    GameData::AddAppliedTravelDistance(GameData::GetBaseTravelledDistanceTotal() - GameData::GetAppliedTravelDistance());
    GameData::AddAppliedDistanceFromPurchase(GameData::GetDistanceFromPurchase() - GameData::GetAppliedDistanceFromPurchase());
    GameData::AddAppliedDistanceFromAds(GameData::GetDistanceFromAds() - GameData::GetAppliedDistanceFromAds());
    GameData::AddAppliedDistanceFromReward(GameData::GetDistanceFromReward() - GameData::GetAppliedDistanceFromReward());
}

float ThemeMapDatabase::GetSecretUnlockChance(int index) const {
    const MapLocation* l = At(index);
    if (!l || l->secretUnlockChance.Empty()) return 0;  // a curve without keys gives nothing
    const MapLocation* next = At(index + 1);
    float t = T();
    // Still short of the next location, the curve is read at the travelled distance. For a
    // location at 500 with the next at 1200, 700 reads at 700, while 200 is raised to 500.
    if (next && t < next->unlockDistance) {
        float lo = l->unlockDistance, hi = next->unlockDistance;
        // std::clamp requires its lower bound not to exceed the upper, and the next location on
        // the map may have the smaller distance, hence min and max.
        return l->secretUnlockChance.Evaluate(std::clamp(t, std::min(lo, hi), std::max(lo, hi)));
    }
    // From the next location onwards, or on the last one, the chance stays at the curve's final
    // key.
    return l->secretUnlockChance.Evaluate(l->secretUnlockChance.LastKeyTime());
}

std::vector<const VehicleInfo*> ThemeMapDatabase::GetSecretVehiclesInTheme(int index) const {
    std::vector<const VehicleInfo*> out;
    const MapLocation* l = At(index);
    auto vehicles = VehicleInfoSet::Instance();
    if (!l || !vehicles) return out;
    // secretIDs mixes vehicles and costumes; ids the vehicle set does not know are skipped here,
    // and GetSecretCostumesInTheme does the same for its own set.
    for (const auto& id : l->secretIDs)
        if (const VehicleInfo* v = vehicles->GetData(id)) out.push_back(v);
    return out;
}

std::vector<const CostumeItemInfo*> ThemeMapDatabase::GetSecretCostumesInTheme(int index) const {
    std::vector<const CostumeItemInfo*> out;
    const MapLocation* l = At(index);
    auto costumes = CostumeInfoSet::Instance();
    if (!l || !costumes) return out;
    for (const auto& id : l->secretIDs)
        if (const CostumeItemInfo* c = costumes->GetCostume(id)) out.push_back(c);
    return out;
}

// Clearing iconSprite also makes LoadPinsAsync load the pin afresh at its next call.
void ThemeMapDatabase::ReleasePictures() {
    for (auto& l : content) {
        l.photoSprite.reset();
        l.iconSprite.reset();
    }
}

void ThemeMapDatabase::OnLowMemory() {
    // The map's own references go first, so that they do not keep the pictures in use during the
    // unload.
    ReleasePictures();
    engine::Resources::UnloadUnusedAssets();
}

// ---- milestones ----

void MapMilestone::Describe(engine::Fields<MapMilestone>& f) {
    f.Field("unlockDistance", &MapMilestone::unlockDistance);
    f.Field("value", &MapMilestone::value);
    f.Field("type", &MapMilestone::type);
}

// The whole text must be a number: "250" gives 250, while "250x", an empty text, a leading space
// or a number too large for int gives 0.
int MapMilestone::Amount() const {
    int n = 0;
    const char* begin = value.data();
    auto [end, error] = std::from_chars(begin, begin + value.size(), n);
    return error == std::errc() && end == begin + value.size() ? n : 0;
}

// Grants the reward without checking whether the milestone is reached or was granted before; that
// is up to the caller.
void MapMilestone::UnlockNode() const {
    int n = Amount();
    switch (type) {
        case Type::Coins: GameData::AddMilestoneCoins(n); break;
        // For costumes and vehicles value holds an id, not an amount. An id the set does not know
        // grants nothing.
        case Type::Costume:
            if (auto set = CostumeInfoSet::Instance(); set && set->GetIndex(value) >= 0) GameData::SetCostumeUnlocked(set->GetIndex(value));
            break;
        case Type::Vehicle:
            if (auto set = VehicleInfoSet::Instance(); set && set->GetIndex(value) >= 0) GameData::SetVehicleUnlocked(set->GetIndex(value));
            break;
        case Type::Shields: GameData::AddShieldsFromMilstone(n); break;
        case Type::Armor: GameData::AddArmorFromMilstone(n); break;
        case Type::LMG: GameData::AddLMGsFromMilstone(n); break;
        case Type::Rockets: GameData::AddRocketsFromMilstone(n); break;
        case Type::NONE: break;
    }
}

void MapMilestoneInfoSet::Describe(engine::Fields<MapMilestoneInfoSet>& f) { f.Field("data", &MapMilestoneInfoSet::data); }

std::shared_ptr<MapMilestoneInfoSet> MapMilestoneInfoSet::instance() { return MilestoneSlot().Get(); }
void MapMilestoneInfoSet::SetInstance(const std::shared_ptr<MapMilestoneInfoSet>& set) { MilestoneSlot().Set(set); }
void MapMilestoneInfoSet::OnDestroy() { MilestoneSlot().Forget(this); }

// Takes the first match in list order, which is the nearest only if data ascends. A milestone
// exactly at the distance counts as passed.
const MapMilestone* MapMilestoneInfoSet::GetNextMilestone(float distance) const {
    for (const auto& m : data)
        if (static_cast<float>(m.unlockDistance) > distance) return &m;
    return nullptr;
}

// Both ends are included, so a milestone on the border of two adjoining ranges is returned for
// both.
std::vector<const MapMilestone*> MapMilestoneInfoSet::GetMilestonesInRange(float start, float end) const {
    std::vector<const MapMilestone*> out;
    for (const auto& m : data) {
        float d = static_cast<float>(m.unlockDistance);
        if (start <= d && d <= end) out.push_back(&m);
    }
    return out;
}

// 0 means either that the first milestone is the last one reached or that none is;
// GetDistanceToNextMilestone tells the two apart by checking the front itself.
int MapMilestoneInfoSet::GetIndexOfLastUnlockedMilestone() const {
    float t = T();
    for (int i = static_cast<int>(data.size()) - 1; i >= 1; --i) {
        int u = data[static_cast<size_t>(i)].unlockDistance;
        if (u > 0 && static_cast<float>(u) <= t) return i;
    }
    return 0;
}

float MapMilestoneInfoSet::GetDistanceToNextMilestone() const {
    if (data.empty()) return 0;
    float t = T();
    // With milestones at 100, 300 and 600, a distance of 50 is answered here with 50. At 350 the
    // search below gives index 1 and so 600 - 350 = 250; at 700 no next one exists and the result
    // is 0.
    if (t < static_cast<float>(data.front().unlockDistance)) return static_cast<float>(data.front().unlockDistance) - t;
    size_t next = static_cast<size_t>(GetIndexOfLastUnlockedMilestone()) + 1;
    if (next >= data.size()) return 0;
    return static_cast<float>(data[next].unlockDistance) - t;
}

bool MapMilestoneInfoSet::MileStoneUnlockReady() const {
    if (data.empty()) return false;
    float a = A(), t = T();
    if (a > static_cast<float>(data.back().unlockDistance)) return false;
    return std::any_of(data.begin(), data.end(), [&](const MapMilestone& m) {
        float d = static_cast<float>(m.unlockDistance);
        return a < d && d < t;
    });
}

void MapMilestoneInfoSet::UnlockNode(int index) const {
    if (index >= 0 && index < static_cast<int>(data.size())) data[static_cast<size_t>(index)].UnlockNode();
}

// Grants the milestones between the applied and the travelled distance and returns their indexes
// in list order. Nothing here marks them as granted: only a risen applied distance keeps a second
// call from granting them again.
std::vector<int> MapMilestoneInfoSet::UnlockReachedMilestones() const {
    std::vector<int> granted;
    // Both totals are read once, so the grants in the loop cannot shift the range.
    float a = A(), t = T();
    for (size_t i = 0; i < data.size(); ++i) {
        float d = static_cast<float>(data[i].unlockDistance);
        // With 100 applied and 300 travelled, a milestone at 300 is granted and one at 100 is not.
        if (a < d && d <= t) {
            data[i].UnlockNode();
            granted.push_back(static_cast<int>(i));
        }
    }
    return granted;
}

}  // namespace vg
