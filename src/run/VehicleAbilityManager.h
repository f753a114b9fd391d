#pragma once

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "run/Vehicle.h"

namespace vg {

// The vehicle's timed abilities (missiles, shield, armour, machine guns, slow time). For now only
// what the run, the vehicle and the time scale ask of it: no ability is ever active.
class VehicleAbilityManager : public engine::Component {
public:
    static inline engine::Event<Vehicle::Ability, bool> onPickupStatusChanged;

    static bool IsActive(Vehicle::Ability) { return false; }
    static float GetAbilityDuration(Vehicle::Ability) { return 0; }
    static void SetupAbilities() {}
    // Takes one armour point off; false when none was taken.
    static bool Deactivate(Vehicle::Ability) { return false; }

    // What the HUD shows and taps: stored power-ups (gained, dropped, used) and the remaining time
    // of a running ability (1 while only stored); none are stored yet.
    static inline engine::Event<Vehicle::Ability, bool> onStoredPickupStatusChanged;
    static bool IsAbilityActive(Vehicle::Ability type) { return IsActive(type); }
    static bool HasStoredAbility(int) { return false; }
    static float GetNormalizedTimeRemaining(int) { return 1; }
    static int GetCurrentArmorPoints() { return 0; }
    static void UseStoredAbility(int) {}
    // Uses every stored power-up; false when there was none.
    static bool UseStoredAbilities() { return false; }
};

}  // namespace vg
