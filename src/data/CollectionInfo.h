#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/CostumeItemInfo.h"
#include "data/DataAssetInstance.h"
#include "data/VehicleInfo.h"
#include "engine/math/Color.h"
#include "engine/resources/DataAsset.h"

namespace vg {

// An ordered list of items (vehicles, costumes, map locations) that the collection book, the
// reward track, the store's collection panels and the prize crates work through.
class CollectionInfo : public engine::DataAsset {
public:
    enum Group { premium = 0, unlocks = 1, locations = 2, legacy = 3 };
    enum ItemType { none = 0, vehicle = 1, costume = 2, location = 3 };
    using VehicleFilter = std::function<bool(const VehicleInfo&)>;
    using CostumeFilter = std::function<bool(const CostumeItemInfo&)>;
    using CostumeLists = std::array<std::vector<const CostumeItemInfo*>, 2>;  // driver 0, driver 1

    static void Describe(engine::Fields<CollectionInfo>& f);

    std::string id;
    std::string label;
    engine::Color color{1, 1, 1, 1};
    engine::Color accentColor{1, 1, 1, 1};
    int itemCost = 0;
    int vehicleCount = 0;
    int costumeCount = 0;
    int locationCount = 0;
    std::vector<std::string> freeItemIds;
    std::vector<std::string> itemIds;  // costume entries are the driver-0 costumes
    std::vector<int> itemUnlockDistance;
    int itemUnlockDistanceDefault = 1000;
    std::vector<std::string> alternativeCostumes;  // the driver-1 variant of each costume entry
    Group style = premium;

    int itemCount() const { return vehicleCount + costumeCount; }
    // Entries of the reward track: the counted entries that are not free.
    int NonFreeCount() const;
    bool IsFree(const std::string& entry) const;

    static std::shared_ptr<CollectionInfo> Create(const std::vector<std::string>& ids);
    static ItemType GetItemType(const std::string& id);

    float GetUnlockDistance(int n) const;
    int GetCollectionCost() const;
    std::vector<std::string> GetItemsByType(ItemType type, int driver) const;
    std::vector<const VehicleInfo*> GetVehicles() const;
    std::vector<const CostumeItemInfo*> GetCostumes() const;  // the selected driver's
    std::vector<const VehicleInfo*> GetCollectionVehicles(const VehicleFilter& filter = {}) const;
    std::vector<const VehicleInfo*> GetIapVehicles() const;
    std::vector<const VehicleInfo*> GetFreeVehicles() const;
    CostumeLists GetCollectionCostumes(const CostumeFilter& filter = {}) const;
    CostumeLists GetIapCostumes() const;
    CostumeLists GetFreeCostumes() const;
    std::vector<std::string> GetIapItems() const;
    // [id, its driver-1 variant]; none when `id` is not one of the costume entries. The variant
    // is empty when the list of alternatives stops short.
    std::optional<std::array<std::string, 2>> GetAlternativeCostumes(const std::string& id) const;
    // The location entries (map location ids), in entry order.
    std::vector<std::string> GetCollectionLocations(const std::function<bool(const std::string&)>& filter = {}) const;
    bool IsCollectionsComplete() const;
    // Unlocks the missing half of costume pairs, and their vehicles, for older profiles.
    void LegacyCheck() const;

private:
    // The costume entries among the counted ones, each with its alternative (empty when none).
    std::vector<std::pair<std::string, std::string>> CostumePairs() const;
};

// The catalogue of collections, in book order, and the reward-track arithmetic.
class CollectionInfoSet : public engine::DataAsset {
public:
    static constexpr int defaultCollectionSize = 16;
    static void Describe(engine::Fields<CollectionInfoSet>& f);

    std::vector<std::shared_ptr<CollectionInfo>> data;

    static std::shared_ptr<CollectionInfoSet> instance() { return published.Get(); }
    static void SetInstance(const std::shared_ptr<CollectionInfoSet>& set) { published.Set(set); }

    int count() const { return static_cast<int>(data.size()); }
    int GetTotalCollectionCount() const { return count(); }

    std::vector<std::string> GetIapItems() const;
    std::vector<const VehicleInfo*> GetIapVehicles() const;
    std::vector<const VehicleInfo*> GetFreeVehicles() const;
    std::vector<const VehicleInfo*> GetVehicles(const CollectionInfo::VehicleFilter& filter = {}) const;
    std::vector<std::string> GetLocations(const std::function<bool(const std::string&)>& filter = {}) const;
    CollectionInfo::CostumeLists GetCostumes(const CollectionInfo::CostumeFilter& filter = {}) const;
    CollectionInfo::CostumeLists GetIapCostumes() const;
    CollectionInfo::CostumeLists GetFreeCostumes() const;
    std::vector<std::string> GetIapCostumeIds() const;
    std::vector<std::string> GetVehicleIds(const CollectionInfo::VehicleFilter& filter = {}) const;
    std::vector<std::string> GetCostumeIds(const CollectionInfo::CostumeFilter& filter = {}) const;

    // Owned items that belong to no collection: vehicles, then costumes, in catalogue order.
    std::vector<std::string> GetLegacyIds() const;
    static std::vector<std::shared_ptr<CollectionInfo>> CreateLegacyCollections();
    // Whole runs of 16 ids, each a legacy collection; the ids after the last whole run form none.
    static std::vector<std::shared_ptr<CollectionInfo>> CreateLegacyCollections(const std::vector<std::string>& ids);

    // The collection of a group holding the index-th non-free entry; `index` becomes its
    // position in the collection's entries. Null past the group's last entry.
    std::shared_ptr<CollectionInfo> GetCollectionAtItemIndex(CollectionInfo::Group group, int& index) const;
    int GetFinalCollectionIndex() const;
    int GetCurrentCollectionIndex() const;
    std::shared_ptr<CollectionInfo> GetCurrentCollection() const;
    bool IsCollectionsComplete() const { return GetFinalCollectionIndex() == count(); }

protected:
    void OnDestroy() override { published.Forget(this); }

private:
    static inline DataAssetInstance<CollectionInfoSet> published{"CollectionSet"};
};

}  // namespace vg

template <>
struct engine::EnumNames<vg::CollectionInfo::Group> {
    static constexpr std::array names{"premium", "unlocks", "locations", "legacy"};
};
