/*
 * Couples a component's settings to the Bullet body held in its BodyState, which PhysicsWorld
 * shares. Most setters store the value in a field first and touch Bullet only when Live() returns
 * a body; the velocity getters read Bullet in that case and the fields otherwise. Changes that
 * need a rebuild or fresh contact pairs go through PhysicsWorld, while velocities, forces and
 * sleep go straight to the btRigidBody. MovePosition and MoveRotation only leave a target in the
 * shared state.
 */
#include "engine/physics/Rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Rigidbody, "Rigidbody");

using namespace physics_detail;

void Rigidbody::Describe(Fields<Rigidbody>& f) {
    f.Field("mass", &Rigidbody::mass);
    f.Field("drag", &Rigidbody::drag);
    f.Field("angularDrag", &Rigidbody::angularDrag);
    f.Field("maxAngularVelocity", &Rigidbody::maxAngularVelocity);
    f.Field("useGravity", &Rigidbody::useGravity);
    f.Field("isKinematic", &Rigidbody::isKinematic);
    f.Field("detectCollisions", &Rigidbody::detectCollisions);
    f.Field("collisionDetection", &Rigidbody::collisionDetection);
    f.Field("interpolation", &Rigidbody::interpolation);
    f.Field("constraints", &Rigidbody::constraints);
    f.Field("automaticCenterOfMass", &Rigidbody::automaticCenterOfMass);
    f.Field("centerOfMass", &Rigidbody::centerOfMass);
    f.Field("velocity", &Rigidbody::velocity);
    f.Field("angularVelocity", &Rigidbody::angularVelocity);
    f.Operation("WakeUp", &Rigidbody::WakeUp);
    f.Operation("Sleep", &Rigidbody::Sleep);
    f.Operation("ResetCenterOfMass", &Rigidbody::ResetCenterOfMass);
}

// The state exists as long as the component does, so the methods below use it without a null test,
// enabled or not.
Rigidbody::Rigidbody() : state(std::make_unique<BodyState>()) { state->self = this; }

// The component may outlive the world, hence the Alive() test. Members are destroyed after this
// body runs, so RemoveBody still finds the state whole.
Rigidbody::~Rigidbody() {
    if (PhysicsWorld::Alive()) PhysicsWorld::Get().RemoveBody(*this);
}

void Rigidbody::OnEnable() { PhysicsWorld::Get().AddBody(*this); }
void Rigidbody::OnDisable() { PhysicsWorld::Get().RemoveBody(*this); }

bool Rigidbody::InWorld() const { return state->live && state->inWorld; }

namespace {
// Gives a borrowed pointer; the state keeps ownership. A state can hold a body that is not in the
// world, so testing the pointer alone would not be enough.
btRigidBody* Live(const BodyState& s) { return s.live && s.inWorld ? s.body.get() : nullptr; }
}  // namespace

void Rigidbody::SetMass(float kg) {
    // Bullet takes a mass of zero to mean an immovable body, so zero and negative values end up as
    // 0.0001.
    mass = std::max(1e-4f, kg);
    if (Live(*state)) PhysicsWorld::Get().ApplyBodySettings(*state);
}

void Rigidbody::SetUseGravity(bool use) {
    useGravity = use;
    if (btRigidBody* rb = Live(*state)) {
        PhysicsWorld::Get().ApplyBodySettings(*state);
        // Bullet does not integrate a sleeping body: without this, one resting in mid-air would
        // hang there after gravity comes on.
        rb->activate(true);
    }
}

void Rigidbody::SetIsKinematic(bool kinematic) {
    if (isKinematic == kinematic) return;
    isKinematic = kinematic;
    if (btRigidBody* rb = Live(*state)) {
        // Read before the body leaves the world, so that a body turning dynamic gets back the
        // velocity it had whatever re-adding does to it. rb is used again afterwards, so ReAddBody
        // must keep the same btRigidBody.
        btVector3 v = rb->getLinearVelocity();
        btVector3 w = rb->getAngularVelocity();
        PhysicsWorld::Get().ReAddBody(*state);
        if (kinematic) {
            rb->setLinearVelocity(btVector3(0, 0, 0));
            rb->setAngularVelocity(btVector3(0, 0, 0));
        } else {
            rb->setLinearVelocity(v);
            rb->setAngularVelocity(w);
        }
        // Bullet derives a kinematic body's velocity from the gap between this transform and the
        // current one; a stale value would show up as sudden motion.
        rb->setInterpolationWorldTransform(rb->getWorldTransform());
        PhysicsWorld::Get().RefreshPairs(rb);
        rb->activate(true);
    }
}

void Rigidbody::SetDetectCollisions(bool detect) {
    if (detectCollisions == detect) return;
    detectCollisions = detect;
    if (btRigidBody* rb = Live(*state)) {
        PhysicsWorld& w = PhysicsWorld::Get();
        w.RefreshPairs(rb);
        // Triggers have collision objects of their own, outside the body's compound, so refreshing
        // the body does not reach them.
        for (ColliderState* t : state->triggers) w.RefreshPairs(t->object.get());
        rb->activate(true);
    }
}

void Rigidbody::SetCollisionDetection(CollisionDetectionMode mode) {
    collisionDetection = mode;
    if (Live(*state)) PhysicsWorld::Get().ApplyBodySettings(*state);
}

void Rigidbody::SetInterpolation(RigidbodyInterpolation mode) {
    interpolation = mode;
    // Blending between two equal poses gives that pose at any fraction, so a new mode does not
    // start from an outdated previous pose.
    state->prevPos = state->currPos;
    state->prevRot = state->currRot;
}

void Rigidbody::SetConstraints(uint32_t freeze) {
    constraints = freeze;
    if (btRigidBody* rb = Live(*state)) {
        // Must come first: the products below use the factors this sets. With a linear factor of
        // (1, 0, 1), a velocity of (2, 5, 3) becomes (2, 0, 3).
        PhysicsWorld::Get().ApplyBodySettings(*state);
        // Frozen axes stop at once.
        btVector3 v = rb->getLinearVelocity() * rb->getLinearFactor();
        btVector3 w = rb->getAngularVelocity() * rb->getAngularFactor();
        rb->setLinearVelocity(v);
        rb->setAngularVelocity(w);
        rb->activate(true);
    }
}

glm::vec3 Rigidbody::CenterOfMass() const {
    // A built shape answers with the centre it was built with. While a rebuild is pending, a
    // manual centre is reported at once, but an automatic one is still the last computed.
    if (state->live && !state->shapeDirty) return state->com;
    return automaticCenterOfMass ? state->com : centerOfMass;
}

void Rigidbody::SetCenterOfMass(const glm::vec3& local) {
    automaticCenterOfMass = false;
    centerOfMass = local;
    // Moving the centre means building the compound again, so the flags are set before Prepare. A
    // live body pays for that rebuild within this call; others wait for a later one.
    state->shapeDirty = true;
    PhysicsWorld::Get().MarkDirty();
    if (state->live) PhysicsWorld::Get().Prepare();
}

void Rigidbody::ResetCenterOfMass() {
    automaticCenterOfMass = true;
    state->shapeDirty = true;
    PhysicsWorld::Get().MarkDirty();
    if (state->live) PhysicsWorld::Get().Prepare();
}

glm::vec3 Rigidbody::WorldCenterOfMass() const {
    if (btRigidBody* rb = Live(*state)) return ToGlm(rb->getCenterOfMassPosition());
    const Transform& t = GetTransform();
    // The centre is in the owner's unscaled frame, so it is rotated and moved but not scaled.
    return t.Position() + t.Rotation() * CenterOfMass();
}

glm::vec3 Rigidbody::InertiaTensor() const {
    if (btRigidBody* rb = Live(*state)) {
        btVector3 inv = rb->getInvInertiaDiagLocal();
        // Bullet stores inverses: 0.5 is reported as an inertia of 2. An inverse of 0 means the
        // axis cannot be turned, and is reported as 0 instead of dividing by zero.
        auto one = [](btScalar x) { return x > 0 ? 1.0f / static_cast<float>(x) : 0.0f; };
        return {one(inv.x()), one(inv.y()), one(inv.z())};
    }
    return glm::vec3(0);
}

glm::vec3 Rigidbody::Velocity() const {
    if (btRigidBody* rb = Live(*state)) return ToGlm(rb->getLinearVelocity());
    return velocity;
}

void Rigidbody::SetVelocity(const glm::vec3& v) {
    velocity = v;
    if (btRigidBody* rb = Live(*state)) {
        // A kinematic body keeps the value in the field only; Bullet is left alone.
        if (isKinematic) return;
        rb->setLinearVelocity(ToBt(v));
        if (glm::dot(v, v) > 0) rb->activate(true);
    }
}

glm::vec3 Rigidbody::AngularVelocity() const {
    if (btRigidBody* rb = Live(*state)) return ToGlm(rb->getAngularVelocity());
    return angularVelocity;
}

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
    glm::vec3 limited = w;
    float len = glm::length(w);
    // Scales the whole vector, so the axis of spin is kept: (0, 0, 10) with a limit of 7 becomes
    // (0, 0, 7). A negative limit turns the clamp off.
    if (maxAngularVelocity >= 0 && len > maxAngularVelocity) limited = w * (maxAngularVelocity / len);
    angularVelocity = limited;
    if (btRigidBody* rb = Live(*state)) {
        if (isKinematic) return;
        rb->setAngularVelocity(ToBt(limited));
        if (len > 0) rb->activate(true);
    }
}

float Rigidbody::Speed() const { return glm::length(Velocity()); }

glm::vec3 Rigidbody::GetPointVelocity(const glm::vec3& worldPoint) const {
    // Bullet expects the offset from the centre of mass in world axes. Spinning at (0, 2, 0) with
    // no linear velocity, a point 3 along x moves at (0, 0, -6).
    if (btRigidBody* rb = Live(*state)) return ToGlm(rb->getVelocityInLocalPoint(ToBt(worldPoint) - rb->getCenterOfMassPosition()));
    return velocity + glm::cross(angularVelocity, worldPoint - WorldCenterOfMass());
}

glm::vec3 Rigidbody::Position() const { return GetTransform().Position(); }
glm::quat Rigidbody::Rotation() const { return GetTransform().Rotation(); }

void Rigidbody::SetPosition(const glm::vec3& p) {
    Transform& t = GetTransform();
    t.SetPosition(p);
    if (Live(*state)) {
        // The transform is set first and read back, so Bullet and the written pose both get what
        // it really holds. Without the two lines after this, the written pose would lag behind the
        // transform.
        PhysicsWorld::Get().WriteBodyPose(*state, t.Position(), t.Rotation(), true);
        state->writtenPos = t.Position();
        state->writtenRot = t.Rotation();
    }
}

void Rigidbody::SetRotation(const glm::quat& r) {
    Transform& t = GetTransform();
    t.SetRotation(r);
    if (Live(*state)) {
        PhysicsWorld::Get().WriteBodyPose(*state, t.Position(), t.Rotation(), true);
        state->writtenPos = t.Position();
        state->writtenRot = t.Rotation();
    }
}

// Nothing moves here. A second call before the target is used replaces the first, and position and
// rotation are flagged apart so either can be set alone.
void Rigidbody::MovePosition(const glm::vec3& p) {
    state->hasMoveTarget = true;
    state->movePos = true;
    state->movePosTarget = p;
}

void Rigidbody::MoveRotation(const glm::quat& r) {
    state->hasMoveTarget = true;
    state->moveRot = true;
    state->moveRotTarget = glm::normalize(r);
}

bool Rigidbody::IsSleeping() const {
    if (btRigidBody* rb = Live(*state)) return rb->getActivationState() == ISLAND_SLEEPING;
    return false;
}

void Rigidbody::Sleep() {
    if (btRigidBody* rb = Live(*state)) {
        if (isKinematic) return;
        // Changing the activation state does not clear velocities, so Velocity() would go on
        // reporting motion for a body put to sleep.
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
        rb->setActivationState(ISLAND_SLEEPING);
    }
}

void Rigidbody::WakeUp() {
    if (btRigidBody* rb = Live(*state)) rb->activate(true);
}

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
    btRigidBody* rb = Live(*state);
    if (isKinematic) return;
    if (!rb) {
        // With no Bullet body, instant changes collect in the field: an impulse of 6 on a mass of
        // 2 adds 3. Force and Acceleration need a step's duration to mean anything, so they are
        // dropped.
        if (mode == ForceMode::Impulse) velocity += force / std::max(1e-4f, mass);
        if (mode == ForceMode::VelocityChange) velocity += force;
        return;
    }
    btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force: rb->applyCentralForce(f); break;
        // Bullet divides by mass, so multiplying first cancels it: an acceleration of 5 on a mass
        // of 4 is a force of 20. Forces add up until the step, while impulses change the velocity
        // at once.
        case ForceMode::Acceleration: rb->applyCentralForce(f * mass); break;
        case ForceMode::Impulse: rb->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: rb->applyCentralImpulse(f * mass); break;
    }
    rb->activate(true);
}

void Rigidbody::AddRelativeForce(const glm::vec3& force, ForceMode mode) { AddForce(Rotation() * force, mode); }

void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
    btRigidBody* rb = Live(*state);
    // Unlike AddForce, this drops every mode when there is no live body; angularVelocity collects
    // nothing.
    if (!rb || isKinematic) return;
    btVector3 t = ToBt(torque);
    auto inertiaTimes = [&](const btVector3& a) {
        // I_world * a, from the body's local principal inertia.
        const btMatrix3x3& basis = rb->getWorldTransform().getBasis();
        btVector3 inv = rb->getInvInertiaDiagLocal();
        // The transpose of a rotation is its inverse, so this brings the vector into the body's
        // axes. Dividing by the inverse inertia then multiplies by the inertia: (4, 3, 2) with
        // inverses (0.5, 1, 0) gives (8, 3, 0), the locked axis staying at zero.
        btVector3 local = basis.transpose() * a;
        btVector3 scaled(inv.x() > 0 ? local.x() / inv.x() : 0, inv.y() > 0 ? local.y() / inv.y() : 0,
                         inv.z() > 0 ? local.z() / inv.z() : 0);
        return basis * scaled;
    };
    switch (mode) {
        case ForceMode::Force: rb->applyTorque(t); break;
        case ForceMode::Acceleration: rb->applyTorque(inertiaTimes(t)); break;
        case ForceMode::Impulse: rb->applyTorqueImpulse(t); break;
        case ForceMode::VelocityChange: rb->applyTorqueImpulse(inertiaTimes(t)); break;
    }
    rb->activate(true);
}

void Rigidbody::AddRelativeTorque(const glm::vec3& torque, ForceMode mode) { AddTorque(Rotation() * torque, mode); }

void Rigidbody::AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode) {
    btRigidBody* rb = Live(*state);
    if (!rb || isKinematic) return;
    btVector3 f = ToBt(force);
    // The lever arm, in world axes: a push through the centre of mass causes no spin, and 10 along
    // z applied 2 along x gives a torque of (0, -20, 0). The mass-independent modes cancel mass
    // only, so the spin still depends on the inertia.
    btVector3 rel = ToBt(worldPoint) - rb->getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: rb->applyForce(f, rel); break;
        case ForceMode::Acceleration: rb->applyForce(f * mass, rel); break;
        case ForceMode::Impulse: rb->applyImpulse(f, rel); break;
        case ForceMode::VelocityChange: rb->applyImpulse(f * mass, rel); break;
    }
    rb->activate(true);
}

glm::vec3 Rigidbody::ClosestPointOnBounds(const glm::vec3& point) const {
    // Brings pending shapes up to date first, as the loop measures the colliders in the world.
    // Triggers are not looked at, and with no solid collider in the world the result is the centre
    // of mass.
    PhysicsWorld::Get().Prepare();
    bool any = false;
    glm::vec3 best = WorldCenterOfMass();
    float bestDist = 0;
    for (ColliderState* c : state->solids) {
        if (!c->self->InWorld()) continue;
        glm::vec3 p = c->self->ClosestPointOnBounds(point);
        float d = glm::dot(p - point, p - point);
        if (!any || d < bestDist) {
            best = p;
            bestDist = d;
            any = true;
        }
    }
    return best;
}

void Rigidbody::AddExplosionForce(float force, const glm::vec3& position, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!Live(*state) || isKinematic) return;
    glm::vec3 nearest = ClosestPointOnBounds(position);
    float distance = glm::length(nearest - position);
    float scale = 1;
    if (radius > 0) {
        if (distance > radius) return;
        // Linear falloff: at distance 4 with radius 10 the force is scaled by 0.6, reaching 0 at
        // the edge. A radius of zero or less gives full force at any distance.
        scale = 1 - distance / radius;
    }
    // Only the direction uses this lowered origin; the falloff above used the real one. With the
    // nearest point 4 to the side and a modifier of 3, the push goes along (0.8, 0.6, 0).
    glm::vec3 from = position - glm::vec3(0, upwardsModifier, 0);
    glm::vec3 dir = nearest - from;
    float len = glm::length(dir);
    // The nearest point can coincide with the origin, leaving no direction to normalise. The
    // centre of mass is tried next, then straight up.
    if (len < 1e-6f) {
        dir = WorldCenterOfMass() - from;
        len = glm::length(dir);
    }
    dir = len > 1e-6f ? dir / len : glm::vec3(0, 1, 0);
    AddForceAtPosition(dir * (force * scale), nearest, mode);
}

}  // namespace engine
