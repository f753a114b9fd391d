/*
 * Keeps joint settings as plain fields, while the PhysicsWorld manages the Bullet constraint held
 * in each JointState. Enabling adds the joint to the world; disabling and destruction remove it.
 * The fields are public and do not signal a change, so a new anchor, axis or connected body needs
 * a call to Rebuild. Force, torque, angle and velocity are read from the constraint and are zero
 * while there is none.
 */
#include "engine/physics/Joint.h"

#include <btBulletDynamicsCommon.h>

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/RefFields.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(HingeJoint, "HingeJoint");
ENGINE_REGISTER_COMPONENT(FixedJoint, "FixedJoint");
ENGINE_REGISTER_COMPONENT(CharacterJoint, "CharacterJoint");

using namespace physics_detail;

void JointLimits::Describe(Fields<JointLimits>& f) {
    f.Field("min", &JointLimits::min);
    f.Field("max", &JointLimits::max);
}

void JointSpring::Describe(Fields<JointSpring>& f) {
    f.Field("spring", &JointSpring::spring);
    f.Field("damper", &JointSpring::damper);
    f.Field("targetPosition", &JointSpring::targetPosition);
}

void JointMotor::Describe(Fields<JointMotor>& f) {
    f.Field("targetVelocity", &JointMotor::targetVelocity);
    f.Field("force", &JointMotor::force);
}

void Joint::Describe(Fields<Joint>& f) {
    f.Field("connectedBody", &Joint::connectedBody);
    f.Field("anchor", &Joint::anchor);
    f.Field("axis", &Joint::axis);
    f.Field("breakForce", &Joint::breakForce);
    f.Field("breakTorque", &Joint::breakTorque);
    f.Field("enableCollision", &Joint::enableCollision);
    f.Operation("Rebuild", &Joint::Rebuild);
}

Joint::Joint() : state(std::make_unique<JointState>()) { state->self = this; }

// A joint disabled earlier is removed a second time here, so RemoveJoint must accept one that is
// already out.
Joint::~Joint() {
    if (PhysicsWorld::Alive()) PhysicsWorld::Get().RemoveJoint(*this);
}

void Joint::OnEnable() { PhysicsWorld::Get().AddJoint(*this); }
void Joint::OnDisable() { PhysicsWorld::Get().RemoveJoint(*this); }

// A broken joint stays broken. One that is not live is left alone, having no place in the world to
// rebuild.
void Joint::Rebuild() {
    if (broken) return;
    if (state->live) {
        PhysicsWorld::Get().DestroyConstraint(*state);
        state->dirty = true;
    }
}

// Bullet reports feedback for both bodies; this is body A's share, as in CurrentTorque.
glm::vec3 Joint::CurrentForce() const {
    if (!state->feedback || !state->constraint) return glm::vec3(0);
    return ToGlm(state->feedback->m_appliedForceBodyA);
}

glm::vec3 Joint::CurrentTorque() const {
    if (!state->feedback || !state->constraint) return glm::vec3(0);
    return ToGlm(state->feedback->m_appliedTorqueBodyA);
}

void HingeJoint::Describe(Fields<HingeJoint>& f) {
    f.Inherit<Joint>();
    f.Field("useLimits", &HingeJoint::useLimits);
    f.Field("limits", &HingeJoint::limits);
    f.Field("useSpring", &HingeJoint::useSpring);
    f.Field("spring", &HingeJoint::spring);
    f.Field("useMotor", &HingeJoint::useMotor);
    f.Field("motor", &HingeJoint::motor);
}

float HingeJoint::Angle() const {
    if (!State().constraint) return 0;
    // The cast is unchecked, here and in Velocity: the constraint made for a HingeJoint must be a
    // btHingeConstraint.
    auto* h = static_cast<btHingeConstraint*>(State().constraint.get());
    return glm::degrees(static_cast<float>(h->getHingeAngle()));
}

float HingeJoint::Velocity() const {
    if (!State().constraint) return 0;
    auto* h = static_cast<btHingeConstraint*>(State().constraint.get());
    // Bullet's hinge turns about the z axis of its frame, column 2, which body A's rotation takes
    // into world space.
    btVector3 axis = h->getRigidBodyA().getWorldTransform().getBasis() * h->getAFrame().getBasis().getColumn(2);
    // Only the relative spin along the hinge counts. With A at 3 rad/s and B at 1 about the axis,
    // the result is 2 rad/s, about 114.6 degrees per second.
    return glm::degrees(static_cast<float>((h->getRigidBodyA().getAngularVelocity() - h->getRigidBodyB().getAngularVelocity()).dot(axis)));
}

void FixedJoint::Describe(Fields<FixedJoint>& f) { f.Inherit<Joint>(); }

void CharacterJoint::Describe(Fields<CharacterJoint>& f) {
    f.Inherit<Joint>();
    f.Field("swingAxis", &CharacterJoint::swingAxis);
    f.Field("lowTwistLimit", &CharacterJoint::lowTwistLimit);
    f.Field("highTwistLimit", &CharacterJoint::highTwistLimit);
    f.Field("swing1Limit", &CharacterJoint::swing1Limit);
    f.Field("swing2Limit", &CharacterJoint::swing2Limit);
}

}  // namespace engine
