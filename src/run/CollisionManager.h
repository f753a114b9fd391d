#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Rigidbody;
}

namespace vg {

class Vehicle;

// Judges every collision of the vehicle's body at once: a hard, mostly horizontal change of
// velocity crashes the vehicle, a softer bump leaves it at the speed it had before the contact.
class CollisionManager : public engine::Component {
public:
    // Set by a flip ramp while it rolls the vehicle: the next collision is ignored and clears it.
    static inline bool flipping = false;

    engine::Ref<engine::Rigidbody> rBody;
    engine::Ref<Vehicle> myVehicle;

    // The judgement itself: hard when the speed change is above 8 and not mainly vertical.
    static bool IsHardHit(const glm::vec3& before, const glm::vec3& now);

protected:
    void Awake() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
};

}  // namespace vg
