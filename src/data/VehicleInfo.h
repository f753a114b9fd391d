#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/ItemCatalogue.h"
#include "run/Vehicle.h"

namespace engine {
class Template;
class AnimatorController;
}  // namespace engine

namespace vg {

struct CostumeItemInfo;

// One vehicle of the catalogue: what it is, what it costs and which templates build it.
struct VehicleInfo {
    static constexpr int standard_cost[] = {300, 350, 400, 700, 1000, 1000, 1300, 1500, 2000, 2500, 2500};

    int set = 0;  // map location, and the price set
    int index = 0;  // catalogue position, written when the catalogue is enabled
    std::string id;  // "car.*" or "id.*"; the store's product id too
    std::string groupId;
    bool premium = false;
    bool special = false;
    Vehicle::Ability specialAbility = Vehicle::None;
    int bonusCoins = 0;
    std::string label;  // shown untranslated
    bool available_store = true;
    bool available_prizepool = true;
    bool available_secret = false;
    std::string prefabName;
    std::string prefabNameGhost = "GhostCar";
    std::shared_ptr<engine::AnimatorController> characterAnimController;
    int overrideCoinCost = -1;
    int overrideCanPurchaseCoins = -1;  // not read
    std::string bundledCostumeID;
    int themeOverride = -1;

    static void Describe(engine::Fields<VehicleInfo>& f);

    bool active() const { return available_store || available_prizepool || available_secret; }
    bool HasThemeOverride() const { return themeOverride != -1; }
    const std::string& GetId() const { return id; }
    // The costume that comes with the vehicle, null when none.
    const CostumeItemInfo* bundledCostume() const;
    int GetCoinsCost() const;
    bool GetCanPurchaseWithCoins() const { return false; }
    bool GetCanPurchaseWithCash() const { return false; }
    std::shared_ptr<engine::Template> LoadPrefab() const;
    std::shared_ptr<engine::Template> LoadGhostPrefab() const;
};

// The ordered vehicle catalogue (at most 176, the save's mask) with its id and group maps.
class VehicleInfoSet : public ItemCatalogue<VehicleInfoSet, VehicleInfo> {
public:
    static constexpr size_t kMaxItems = 176;
    static std::string ResourcePath() { return UnderRoot("VehicleSet"); }
    static void Describe(engine::Fields<VehicleInfoSet>& f);

    std::vector<ItemSet> sets;

    // The indexes of a group's vehicles in catalogue order; empty for a group nobody names.
    std::vector<int> GetGroup(std::string_view groupId) const;
    // Appends the themes of the player's available vehicles that bring one, each once.
    void AppendUnlockedThemes(std::vector<int>& themes) const;

    // The shop page of a map location (negative: every location) whose free vehicle is `freeId`.
    std::vector<const VehicleInfo*> GetThemeLocationVehicles(int location, std::string_view freeId = {}) const;
    const VehicleInfo* GetThemeLocationVehiclesFree(int location, std::string_view freeId) const;

protected:
    void OnEnable() override;

private:
    std::map<std::string, std::vector<int>, std::less<>> groups;
};

}  // namespace vg
