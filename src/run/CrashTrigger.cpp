/*
 * Turns a trigger contact with the ground layer into a survived hit or a crash of the parent
 * vehicle, which is looked up once on waking.
 */
#include "run/CrashTrigger.h"

#include <algorithm>

#include "engine/physics/Collider.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/Vehicle.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CrashTrigger, "CrashTrigger");

void CrashTrigger::Awake() {
    myVehicle = Owner().GetComponentInParent<Vehicle>(true);
    // A negative result, for an unknown layer name, becomes layer 0.
    groundLayer = std::max(0, engine::Layers::NameToLayer("Ground"));
}

void CrashTrigger::OnTriggerEnter(engine::Collider& other) {
    Vehicle* vehicle = myVehicle.Get();
    if (!vehicle || vehicle->crashed || other.Owner().Layer() != groundLayer) return;
    if (vehicle->CouldSurviveHit()) {
        vehicle->TakeHit(GetTransform().Position());
        return;
    }
    // Set before Crash, so the cause is already there while it runs.
    vehicle->crashCause = "roof";
    vehicle->Crash(GetTransform().Position(), GetTransform().Rotation(), false, false);
}

}  // namespace vg
