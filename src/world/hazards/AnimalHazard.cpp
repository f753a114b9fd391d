/*
 * Runs the animal as a one-way state machine: patrol leads either to flight or to a turn and then
 * a charge, and nothing here returns it to patrol. Update handles one state per frame, testing the
 * flags in a fixed order, so a flag set in one state takes effect on the next frame. Each moving
 * state turns with LookAt and then steps along the animal's own forward, which makes its paths
 * curved. The hit animation's event enters separately through HitTarget, which retests the range
 * before CrashTarget wrecks the vehicle. OnEnable must have found the vehicle and its centre,
 * because the turning and charging code uses them unchecked behind Update's guard.
 */
#include "world/hazards/AnimalHazard.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "run/VehicleAbilityManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::AnimalHazard, "AnimalHazard");

void AnimalHazard::Describe(engine::Fields<AnimalHazard>& f) {
    f.Field("noticePlayerDistance", &AnimalHazard::noticePlayerDistance);
    f.Field("beginChargeDistance", &AnimalHazard::beginChargeDistance);
    f.Field("windUpDistance", &AnimalHazard::windUpDistance);
    f.Field("impactRange", &AnimalHazard::impactRange);
    f.Field("playerPredictionScale", &AnimalHazard::playerPredictionScale);
    f.Field("chargeCountdownTime", &AnimalHazard::chargeCountdownTime);
    f.Field("chargeDuration", &AnimalHazard::chargeDuration);
    f.Field("ramForce", &AnimalHazard::ramForce);
    f.Field("patrolSpeed", &AnimalHazard::patrolSpeed);
    f.Field("fleeSpeed", &AnimalHazard::fleeSpeed);
    f.Field("chargeSpeed", &AnimalHazard::chargeSpeed);
    f.Field("facingRate", &AnimalHazard::facingRate);
    f.Field("chaseCurveRate", &AnimalHazard::chaseCurveRate);
    f.Field("chargeSpeedCurve", &AnimalHazard::chargeSpeedCurve);
    f.Field("chargePointGroundingMask", &AnimalHazard::chargePointGroundingMask);
    f.Field("impactPoint", &AnimalHazard::impactPoint);
    // Registered by name as an operation because the hit animation's event is its caller, not
    // Update.
    f.Operation("HitTarget", &AnimalHazard::HitTarget);
}

namespace {

glm::vec3 Flat(glm::vec3 v) {
    v.y = 0;
    return v;
}

// The cut-off avoids dividing by zero, so a standing vehicle or a point underfoot yields "no
// direction" instead of NaN.
glm::vec3 NormalisedOrZero(const glm::vec3& v) {
    float length = glm::length(v);
    return length > 0.00001f ? v / length : glm::vec3(0);
}

// Turns `from` toward `to` by at most `maxRadians`, the length moving toward the target's by at
// most `maxMagnitude`.
glm::vec3 RotateTowards(const glm::vec3& from, const glm::vec3& to, float maxRadians, float maxMagnitude) {
    float la = glm::length(from), lb = glm::length(to);
    // No angle exists to or from a zero vector, so the target is returned as it is, even when it
    // is itself zero. LookAt relies on that.
    if (la < 1e-6f || lb < 1e-6f) return to;
    glm::vec3 a = from / la, b = to / lb;
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN,
    // hence the clamp.
    float angle = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
    glm::vec3 dir = b;
    if (angle > maxRadians) {
        // The cross product gives the axis about which a positive turn leads from a to b. For an
        // angle of 0.5 and a limit of 0.1, the result is a turned by 0.1.
        glm::vec3 axis = glm::cross(a, b);
        if (glm::length(axis) < 1e-6f) axis = {0, 1, 0};  // opposite: turn about up
        dir = glm::angleAxis(maxRadians, glm::normalize(axis)) * a;
    }
    float length = la + std::clamp(lb - la, -maxMagnitude, maxMagnitude);
    return dir * length;
}

// Compares headings only, from 0 to 180 degrees. A vector with no horizontal part gives 0, which
// TurnToFace treats as already facing.
float FlatAngleDegrees(const glm::vec3& a, const glm::vec3& b) {
    glm::vec3 fa = NormalisedOrZero(Flat(a)), fb = NormalisedOrZero(Flat(b));
    if (fa == glm::vec3(0) || fb == glm::vec3(0)) return 0;
    return glm::degrees(std::acos(std::clamp(glm::dot(fa, fb), -1.0f, 1.0f)));
}

engine::SceneObject* Child(engine::Transform& t, const char* path) {
    engine::Transform* c = t.Find(path);
    return c ? &c->Owner() : nullptr;
}

engine::AudioSource* SoundOn(engine::Transform& t, const char* path) {
    engine::Transform* c = t.Find(path);
    return c ? c->Owner().GetComponent<engine::AudioSource>() : nullptr;
}

}  // namespace

void AnimalHazard::Awake() {
    engine::Transform& t = GetTransform();
    fxRearing = Child(t, "FX/Rearing");
    fxNotice = Child(t, "FX/Notice");
    fxCharge = Child(t, "FX/Charge");
    voice = SoundOn(t, "Voice");
    movementSound = SoundOn(t, "MovementSound");
    animator = GetComponent<engine::Animator>();
    // A point set in data wins; the child is only the fallback. With neither, InRange is false for
    // every range and no ram can land.
    if (!impactPoint)
        if (engine::Transform* p = t.Find("ImpactPoint")) impactPoint = p;
    if (chargePointGroundingMask == 0) {
        int ground = engine::Layers::NameToLayer("Ground");
        // A mask has one bit per layer, so layer 8 would give 256. A negative result means the
        // layer is unknown and must not be used as a shift.
        if (ground >= 0) chargePointGroundingMask = 1u << ground;
    }
}

void AnimalHazard::Start() {
    engine::Transform* parent = GetTransform().Parent();
    if (!parent) return;
    if (engine::Transform* flee = parent->Find("FleePoint")) fleePoint = flee;
    if (engine::Transform* points = parent->Find("PatrolPoints")) {
        // Anchors are looked up by name, so the route follows the numbers and not the child order.
        // The child count bounds the search: children "0", "2" and "5" yield just "0" and "2".
        for (size_t i = 0; i < points->ChildCount(); ++i)
            if (engine::Transform* anchor = points->Find(std::to_string(i))) patrolAnchors.emplace_back(anchor);
    }
    // Starts on the first anchor. As that is already within reach, the first Patrol step moves on
    // to the next one.
    if (!patrolAnchors.empty()) GetTransform().SetPosition(patrolAnchors.front()->Position());
}

void AnimalHazard::OnEnable() {
    wasEnabled = true;
    if (GameManager* manager = GameManager::instance.Get()) {
        vehicle = manager->playerVehicle.Get();
        if (Vehicle* v = vehicle.Get()) {
            engine::SceneObject* com = v->Owner().Find("Body/COM");
            // Without a "Body/COM" object the vehicle's own transform serves as its centre.
            vehicleCOM = com ? &com->GetTransform() : v->xForm.Get();
        }
    }
}

void AnimalHazard::OnDisable() {
    // Never reused: a section placed again spawns a fresh animal.
    if (wasEnabled) engine::SceneObject::Destroy(&Owner());
}

// Asked once, in the frame the animal notices the player. An ability that starts or ends later
// doesn't change its decision.
bool AnimalHazard::IsPlayerDangerous() {
    return VehicleAbilityManager::IsActive(Vehicle::Armor) || VehicleAbilityManager::IsActive(Vehicle::LMG) ||
           VehicleAbilityManager::IsActive(Vehicle::Missiles) || VehicleAbilityManager::IsActive(Vehicle::Shield);
}

// Accepts null and skips an object already in the wanted state, so callers needn't check either.
void AnimalHazard::Show(engine::SceneObject* fx, bool on) {
    if (fx && fx->ActiveSelf() != on) fx->SetActive(on);
}

void AnimalHazard::Trigger(const char* name) {
    if (engine::Animator* a = animator.Get()) a->SetTrigger(name);
}

glm::vec3 AnimalHazard::VehicleVelocity() const {
    Vehicle* v = vehicle.Get();
    engine::Rigidbody* body = v ? v->rBody.Get() : nullptr;
    return body ? body->Velocity() : glm::vec3(0);
}

// A missing point counts as out of range. The ram uses the inclusive test and the wind-up the
// strict one, as the tuning fields describe.
bool AnimalHazard::InRange(float range, bool inclusive) const {
    engine::Transform* p = impactPoint.Get();
    engine::Transform* com = vehicleCOM.Get();
    if (!p || !com) return false;
    float d = glm::distance(p->Position(), com->Position());
    return inclusive ? d <= range : d < range;
}

void AnimalHazard::LookAt(const glm::vec3& point, float rotSpeed) {
    engine::Transform& t = GetTransform();
    glm::vec3 target = Flat(NormalisedOrZero(point - t.Position()));
    glm::vec3 forward = Flat(t.Forward());
    glm::vec3 dir = RotateTowards(forward, target, glm::radians(rotSpeed) * engine::Time::deltaTime, 1);
    // A point straight above, below or at the animal gives a zero direction; it then keeps its
    // present heading.
    if (glm::length(dir) > 1e-6f) t.SetForward(glm::normalize(dir));
}

void AnimalHazard::Patrol() {
    if (patrolAnchors.empty()) return;  // no loop: it stands
    // Keeps the index valid for the current list before it is used.
    patrolState %= static_cast<int>(patrolAnchors.size());
    engine::Transform* anchor = patrolAnchors[patrolState].Get();
    if (!anchor) return;
    engine::Transform& t = GetTransform();
    LookAt(anchor->Position(), facingRate);
    t.SetPosition(t.Position() + t.Forward() * patrolSpeed * engine::Time::deltaTime);
    // Within 2 units counts as reached, since a curved path may never touch the anchor exactly.
    // With three anchors, index 2 wraps to 0.
    if (glm::distance(t.Position(), anchor->Position()) < 2)
        patrolState = (patrolState + 1) % static_cast<int>(patrolAnchors.size());
}

void AnimalHazard::Flee() {
    engine::Transform* flee = fleePoint.Get();
    if (!flee) return;
    engine::Transform& t = GetTransform();
    // fleeSpeed scales turning and walking alike, so the animal runs faster but keeps the turning
    // circle it had on patrol.
    LookAt(flee->Position(), facingRate * fleeSpeed);
    t.SetPosition(t.Position() + t.Forward() * patrolSpeed * fleeSpeed * engine::Time::deltaTime);
}

void AnimalHazard::TurnToFace() {
    engine::Transform& t = GetTransform();
    // The velocity is reduced to a direction, so the lead is playerPredictionScale units whatever
    // the speed, and nothing for a standing vehicle.
    playerPredictionPoint = vehicleCOM->Position() + NormalisedOrZero(VehicleVelocity()) * playerPredictionScale;
    // Levelled with the animal so that only the heading matters.
    playerPredictionPoint.y = t.Position().y;
    LookAt(playerPredictionPoint, facingRate);
    chargeCountdownTimer -= engine::Time::deltaTime;
    float angle = FlatAngleDegrees(t.Forward(), playerPredictionPoint - t.Position());
    if (angle <= 20 && fxNotice && !fxNotice->ActiveSelf()) Show(fxNotice.Get(), true);
    // All three must hold at once. The countdown is a minimum, not a deadline: once below zero it
    // stays satisfied while the animal goes on turning or waits for the vehicle to come nearer.
    if (angle < 5 && chargeCountdownTimer <= 0 &&
        glm::distance(vehicleCOM->Position(), t.Position()) < beginChargeDistance) {
        Trigger("Charge");
        if (engine::AudioSource* s = movementSound.Get()) s->Play();
        Show(fxNotice.Get(), false);
        Show(fxCharge.Get(), true);
        isPivoting = false;
        isCharging = true;
    }
}

void AnimalHazard::ChargeAtPoint() {
    engine::Transform& t = GetTransform();
    chargeProgression += engine::Time::deltaTime;
    // Share of the charge used up: 1.5 s of 3 s gives 0.5. A zero duration counts as finished,
    // which avoids the division, and the charge ends in this same call.
    float progress = chargeDuration > 0 ? chargeProgression / chargeDuration : 1;
    float s = chargeSpeedCurve.Evaluate(progress);
    // Aims one unit ahead of the vehicle. The curve scales the turn rate as well as the speed, so
    // a slow phase also steers slowly.
    LookAt(vehicleCOM->Position() + NormalisedOrZero(VehicleVelocity()), chaseCurveRate * s);
    t.SetPosition(t.Position() + t.Forward() * chargeSpeed * s * engine::Time::deltaTime);
    engine::RaycastHit ground;
    // Movement ignores height, so the animal is put back on the ground here. The ray starts 5
    // units up and runs 10 down, finding ground up to 5 above or below; if it misses, the height
    // stays.
    if (engine::Physics::Raycast(t.Position() + glm::vec3(0, 5, 0), {0, -1, 0}, &ground, 10, chargePointGroundingMask,
                                 engine::QueryTriggerInteraction::Ignore))
        t.SetPosition(ground.point);
    auto endCharge = [this] {
        isCharging = false;
        if (engine::AudioSource* m = movementSound.Get()) m->Stop();
    };
    // Ends the run but doesn't crash the vehicle; that happens in HitTarget.
    if (InRange(impactRange, true)) {
        if (engine::Animator* a = animator.Get()) a->Play("Hit", 0, 0.25f);
        endCharge();
    }
    // Also gives up once the vehicle's z is greater than the animal's, even with time left.
    if (chargeProgression >= chargeDuration || vehicleCOM->Position().z > t.Position().z) endCharge();
}

void AnimalHazard::Update() {
    Vehicle* v = vehicle.Get();
    if (playerCrashed || !v || !vehicleCOM) return;
    engine::Transform& t = GetTransform();
    if (v->crashed) {
        // Set first, so this reaction happens once and later frames leave at the guard above.
        playerCrashed = true;
        glm::vec3 at = vehicleCOM->Position();
        at.y = t.Position().y;
        // Normalising a zero vector would give NaN, so the heading is kept when the vehicle is
        // directly over the animal.
        if (glm::length(Flat(at - t.Position())) > 1e-4f) t.SetForward(glm::normalize(Flat(at - t.Position())));
        Trigger("Idle");
        Show(fxRearing.Get(), false);
        Show(fxNotice.Get(), false);
        Show(fxCharge.Get(), false);
        if (engine::AudioSource* m = movementSound.Get()) m->Stop();
    }
    if (isPatrolling) {
        Patrol();
        if (glm::distance(vehicleCOM->Position(), t.Position()) < noticePlayerDistance) {
            if (IsPlayerDangerous()) {
                isFleeing = true;
                Trigger("Charge");
            } else {
                isPivoting = true;
                chargeCountdownTimer = chargeCountdownTime;
                Trigger("RearUp");
                if (engine::AudioSource* s = voice.Get()) s->Play();
                Show(fxRearing.Get(), true);
            }
            isPatrolling = false;
        }
    } else if (isFleeing) {
        Flee();
        // Without a flee point the flight ends on its first frame. With all state flags clear, the
        // animal then just stands.
        if (engine::Transform* flee = fleePoint.Get(); !flee || glm::distance(t.Position(), flee->Position()) <= 0.25f) {
            Trigger("Idle");
            isFleeing = false;
        }
    } else if (isPivoting) {
        TurnToFace();
    } else if (isCharging) {
        ChargeAtPoint();
        // hitStarted limits the wind-up to one trigger; otherwise it would fire on every frame
        // spent in range.
        if (!hitStarted && InRange(windUpDistance, false)) {
            Trigger("Hit");
            hitStarted = true;
        }
    }
}

// The vehicle may have moved since the wind-up began, so range is measured again. The effects go
// off even on a miss.
void AnimalHazard::HitTarget() {
    Show(fxRearing.Get(), false);
    Show(fxCharge.Get(), false);
    if (InRange(impactRange, true)) CrashTarget();
}

void AnimalHazard::CrashTarget() {
    // Cleared before the early returns, so the charge is over even when the vehicle is a ghost or
    // has already crashed.
    isCharging = false;
    hitStarted = false;
    Vehicle* v = vehicle.Get();
    if (!v || v->bGhost) return;
    Driver* driver = v->myDriver.Get();
    if (driver && driver->isGhost) return;
    if (v->crashed) return;  // rammed once
    glm::vec3 f = GetTransform().Forward();
    float r = ramForce;
    engine::Rigidbody* body = v->rBody.Get();
    glm::vec3 at = vehicleCOM ? vehicleCOM->Position() : GetTransform().Position();
    // Keeps a cause that is already recorded, and is filled in before Crash runs.
    if (v->crashCause.empty()) v->crashCause = "animal";
    v->Crash(at, body ? body->Rotation() : glm::quat(1, 0, 0, 0), false, true);
    // The vehicle gets half the driver's throw. With ramForce 10 and the animal facing +z, the
    // vehicle moves at (0, 5, 5) and the driver at (0, 10, 10).
    if (body) body->SetVelocity({f.x * r * 0.5f, r * 0.5f, f.z * r * 0.5f});
    if (driver) {
        driver->SetPhysicsState(false, {f.x * r, r, f.z * r}, true, true);
        driver->wasRammed = true;
    }
}

}  // namespace vg
