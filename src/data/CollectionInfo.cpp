/*
 * Resolves the item ids of collections into vehicles and costumes, and works out how far the
 * player has come along the reward track. An id's prefix gives its type, and the vehicle and
 * costume catalogues then turn it into a record; ids they do not know are skipped. A collection
 * answers for its own entries, while the set joins those answers in book order and adds the track
 * arithmetic and the legacy collections. Ownership, the selected driver and progress are read from
 * GameData, and LegacyCheck also writes unlocks there. Several methods rely on the stored item
 * counts agreeing with the entry list.
 */
#include "data/CollectionInfo.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "data/GameData.h"
#include "engine/resources/ResourceFields.h"
#include "engine/text/TextUtil.h"
#include "services/CloudSettings.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(CollectionInfo, "CollectionInfo");
ENGINE_REGISTER_DATA_ASSET(CollectionInfoSet, "CollectionInfoSet");

namespace {

std::shared_ptr<VehicleInfoSet> Vehicles() { return VehicleInfoSet::Instance(); }
std::shared_ptr<CostumeInfoSet> Costumes() { return CostumeInfoSet::Instance(); }

// The returned pointer does not keep the catalogue alive, so it must not outlast the loaded
// catalogue. The same holds for costumes and for the lists built from either.
const VehicleInfo* VehicleById(const std::string& id) {
    auto set = Vehicles();
    return set ? set->GetData(id) : nullptr;
}
const CostumeItemInfo* CostumeById(const std::string& id) {
    auto set = Costumes();
    return set ? set->GetData(id) : nullptr;
}

// Strips blanks at both ends: " car.a " has a = 1 and b = 5, so five characters from position 1
// remain. Text of blanks alone gives an empty string.
std::string Trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

template <class T>
void Append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}
// Joins driver by driver, so the two drivers' costumes never mix.
void Append(CollectionInfo::CostumeLists& to, const CollectionInfo::CostumeLists& from) {
    Append(to[0], from[0]);
    Append(to[1], from[1]);
}

}  // namespace

void CollectionInfo::Describe(engine::Fields<CollectionInfo>& f) {
    f.Field("id", &CollectionInfo::id);
    f.Field("label", &CollectionInfo::label);
    f.Field("color", &CollectionInfo::color);
    f.Field("accentColor", &CollectionInfo::accentColor);
    f.Field("itemCost", &CollectionInfo::itemCost);
    f.Field("vehicleCount", &CollectionInfo::vehicleCount);
    f.Field("costumeCount", &CollectionInfo::costumeCount);
    f.Field("locationCount", &CollectionInfo::locationCount);
    f.Field("freeItemIds", &CollectionInfo::freeItemIds);
    f.Field("itemIds", &CollectionInfo::itemIds);
    f.Field("itemUnlockDistance", &CollectionInfo::itemUnlockDistance);
    f.Field("itemUnlockDistanceDefault", &CollectionInfo::itemUnlockDistanceDefault);
    f.Field("alternativeCostumes", &CollectionInfo::alternativeCostumes);
    f.Field("style", &CollectionInfo::style);
}

// Works from the stored counts, not from itemIds, and leaves locations out. With 10 vehicles, 6
// costumes and 4 free ids the result is 12.
int CollectionInfo::NonFreeCount() const { return itemCount() - static_cast<int>(freeItemIds.size()); }

// Only the entry is trimmed; the free ids are compared exactly as stored.
bool CollectionInfo::IsFree(const std::string& entry) const {
    std::string trimmed = Trimmed(entry);
    return std::find(freeItemIds.begin(), freeItemIds.end(), trimmed) != freeItemIds.end();
}

// Counts the entries by type so that itemCount() agrees with the list. An id with no known prefix
// stays in itemIds but raises no count. The collection gets no id, no free items and no
// alternative costumes.
std::shared_ptr<CollectionInfo> CollectionInfo::Create(const std::vector<std::string>& ids) {
    auto c = std::make_shared<CollectionInfo>();
    c->itemIds = ids;
    for (const std::string& id : ids) {
        switch (GetItemType(id)) {
            case vehicle: ++c->vehicleCount; break;
            case costume: ++c->costumeCount; break;
            case location: ++c->locationCount; break;
            case none: break;
        }
    }
    c->style = legacy;
    c->color = {0.5f, 0.5f, 0.5f, 1};
    return c;
}

// Decides by prefix alone, without asking whether a catalogue has the item. The match is
// case-sensitive and starts at the first character, so a leading blank gives none.
CollectionInfo::ItemType CollectionInfo::GetItemType(const std::string& id) {
    static const std::pair<const char*, ItemType> prefixes[] = {
        {"car.", vehicle}, {"id.", vehicle}, {"orvik.", costume}, {"mirela.", costume}, {"themename.", location}};
    for (auto [prefix, type] : prefixes)
        if (id.starts_with(prefix)) return type;
    return none;
}

// A remote value for the collection and position wins. Otherwise the n-th stored distance is used,
// or the default when n is negative or past the list: with three stored distances, n = 3 gives
// itemUnlockDistanceDefault.
float CollectionInfo::GetUnlockDistance(int n) const {
    float fallback = n >= 0 && n < static_cast<int>(itemUnlockDistance.size())
                         ? static_cast<float>(itemUnlockDistance[static_cast<size_t>(n)])
                         : static_cast<float>(itemUnlockDistanceDefault);
    return CloudSettings::GetFloat(id + "-item-unlock-distance--" + std::to_string(n), fallback);
}

int CollectionInfo::GetCollectionCost() const { return CloudSettings::GetInt("coins-for-collection--" + id, itemCost); }

std::vector<std::pair<std::string, std::string>> CollectionInfo::CostumePairs() const {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Clamping at 0 before the cast keeps a negative count from turning into a huge unsigned one.
    // Entries past itemCount() are not examined, so vehicles and costumes must come before
    // locations in itemIds.
    size_t counted = std::min(itemIds.size(), static_cast<size_t>(std::max(itemCount(), 0)));
    for (size_t i = 0; i < counted; ++i) {
        if (GetItemType(itemIds[i]) != costume) continue;
        // Alternatives are matched by rank among the costumes, not by position in itemIds. For
        // car.a, orvik.b, car.c, orvik.d, the last entry has k = 1 and takes
        // alternativeCostumes[1].
        size_t k = pairs.size();
        pairs.emplace_back(itemIds[i], k < alternativeCostumes.size() ? alternativeCostumes[k] : std::string());
    }
    return pairs;
}

// The driver matters only for costumes, where any value but 0 gives the whole alternative list.
// Unlike CostumePairs, this scans itemIds to the end, whatever the counts say.
std::vector<std::string> CollectionInfo::GetItemsByType(ItemType type, int driver) const {
    std::vector<std::string> out;
    if (type == costume) {
        if (driver == 0) {
            for (const std::string& id : itemIds)
                if (GetItemType(id) == costume) out.push_back(id);
        } else {
            out = alternativeCostumes;
        }
        return out;
    }
    for (const std::string& id : itemIds)
        if (GetItemType(id) == type) out.push_back(id);
    return out;
}

std::vector<const VehicleInfo*> CollectionInfo::GetVehicles() const { return GetCollectionVehicles(); }

std::vector<const CostumeItemInfo*> CollectionInfo::GetCostumes() const {
    std::vector<const CostumeItemInfo*> out;
    // Without a current profile, driver 0 is assumed.
    int driver = GameData::current ? GameData::GetDriver() : 0;
    for (const std::string& id : GetItemsByType(costume, driver))
        if (const CostumeItemInfo* c = CostumeById(id)) out.push_back(c);
    return out;
}

// An empty filter accepts every vehicle, and entry order is kept.
std::vector<const VehicleInfo*> CollectionInfo::GetCollectionVehicles(const VehicleFilter& filter) const {
    std::vector<const VehicleInfo*> out;
    for (const std::string& id : GetItemsByType(vehicle, 0)) {
        const VehicleInfo* v = VehicleById(id);
        if (v && (!filter || filter(*v))) out.push_back(v);
    }
    return out;
}

std::vector<const VehicleInfo*> CollectionInfo::GetIapVehicles() const {
    return GetCollectionVehicles([](const VehicleInfo& v) { return v.specialAbility != Vehicle::None; });
}

std::vector<const VehicleInfo*> CollectionInfo::GetFreeVehicles() const {
    return GetCollectionVehicles([this](const VehicleInfo& v) {
        return std::find(freeItemIds.begin(), freeItemIds.end(), v.id) != freeItemIds.end();
    });
}

// The filter judges each half of a pair on its own, so the lists can differ in length and equal
// positions need not be a pair. If it rejects the first costume and accepts the second, only
// lists[1] grows.
CollectionInfo::CostumeLists CollectionInfo::GetCollectionCostumes(const CostumeFilter& filter) const {
    CostumeLists lists;
    for (const auto& [first, second] : CostumePairs()) {
        const CostumeItemInfo* a = CostumeById(first);
        if (a && (!filter || filter(*a))) lists[0].push_back(a);
        if (alternativeCostumes.empty() || second.empty()) continue;
        const CostumeItemInfo* b = CostumeById(second);
        if (b && (!filter || filter(*b))) lists[1].push_back(b);
    }
    return lists;
}

CollectionInfo::CostumeLists CollectionInfo::GetIapCostumes() const {
    return GetCollectionCostumes([](const CostumeItemInfo& c) { return c.specialAbility != CrashEffect::None; });
}

// The order follows freeItemIds, not the entries, and a free id is compared with the driver-0
// costume only. If that costume is unknown to the catalogue, its variant is left out too.
CollectionInfo::CostumeLists CollectionInfo::GetFreeCostumes() const {
    CostumeLists lists;
    auto pairs = CostumePairs();
    for (const std::string& freeId : freeItemIds) {
        for (const auto& [first, second] : pairs) {
            if (first != freeId) continue;
            const CostumeItemInfo* a = CostumeById(first);
            if (!a) break;
            lists[0].push_back(a);
            if (const CostumeItemInfo* b = second.empty() ? nullptr : CostumeById(second)) lists[1].push_back(b);
            break;
        }
    }
    return lists;
}

// Keeps the counted entries that have a special ability, in entry order. Costumes appear by their
// driver-0 id only; GetIapCostumes also covers the variants.
std::vector<std::string> CollectionInfo::GetIapItems() const {
    std::vector<std::string> out;
    size_t counted = std::min(itemIds.size(), static_cast<size_t>(std::max(itemCount(), 0)));
    for (size_t i = 0; i < counted; ++i) {
        const std::string& id = itemIds[i];
        // The prefix must agree with the catalogue that knows the id, otherwise the entry is left
        // out.
        if (const CostumeItemInfo* c = CostumeById(id); c && GetItemType(id) == costume) {
            if (c->specialAbility != CrashEffect::None) out.push_back(id);
        } else if (const VehicleInfo* v = VehicleById(id); v && GetItemType(id) == vehicle) {
            if (v->specialAbility != Vehicle::None) out.push_back(id);
        }
    }
    return out;
}

// Searches by the driver-0 id, so passing a variant's id finds nothing.
std::optional<std::array<std::string, 2>> CollectionInfo::GetAlternativeCostumes(const std::string& id) const {
    for (const auto& [first, second] : CostumePairs())
        if (first == id) return std::array<std::string, 2>{first, second};
    return std::nullopt;
}

std::vector<std::string> CollectionInfo::GetCollectionLocations(const std::function<bool(const std::string&)>& filter) const {
    std::vector<std::string> out;
    for (const std::string& id : GetItemsByType(location, 0))
        if (!filter || filter(id)) out.push_back(id);
    return out;
}

// Ownership of the driver-0 costumes stands for both drivers. Locations and ids unknown to the
// catalogues do not hold completion back, so a collection without known vehicles or costumes
// counts as complete.
bool CollectionInfo::IsCollectionsComplete() const {
    for (const VehicleInfo* v : GetCollectionVehicles())
        if (!GameData::GetVehicleAvailable(v->index)) return false;
    CostumeLists costumes = GetCollectionCostumes();
    for (const CostumeItemInfo* c : costumes[0])
        if (!GameData::GetCostumeAvailable(c->index)) return false;
    return true;
}

void CollectionInfo::LegacyCheck() const {
    auto set = Costumes();
    if (!set) return;
    auto driver0 = GetItemsByType(costume, 0);
    auto driver1 = GetItemsByType(costume, 1);
    // The shorter list sets the limit, so costumes without a partner are left alone.
    for (size_t k = 0; k < std::min(driver0.size(), driver1.size()); ++k) {
        int a = set->GetIndex(driver0[k]);
        int b = set->GetIndex(driver1[k]);
        // A pair with either half unknown is skipped whole, which also keeps negative indices away
        // from GetData below.
        if (a < 0 || b < 0) continue;
        // Runs each pair both ways, so owning either half is enough. If a is owned and b is not,
        // the first pass unlocks b and a's bundled vehicle; the second pass does the same for b's
        // vehicle if b now reads as available.
        for (auto [first, second] : {std::pair{a, b}, std::pair{b, a}}) {
            if (!GameData::GetCostumeAvailable(first)) continue;
            if (!GameData::GetCostumeAvailable(second)) GameData::SetCostumeUnlocked(second);
            if (const VehicleInfo* v = set->GetData(first)->bundledVehicle(); v && !GameData::GetVehicleAvailable(v->index))
                GameData::SetVehicleUnlocked(v->index);
        }
    }
}

// ---- the catalogue ----

void CollectionInfoSet::Describe(engine::Fields<CollectionInfoSet>& f) { f.Field("data", &CollectionInfoSet::data); }

// Entries of data must not be null, here and in the other joining methods. An item listed by two
// collections comes out twice.
std::vector<std::string> CollectionInfoSet::GetIapItems() const {
    std::vector<std::string> out;
    for (const auto& c : data) Append(out, c->GetIapItems());
    return out;
}
std::vector<const VehicleInfo*> CollectionInfoSet::GetIapVehicles() const {
    std::vector<const VehicleInfo*> out;
    for (const auto& c : data) Append(out, c->GetIapVehicles());
    return out;
}
std::vector<const VehicleInfo*> CollectionInfoSet::GetFreeVehicles() const {
    std::vector<const VehicleInfo*> out;
    for (const auto& c : data) Append(out, c->GetFreeVehicles());
    return out;
}
std::vector<const VehicleInfo*> CollectionInfoSet::GetVehicles(const CollectionInfo::VehicleFilter& filter) const {
    std::vector<const VehicleInfo*> out;
    for (const auto& c : data) Append(out, c->GetCollectionVehicles(filter));
    return out;
}
std::vector<std::string> CollectionInfoSet::GetLocations(const std::function<bool(const std::string&)>& filter) const {
    std::vector<std::string> out;
    for (const auto& c : data) Append(out, c->GetCollectionLocations(filter));
    return out;
}
CollectionInfo::CostumeLists CollectionInfoSet::GetCostumes(const CollectionInfo::CostumeFilter& filter) const {
    CollectionInfo::CostumeLists out;
    for (const auto& c : data) Append(out, c->GetCollectionCostumes(filter));
    return out;
}
CollectionInfo::CostumeLists CollectionInfoSet::GetIapCostumes() const {
    CollectionInfo::CostumeLists out;
    for (const auto& c : data) Append(out, c->GetIapCostumes());
    return out;
}
CollectionInfo::CostumeLists CollectionInfoSet::GetFreeCostumes() const {
    CollectionInfo::CostumeLists out;
    for (const auto& c : data) Append(out, c->GetFreeCostumes());
    return out;
}
// Lists driver 0's costumes from all collections before any of driver 1's, and keeps repeats.
std::vector<std::string> CollectionInfoSet::GetIapCostumeIds() const {
    std::vector<std::string> out;
    for (const auto& list : GetIapCostumes())
        for (const CostumeItemInfo* c : list) out.push_back(c->id);
    return out;
}
std::vector<std::string> CollectionInfoSet::GetVehicleIds(const CollectionInfo::VehicleFilter& filter) const {
    std::vector<std::string> out;
    std::set<std::string> seen;
    // The insert succeeds only for an id not met before, so each id keeps its first place in book
    // order.
    for (const VehicleInfo* v : GetVehicles(filter))
        if (seen.insert(v->id).second) out.push_back(v->id);
    return out;
}
// Repeats are dropped across both drivers, with driver 0's costumes first.
std::vector<std::string> CollectionInfoSet::GetCostumeIds(const CollectionInfo::CostumeFilter& filter) const {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& list : GetCostumes(filter))
        for (const CostumeItemInfo* c : list)
            if (seen.insert(c->id).second) out.push_back(c->id);
    return out;
}

std::vector<std::string> CollectionInfoSet::GetLegacyIds() const {
    std::set<std::string> inCollections;
    for (const auto& c : data) {
        for (const std::string& id : c->itemIds) inCollections.insert(id);
        // Variants count as part of a collection too; otherwise an owned driver-1 costume would be
        // reported as legacy.
        for (const std::string& id : c->alternativeCostumes) inCollections.insert(id);
    }
    std::vector<std::string> out;
    if (auto vehicles = Vehicles()) {
        int trial = GameData::GetTrialVehicle();
        for (const VehicleInfo& v : vehicles->data) {
            // The trial vehicle is passed over even when it reads as available, so it cannot fill
            // a place in a legacy collection.
            if (v.index == trial || !GameData::GetVehicleAvailable(v.index)) continue;
            if (!inCollections.contains(v.id) && CollectionInfo::GetItemType(v.id) == CollectionInfo::vehicle)
                out.push_back(v.id);
        }
    }
    if (auto costumes = Costumes()) {
        for (const CostumeItemInfo& c : costumes->data) {
            if (!GameData::GetCostumeAvailable(c.index)) continue;
            if (!inCollections.contains(c.id) && CollectionInfo::GetItemType(c.id) == CollectionInfo::costume)
                out.push_back(c.id);
        }
    }
    return out;
}

std::vector<std::shared_ptr<CollectionInfo>> CollectionInfoSet::CreateLegacyCollections() {
    auto set = instance();
    // With no published set, an empty one stands in, so no owned item is excluded for belonging to
    // a collection.
    return CreateLegacyCollections(set ? set->GetLegacyIds() : CollectionInfoSet().GetLegacyIds());
}

std::vector<std::shared_ptr<CollectionInfo>> CollectionInfoSet::CreateLegacyCollections(const std::vector<std::string>& ids) {
    std::vector<std::shared_ptr<CollectionInfo>> out;
    // For 35 ids, start takes 0 and 16 and stops at 32, because 32 + 16 exceeds 35; the last three
    // ids are dropped.
    for (size_t start = 0; start + defaultCollectionSize <= ids.size(); start += defaultCollectionSize)
        out.push_back(CollectionInfo::Create({ids.begin() + static_cast<long>(start),
                                              ids.begin() + static_cast<long>(start + defaultCollectionSize)}));
    return out;
}

// Skips whole collections of the group by their non-free counts, then walks the entries of the one
// that holds the index. With counts 12 and 10, index 14 becomes 2 in the second collection; if
// only its first entry is free, the result is position 3. The caller's index is reduced along the
// way, so its value is meaningless after a null result.
std::shared_ptr<CollectionInfo> CollectionInfoSet::GetCollectionAtItemIndex(CollectionInfo::Group group, int& index) const {
    if (index < 0) return nullptr;
    for (const auto& c : data) {
        if (c->style != group) continue;
        int entries = c->NonFreeCount();
        if (index < entries) {
            int remaining = index;
            for (size_t p = 0; p < c->itemIds.size(); ++p) {
                // Free entries take up a position but do not use up the remaining count.
                if (c->IsFree(c->itemIds[p])) continue;
                if (remaining-- == 0) {
                    index = static_cast<int>(p);
                    return c;
                }
            }
            return nullptr;  // fewer entries than the counts claim
        }
        index -= entries;
    }
    return nullptr;
}

// Finds the collection where reward progress now stands, counting only those of the unlocks group.
// With non-free counts 12 and 10, progress 14.7 floors to 14, which is not below 12 but is below
// 22, so the second is returned. Progress of 22 or more gives count(), meaning the track is
// finished.
int CollectionInfoSet::GetFinalCollectionIndex() const {
    double progress = GameData::current ? GameData::GetRewardProgress() : 0;
    auto p = static_cast<int64_t>(std::floor(progress));
    int64_t sum = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        // Other groups leave the sum as it was, so for progress of 0 or more the test below cannot
        // stop on them.
        if (data[i]->style == CollectionInfo::unlocks) sum += data[i]->NonFreeCount();
        if (p < sum) return static_cast<int>(i);
    }
    return count();
}

// Once the track is finished, stays on the last collection in the book, whatever its group. An
// empty catalogue gives -1, which GetCurrentCollection turns into null.
int CollectionInfoSet::GetCurrentCollectionIndex() const {
    int final = GetFinalCollectionIndex();
    return final == count() ? count() - 1 : final;
}

std::shared_ptr<CollectionInfo> CollectionInfoSet::GetCurrentCollection() const {
    int i = GetCurrentCollectionIndex();
    return i >= 0 && i < count() ? data[static_cast<size_t>(i)] : nullptr;
}

}  // namespace vg
