#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/AnimationCurve.h"
#include "engine/resources/DataAsset.h"

namespace engine::ui {
struct Sprite;
}

namespace vg {

class GruvelThemeInfo;
class CostumeItemInfo;
class VehicleInfo;

// One place on the journey map: a world theme, the total distance that unlocks it, the items it
// groups, its pin picture and its diorama.
struct MapLocation {
    static void Describe(engine::Fields<MapLocation>& f);

    std::string id;  // "themename.<place>", also the translation key of its name
    std::shared_ptr<GruvelThemeInfo> theme;
    float unlockDistance = 0;  // metres of total distance; 0 or less: not on the track (the start)
    std::string dioramaPrefabName;  // under "Common/Map Dioramas/"
    std::string iconStr;            // pin file name without ".png"
    std::shared_ptr<engine::ui::Sprite> iconSprite;
    std::shared_ptr<engine::ui::Sprite> photoSprite;
    std::vector<std::string> secretIDs;
    engine::AnimationCurve secretUnlockChance;  // chance 0..1 over total distance
    std::string freeVehicleID;
    std::vector<std::string> freeCostumeIDs;
    std::string freeExhaustTrailID;
    std::string freeAntennaID;

    // The translated name (the id itself while no app root exists).
    std::string name() const;
    void LoadAssetsAsync(std::function<void()> onRefresh) { LoadPinsAsync(std::move(onRefresh)); }
    // Calls back at once with a loaded pin; otherwise loads "Common/Map/Pins/<icon>.png", else
    // "<root>/Map/Pins/<icon>.png", in the background and calls back once it is decoded. Without
    // either picture nothing is called.
    void LoadPinsAsync(std::function<void()> onRefresh);
};

// The journey map: the locations in map order, unlocked by the player's total distance, and the
// progress still to show on it (the driven distance ahead of the applied one). The diorama of
// the after-run hub reads it: the location for a distance, the next unlock, the pins.
//
// Distances: t = GameData::GetTravelledDistanceTotal (driven plus granted), a =
// GameData::GetAppliedDistanceTotal (what the map has shown). Unlock tests are inclusive
// (t equal to an unlock distance unlocks), "ready" tests strict on both sides.
class ThemeMapDatabase : public engine::DataAsset {
public:
    static void Describe(engine::Fields<ThemeMapDatabase>& f);

    static constexpr const char* FIRST_LEVEL_ID = "themename.forest";
    static inline int texturesLoading = 0;

    std::vector<MapLocation> content;

    // "<root>/ThemeMapDatabase", loaded on first use and again after it was unloaded.
    static std::shared_ptr<ThemeMapDatabase> instance();
    static void SetInstance(const std::shared_ptr<ThemeMapDatabase>& db);  // tests and tools

    int Count() const { return static_cast<int>(content.size()); }
    const MapLocation* At(int index) const;

    int GetMapIndex(const GruvelThemeInfo* theme) const;  // -1 when none
    int GetMapIndexForTheme(int themeIndex) const;        // 0 when none or outside the catalogue
    int GetMapIndex(const std::string& id) const;         // -1 when none
    const MapLocation* GetCurrentLocation() const;

    static float GetCurrentDistance(bool applied);
    int GetIndexOfLastUnlockedTheme(bool applied) const;
    int GetIndexOfLastMilestone() const { return GetIndexOfLastUnlockedTheme(false); }
    float GetDistanceToNextTheme(bool applied) const;
    std::vector<int> GetUnlockedThemes() const;
    int GetLastTheme() const;
    static bool IsMapCompleteAtDistance(float distance);
    bool ThemeUnlockReady() const;
    float GetFurthestDistance() const;
    int GetLevelIndexForDistance(float distance) const;
    float GetUnlockDistanceForLevelIndex(int index) const;
    int GetFinalLevelIndex() const;
    std::vector<const MapLocation*> GetAllValidLocations() const;
    // Marks all progress as shown: each applied distance ledger rises to its source.
    static void ApplyDistanceUpdate();
    static void ApplyDistanceUpdate(float /*startDistance*/, float /*endDistance*/) { ApplyDistanceUpdate(); }

    // No location gives a secret prize during a run.
    bool ThemeEligibleForSecretPrize(int /*index*/) const { return false; }
    float GetSecretUnlockChance(int index) const;
    std::vector<const VehicleInfo*> GetSecretVehiclesInTheme(int index) const;
    std::vector<const CostumeItemInfo*> GetSecretCostumesInTheme(int index) const;

    // Drops every cached pin and photo (they load again on the next request).
    void ReleasePictures();
    // The same, and unused resources go too.
    void OnLowMemory();

    // A theme's catalogue index (-1 when the catalogue does not hold it).
    static int CatalogueIndexOf(const GruvelThemeInfo* theme);

protected:
    void OnDestroy() override;
};

// A distance milestone on the map with its small reward.
struct MapMilestone {
    enum class Type { NONE = -1, Coins = 0, Costume = 1, Vehicle = 2, Shields = 3, Armor = 4, LMG = 5, Rockets = 6 };
    static void Describe(engine::Fields<MapMilestone>& f);

    int unlockDistance = 0;
    std::string value;  // an amount, or an item id
    Type type = Type::NONE;

    // Grants the reward; a counted kind whose value does not read grants 0.
    void UnlockNode() const;
    int Amount() const;
};

// The milestones in ascending distance ("<root>/MapMilestones").
class MapMilestoneInfoSet : public engine::DataAsset {
public:
    static void Describe(engine::Fields<MapMilestoneInfoSet>& f);

    std::vector<MapMilestone> data;

    static std::shared_ptr<MapMilestoneInfoSet> instance();
    static void SetInstance(const std::shared_ptr<MapMilestoneInfoSet>& set);

    const MapMilestone* GetNextMilestone(float distance) const;
    std::vector<const MapMilestone*> GetMilestonesInRange(float start, float end) const;
    int GetIndexOfLastUnlockedMilestone() const;
    float GetDistanceToNextMilestone() const;
    bool MileStoneUnlockReady() const;
    void UnlockNode(int index) const;
    // Grants every milestone the progress still to show has passed (applied < distance <= total)
    // and gives their indexes. Once the map has shown the progress (ApplyDistanceUpdate) they
    // lie behind the applied distance, so each is granted once.
    std::vector<int> UnlockReachedMilestones() const;

protected:
    void OnDestroy() override;
};

}  // namespace vg
