/*
 * Runs the player's machine guns and missile launcher, and finds the targets they hit. Both rigs
 * listen for ability pickups and for the vehicle going over a cliff, and grow or shrink through
 * RigPop. LightMachineGuns::Update keeps the beat and calls MachineGun::Fire, which casts a ray,
 * strikes what it meets and starts effects that MachineGun::Update fades. Showing the launcher
 * enables the missile on its mount, which then cycles through countdown, launch, flight and
 * explosion until Launch finds it may not fly. Both weapons reach props through WeaponTarget and
 * traffic cars through ExplodeTraffic.
 */
#include "run/abilities/Weapons.h"
#include "world/SceneSwitches.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <glm/gtc/quaternion.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/random/Random.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/scene/RefFields.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/AudioManager.h"
#include "run/FXManager.h"
#include "run/GameManager.h"
#include "run/HeartBeatLightController.h"
#include "run/VehicleAbilityManager.h"
#include "run/abilities/WeaponTarget.h"
#include "ui/UIPalette.h"
#include "world/ObjectPool.h"
#include "world/RoadTriggers.h"
#include "world/SceneSwitches.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(LightMachineGuns, "LightMachineGuns");
ENGINE_REGISTER_COMPONENT(MachineGun, "MachineGun");
ENGINE_REGISTER_COMPONENT(MissileLauncher, "MissileLauncher");
ENGINE_REGISTER_COMPONENT(Missile, "Missile");
ENGINE_REGISTER_COMPONENT(WeaponTarget, "WeaponTarget");

namespace {

int Layer(const char* name) { return engine::Layers::NameToLayer(name); }
// An unknown layer name yields 0, so clearing its bit from a mask changes nothing and there is no
// shift by -1.
uint32_t Bit(const char* name) {
    int l = Layer(name);
    return l >= 0 ? 1u << l : 0u;
}

engine::Color Palette(engine::Color ColorManager::*which, engine::Color fallback) {
    auto colors = ColorManager::Instance();
    return colors ? (*colors).*which : fallback;
}

// Builds a rotation whose Z axis is forward and whose Y axis is as near to up as it can be. Zero
// vectors are replaced first, since normalising them would give NaN.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    glm::vec3 f = glm::length(forward) > 1e-6f ? glm::normalize(forward) : glm::vec3(0, 0, 1);
    glm::vec3 u = glm::length(up) > 1e-6f ? glm::normalize(up) : glm::vec3(0, 1, 0);
    // Forward and up nearly parallel would make the cross product vanish, so another up is chosen:
    // for forward (0,1,0) it is (1,0,0), which gives r = (0,0,1) and leaves u = (1,0,0).
    if (std::abs(glm::dot(f, u)) > 0.999f) u = std::abs(f.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    glm::vec3 r = glm::normalize(glm::cross(u, f));
    u = glm::cross(f, r);
    return glm::quat_cast(glm::mat3(r, u, f));
}

// A traffic car's explosion trigger on the hit object.
void ExplodeTraffic(engine::SceneObject* obj) {
    if (!obj) return;
    if (auto* trigger = obj->GetComponent<ExplosionTrigger>()) trigger->Explode();
    else if (WeaponTarget* t = WeaponTarget::On(obj)) t->Explode();
}

void PlayFX(FXManager::FXType type, const glm::vec3& at, const glm::quat& rot) { FXManager::CreateFX(type, at, rot); }

}  // namespace

// Layers that shots and blasts pass through are taken out. The "Vehicle" layer is not in the list,
// which is why the machine guns drop it themselves; the missile uses this mask as it is, also for
// its ground check.
uint32_t WeaponDefaultMask() {
    uint32_t mask = engine::Physics::DefaultRaycastLayers;
    for (const char* l : {"Driver", "HamsterBall", "UI", "Projectile", "Ghost", "Pickup", "Trigger", "Preview"})
        mask &= ~Bit(l);
    return mask;
}

// Looks up the parents as well, because the collider that was hit may sit on a child of the object
// carrying the target.
WeaponTarget* WeaponTarget::On(engine::SceneObject* object) {
    if (!object) return nullptr;
    if (auto* t = object->GetComponent<WeaponTarget>()) return t;
    return object->GetComponentInParent<WeaponTarget>(true);
}

// Starts one level up so that a target on a sibling of the hit object is found too; an object
// without a parent starts from itself.
WeaponTarget* WeaponTarget::Near(engine::SceneObject* object) {
    if (!object) return nullptr;
    engine::SceneObject* from = object->Parent() ? object->Parent() : object;
    if (auto* t = from->GetComponentInChildren<WeaponTarget>(true)) return t;
    return object->GetComponentInParent<WeaponTarget>(true);
}

// ---------------------------------------------------------------- RigPop

engine::Routine RigPop::Show(engine::Transform& rig, glm::vec3 scale) {
    // The routine outlives the call, so the object may be destroyed between frames; the Ref is
    // tested after each wait in place of using rig again.
    engine::Ref<engine::Transform> ref(&rig);
    rig.Object().SetActive(true);
    for (float t = 0; t < kShowTime; t += engine::Time::deltaTime) {
        if (!ref) co_return;
        float k = t / kShowTime;
        // Worked through: k = 0 gives 0, raised to 0.05 below; k = 0.5 gives 1 + 0.25 - 0.25 = 1;
        // k = 0.75 gives about 1.11; k = 1 gives 1.
        float s = 1 + 0.25f * std::sin(k * 3.14159f) - (1 - k) * (1 - k);  // a small overshoot
        ref->SetLocalScale(scale * std::max(0.05f, s));
        co_await engine::NextFrame{};
    }
    if (ref) ref->SetLocalScale(scale);
}

engine::Routine RigPop::Hide(engine::Transform& rig, glm::vec3 scale) {
    engine::Ref<engine::Transform> ref(&rig);
    for (float t = 0; t < kHideTime; t += engine::Time::deltaTime) {
        if (!ref) co_return;
        ref->SetLocalScale(scale * std::max(0.0f, 1 - t / kHideTime));
        co_await engine::NextFrame{};
    }
    if (!ref) co_return;
    // Scale goes back to full before the object is switched off, so that whatever activates it
    // next does not find it shrunk to nothing.
    ref->SetLocalScale(scale);
    ref->Object().SetActive(false);
}

// ---------------------------------------------------------------- LightMachineGuns

void LightMachineGuns::Describe(engine::Fields<LightMachineGuns>& f) {
    f.Field("gunTemplate", &LightMachineGuns::gunTemplate);
    f.Field("fireDelay", &LightMachineGuns::fireDelay);
    f.Field("fireEffectsDuration", &LightMachineGuns::fireEffectsDuration);
    f.Field("fireRange", &LightMachineGuns::fireRange);
    f.Operation("DisableLMGs", &LightMachineGuns::DisableLMGs);
}

void LightMachineGuns::Awake() {
    if (bulletTravelMask == 0) bulletTravelMask = WeaponDefaultMask() & ~Bit("Vehicle");
    if (engine::SceneObject* base = Owner().Find("LMG_Base")) {
        baseObject = base;
        baseScale = base->GetTransform().LocalScale();
        base->SetActive(false);
    }
    casingPool = GetComponent<ObjectPool>();
}

void LightMachineGuns::OnEnable() {
    onPickup = VehicleAbilityManager::onPickupStatusChanged.Subscribe(
        [this](Vehicle::Ability type, bool isOn) { ToggleLMGs(type, isOn); });
    onCliffed = Vehicle::onVehicleCliffed.Subscribe([this] { DisableLMGs(); });
}

void LightMachineGuns::OnDisable() {
    onPickup = {};
    onCliffed = {};
}

engine::Rigidbody* LightMachineGuns::MountBody() const {
    return Owner().GetComponentInParent<engine::Rigidbody>(true);
}

void LightMachineGuns::AttachGunToMount(engine::Transform& mount) {
    if (!gunTemplate) return;
    engine::SceneObject* gun = engine::Instantiate(*gunTemplate, &mount.Object());
    if (!gun) return;
    gun->GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
    if (auto* g = gun->GetComponent<MachineGun>()) gunList.emplace_back(g);
    // The mount goes under LMG_Base so that the guns pop up and vanish with it; this needs Awake
    // to have found the base.
    if (engine::SceneObject* base = baseObject.Get()) mount.Object().SetParent(base, true);
}

// Switching on sets a flag and no more; Update shows the rig and starts the guns when it next
// runs.
void LightMachineGuns::ToggleLMGs(Vehicle::Ability type, bool isOn) {
    if (type != Vehicle::LMG) return;
    if (isOn) firing = true;
    else DisableLMGs();
}

void LightMachineGuns::DisableLMGs() {
    if (!firing) return;
    for (auto& g : gunList)
        if (MachineGun* gun = g.Get()) gun->Disable();
    fireTimer = 0;
    gunIndex = 0;
    // -1 differs from gunIndex 0, so the first gun fires at once when the ability returns.
    lastGunIndex = -1;
    firing = false;
    if (engine::SceneObject* base = baseObject.Get(); base && base->ActiveSelf()) {
        StopRoutine(popRoutine);
        popRoutine = StartRoutine(RigPop::Hide(base->GetTransform(), baseScale));
    }
}

void LightMachineGuns::Update() {
    if (!firing) return;
    // Also covers a pickup during the Hide animation: the base is still active then, and once Hide
    // has switched it off this branch shows it again.
    if (engine::SceneObject* base = baseObject.Get(); base && !base->ActiveSelf()) {
        StopRoutine(popRoutine);
        popRoutine = StartRoutine(RigPop::Show(base->GetTransform(), baseScale));
        for (auto& g : gunList)
            if (MachineGun* gun = g.Get()) gun->Enable();
    }
    if (gunList.empty()) return;
    // Each gun gets fireDelay seconds: it fires in the first frame of its turn, and lastGunIndex
    // keeps it quiet for the rest. With two guns the shots go 0, 1, 0, 1; a lone gun has
    // lastGunIndex reset below so that it can fire again.
    if (fireTimer < fireDelay) {
        if (gunIndex != lastGunIndex) {
            if (MachineGun* gun = gunList[static_cast<size_t>(gunIndex)].Get()) gun->Fire();
            ++shotsFired;
            lastGunIndex = gunIndex;
        }
        fireTimer += engine::Time::deltaTime;
    } else {
        if (gunList.size() > 1) gunIndex = (gunIndex + 1) % static_cast<int>(gunList.size());
        else lastGunIndex = -1;
        fireTimer = 0;
        HeartBeatLightController::CreateFlash(Palette(&ColorManager::white, {1, 1, 1, 1}), 0.08f, 0.2f, 0.1f);
    }
}

// ---------------------------------------------------------------- MachineGun

void MachineGun::Describe(engine::Fields<MachineGun>& f) { f.Field("bulletTrail", &MachineGun::bulletTrail); }

// Looks up its parts on the first call and hides the effects on each one. A bulletTrail set
// beforehand is kept; otherwise the search goes below the gun, then above it.
void MachineGun::Enable() {
    if (!found) {
        found = true;
        manager = Owner().GetComponentInParent<LightMachineGuns>(true);
        if (engine::SceneObject* fp = Owner().Find("Barrel/Fire_Point")) firePoint = &fp->GetTransform();
        if (!bulletTrail) bulletTrail = Owner().GetComponentInChildren<engine::render::LineRenderer>(true);
        if (!bulletTrail) bulletTrail = Owner().GetComponentInParent<engine::render::LineRenderer>(true);
        if (LightMachineGuns* m = manager.Get()) {
            // Casings fly away from the middle of the manager's object: a gun at x = -0.5, y =
            // 0.25 in its space gives (-1, 1.5, 0), the mirrored gun at x = 0.5 gives (1, 1.5, 0).
            glm::vec3 local = m->GetTransform().InverseTransformPoint(GetTransform().Position());
            ejectDirection = {2 * local.x, 2 * local.y + 1, 0};
        }
    }
    if (engine::render::LineRenderer* line = bulletTrail.Get()) line->SetEnabled(false);
    if (engine::Transform* fp = firePoint.Get()) fp->Object().SetActive(false);
}

void MachineGun::Disable() {
    if (engine::Transform* fp = firePoint.Get()) fp->Object().SetActive(false);
    if (engine::render::LineRenderer* line = bulletTrail.Get()) line->SetEnabled(false);
    // Puts the fade far past its end, so Update returns early and does not touch the effects just
    // hidden.
    effectFadeTimer = 1e9f;
}

// The bullet is a ray that strikes in the same frame; the line and flash are drawn afterwards as
// show. Without a manager or a fire point nothing is fired, though the caller still counts the
// shot.
void MachineGun::Fire() {
    if (!found) Enable();
    LightMachineGuns* m = manager.Get();
    engine::Transform* fp = firePoint.Get();
    if (!m || !fp) return;
    glm::vec3 origin = fp->Position(), forward = fp->Forward();
    engine::RaycastHit hit;
    lastHit.Reset();
    if (engine::Physics::Raycast(origin, forward, &hit, m->fireRange, m->bulletTravelMask,
                                 engine::QueryTriggerInteraction::Collide)) {
        engine::SceneObject* obj = hit.Object();
        int layer = obj ? obj->Layer() : -1;
        lastHit = hit.collider;
        // A hit right at the muzzle has no length to normalise, so the barrel direction stands in.
        glm::vec3 dir = glm::length(hit.point - origin) > 1e-5f ? glm::normalize(hit.point - origin) : forward;
        if (layer == Layer("DestructibleTrigger") || layer == Layer("DestructibleSmall")) {
            if (WeaponTarget* t = WeaponTarget::On(obj)) t->Shot(dir, 2);
        } else if (layer == Layer("Vehicle_Traffic")) {
            ExplodeTraffic(obj);
        }
        if (layer == Layer("Water")) {
            PlayFX(FXManager::FXType::WaterSplash, hit.point, glm::quat(1, 0, 0, 0));
        } else {
            PlayFX(FXManager::FXType::SmallDustImpact, hit.point - forward,
                   LookRotation(-fp->Up(), -forward));
            PlayFX(FXManager::FXType::Spark, hit.point, LookRotation(-forward, {0, 1, 0}));
        }
        bulletEndPoint = hit.point;
    } else {
        bulletEndPoint = origin + forward * m->fireRange;
    }
    if (engine::render::LineRenderer* line = bulletTrail.Get()) {
        line->SetPositions({origin, bulletEndPoint});
        line->SetEnabled(true);
    }
    InitFX();
    EjectCasing();
}

// Sets off flash, sound and fade. r = 4 gives a flash of (4, 4, 6), and the random roll keeps
// successive shots from looking alike.
void MachineGun::InitFX() {
    engine::Transform* fp = firePoint.Get();
    if (!fp) return;
    float r = engine::Random::Range(3.0f, 5.0f);
    flashScale = {r, r, 1.5f * r};
    fp->SetLocalScale(flashScale);
    fp->Rotate({0, 0, 1}, engine::Random::Range(0.0f, 360.0f));
    fp->Object().SetActive(true);
    if (auto* src = Owner().GetComponentInChildren<engine::AudioSource>(true); src && src->clip && AudioManager::IsSoundEnabled()) {
        src->Stop();
        src->Play();
    }
    // A world position taken at the shot: the trail's start does not follow the gun while it
    // fades.
    firePointCurrent = fp->Position();
    effectFadeTimer = 0;
}

void MachineGun::EjectCasing() {
    LightMachineGuns* m = manager.Get();
    ObjectPool* pool = m ? m->casingPool.Get() : nullptr;
    if (!pool || pool->TemplateCount() == 0) return;
    engine::SceneObject* casing = pool->GetObject(0);
    if (!casing) return;
    engine::Transform& t = GetTransform();
    casing->SetParent(nullptr, false);
    casing->GetTransform().SetPositionAndRotation(t.Position() + t.Up() * 0.2f, t.Rotation());
    if (auto* timer = casing->GetComponent<TimedDisableOnEnable>()) timer->pool = pool;  // before it is shown
    casing->SetActive(true);
    if (auto* body = casing->GetComponent<engine::Rigidbody>()) {
        // The casing takes over the vehicle's velocity and then half of it again as an impulse;
        // otherwise a moving vehicle would leave it behind.
        glm::vec3 carrier = m->MountBody() ? m->MountBody()->Velocity() : glm::vec3(0);
        body->SetVelocity(carrier);
        body->AddForce(t.TransformDirection(ejectDirection) + 0.5f * carrier, engine::ForceMode::Impulse);
        body->AddTorque({5000, 0, 0});
    }
}

// t runs from 0 to 1 over the fade. The trail's start covers the fraction t of what is left at
// each call: t = 0.25, then 0.5, puts it at 0.25, then 0.625 of the way, while the flash shrinks
// to 0.75 and 0.5. The line shows the start as it was before the step.
void MachineGun::ScaleFX(float t) {
    engine::Transform* fp = firePoint.Get();
    engine::render::LineRenderer* line = bulletTrail.Get();
    if (t >= 1) {
        if (fp) fp->Object().SetActive(false);
        if (line) line->SetEnabled(false);
        return;
    }
    float k = std::clamp(t, 0.0f, 1.0f);
    if (line) line->SetPosition(0, firePointCurrent);
    firePointCurrent += (bulletEndPoint - firePointCurrent) * k;
    if (fp) fp->SetLocalScale(flashScale * (1 - k));
}

void MachineGun::Update() {
    LightMachineGuns* m = manager.Get();
    // The frame that passes the duration still reaches ScaleFX with t of at least 1, which hides
    // the effects; later frames stop here.
    if (!m || effectFadeTimer >= m->fireEffectsDuration) return;
    effectFadeTimer += engine::Time::deltaTime;
    ScaleFX(effectFadeTimer / std::max(1e-4f, m->fireEffectsDuration));
}

// ---------------------------------------------------------------- MissileLauncher

void MissileLauncher::Describe(engine::Fields<MissileLauncher>& f) {
    f.Field("missileTemplate", &MissileLauncher::missileTemplate);
    f.Field("missileRef", &MissileLauncher::missileRef);
    f.Operation("DisableLauncher", &MissileLauncher::DisableLauncher);
    f.Operation("DisableBase", &MissileLauncher::DisableBase);
}

void MissileLauncher::Awake() {
    if (engine::SceneObject* base = Owner().Find("Launcher_Base")) {
        baseObject = base;
        baseScale = base->GetTransform().LocalScale();
    }
    if (!missileRef)
        if (engine::SceneObject* ref = Owner().Find("Launcher_Base/MissileRef")) missileRef = &ref->GetTransform();
    if (missileTemplate && missileRef) {
        engine::Transform& mount = *missileRef;
        engine::SceneObject* m = engine::Instantiate(*missileTemplate, &mount.Object());
        if (m) {
            m->GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
            if (auto* missileComp = m->GetComponent<Missile>()) {
                missile = missileComp;
                // Launch reads its starting pose from here, and the missile is put back here when
                // it is disabled.
                missileComp->parentXForm = &mount;
            }
        }
    }
    if (engine::SceneObject* base = baseObject.Get()) base->SetActive(false);
}

void MissileLauncher::OnEnable() {
    onPickup = VehicleAbilityManager::onPickupStatusChanged.Subscribe(
        [this](Vehicle::Ability type, bool isOn) { ToggleLauncher(type, isOn); });
    onCliffed = Vehicle::onVehicleCliffed.Subscribe([this] { DisableLauncher(); });
}

void MissileLauncher::OnDisable() {
    onPickup = {};
    onCliffed = {};
}

// Showing the base also enables the missile on it, whose OnEnable starts the countdown; nothing
// here launches it.
void MissileLauncher::ToggleLauncher(Vehicle::Ability type, bool isOn) {
    if (type != Vehicle::Missiles) return;
    engine::SceneObject* base = baseObject.Get();
    if (!base) return;
    // An unfinished Hide would otherwise switch the base off after Show had begun.
    StopRoutine(popRoutine);
    if (isOn) popRoutine = StartRoutine(RigPop::Show(base->GetTransform(), baseScale));
    else DisableLauncher();
}

void MissileLauncher::DisableLauncher() {
    engine::SceneObject* base = baseObject.Get();
    if (!base || !base->ActiveSelf()) return;
    StopRoutine(popRoutine);
    // The missile in flight finishes its flight; the one on the mount is put away.
    if (Missile* m = missile.Get(); m && !m->launched) m->DisableMissile();
    popRoutine = StartRoutine(RigPop::Hide(base->GetTransform(), baseScale));
}

void MissileLauncher::DisableBase() {
    if (engine::SceneObject* base = baseObject.Get()) base->SetActive(false);
}

// ---------------------------------------------------------------- Missile

void Missile::Describe(engine::Fields<Missile>& f) {
    f.Field("launchDelay", &Missile::launchDelay);
    f.Field("trailDelay", &Missile::trailDelay);
    f.Field("extraGravityForce", &Missile::extraGravityForce);
    f.Field("startVelocity", &Missile::startVelocity);
    f.Field("lifeTime", &Missile::lifeTime);
    f.Field("effectOffset", &Missile::effectOffset);
}

void Missile::Awake() {
    if (explosionMask == 0) explosionMask = WeaponDefaultMask();
    rBody = GetComponent<engine::Rigidbody>();
    myMesh = Owner().GetComponentInChildren<engine::render::MeshRenderer>(true);
    myTrail = Owner().GetComponentInChildren<engine::render::TrailRenderer>(true);
    myCollider = Owner().GetComponentInChildren<engine::Collider>(true);
    if (engine::render::TrailRenderer* t = myTrail.Get()) {
        // The authored trail length is kept before it is set to 0; Launch and StartTrail put it
        // back.
        trailStartTime = t->time;
        t->time = 0;
        t->emitting = false;
    }
    if (engine::SceneObject* e = Owner().Find("Exhaust")) exhaust = e;
    if (engine::Rigidbody* b = rBody.Get()) b->SetIsKinematic(true);
    ShowMesh(false);
    if (engine::SceneObject* e = exhaust.Get()) e->SetActive(false);
}

// Runs when the launcher's base is shown. A missile in flight is skipped, so its flight is not cut
// short by a new countdown.
void Missile::OnEnable() {
    if (GameManager::gameStarted && !launched) DelayLaunch();
}

// Switches the renderers and leaves the object active, so the missile can go on counting down
// while unseen. Renderers under Exhaust are left out, as that object is switched as a whole.
void Missile::ShowMesh(bool on) {
    for (auto* r : Owner().GetComponentsInChildren<engine::render::MeshRenderer>(true))
        if (!exhaust || !r->Owner().IsChildOf(exhaust.Get())) r->SetEnabled(on);
}

void Missile::DelayLaunch() {
    if (engine::Transform* mount = parentXForm.Get()) {
        Owner().SetParent(&mount->Object(), false);
        GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
        GetTransform().SetLocalScale({1, 1, 1});
    }
    ShowMesh(true);
    if (engine::render::TrailRenderer* t = myTrail.Get()) t->time = 0;
    StopRoutine(cycle);
    cycle = StartRoutine(CollectedLaunch());
}

engine::Routine Missile::CollectedLaunch() {
    co_await engine::Seconds{launchDelay};
    Launch();
}

// Leaves cycle alone: a countdown still running ends in Launch, which checks afresh whether the
// missile may fly.
void Missile::DisableMissile() {
    launched = false;
    if (engine::Transform* mount = parentXForm.Get()) {
        Owner().SetParent(&mount->Object(), false);
        GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
    }
    ShowMesh(false);
    if (engine::SceneObject* e = exhaust.Get()) e->SetActive(false);
    if (engine::Rigidbody* b = rBody.Get()) b->SetIsKinematic(true);
}

void Missile::Launch() {
    GameManager* gm = GameManager::instance.Get();
    Vehicle* vehicle = gm ? gm->playerVehicle.Get() : nullptr;
    // Tested after the wait, because the ability may have ended or the vehicle gone off a cliff
    // meanwhile. This is also where the relaunch loop ends.
    if (!VehicleAbilityManager::IsActive(Vehicle::Missiles) || !vehicle || vehicle->cliffed) {
        DisableMissile();
        return;
    }
    launched = true;
    AudioManager::PlaySoundEffect(AudioManager::SoundType::MissileLaunch);
    engine::Rigidbody* b = rBody.Get();
    ShowMesh(true);
    if (engine::render::TrailRenderer* t = myTrail.Get()) t->time = trailStartTime;
    endLife = engine::Time::time + lifeTime;
    if (engine::SceneObject* e = exhaust.Get()) e->SetActive(true);
    HeartBeatLightController::CreateFlash(Palette(&ColorManager::red, {1, 0, 0, 1}), 0.15f, 0.2f, 0.1f);
    engine::Transform* mount = parentXForm.Get();
    // After an explosion the missile still lies where it burst, so the pose comes from the mount
    // on the vehicle, not from itself.
    glm::vec3 pos = mount ? mount->Position() : GetTransform().Position();
    glm::quat rot = mount ? mount->Rotation() : GetTransform().Rotation();
    Owner().SetParent(nullptr, true);
    GetTransform().SetLocalScale({1, 1, 1});
    GetTransform().SetPositionAndRotation(pos, rot);
    if (b) {
        b->SetInterpolation(engine::RigidbodyInterpolation::Interpolate);
        // Must precede the velocity, as a kinematic body is not driven by one.
        b->SetIsKinematic(false);
        b->SetPosition(pos);
        b->SetRotation(rot);
        b->SetVelocity(GetTransform().Forward() * startVelocity);
        b->SetAngularVelocity({0, 0, 0});
    }
    exploded = false;
    StopRoutine(trail);
    trail = StartRoutine(StartTrail());
}

engine::Routine Missile::StartTrail() {
    co_await engine::Seconds{trailDelay};
    if (engine::render::TrailRenderer* t = myTrail.Get()) {
        t->time = trailStartTime;
        t->emitting = true;
    }
}

// Gate for physics, steering and collisions; false on the mount, between explosion and relaunch,
// and before the game starts.
bool Missile::Flying() const { return GameManager::gameStarted && launched && !exploded; }

void Missile::FixedUpdate() {
    if (!Flying()) return;
    engine::Rigidbody* b = rBody.Get();
    if (!b) return;
    b->AddForce({0, -extraGravityForce, 0});
    // Nothing solid within 250 units below means the missile has no ground under it any more, so
    // it bursts instead of falling on.
    if (!engine::Physics::Raycast(b->Position(), {0, -1, 0}, nullptr, 250, WeaponDefaultMask(),
                                  engine::QueryTriggerInteraction::Ignore))
        Explode();
}

void Missile::Update() {
    if (!Flying()) return;
    if (engine::Rigidbody* b = rBody.Get()) {
        glm::vec3 v = b->Velocity();
        if (glm::length(v) > 0.1f) {
            glm::quat target = LookRotation(v, {0, 1, 0});
            // The nose turns towards the flight path: at 60 frames per second k = 0.5, half the
            // remaining angle per frame; at 30 or fewer k = 1, all of it.
            float k = std::clamp(engine::Time::deltaTime * 30, 0.0f, 1.0f);
            b->SetRotation(glm::slerp(b->Rotation(), target, k));
        }
    }
    if (engine::Time::time > endLife) Explode();
}

void Missile::OnTriggerEnter(engine::Collider& other) {
    if (!Flying()) return;
    // Triggers on the Default layer are ignored; solid colliders there, and triggers on other
    // layers, set it off.
    if (other.IsTrigger() && other.Owner().Layer() == Layer("Default")) return;
    Explode();
}

void Missile::Explode() {
    // Ground check, lifetime and contact can all lead here; the flag is set before anything else
    // so that a second call does nothing.
    if (exploded) return;
    exploded = true;
    launched = false;
    ++explosions;
    ShowMesh(false);
    if (engine::SceneObject* e = exhaust.Get()) e->SetActive(false);
    engine::Rigidbody* b = rBody.Get();
    glm::vec3 pos = GetTransform().Position(), forward = GetTransform().Forward();
    if (b) {
        b->SetVelocity({0, 0, 0});
        b->SetIsKinematic(true);
    }
    AudioManager::PlaySoundEffect(AudioManager::SoundType::DistantExplosion);

    engine::RaycastHit hit;
    // Fallback burst point. Facing +z at z = 10, the ray runs from z = 5 to 11, starting well
    // behind in case the nose is already inside the surface; a wall at 9.5 puts the burst at 9.5 -
    // effectOffset, no hit puts it at 9.
    glm::vec3 point = pos - forward;
    if (engine::Physics::Raycast(pos - forward * 5.0f, forward, &hit, 6, WeaponDefaultMask(),
                                 engine::QueryTriggerInteraction::Ignore))
        point = hit.point - forward * effectOffset;
    lastExplosion = point;
    PlayFX(FXManager::FXType::Explosion, point, glm::quat(1, 0, 0, 0));
    PlayFX(FXManager::FXType::Spark, point, glm::quat(1, 0, 0, 0));

    // Each body is pushed once, whatever the number of its colliders.
    std::set<engine::Rigidbody*> pushed;
    // A prop with several colliders is broken once, since the set holds targets and not colliders.
    std::set<WeaponTarget*> hitTargets;
    std::set<engine::SceneObject*> exploding;
    const int traffic = Layer("Vehicle_Traffic"), destructible = Layer("DestructibleTrigger"),
              small = Layer("DestructibleSmall");
    for (engine::Collider* c : engine::Physics::OverlapSphere(point, explosionRadius, explosionMask,
                                                               engine::QueryTriggerInteraction::Collide)) {
        if (!c) continue;
        engine::SceneObject& obj = c->Owner();
        // insert comes last in the condition, so a body is marked as pushed only when it really
        // is. A vehicle whose body sits on the collider's own object gets this push, and the
        // vehicle branch below then skips it.
        if (auto* own = obj.GetComponent<engine::Rigidbody>(); own && own != b && !own->IsKinematic() && pushed.insert(own).second)
            own->AddExplosionForce(explosionForce * 15, point, explosionRadius * 3, 10);
        if (Vehicle* v = obj.GetComponentInParent<Vehicle>(true))
            if (engine::Rigidbody* vb = v->rBody.Get(); vb && !vb->IsKinematic() && pushed.insert(vb).second)
                vb->AddExplosionForce(explosionForce * 15, point, explosionRadius, 3);
        int layer = obj.Layer();
        if (layer == destructible || layer == small) {
            if (WeaponTarget* t = WeaponTarget::Near(&obj); t && hitTargets.insert(t).second)
                t->Destruct(myCollider.Get(), true);
        } else if (layer == traffic && exploding.insert(&obj).second) {
            ExplodeTraffic(&obj);
        }
    }
    HeartBeatLightController::CreateFlash(Palette(&ColorManager::red, {1, 0, 0, 1}), 0.5f, 0.75f, 0.35f);
    StopRoutine(cycle);
    // The explosion leads straight to the next countdown, so one missile object serves for as long
    // as the ability lasts.
    cycle = StartRoutine(Relaunch());
}

engine::Routine Missile::Relaunch() {
    // The old ribbon is wiped here, or it would stretch from the burst to the mount on the next
    // launch.
    if (engine::render::TrailRenderer* t = myTrail.Get()) {
        t->Clear();
        t->emitting = false;
    }
    co_await engine::Seconds{launchDelay};
    Launch();
}

}  // namespace vg
