#pragma once

#include <array>
#include <functional>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "run/Vehicle.h"

namespace engine {
class Transform;
}

namespace vg {

// The pickups on the road: coins and power-ups placed from spawn points by a chance table. The
// kind table is process-wide and reset when a game scene's manager starts; the kinds are drawn
// from the engine's unseeded generator and the replay records each one (the before/after hooks),
// so spawn points take nothing from their section's generator and the road's draws stay as they
// were.
//
// Stored abilities, armour points and the activation of a collected power-up go through `Hooks`,
// which the player's VehicleAbilityManager fills while it exists; empty slots answer "nothing
// held" and grant nothing.
class PickupManager : public engine::Component {
public:
    static void Describe(engine::Fields<PickupManager>& f);

    // A kind's index (0 to 6) is the bit number of its flag.
    enum PickupType : int {
        CoinPickup = 1,
        CrashEffectPickup = 2,
        ArmorPickup = 4,
        ShieldPickup = 8,
        LMGPickup = 16,
        LauncherPickup = 32,
        HourglassPickup = 64,
    };
    static constexpr int kKindCount = 7;

    static const char* PickupTypeName(PickupType type) {
        switch (type) {
            case CoinPickup: return "CoinPickup";
            case CrashEffectPickup: return "CrashEffectPickup";
            case ArmorPickup: return "ArmorPickup";
            case ShieldPickup: return "ShieldPickup";
            case LMGPickup: return "LMGPickup";
            case LauncherPickup: return "LauncherPickup";
            case HourglassPickup: return "HourglassPickup";
        }
        return "";
    }
    static PickupType IndexToPickupType(int index) { return static_cast<PickupType>(1 << index); }
    // The kind index of a flag; -1 for a value that is not exactly one kind's flag.
    static int PickupTypeToIndex(int type);

    static Vehicle::Ability VehicleAbilityByPickupType(PickupType type);
    static PickupType PickupTypebyVehicleAbility(Vehicle::Ability ability);

    struct PickupInfo {
        int index = 0;
        float chance = 0;
        float rangeLimit = 0;
        bool onField = false;
        float nextDistanceAllowed = 0;
        PickupType type() const { return IndexToPickupType(index); }
        bool isEligible() const;
    };

    static constexpr std::array<float, kKindCount> kSpawnChances{1, 0.6f, 0, 0.25f, 0.25f, 0.25f, 0};
    static constexpr std::array<float, kKindCount> kRangeLimits{0, 0, 10000, 750, 750, 750, 10000};

    static std::array<PickupInfo, kKindCount> pickups;
    static inline bool pickupsCreated = false;
    static inline std::array<float, kKindCount> spawnChances = kSpawnChances;
    static inline std::array<float, kKindCount> rangeLimits = kRangeLimits;
    static inline PickupType lastSpawnType = CoinPickup;
    static inline bool bPowerupsDisabled = false;

    // A kind flag to place (0 or more), or negative to choose normally (replay playback).
    static inline std::function<int()> onHandlePercentilesBefore;
    // The kind flag just chosen (replay recording).
    static inline std::function<void(int kind)> onHandlePercentilesAfter;

    // What the abilities owner answers; empty slots: nothing stored, no armour, nothing granted.
    struct Hooks {
        static inline std::function<bool(Vehicle::Ability)> hasStoredAbility;
        static inline std::function<int()> currentArmorPoints;
        static inline std::function<bool()> driverHoldsCrashEffect;
        static inline std::function<void(Vehicle::Ability)> activateAbility;
        static inline std::function<void(Vehicle::Ability, float duration)> activateAbilityForReplay;
        static inline std::function<float(Vehicle::Ability)> abilityDuration;
    };

    // Resets the table for a new game scene (what the manager does when it starts); `clockMs`
    // (0 to 999) reseeds the engine's unseeded generator; a negative value keeps its state.
    static void StartScene(int clockMs);
    // The kind index the chance table picks among the eligible kinds in `mask` for the draw `r`
    // (in [0, total]); -1 when none. r = total takes the last candidate.
    static int ChooseIndex(float r, int mask);
    static float CandidateTotal(int mask);
    // Chooses a kind and places it at `location` (parented to it when `parentTo`).
    static void RequestSpawn(engine::Transform& location, bool parentTo, int mask);
    static void ReleasePickup(int index);
    static void SetNextPickupDistance(Vehicle::Ability ability);
    static void ApplyPickup(int type, float duration);
    // The table's columns and the remote switch "powerups-disabled" (default off).
    static void RefreshCloudSettings();
    // Fills the empty replay slots with the replay manager's handlers (when the game scene starts).
    static void InstallReplayHooks();
    static void ResetForTests();

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::Subscription onCloudRefresh;
};

}  // namespace vg
