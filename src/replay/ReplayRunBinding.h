#pragma once

#include <memory>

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
    // A watched replay's screen: the HUD's Crashed screen, the overlay's run labels hidden.
    static void ShowPlaybackScreen();
};

}  // namespace vg
