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

    // An ad reward: the ability starts with the next run for this long (seconds; armour points for
    // Armor). Held until the run start takes it.
    static void SetAdDuration(Vehicle::Ability ability, float value) {
        if (ability >= 0 && ability < Vehicle::GAME_ABILITY_COUNT) adDurations[ability] = value;
    }
    static float GetAdDuration(Vehicle::Ability ability) {
        return ability >= 0 && ability < Vehicle::GAME_ABILITY_COUNT ? adDurations[ability] : 0.0f;
    }
    static inline float adDurations[Vehicle::GAME_ABILITY_COUNT] = {};
};

}  // namespace vg
