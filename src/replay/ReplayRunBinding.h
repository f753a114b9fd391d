#pragma once

#include <memory>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "replay/GruvelReplay.h"

namespace vg {

class Vehicle;

// The run's vehicles as a replay binds them: the body, the rider's pelvis and limbs, the steering
// value, the crash and the end of the drive.
class ReplayRunBinding {
public:
    static std::shared_ptr<ReplayTargets> TargetsOf(Vehicle& vehicle);
    // The run manager's player vehicle; none outside a game scene.
    static std::shared_ptr<ReplayTargets> PlayerVehicle();
    // A raced replay's ghost: the vehicle's ghost template at the start position, its rider the
    // ghost rider "/Ghosts/GhostBlue_M"; none when the vehicle or its template is missing.
    static std::shared_ptr<ReplayTargets> CreateGhost(const GruvelReplay& replay);
    // The run manager's day and night target, as a recording's day/night track plays back.
    static void ChangeLighting(bool day);
    // A recorded built-in effect, made again by the scene's effects manager.
    static void SpawnFx(int type, const glm::vec3& position, const glm::quat& rotation);
    // A watched replay's screen: the HUD's Crashed screen, the overlay's run labels hidden.
    static void ShowPlaybackScreen();
};

}  // namespace vg
