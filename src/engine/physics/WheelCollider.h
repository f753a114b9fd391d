#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/physics/Collider.h"

namespace engine {

// Grip against slip: rises from (0, 0) to the extremum, falls to the asymptote and stays there;
// the value is a friction coefficient, multiplied by stiffness and the wheel's normal load.
struct WheelFrictionCurve {
    static void Describe(Fields<WheelFrictionCurve>& f);
    float extremumSlip = 0.4f;
    float extremumValue = 1;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1;
    float Evaluate(float slip) const;  // of |slip|, before stiffness
};

// Spring (N/m), damper (N s/m) and the point of the travel where the spring is relaxed (0 fully
// extended, 1 fully compressed). The spring carries no preload beyond that point, so a loaded wheel
// rides deeper than it by its share of the weight over the spring rate.
struct SuspensionSpring {
    static void Describe(Fields<SuspensionSpring>& f);
    float spring = 35000;
    float damper = 4500;
    float targetPosition = 0.5f;
};

struct WheelHit {
    glm::vec3 point{0};
    glm::vec3 normal{0};
    glm::vec3 forwardDir{0};
    glm::vec3 sidewaysDir{0};
    float force = 0;          // suspension force along the body's up (N)
    float forwardSlip = 0;    // (surface speed - ground speed) / max(|ground speed|, 1)
    float sidewaysSlip = 0;   // slip angle in radians, positive sliding to the right
    Collider* collider = nullptr;
};

// A ray-cast wheel on the Rigidbody it belongs to. The wheel's centre hangs below its object's
// position (plus `center`) by up to suspensionDistance along the body's down; the tyre pushes the
// body with the spring and damper (never pulling) and grips by the friction curves. Motor and
// brake torque (N m) spin the wheel; with brake torque 0 it rolls freely. Steer angle in degrees
// about the body's up. The ray ignores triggers, its own body, the colliders given to
// Physics::IgnoreCollision with this wheel and the layers this wheel's layer does not touch.
class WheelCollider : public Collider {
public:
    static void Describe(Fields<WheelCollider>& f);

    float radius = 0.4f;
    float mass = 20;
    float suspensionDistance = 0.25f;
    SuspensionSpring suspensionSpring;
    WheelFrictionCurve forwardFriction;
    WheelFrictionCurve sidewaysFriction{0.2f, 1, 0.5f, 0.75f, 1};
    float motorTorque = 0;
    float brakeTorque = 0;
    float steerAngle = 0;
    float wheelDampingRate = 0.25f;  // N m s of free-spinning loss
    float rollInfluence = 0.1f;      // how much of the tyre's grip acts at the contact (1) or at the centre of mass's height (0)

    bool IsGrounded() const { return grounded; }
    bool GetGroundHit(WheelHit& hit) const;
    float Rpm() const;
    float AngularVelocity() const { return spin; }  // rad/s about the wheel's axle
    float Compression() const { return compression; }  // 0 fully extended .. suspensionDistance
    // The wheel's centre and rotation (steer then spin) for the visual wheel.
    void GetWorldPose(glm::vec3& position, glm::quat& rotation) const;

    // Engine use: one step of the wheel on its body, before the simulation step.
    void Simulate(float dt);
    // The ray Simulate casts from where the body stands now, and the layers it looks at;
    // false when the wheel casts none.
    bool RaySegment(glm::vec3& from, glm::vec3& to) const;
    uint32_t RayLayers() const;

protected:
    bool FillShape(physics_detail::ShapeDesc& desc) const override;

private:
    bool grounded = false;
    WheelHit hit;
    float spin = 0;         // rad/s
    float spinAngle = 0;    // radians
    float compression = 0;  // metres
    float lastCompression = 0;
    bool hadContact = false;
};

}  // namespace engine
