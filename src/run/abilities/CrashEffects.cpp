/*
 * Runs four effects on a crashed rider: a ball that grows around the pelvis and rolls off with it,
 * a lift on all limbs, a rocket thrust on the main body, and a bomb that throws the rider on.
 * TriggerEffect collects the rider's bodies and starts a routine that keeps the time, except for
 * the bomb, which waits for the event that the rider has come to rest. The routines share flags
 * such as phase, lifting and flying with FixedUpdate, where the continuous forces and the speed
 * cap act. Finish marks the end of an effect. A ghost rider gets the visuals but no push.
 */
#include "run/abilities/CrashEffects.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <glm/geometric.hpp>

#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/random/Random.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/AudioManager.h"
#include "run/Driver.h"
#include "run/FXManager.h"
#include "run/GameManager.h"
#include "run/abilities/WeaponTarget.h"
#include "run/abilities/Weapons.h"
#include "screens/run/HUDManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(HamsterBall, "HamsterBall");
ENGINE_REGISTER_COMPONENT(LowGravity, "LowGravity");
ENGINE_REGISTER_COMPONENT(RocketPack, "RocketPack");
ENGINE_REGISTER_COMPONENT(BombBoost, "BombBoost");

namespace {

// Returns refs rather than pointers because the effects hold the list across many frames; a limb
// may be gone by then, so each use tests its ref.
std::vector<engine::Ref<engine::Rigidbody>> BodiesUnder(engine::SceneObject& root) {
    std::vector<engine::Ref<engine::Rigidbody>> out;
    root.Visit([&](engine::SceneObject& o) {
        if (auto* rb = o.GetComponent<engine::Rigidbody>()) out.emplace_back(rb);
    });
    return out;
}

// The crash effects' ground: what the rider's own ray sees (no riders, balls or UI; no triggers).
uint32_t GroundMask() {
    uint32_t mask = engine::Physics::DefaultRaycastLayers;
    // Clears one bit per named layer, so layer 8 removes 0x100. A name without a layer is skipped,
    // as a negative shift is undefined.
    for (const char* layer : {"Driver", "HamsterBall", "UI", "Projectile", "Pickup"})
        if (int l = engine::Layers::NameToLayer(layer); l >= 0) mask &= ~(1u << l);
    return mask;
}

void StopParticles(engine::SceneObject& root) {
    for (auto* p : root.GetComponentsInChildren<engine::render::ParticleSystem>(true)) p->Stop(false);
}

}  // namespace

// ---------------------------------------------------------------- HamsterBall

void HamsterBall::Describe(engine::Fields<HamsterBall>& f) { f.Inherit<CrashEffect>(); }

// Notes the layers and the ball's full size, then hides the ball by shrinking it. The layer of
// this object is the one the limbs take on while they ride inside.
void HamsterBall::Awake() {
    CrashEffect::Awake();
    hamsterLayer = Owner().Layer();
    if (Driver* d = driver.Get()) driverLayer = d->Owner().Layer();
    ballRB = Owner().GetComponentInChildren<engine::Rigidbody>(true);
    if (auto* sphere = Owner().GetComponentInChildren<engine::SphereCollider>(true)) ballRadius = sphere->Radius();
    if (engine::Rigidbody* b = ballRB.Get()) {
        // Must be read before the shrink below, since Grow and Remove scale from it.
        ballScale = b->GetTransform().LocalScale();
        b->SetIsKinematic(true);
        // A scale of 0.001 hides the ball yet keeps its transform invertible, which 0 would not.
        b->GetTransform().SetLocalScale(glm::vec3(0.001f));
    }
}

// Lets repeated calls pass without effect, so one hold is matched by one release even though both
// Release and OnDisable let go.
void HamsterBall::HoldProps(bool hold) {
    if (hold == holdingProps) return;
    holdingProps = hold;
    GameManager::SetPropCollisionsEnabled(!hold);
}

void HamsterBall::TriggerEffect() {
    Driver* d = driver.Get();
    engine::Rigidbody* ball = ballRB.Get();
    if (!d || !ball || !d->pelvis) {
        Finish();
        Owner().SetActive(false);
        return;
    }
    pelvisRB = d->pelvis.Get();
    driverLayer = d->Owner().Layer();
    // Remembered so that Release can hang the pelvis back where it was.
    pelvisParent = pelvisRB->GetTransform().Parent();
    wasDriverGhost = d->isGhost;
    ball->GetTransform().SetPosition(pelvisRB->Position());
    ball->GetTransform().SetLocalScale(glm::vec3(0.001f));
    ball->SetIsKinematic(true);
    // A ghost's ball copies the pelvis and stays kinematic, so it needs no spin.
    spin = wasDriverGhost ? glm::vec3(0)
                          : glm::vec3(engine::Random::Value() * 50, engine::Random::Value() * 50, engine::Random::Value() * 50);
    ragdollLimbs = BodiesUnder(pelvisRB->Owner());
    // The limbs float without gravity on the ball's layer until Release undoes both.
    for (auto& l : ragdollLimbs)
        if (engine::Rigidbody* rb = l.Get()) {
            rb->SetUseGravity(false);
            rb->Owner().SetLayer(hamsterLayer);
        }
    ActivateUI();
    StartRoutine(Grow());
}

// Where the grown ball stands: at the pelvis, lifted just enough that it does not start inside the
// road (a rider lying on the road would otherwise sit in a ball half under the ground).
glm::vec3 HamsterBall::BallCentre(const glm::vec3& pelvis, float scale) const {
    glm::vec3 centre = pelvis;
    engine::RaycastHit hit;
    if (engine::Physics::Raycast(pelvis + glm::vec3(0, 2, 0), {0, -1, 0}, &hit, 6, GroundMask(),
                                 engine::QueryTriggerInteraction::Ignore))
        centre.y = std::max(centre.y, hit.point.y + ballRadius * scale + 0.05f);
    return centre;
}

// Scales the ball up around the pelvis, then hands the rider's motion over to it and schedules
// Remove. If the ball or pelvis disappears, the phase stays Growing and OnDisable does the
// release.
engine::Routine HamsterBall::Grow() {
    phase = Phase::Growing;
    HoldProps(true);
    if (engine::Rigidbody* ball = ballRB.Get()) ball->SetIsKinematic(true);
    for (float t = 0;;) {
        t += engine::Time::deltaTime;
        // Fetched anew each frame, because either body may be destroyed while the routine is
        // suspended.
        engine::Rigidbody* ball = ballRB.Get();
        engine::Rigidbody* pelvis = pelvisRB.Get();
        if (!ball || !pelvis) break;
        // The share of the full size: half of kGrowTime gives 0.5. The floor avoids a zero scale
        // on the first frame.
        float k = std::max(0.001f, std::min(t / kGrowTime, 1.0f));
        ball->GetTransform().SetLocalScale(ballScale * k);
        ball->SetPosition(pelvis->Position());
        if (t >= kGrowTime) break;
        co_await engine::NextFrame{};
    }
    engine::Rigidbody* ball = ballRB.Get();
    engine::Rigidbody* pelvis = pelvisRB.Get();
    if (!ball || !pelvis) co_return;
    glm::vec3 centre = BallCentre(pelvis->Position(), 1);
    ball->SetPosition(centre);
    if (!wasDriverGhost) {
        // The rider is lifted into the middle of the ball with it.
        glm::vec3 lift = centre - pelvis->Position();
        // All limbs move by the same offset, so the pose holds; moving the pelvis alone would
        // stretch the ragdoll.
        for (auto& l : ragdollLimbs)
            if (engine::Rigidbody* rb = l.Get()) rb->SetPosition(rb->Position() + lift);
        // Read before the pelvis turns kinematic, since the ball takes this velocity over.
        glm::vec3 v = pelvis->Velocity();
        // The rider sits at the bottom of the ball, which rolls on with the rider's speed.
        pelvis->SetIsKinematic(true);
        pelvis->SetConstraints(engine::RigidbodyConstraints::FreezePosition);
        pelvis->Owner().SetParent(&ball->Owner(), true);
        // The ball has to be dynamic before it is given a velocity and a torque.
        ball->SetIsKinematic(false);
        ball->SetVelocity(v);
        ball->AddTorque(spin);
        // Seeds the value CapSpeed falls back to, itself within the cap: with a cap of 50, a rider
        // thrown at 80 seeds 50.
        lastRBVelocity = std::min(glm::length(v), kSpeedCap);
    }
    phase = Phase::Carrying;
    // Growing counts towards the duration. One shorter than kGrowTime leaves a wait of 0, and the
    // ball is removed straight away.
    StartRoutine(Remove(std::max(0.0f, duration - kGrowTime)));
}

// Keeps the direction and falls back to the last speed within the cap: after 48, a jump to 60
// under a cap of 50 is set back to 48, not to 50. lastRBVelocity therefore never rises above the
// cap.
void HamsterBall::CapSpeed() {
    engine::Rigidbody* ball = ballRB.Get();
    if (!ball || wasDriverGhost || ball->IsKinematic()) return;
    glm::vec3 v = ball->Velocity();
    float speed = glm::length(v);
    if (speed > kSpeedCap) ball->SetVelocity(v / speed * lastRBVelocity);
    else lastRBVelocity = speed;
}

void HamsterBall::Update() {
    if (phase != Phase::Carrying && phase != Phase::Growing) return;
    engine::Rigidbody* ball = ballRB.Get();
    engine::Rigidbody* pelvis = pelvisRB.Get();
    if (!ball) return;
    // The ghost's ball is not simulated, so it is placed on the pelvis every frame.
    if (wasDriverGhost) {
        if (pelvis) ball->GetTransform().SetPositionAndRotation(pelvis->Position(), pelvis->Rotation());
        return;
    }
    if (phase == Phase::Carrying) CapSpeed();
}

// The cap also holds at each physics step, so a contact that ends with the ball above 50 falls
// back to its last speed at once.
void HamsterBall::FixedUpdate() {
    if (phase == Phase::Carrying) CapSpeed();
}

engine::Routine HamsterBall::Remove(float after) {
    co_await engine::Seconds{after};
    // The rider has to leave first: the pelvis is a child of the ball and would otherwise shrink
    // with it.
    Release();
    phase = Phase::Shrinking;
    for (float t = 0; t < 1;) {
        // Runs from 0 to 1 at kShrinkRate per second, so a rate of 2 would take half a second.
        t += kShrinkRate * engine::Time::deltaTime;
        if (engine::Rigidbody* ball = ballRB.Get()) ball->GetTransform().SetLocalScale(ballScale * std::max(0.001f, 1 - t));
        co_await engine::NextFrame{};
    }
    // Put away, not destroyed: the instance can run again in this scene.
    phase = Phase::Idle;
    if (engine::Rigidbody* ball = ballRB.Get()) {
        ball->SetIsKinematic(true);
        ball->GetTransform().SetLocalScale(glm::vec3(0.001f));
    }
    // The phase is already Idle, so the OnDisable that follows from switching the object off does
    // not finish a second time.
    Finish();
    Owner().SetActive(false);
}

// Undoes what TriggerEffect and Grow did to the rider: parent, gravity, layer, constraints and
// kinematic state. Remove calls it at the normal end, OnDisable when the effect is cut short.
void HamsterBall::Release() {
    engine::Rigidbody* ball = ballRB.Get();
    engine::Rigidbody* pelvis = pelvisRB.Get();
    // Taken before the ball turns kinematic below, so that the rider leaves with the ball's speed.
    glm::vec3 v = ball ? ball->Velocity() : glm::vec3(0);
    // A ghost's pelvis was never put under the ball, nor was one interrupted while growing; both
    // keep their parent.
    if (pelvis && ball && pelvis->GetTransform().Parent() == &ball->GetTransform()) {
        engine::Transform* home = pelvisParent.Get();
        pelvis->Owner().SetParent(home ? &home->Object() : nullptr, true);
    }
    for (auto& l : ragdollLimbs)
        if (engine::Rigidbody* rb = l.Get()) {
            rb->SetUseGravity(true);
            rb->Owner().SetLayer(driverLayer);
        }
    if (pelvis && !wasDriverGhost) {
        // Constraints and kinematic state go first, as a frozen or kinematic pelvis would not
        // carry the velocity set after them.
        pelvis->SetConstraints(engine::RigidbodyConstraints::None);
        pelvis->SetIsKinematic(false);
        pelvis->SetVelocity(v);
    }
    if (ball) ball->SetIsKinematic(true);
    HoldProps(false);
}

void HamsterBall::OnDisable() {
    // The scene goes (or the ball is put away) while it still carries the rider.
    if (phase == Phase::Growing || phase == Phase::Carrying) Release();
    // Covers the shrinking phase too, where the rider is already free and just Finish is still
    // due.
    if (phase != Phase::Idle) Finish();
    phase = Phase::Idle;
    HoldProps(false);
}

// ---------------------------------------------------------------- LowGravity

void LowGravity::Describe(engine::Fields<LowGravity>& f) {
    f.Inherit<CrashEffect>();
    f.Field("liftCurve", &LowGravity::liftCurve);
    f.Field("liftForce", &LowGravity::liftForce);
    f.Field("forwardForce", &LowGravity::forwardForce);
}

// Fixes the effect to the rider's main body so that sound and particles travel along, then lets
// Lift keep the time. Without a pelvis or main body it finishes at once.
void LowGravity::TriggerEffect() {
    Driver* d = driver.Get();
    if (!d || !d->pelvis || !d->mainBody) {
        Finish();
        return;
    }
    source = GetComponent<engine::AudioSource>();
    ragdollLimbs = BodiesUnder(d->pelvis->Owner());
    ActivateUI();
    Owner().SetParent(&d->mainBody->Owner(), false);
    GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
    if (engine::AudioSource* s = source.Get(); s && s->clip && AudioManager::IsSoundEnabled()) s->Play();
    for (auto* p : Owner().GetComponentsInChildren<engine::render::ParticleSystem>(true)) p->Play();
    StartRoutine(Lift());
}

engine::Routine LowGravity::Lift() {
    // Damps the tumbling of the limbs while they float; the drag is set to 0 at the end, whatever
    // it was before.
    if (!bGhost)
        for (auto& l : ragdollLimbs)
            if (engine::Rigidbody* rb = l.Get()) rb->SetAngularDrag(5);
    timer = 0;
    lifting = true;
    double start = engine::Time::time;
    while (engine::Time::time - start < duration) {
        // Progress from 0 to 1 for the lift curve: with a duration of 4, a frame of 0.02 s adds
        // 0.005. The loop itself ends by the clock, so timer may pass 1 slightly, hence the clamp
        // in FixedUpdate.
        timer += engine::Time::deltaTime / std::max(1e-4f, duration);
        co_await engine::NextFrame{};
    }
    // Ends the push in FixedUpdate from the next physics step on.
    lifting = false;
    if (engine::AudioSource* s = source.Get()) s->Stop();
    StopParticles(Owner());
    if (!bGhost)
        for (auto& l : ragdollLimbs)
            if (engine::Rigidbody* rb = l.Get()) rb->SetAngularDrag(0);
    Finish();
}

// The lift acts at every physics step (acceleration: the same on every limb whatever its mass).
void LowGravity::FixedUpdate() {
    if (!lifting || bGhost) return;
    // A curve without keys means full lift throughout. With a curve value of 0.5 and a liftForce
    // of 20 the upward acceleration is 10.
    float lift = liftCurve.Keys().empty() ? 1.0f : liftCurve.Evaluate(std::clamp(timer, 0.0f, 1.0f));
    glm::vec3 a = glm::vec3(0, 1, 0) * lift * liftForce + glm::vec3(0, 0, 1) * forwardForce;
    for (auto& l : ragdollLimbs)
        if (engine::Rigidbody* rb = l.Get(); rb && !rb->IsKinematic()) rb->AddForce(a, engine::ForceMode::Acceleration);
}

// ---------------------------------------------------------------- RocketPack

void RocketPack::Describe(engine::Fields<RocketPack>& f) {
    f.Inherit<CrashEffect>();
    f.Field("rocketForce", &RocketPack::rocketForce);
    f.Field("ascendInfluence", &RocketPack::ascendInfluence);
    f.Field("centerOnTrackInfluence", &RocketPack::centerOnTrackInfluence);
    f.Field("progressForwardInfluence", &RocketPack::progressForwardInfluence);
    f.Field("maxSpeed", &RocketPack::maxSpeed);
    f.Field("maxHeight", &RocketPack::maxHeight);
    f.Field("thrustCurve", &RocketPack::thrustCurve);
}

// Falls in a straight line from 1 on the ground to -0.5 at maxHeight and above: for a maxHeight of
// 30, a height of 10 gives 0.5, 20 gives 0 and 30 gives -0.5. No ground below counts as too high,
// so the thrust is bent downwards.
float RocketPack::HeightFactor(bool hit, float distance, float maxHeight) {
    if (!hit) return -0.5f;
    float h = distance / std::max(1e-4f, maxHeight);
    return 1 - 1.5f * std::clamp(h, 0.0f, 1.0f);
}

// Straps the pack to the rider's main body, fits it to the costume and starts Fly. Without a main
// body it finishes at once.
void RocketPack::TriggerEffect() {
    Driver* d = driver.Get();
    backRB = d ? d->mainBody.Get() : nullptr;
    engine::Rigidbody* back = backRB.Get();
    if (!back) {
        Finish();
        return;
    }
    sound = GetComponent<engine::AudioSource>();
    Owner().SetParent(&back->Owner(), false);
    GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
    if (engine::SceneObject* pack = Owner().Find("JetpackRoot/Jetpack")) {
        float yOffset = 0, xRotation = 0;
        // The worn costume's fitting values.
        auto costumes = CostumeInfoSet::Instance();
        // With no costume set or no matching costume, both fitting values stay 0.
        if (const CostumeItemInfo* worn = costumes ? costumes->GetCostume(GameData::GetCostume(d->driverIndex)) : nullptr) {
            yOffset = worn->jetpackYOffset;
            xRotation = worn->jetpackXRotation;
        }
        // Starts from the neutral pose so that the offsets do not add up when the effect is
        // triggered again.
        pack->GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
        pack->GetTransform().Translate({0, yOffset, 0});
        pack->GetTransform().Rotate({1, 0, 0}, xRotation);
    }
    for (auto* p : Owner().GetComponentsInChildren<engine::render::ParticleSystem>(true)) p->Play();
    if (engine::AudioSource* s = sound.Get(); s && s->clip && AudioManager::IsSoundEnabled()) s->Play();
    StartRoutine(Fly());
    ActivateUI();
}

engine::Routine RocketPack::Fly() {
    progress = 0;
    flying = true;
    for (;;) {
        co_await engine::NextFrame{};
        // Jumps back to the wait at the top of the loop, so progress stands still while frames go
        // on. The flag flying stays true, which is why FixedUpdate tests the screen itself.
        if (HUDManager::CurrentScreen() == HUDManager::Screenshot) continue;  // photo mode stops the clock
        progress += engine::Time::deltaTime / std::max(1e-4f, duration);
        if (progress >= 1) break;
    }
    flying = false;
    StopParticles(Owner());
    if (engine::AudioSource* s = sound.Get()) s->Stop();
    Finish();
}

// Mixes four directions into one, pushes the main body along it and then limits its speed. Fly
// supplies the progress that the thrust curve reads.
void RocketPack::ThrustStep(float) {
    engine::Rigidbody* back = backRB.Get();
    if (!back) return;
    glm::vec3 p = GetTransform().Position();
    engine::RaycastHit hit;
    bool ground = engine::Physics::Raycast(p, {0, -1, 0}, &hit, engine::Physics::Infinity, GroundMask(),
                                           engine::QueryTriggerInteraction::Ignore);
    float k = HeightFactor(ground, ground ? hit.distance : 0, maxHeight);
    lastHeightFactor = k;
    // Points towards x = 0 with the same strength at any distance: both x = 3 and x = 0.5 give -1.
    // The small dead zone gives no sideways pull at the centre.
    glm::vec3 c = std::abs(p.x) > 0.00001f ? glm::vec3(p.x > 0 ? -1 : 1, 0, 0) : glm::vec3(0);
    // The pack's own up axis tilts with the rider's body, while the other three terms are fixed to
    // the world. The height term turns negative above two thirds of maxHeight.
    glm::vec3 dir = GetTransform().Up() + glm::vec3(0, 1, 0) * ascendInfluence * k + c * centerOnTrackInfluence +
                    glm::vec3(0, 0, 1) * progressForwardInfluence;
    float len = glm::length(dir);
    // After normalizing, the influences decide just the direction and rocketForce the strength.
    // Terms that cancel out give no thrust instead of a division by zero.
    dir = len > 0.00001f ? dir / len : glm::vec3(0);
    float thrust = thrustCurve.Keys().empty() ? 1.0f : thrustCurve.Evaluate(std::clamp(progress, 0.0f, 1.0f));
    back->AddForce(dir * rocketForce * thrust, engine::ForceMode::Acceleration);
    glm::vec3 v = back->Velocity();
    float speed = glm::length(v);
    // Scales all axes alike, falling included: at 50 with a maxSpeed of 40 the velocity is
    // multiplied by 0.8.
    if (speed > maxSpeed) back->SetVelocity(v / speed * maxSpeed);
}

// The thrust acts at every physics step while the pack flies and photo mode is not shown.
void RocketPack::FixedUpdate() {
    if (!flying || bGhost || HUDManager::CurrentScreen() == HUDManager::Screenshot) return;
    ThrustStep(engine::Time::deltaTime);
}

// ---------------------------------------------------------------- BombBoost

void BombBoost::Describe(engine::Fields<BombBoost>& f) {
    f.Inherit<CrashEffect>();
    f.Field("force", &BombBoost::force);
    f.Field("radius", &BombBoost::radius);
}

void BombBoost::Awake() {
    CrashEffect::Awake();
    // A mask of 0 stands for not set and takes the weapons' default.
    if (forceMask == 0) forceMask = WeaponDefaultMask();
    if (engine::SceneObject* b = Owner().Find("Bomb")) {
        bomb = &b->GetTransform();
        // The resting place Explode returns the bomb to, so it must be read before the first drop.
        bombHome = b->GetTransform().LocalPosition();
        b->SetActive(false);
    }
    if (engine::SceneObject* f = Owner().Find("Bomb/Fuse/FX")) fuseFX = f;
    if (engine::SceneObject* d = Owner().Find("Bomb/Debris")) debris = d->GetComponent<engine::render::ParticleSystem>();
    if (engine::SceneObject* s = Owner().Find("Bomb/Sound")) sound = s->GetComponent<engine::AudioSource>();
}

// Listens for the rider's rest while enabled; the handle is dropped in OnDisable and after the
// explosion.
void BombBoost::OnEnable() {
    onRested = Driver::onDriverRested.Subscribe([this] { ActivateBomb(); });
}

void BombBoost::OnDisable() { onRested = {}; }

void BombBoost::TriggerEffect() {
    // A new activation arms a new bomb; the bomb waits for the rest.
    firing = exploded = false;
    // Explode has dropped the handle of an earlier bomb, so a new trigger on an object that stayed
    // enabled must subscribe again.
    if (!onRested.Active()) onRested = Driver::onDriverRested.Subscribe([this] { ActivateBomb(); });
}

void BombBoost::ActivateBomb() {
    // The rest may be announced more than once; one trigger drops one bomb.
    if (firing) return;
    Driver* d = driver.Get();
    engine::Transform* b = bomb.Get();
    engine::Rigidbody* body = d ? d->mainBody.Get() : nullptr;
    if (!b || !body) {
        // Nothing to drop: let the run end.
        onRested = {};
        Finish();
        return;
    }
    // An earlier explosion moved the sound and the debris out of the bomb, so both go back under
    // it before it is used again.
    if (engine::Transform* s = sound ? &sound->GetTransform() : nullptr; s && s->Parent() != b) s->SetParent(b, false);
    if (debris && debris->GetTransform().Parent() != b) debris->GetTransform().SetParent(b, false);
    b->Object().SetActive(true);
    // Drops from 4 above and 1.5 behind the rider: a body at (0, 1, 100) puts the bomb at (0, 5,
    // 98.5).
    b->SetPosition(body->Position() + glm::vec3(0, 0, -1.5f) + glm::vec3(0, 4, 0));
    if (auto* rb = b->Object().GetComponent<engine::Rigidbody>()) {
        rb->SetIsKinematic(false);
        // The body is given the same place as the transform and loses any speed left from the last
        // drop.
        rb->SetPosition(b->Position());
        rb->SetVelocity({0, 0, 0});
        rb->AddTorque({engine::Random::Value() * 500, engine::Random::Value() * 500, engine::Random::Value() * 500},
                      engine::ForceMode::Impulse);
    }
    firing = true;
    StartRoutine(Fuse());
}

// Burns the fuse down for baseDuration seconds, then sets off the explosion. The UI starts here
// and not in TriggerEffect, since the countdown begins with the drop.
engine::Routine BombBoost::Fuse() {
    if (engine::SceneObject* f = fuseFX.Get()) {
        f->SetActive(true);
        for (auto* p : f->GetComponentsInChildren<engine::render::ParticleSystem>(true)) p->Play();
    }
    if (engine::AudioSource* s = sound.Get(); s && s->clip && AudioManager::IsSoundEnabled()) s->Play();
    ActivateUI();
    engine::Transform* fuse = bomb ? bomb->Find("Fuse") : nullptr;
    engine::Ref<engine::Transform> fuseRef(fuse);
    for (float t = 0;;) {
        t += engine::Time::deltaTime / std::max(1e-4f, baseDuration);
        // The burning end sinks from 0.3 to 0.15, passing 0.225 halfway.
        if (engine::Transform* f = fuseRef.Get()) f->SetLocalPosition({0, 0.3f - 0.15f * std::clamp(t, 0.0f, 1.0f), 0});
        if (t >= 1) break;
        co_await engine::NextFrame{};
    }
    // Explode switches the bomb off, which would cut the sound short if it were still a child.
    if (engine::AudioSource* s = sound.Get()) s->GetTransform().SetParent(&GetTransform(), true);
    if (Driver* d = driver.Get(); d && d->head)
        AudioManager::PlaySoundEffect(AudioManager::SoundType::PlayerScream, true, true, d->head.Get());
    Explode();
}

// Throws the rider, breaks the props in reach and puts the bomb away for the next trigger. The
// position is read first because the bomb is moved home at the end.
void BombBoost::Explode() {
    engine::Transform* b = bomb.Get();
    if (!b) return;
    glm::vec3 at = b->Position();
    exploded = true;
    FXManager::CreateFX(FXManager::FXType::Explosion, at, glm::quat(1, 0, 0, 0));
    FXManager::CreateFX(FXManager::FXType::Spark, at, glm::quat(1, 0, 0, 0));
    AudioManager::PlaySoundEffect(AudioManager::SoundType::DistantExplosion);
    // With a force of 100 the rider gets 100 forwards and 30 upwards; a ghost is left alone.
    if (Driver* d = driver.Get(); d && !bGhost) d->SetPhysicsState(false, (glm::vec3(0, 0, 1) + glm::vec3(0, 0.3f, 0)) * force, true, true);
    const int destructible = engine::Layers::NameToLayer("Destructible"), small = engine::Layers::NameToLayer("DestructibleSmall");
    engine::Collider* hitter = b->Object().GetComponent<engine::Collider>();
    std::set<WeaponTarget*> broken;
    for (engine::Collider* c : engine::Physics::OverlapSphere(at, radius, forceMask, engine::QueryTriggerInteraction::Collide)) {
        if (!c) continue;
        int layer = c->Owner().Layer();
        if (layer != destructible && layer != small) continue;
        // Several colliders can lead to the same target; the set lets it be destroyed just once
        // per blast.
        if (WeaponTarget* t = WeaponTarget::Near(&c->Owner()); t && broken.insert(t).second) t->Destruct(hitter, true);
    }
    if (engine::render::ParticleSystem* p = debris.Get()) {
        // Taken out of the bomb before that is switched off, or the debris would vanish with it.
        p->GetTransform().SetParent(&GetTransform(), true);
        p->GetTransform().SetPosition(at);
        p->GetTransform().SetForward(glm::normalize(glm::vec3(0, 0.6f, 1)));
        p->Play();
    }
    if (auto* rb = b->Object().GetComponent<engine::Rigidbody>()) rb->SetIsKinematic(true);
    b->Object().SetActive(false);
    b->SetLocalPosition(bombHome);
    // Drops the subscription, so a later rest does nothing until TriggerEffect or OnEnable
    // subscribes again.
    onRested = {};
    Finish();
}

}  // namespace vg
