#pragma once

#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "run/Vehicle.h"
#include "world/SceneSwitches.h"  // TimedDisableOnEnable returns casings to their pool

namespace engine {
class Collider;
class Rigidbody;
class SceneObject;
class Template;
class Transform;
namespace render {
class LineRenderer;
class MeshRenderer;
class TrailRenderer;
}  // namespace render
}  // namespace engine

namespace vg {

class MachineGun;
class ObjectPool;

// Shows a rig with a short pop when it appears and shrinks it away when it goes (the guns' and
// the launcher's "Enable" and "Disable"): the rig's object is hidden at the end of the shrink.
struct RigPop {
    static engine::Routine Show(engine::Transform& rig, glm::vec3 scale);
    static engine::Routine Hide(engine::Transform& rig, glm::vec3 scale);
    static constexpr float kShowTime = 0.25f, kHideTime = 0.3f;
};

// The machine-gun rig on the player vehicle ("Body/Weapons/LMG_Ref"): one gun per mount, firing
// alternately straight ahead while the LMG ability is active. A crash does not stop the guns; the
// ability's end or a cliff does.
class LightMachineGuns : public engine::Component {
public:
    static void Describe(engine::Fields<LightMachineGuns>& f);

    std::shared_ptr<engine::Template> gunTemplate;
    uint32_t bulletTravelMask = 0;  // empty in data: everything but riders, balls, UI and projectiles
    float fireDelay = 0.125f;
    float fireEffectsDuration = 0.1f;
    float fireRange = 100;

    engine::Ref<engine::SceneObject> baseObject;  // "LMG_Base"
    engine::Ref<ObjectPool> casingPool;
    std::vector<engine::Ref<MachineGun>> gunList;
    bool firing = false;
    float fireTimer = 0;
    int gunIndex = 0, lastGunIndex = -1;
    int shotsFired = 0;  // over the rig's life (tests, reports)

    void AttachGunToMount(engine::Transform& mount);
    void ToggleLMGs(Vehicle::Ability type, bool isOn);
    void DisableLMGs();
    // The body the guns ride on (casings take half its velocity).
    engine::Rigidbody* MountBody() const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    engine::Subscription onPickup, onCliffed;
    engine::RoutineHandle popRoutine;
    glm::vec3 baseScale{1};
};

// One gun of the rig: a ray per shot, a fading bullet line and muzzle flash, a casing.
class MachineGun : public engine::Component {
public:
    static void Describe(engine::Fields<MachineGun>& f);

    engine::Ref<LightMachineGuns> manager;
    engine::Ref<engine::Transform> firePoint;  // "Barrel/Fire_Point"
    engine::Ref<engine::render::LineRenderer> bulletTrail;
    float effectFadeTimer = 1e9f;
    glm::vec3 flashScale{1};
    glm::vec3 firePointCurrent{0}, bulletEndPoint{0};
    glm::vec3 ejectDirection{0, 1, 0};
    engine::Ref<engine::Collider> lastHit;  // the collider of the last shot's hit (tests)

    void Enable();
    void Disable();
    void Fire();
    void InitFX();
    void EjectCasing();
    void ScaleFX(float t);

protected:
    void Update() override;

private:
    bool found = false;
};

class Missile;

// The missile launcher on the player vehicle ("Body/Weapons/Launcher_Ref"): one missile at a time
// straight ahead while the Missiles ability is active.
class MissileLauncher : public engine::Component {
public:
    static void Describe(engine::Fields<MissileLauncher>& f);

    std::shared_ptr<engine::Template> missileTemplate;
    engine::Ref<engine::Transform> missileRef;
    engine::Ref<engine::SceneObject> baseObject;  // "Launcher_Base"
    engine::Ref<Missile> missile;

    void ToggleLauncher(Vehicle::Ability type, bool isOn);
    void DisableLauncher();
    void DisableBase();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Subscription onPickup, onCliffed;
    engine::RoutineHandle popRoutine;
    glm::vec3 baseScale{1};
};

// One missile: launched along its mount's forward axis, pulled down by extra gravity with its
// nose along its flight; explodes on contact, at the end of its life or with no ground below.
class Missile : public engine::Component {
public:
    static void Describe(engine::Fields<Missile>& f);

    static inline float explosionForce = 100;
    static inline float explosionRadius = 20;

    float launchDelay = 0.5f, trailDelay = 0.05f, extraGravityForce = 10, startVelocity = 30, lifeTime = 3;
    float effectOffset = 1;
    uint32_t explosionMask = 0;  // empty in data: every layer but riders, balls, UI and projectiles

    engine::Ref<engine::Transform> parentXForm;
    double endLife = 0;
    bool exploded = false, launched = false;
    int explosions = 0;  // over the missile's life (tests, reports)
    glm::vec3 lastExplosion{0};

    void DelayLaunch();
    void Explode();
    void DisableMissile();

protected:
    void Awake() override;
    void OnEnable() override;
    void FixedUpdate() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    engine::Routine CollectedLaunch();
    engine::Routine Relaunch();
    engine::Routine StartTrail();
    void Launch();
    bool Flying() const;
    void ShowMesh(bool on);

    engine::Ref<engine::Rigidbody> rBody;
    engine::Ref<engine::render::MeshRenderer> myMesh;
    engine::Ref<engine::render::TrailRenderer> myTrail;
    engine::Ref<engine::Collider> myCollider;
    engine::Ref<engine::SceneObject> exhaust;
    float trailStartTime = 0.4f;
    engine::RoutineHandle cycle, trail;
};

// Layer masks shared by the weapons and effects: every layer but riders, hamster balls, UI and
// projectiles (the player's own missile never meets its bullets).
uint32_t WeaponDefaultMask();

}  // namespace vg
