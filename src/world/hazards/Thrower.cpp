/*
 * Aims and launches projectiles at the player, and handles what each one does on contact. Every
 * frame the thrower turns toward its target, then goes through range, facing, line of sight and
 * rate tests in turn; the first that fails ends the frame's work. A throw takes an object from the
 * pool, places it, switches it on and hands it the pool, which the projectile needs to return
 * itself. From then on the projectile is on its own until a contact or its age makes it call
 * Release.
 */
#include "world/hazards/Thrower.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/Driver.h"
#include "run/FXManager.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "world/ObjectPool.h"
#include "world/hazards/Destructible.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::ThrowingHazardProp, "ThrowingHazardProp");
ENGINE_REGISTER_COMPONENT(vg::ThrowingHazardPropProjectile, "ThrowingHazardPropProjectile");

namespace {

// Names without a layer are skipped, since NameToLayer gives a negative number for them and a
// shift by that is undefined.
uint32_t Mask(std::initializer_list<const char*> names) {
    uint32_t m = 0;
    for (const char* n : names)
        if (int l = engine::Layers::NameToLayer(n); l >= 0) m |= 1u << l;
    return m;
}

glm::vec3 Flat(glm::vec3 v) {
    v.y = 0;
    return v;
}

// A vector too short to have a direction counts as 0 degrees, so a target straight above passes
// the facing test. The clamp keeps rounding from pushing the cosine past 1, where acos gives NaN.
float AngleDegrees(const glm::vec3& a, const glm::vec3& b) {
    float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-6f || lb < 1e-6f) return 0;
    return glm::degrees(std::acos(std::clamp(glm::dot(a / la, b / lb), -1.0f, 1.0f)));
}

}  // namespace

// ---------------------------------------------------------------- ThrowingHazardProp

void ThrowingHazardProp::Describe(engine::Fields<ThrowingHazardProp>& f) {
    f.Field("throwRange", &ThrowingHazardProp::throwRange);
    f.Field("throwForce", &ThrowingHazardProp::throwForce);
    f.Field("throwRate", &ThrowingHazardProp::throwRate);
    f.Field("throwObstructionMask", &ThrowingHazardProp::throwObstructionMask);
    f.Field("playerPredictionScale", &ThrowingHazardProp::playerPredictionScale);
    f.Field("facingSpeed", &ThrowingHazardProp::facingSpeed);
    f.Field("throwAngleMax", &ThrowingHazardProp::throwAngleMax);
}

void ThrowingHazardProp::Awake() {
    fx = Owner().FindChild("FX");
    if (engine::SceneObject* p = Owner().Find("ThrowPoint")) throwPoint = &p->GetTransform();
    startRotation = GetTransform().Rotation();
    pool = GetComponent<ObjectPool>();
    if (throwObstructionMask == 0) throwObstructionMask = Mask({"Prop", "Destructible"});
}

// The vehicle is looked up again on each enable, which also undoes the switch to the driver and
// the turning left from earlier use. A vehicle without "Body/COM" is aimed at by its own
// transform.
void ThrowingHazardProp::OnEnable() {
    vehicleCrashed = false;
    vehicle = nullptr;
    targetXForm = nullptr;
    if (GameManager* manager = GameManager::instance.Get())
        if (Vehicle* v = manager->playerVehicle.Get()) {
            vehicle = v;
            engine::SceneObject* com = v->Owner().Find("Body/COM");
            targetXForm = com ? &com->GetTransform() : v->xForm.Get();
        }
    GetTransform().SetRotation(startRotation);
    if (engine::SceneObject* f = fx.Get()) f->SetActive(true);
}

void ThrowingHazardProp::LookAt(const glm::vec3& point) {
    engine::Transform& t = GetTransform();
    glm::vec3 from = Flat(t.Forward()), to = Flat(point - t.Position());
    if (glm::length(from) < 1e-6f || glm::length(to) < 1e-6f) return;
    from = glm::normalize(from);
    to = glm::normalize(to);
    // The turn is limited per frame: 180 degrees/s at 0.02 s allows 3.6 degrees, and the min below
    // stops it from overshooting a nearer target.
    float maxStep = glm::radians(facingSpeed) * static_cast<float>(engine::Time::deltaTime);
    float angle = std::acos(std::clamp(glm::dot(from, to), -1.0f, 1.0f));
    float turn = std::min(angle, maxStep);
    float side = from.x * to.z - from.z * to.x;  // y of cross(to, from) sign: turning left or right
    // acos gives no direction, so the sign comes from `side`. Facing +z with the target at +x,
    // side is 0 * 0 - 1 * 1 = -1, and the positive yaw turns +z toward +x.
    glm::quat yaw = glm::angleAxis(side > 0 ? -turn : turn, glm::vec3(0, 1, 0));
    t.SetRotation(yaw * t.Rotation());
}

void ThrowingHazardProp::Update() {
    Vehicle* v = vehicle.Get();
    engine::SceneObject* f = fx.Get();
    bool idle = !v || !GameManager::gameStarted || GetTransform().Position().z < -1800;
    // SetActive is called just when the effect's state disagrees with what is wanted, not every
    // frame.
    if (f && f->ActiveSelf() == idle) f->SetActive(!idle);
    if (idle) return;
    if (!vehicleCrashed && v->crashed) {
        vehicleCrashed = true;
        // If the driver or its main body is missing, the old target stays, and this is not tried
        // again until the next enable.
        if (Driver* d = v->myDriver.Get(); d && d->mainBody) targetXForm = &d->mainBody->GetTransform();
    }
    engine::Transform* target = targetXForm.Get();
    if (!target) return;
    glm::vec3 targetPos = target->Position();
    float d = glm::distance(GetTransform().Position(), targetPos);
    if (d >= throwRange) return;
    LookAt(targetPos);
    // The test follows the turn, so a thrower facing away keeps rotating without throwing until
    // the target is within the cone.
    if (AngleDegrees(Flat(GetTransform().Forward()), Flat(targetPos - GetTransform().Position())) > throwAngleMax) return;
    engine::Rigidbody* targetBody = nullptr;
    if (vehicleCrashed) targetBody = v->myDriver ? v->myDriver->mainBody.Get() : nullptr;
    else targetBody = v->rBody.Get();
    glm::vec3 vel = targetBody ? targetBody->Velocity() : glm::vec3(0);
    // The lead grows with distance. At 20 of 40 units e is 0.5; a target moving at 30 units/s with
    // scale 0.6 is led by 30 * 0.6 * 0.5 = 9 units, and the aim is raised by 1.5.
    float e = d / throwRange;
    glm::vec3 dir = glm::length(vel) > 1e-6f ? glm::normalize(vel) : glm::vec3(0);
    playerPredictionPoint = targetPos + dir * glm::length(vel) * playerPredictionScale * e +
                            glm::vec3(0, std::clamp(e, 0.0f, 1.0f) * 3, 0);
    engine::Transform* tp = throwPoint.Get();
    glm::vec3 from = tp ? tp->Position() : GetTransform().Position();
    // Sight is tested to where the target is now, not to the predicted point.
    if (engine::Physics::Linecast(from, targetPos, nullptr, throwObstructionMask, engine::QueryTriggerInteraction::Ignore))
        return;
    if (engine::Time::time - lastThrow > throwRate) Throw();
}

void ThrowingHazardProp::Throw() {
    ObjectPool* p = pool.Get();
    engine::SceneObject* projectile = p ? p->GetObject(0) : nullptr;
    // lastThrow is left alone when the pool yields nothing, so the next frame may try again
    // without waiting out throwRate.
    if (!projectile) return;
    engine::Transform* tp = throwPoint.Get();
    glm::vec3 from = tp ? tp->Position() : GetTransform().Position();
    projectile->GetTransform().SetPositionAndRotation(from, tp ? tp->Rotation() : GetTransform().Rotation());
    projectile->SetActive(true);
    // This must happen before the projectile's next Update, which destroys one that has no pool.
    if (auto* thrown = projectile->GetComponent<ThrowingHazardPropProjectile>()) thrown->pool = p;
    if (auto* body = projectile->GetComponent<engine::Rigidbody>()) {
        body->SetPosition(from);
        glm::vec3 aim = playerPredictionPoint - from;
        body->SetVelocity((glm::length(aim) > 1e-6f ? glm::normalize(aim) : GetTransform().Forward()) * throwForce);
    }
    lastProjectile = projectile;
    lastThrow = engine::Time::time;
}

// ---------------------------------------------------------------- ThrowingHazardPropProjectile

void ThrowingHazardPropProjectile::Describe(engine::Fields<ThrowingHazardPropProjectile>& f) {
    f.Field("burstMask", &ThrowingHazardPropProjectile::burstMask);
    f.Field("hitForce", &ThrowingHazardPropProjectile::hitForce);
}

void ThrowingHazardPropProjectile::Awake() {
    body = GetComponent<engine::Rigidbody>();
    vehicleLayer = engine::Layers::NameToLayer("Vehicle");
    destructibleSmallLayer = engine::Layers::NameToLayer("DestructibleSmall");
    if (burstMask == 0) burstMask = Mask({"Vehicle", "Ground", "DestructibleSmall", "Destructible"});
}

// Pooled objects are reused, so the age restarts at each enable; counted from creation, a reused
// projectile would expire at once.
void ThrowingHazardPropProjectile::OnEnable() { startTime = engine::Time::time; }

void ThrowingHazardPropProjectile::Release() {
    if (ObjectPool* p = pool.Get()) p->ReleaseObject(&Owner());
    else engine::SceneObject::Destroy(&Owner());
}

void ThrowingHazardPropProjectile::Update() {
    if (!pool) {
        engine::SceneObject::Destroy(&Owner());
        return;
    }
    if (engine::Rigidbody* b = body.Get(); b && glm::length(b->Velocity()) > 1e-4f) GetTransform().LookAt(GetTransform().Position() + b->Velocity());
    if (engine::Time::time - startTime > 5) Release();
}

void ThrowingHazardPropProjectile::OnTriggerEnter(engine::Collider& other) {
    int layer = other.Owner().Layer();
    // The negative layer test comes first because it guards the shift. An inactive projectile
    // ignores contacts, so one already switched off does not burst again.
    if (layer < 0 || !(burstMask & (1u << layer)) || !Owner().ActiveSelf()) return;
    glm::vec3 at = GetTransform().Position();
    glm::vec3 travel = body ? body->Velocity() : glm::vec3(0);
    if (glm::length(travel) > 1e-6f) travel = glm::normalize(travel);
    if (layer == vehicleLayer) {
        engine::Rigidbody* hit = other.Owner().GetComponentInParent<engine::Rigidbody>(true);
        GameManager* manager = GameManager::instance.Get();
        Vehicle* player = manager ? manager->playerVehicle.Get() : nullptr;
        // `travel` has unit length here, so the impulse is hitForce along the flight whatever the
        // speed; a projectile practically at rest gives almost no push.
        if (hit && !(player && player->CouldSurviveHit())) hit->AddForce(travel * hitForce, engine::ForceMode::Impulse);
        glm::vec3 hv = hit ? hit->Velocity() : glm::vec3(0);
        // The burst is carried along by what was hit, with sideways motion exaggerated and a
        // minimum rise: a hit velocity of (2, 1, 30) gives (10, 5, 30).
        FXManager::CreateFX(FXManager::FXType::SnowballBurst, at, glm::quat(1, 0, 0, 0), {5 * hv.x, std::max(hv.y, 5.0f), hv.z});
    } else {
        if (layer == destructibleSmallLayer)
            if (auto* prop = other.Owner().GetComponent<DestructibleProp>()) prop->Destruct(&other, false);
        FXManager::CreateFX(FXManager::FXType::SnowballBurst, at, glm::quat(1, 0, 0, 0));
    }
    ++bursts;
    lastBurstLayer = layer;
    lastBurstPoint = at;
    Release();
}

}  // namespace vg
