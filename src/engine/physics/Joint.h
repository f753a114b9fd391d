#pragma once

#include <glm/vec3.hpp>
#include <limits>
#include <memory>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {

class Rigidbody;
namespace physics_detail {
struct JointState;
class PhysicsWorld;
}  // namespace physics_detail

struct JointLimits {
    static void Describe(Fields<JointLimits>& f);
    float min = 0;  // degrees
    float max = 0;
};

struct JointSpring {
    static void Describe(Fields<JointSpring>& f);
    float spring = 0;          // N m per radian
    float damper = 0;          // N m s per radian
    float targetPosition = 0;  // degrees
};

struct JointMotor {
    static void Describe(Fields<JointMotor>& f);
    float targetVelocity = 0;  // degrees per second
    float force = 0;           // largest torque (N m)
};

// Links the Rigidbody on this object to `connectedBody` (or to the world when empty) at
// `anchor` (local to this object), as the two stand when the joint is made. Joined bodies do
// not collide unless enableCollision. A force or torque above the break values breaks the joint:
// onBreak is raised with the force and the joint component is destroyed.
class Joint : public Component {
public:
    Joint();
    ~Joint() override;
    static void Describe(Fields<Joint>& f);

    Ref<Rigidbody> connectedBody;
    glm::vec3 anchor{0};
    glm::vec3 axis{1, 0, 0};
    float breakForce = std::numeric_limits<float>::infinity();
    float breakTorque = std::numeric_limits<float>::infinity();
    bool enableCollision = false;

    Event<float> onBreak;

    bool IsBroken() const { return broken; }
    // Force and torque the joint applied in the last step.
    glm::vec3 CurrentForce() const;
    glm::vec3 CurrentTorque() const;
    // Rebuilds the constraint from the bodies' current poses at the next step (after changing
    // the anchor, axis or connected body).
    void Rebuild();

    physics_detail::JointState& State() const { return *state; }

protected:
    friend class physics_detail::PhysicsWorld;
    void OnEnable() override;
    void OnDisable() override;
    bool broken = false;

private:
    std::unique_ptr<physics_detail::JointState> state;
};

// Rotation about `axis` only, with optional limits, spring and motor; `Angle()` in degrees.
class HingeJoint : public Joint {
public:
    static void Describe(Fields<HingeJoint>& f);
    bool useLimits = false;
    JointLimits limits;
    bool useSpring = false;
    JointSpring spring;
    bool useMotor = false;
    JointMotor motor;
    float Angle() const;
    float Velocity() const;  // degrees per second
};

// No relative motion at all.
class FixedJoint : public Joint {
public:
    static void Describe(Fields<FixedJoint>& f);
};

// A ball joint with a twist about `axis` and swing limits about `swingAxis` and the third axis
// (degrees; the twist limit is symmetric, the larger of the low and high values).
class CharacterJoint : public Joint {
public:
    static void Describe(Fields<CharacterJoint>& f);
    glm::vec3 swingAxis{0, 1, 0};
    float lowTwistLimit = -20;
    float highTwistLimit = 70;
    float swing1Limit = 40;
    float swing2Limit = 40;
};

}  // namespace engine
