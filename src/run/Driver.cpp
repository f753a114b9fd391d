#include "run/Driver.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "core/ReadAhead.h"
#include "data/DriverInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/anim/Animator.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/random/Random.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "replay/GruvelReplayManager.h"
#include "run/AudioManager.h"
#include "run/CameraManager.h"
#include "run/Costume.h"
#include "run/GameManager.h"
#include "run/InputManager.h"
#include "run/ObjectTrail.h"
#include "run/Vehicle.h"
#include "run/looks/DriverLooks.h"
#include "screens/run/HUDManager.h"
#include "services/Analytics.h"
#include "world/WorldBuilder.h"
#include "world/WorldSection.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(Driver, "Driver");

void Driver::Describe(engine::Fields<Driver>& f) {
    f.Field("driverIndex", &Driver::driverIndex);
    f.Field("dizzyStars", &Driver::dizzyStars);
    f.Field("maxBodyLeanAngle", &Driver::maxBodyLeanAngle);
    f.Field("restMag", &Driver::restMag);
    f.Field("bodyPitchForce", &Driver::bodyPitchForce);
    f.Field("ejectForce", &Driver::ejectForce);
    f.Field("ejectVector", &Driver::ejectVector);
    f.Field("bodyRollForce", &Driver::bodyRollForce);
    f.Field("minRollDirectionDuration", &Driver::minRollDirectionDuration);
    f.Field("maxRollDirectionDuration", &Driver::maxRollDirectionDuration);
    f.Operation("EndGame", &Driver::EndGame);
    f.Operation("BigHeadMode", static_cast<void (Driver::*)()>(&Driver::BigHeadMode));
}

engine::SceneObject* Driver::FindLimb(std::string_view name) const {
    engine::SceneObject* found = nullptr;
    const_cast<engine::SceneObject&>(Owner()).Visit([&](engine::SceneObject& o) {
        if (!found && o.Name() == name) found = &o;
    });
    return found;
}

void Driver::Awake() {
    limbs.clear();
    Owner().Visit([this](engine::SceneObject& o) {
        if (auto* rb = o.GetComponent<engine::Rigidbody>()) limbs.emplace_back(rb);
    });
    auto bodyOf = [this](std::string_view name) -> engine::Rigidbody* {
        engine::SceneObject* o = FindLimb(name);
        return o ? o->GetComponent<engine::Rigidbody>() : nullptr;
    };
    auto transformOf = [this](std::string_view name) -> engine::Transform* {
        engine::SceneObject* o = FindLimb(name);
        return o ? &o->GetTransform() : nullptr;
    };
    pelvis = bodyOf("Pelvis");
    mainBody = bodyOf("Chest");
    head = transformOf("Head");
    leftHand = transformOf("HandLeft");
    rightHand = transformOf("HandRight");
    dizzyStarsPos = transformOf("DizzyStarsPos");
    animator = Owner().GetComponent<engine::Animator>();
    myVehicle = Owner().GetComponentInParent<Vehicle>(true);
    if (engine::Transform* h = head.Get()) headPitchAngle = h->LocalEulerAngles().x;
    if (engine::Rigidbody* body = mainBody.Get()) {
        startBodyAngle = body->GetTransform().LocalEulerAngles();
        startingPosition = body->GetTransform().Position();
    }
    bBigHead = false;
    // The rider's ground: everything but riders, hamster balls, UI, ignored objects and the player's
    // vehicle, which riders pass through.
    groundMask = engine::Physics::DefaultRaycastLayers;
    for (const char* layer : {"Driver", "HamsterBall", "UI", "Vehicle"})
        if (int l = engine::Layers::NameToLayer(layer); l >= 0) groundMask &= ~(1u << l);
}

void Driver::OnEnable() {
    onGameStarted = GameManager::onGameStarted.Subscribe([this] { OnGameStarted(); });
    HandOverVoice();
}

void Driver::HandOverVoice() const {
    if (!AudioManager::instance) return;
    auto drivers = DriverInfoSet::Instance();
    const DriverInfo* info = drivers ? drivers->GetData(driverIndex) : nullptr;
    if (!info) return;
    // A character without a list of its own keeps the scene's sound for it.
    auto give = [](const std::vector<std::shared_ptr<engine::AudioClip>>& clips, AudioManager::SoundType type) {
        if (!clips.empty()) AudioManager::SetClipArray(clips, type);
    };
    give(info->shortScreams, AudioManager::SoundType::ShortScream);
    give(info->screams, AudioManager::SoundType::PlayerScream);
    give(info->hurtSounds, AudioManager::SoundType::PlayerHurt);
}

void Driver::OnDisable() { onGameStarted = {}; }

void Driver::Start() {
    SetPhysicsState(true, {0, 0, 0}, false, false);
    HandOverVoice();
    // The stars of the rest read their mesh and sound now, off the frame thread, so that the
    // frame the rider comes to rest (the game over's) does not read them from disk.
    if (dizzyStars) ReadAhead::WhatItNames(dizzyStars->Data());
    // On a bike the rider is posed by the bike's own riding animations; in a car it sits still.
    Vehicle* seat = myVehicle.Get();
    if (seat && seat->isBike) StartRiding();
    else if (engine::Animator* a = animator.Get()) a->SetEnabled(false);
    startTravelledDistance = GameManager::reviving() ? GameData::travelledDistance : 0.0f;
    // In a car the hands hold the steering wheel's anchors; on a bike the riding pose does.
    for (auto [arm, anchor] : {std::pair{"ArmLeftUpper", leftHandTarget.Get()}, std::pair{"ArmRightUpper", rightHandTarget.Get()}}) {
        engine::SceneObject* limb = FindLimb(arm);
        if (!limb || !anchor || !seat || isGhost) continue;
        ArmIK* ik = limb->GetComponent<ArmIK>();
        if (!ik) ik = &limb->AddComponent<ArmIK>();
        ik->target = anchor;
        ik->SetEnabled(!seat->isBike);
    }
    // Dressed in the saved costume (or the one a menu copy asks for), which may bring a crash effect.
    Costume& dress = Costume::Of(Owner());
    if (!isGhost) {
        dress.SetCostume(previewCostumeIndex >= 0 ? previewCostumeIndex : GameData::GetCostume(driverIndex));
        if (previewCostumeIndex < 0 && dress.crashEffect() != CrashEffect::None)
            crashEffect = static_cast<CrashEffect::Effect>(dress.crashEffect());
    }
}

void Driver::ChangeExpression(int expression) {
    if (DriverHead* h = DriverHead::Of(Owner())) h->ChangeExpression(static_cast<DriverHead::Expression>(expression));
}

void Driver::OnGameStarted() {
    if (engine::Rigidbody* p = pelvis.Get()) {
        p->GetTransform().SetLocalPosition({0, 0, 0});
        p->GetTransform().SetLocalEulerAngles({0, 0, 0});
    }
    if (engine::Rigidbody* body = mainBody.Get()) startingPosition = body->GetTransform().Position();
    countingDistance = true;
    ChangeExpression(DriverHead::Shock);
    Vehicle* seat = myVehicle.Get();
    if (seat && seat->isBike) {
        if (engine::Animator* a = animator.Get()) {
            a->SetEnabled(true);
            if (a->HasParameter("Riding")) a->SetTrigger("Riding");
        }
    } else if (engine::Animator* a = animator.Get()) {
        a->SetEnabled(false);
    }
    for (const char* arm : {"ArmLeftUpper", "ArmRightUpper"})
        if (engine::SceneObject* limb = FindLimb(arm))
            if (ArmIK* ik = limb->GetComponent<ArmIK>()) ik->SetEnabled(!(seat && seat->isBike));
    GameManager* manager = GameManager::instance.Get();
    if (!isGhost && manager && manager->playerVehicle.Get() == myVehicle.Get())
        if (auto* dress = GetComponent<Costume>()) ObjectTrail::Init(static_cast<ObjectTrail::Trail>(dress->objectTrail()));
}

void Driver::StartRiding() {
    engine::Animator* a = animator.Get();
    Vehicle* seat = myVehicle.Get();
    if (!a || !seat) return;
    // The bike's record names the rider's riding animations; a bike without one leaves the
    // animator's own controller in place.
    if (const VehicleInfo* info = seat->vehicleInfo; info && info->characterAnimController &&
                                                    a->controller != info->characterAnimController)
        a->SetController(info->characterAnimController);
    a->SetEnabled(true);
    if (a->HasParameter("Riding")) a->SetTrigger("Riding");
    riderBlend = 0;
    airborneBlend = -1;
    SetRidingFloats(riderBlend, airborneBlend);
}

void Driver::SetRidingFloats(float riderPosition, float airborne) {
    engine::Animator* a = animator.Get();
    if (!a) return;
    if (a->HasParameter("RiderPosition")) a->SetFloat("RiderPosition", riderPosition);
    if (a->HasParameter("Airborne")) a->SetFloat("Airborne", airborne);
}

void Driver::SetPhysicsState(bool kinematic, const glm::vec3& velocity, bool collision, bool interpolate) {
    for (auto& limb : limbs) {
        engine::Rigidbody* rb = limb.Get();
        if (!rb) continue;
        rb->SetInterpolation(interpolate ? engine::RigidbodyInterpolation::Interpolate : engine::RigidbodyInterpolation::None);
        rb->SetDetectCollisions(collision);
        rb->SetIsKinematic(kinematic);
        if (!kinematic) {
            rb->SetVelocity(velocity);
            rb->SetAngularVelocity({0, 0, 0});
        }
    }
}

void Driver::SetCollisionState(bool state) {
    for (auto& limb : limbs)
        if (engine::Rigidbody* rb = limb.Get()) rb->SetDetectCollisions(state);
}

void Driver::Eject(bool useEjectVector) {
    if (ejected) return;
    ejected = true;
    if (engine::Animator* a = animator.Get()) a->SetEnabled(false);
    if (engine::Transform* h = leftHand.Get()) h->SetLocalEulerAngles({0, 0, 90});
    if (engine::Transform* h = rightHand.Get()) h->SetLocalEulerAngles({0, 0, 270});
    for (auto* ik : Owner().GetComponentsInChildren<ArmIK>(true)) ik->SetEnabled(false);
    AudioManager::PlaySoundEffect(AudioManager::SoundType::PlayerScream, true, true, head.Get());
    unparentNextFrame = true;
    // A raced ghost's effect stays unshown. Only the player's own rider spends the free effect
    // of the save: a watched replay's rider may carry the same one from its recording.
    if (crashEffect != CrashEffect::None && (!isGhost || !GruvelReplayManager::ChallengingReplay(false))) {
        CrashEffect::Activate(crashEffect);
        if (!isGhost && GameData::current && GameData::HasFreeCrashEffect() == crashEffect)
            GameData::ScheduleFreeCrashEffect(CrashEffect::None);
    }
    Vehicle* vehicle = myVehicle.Get();
    engine::Rigidbody* vehicleBody = vehicle ? vehicle->rBody.Get() : nullptr;
    glm::vec3 v = (isGhost || !vehicleBody) ? glm::vec3(0) : vehicleBody->Velocity();
    SetPhysicsState(false, v, false, true);
    engine::Rigidbody* body = mainBody.Get();
    if (!isGhost && body && vehicle) {
        glm::vec3 last = vehicle->lastVelocity;
        if (useEjectVector) body->SetVelocity((ejectVector + last) * ejectForce * (vehicle->isBike ? 1.15f : 1.0f));
        else body->SetVelocity(last);
        body->AddTorque(body->GetTransform().Right() * bodyPitchForce, engine::ForceMode::Impulse);
    }
    if (body) ejectedPosition = settleAnchor = body->GetTransform().Position();
    ejectedTime = settleAnchorTime = engine::Time::time;
    if (useEjectVector && vehicle)
        if (engine::SceneObject* col = vehicle->Owner().Find("Body/Collision/COL_Glass")) col->SetActive(false);
    collisionRoutine = StartRoutine(EnableCollisionsAfterFrames());
    ChangeExpression(DriverHead::Shock);
    // Where on the road the rider left the vehicle: the section around the throw, from its entry.
    if (WorldBuilder* builder = WorldBuilder::instance) {
        const glm::vec3 at = ejectedPosition;
        builder->ForEachActiveSection([at](WorldSection& section) {
            engine::Transform* start = section.GetStartPoint();
            engine::Transform* end = section.GetEndPoint();
            if (!start || !end || !(start->Position().z < at.z && end->Position().z > at.z)) return;
            const glm::vec3 d = at - start->Position();
            Analytics::VehicleCrash(section.Owner().Name(), d.x, d.y, d.z);
        });
    }
}

engine::Routine Driver::EnableCollisionsAfterFrames() {
    for (int i = 0; i < PHYSICS_DELAY_FRAMES; ++i) co_await engine::NextFrame{};
    SetCollisionState(true);
}

void Driver::AddCrashEffect(const std::string& effectName, bool activateNow) {
    CrashEffect::Effect effect = CrashEffect::FromName(effectName);
    if (effect == CrashEffect::None) return;
    crashEffect = effect;
    if (activateNow && !starsCreated) CrashEffect::Activate(effect);
}

void Driver::BigHeadMode(bool /*playAudio*/) {
    if (engine::Transform* h = head.Get()) h->SetLocalScale({2, 2, 2});
    bBigHead = true;
}

bool Driver::IsBodyRested() const {
    if (limbs.empty()) return true;
    float sum = 0;
    int n = 0;
    for (const auto& limb : limbs) {
        if (engine::Rigidbody* rb = limb.Get()) {
            glm::vec3 v = rb->Velocity();
            sum += glm::dot(v, v);
            ++n;
        }
    }
    return n == 0 || sum / static_cast<float>(n) < restMag * restMag;
}

bool Driver::HasSettled() const {
    if (IsBodyRested()) return true;
    return engine::Time::time - ejectedTime > settleAfter && engine::Time::time - settleAnchorTime > settleSeconds;
}

void Driver::FixedUpdate() {
    if (!ejected || rested || isGhost) return;
    engine::Rigidbody* body = mainBody.Get();
    if (!body) return;
    // The thrown rider's forces act every physics step at their stated size. The spin acts in
    // the air only: on the ground it would keep a lying rider rocking and the run would not end.
    engine::RaycastHit hit;
    bool ground = engine::Physics::Raycast(body->Position(), {0, -1, 0}, &hit, engine::Physics::Infinity, groundMask,
                                           engine::QueryTriggerInteraction::Ignore);
    if (!ground || hit.distance > 1.0f) body->AddTorque(body->GetTransform().Up() * 100.0f);
    if (InputManager::tiltInput != 0) {
        // Inside a hamster ball the tilt rolls the ball, more gently.
        engine::Rigidbody* ball = CrashEffect::HamsterBallAbove(body->Owner());
        engine::Rigidbody* target = ball ? ball : body;
        float gain = ball ? afterTouchForceHamsterBall : afterTouchForce;
        target->AddForce({target->Velocity().z * InputManager::tiltInput * gain, 0, 0});
    }
    if (ground && hit.distance > 25) body->AddForce({0, -1000, 0});
}

void Driver::LateUpdate() {
    if (unparentNextFrame) {
        unparentNextFrame = false;
        Owner().SetParent(nullptr, true);
    }
    engine::Rigidbody* body = mainBody.Get();
    if (!isGhost && !rested && body) {
        glm::vec3 p = body->GetTransform().Position();
        // Counted from the launch (after a revive, from the countdown's end): before it the
        // distance is the previous run's, which a revive carries on from.
        if (countingDistance) {
            float travelled = startTravelledDistance + (p.z - startingPosition.z);
            // Over the top of a loop the rider rides backwards for a moment: the count holds
            // until the rider is past the loop's furthest point again.
            Vehicle* v = myVehicle.Get();
            if (v && v->looping) holdingDistance = true;
            if (holdingDistance) {
                if (travelled >= GameData::travelledDistance || ejected) holdingDistance = false;
                else travelled = GameData::travelledDistance;
            }
            GameData::travelledDistance = travelled;
        }
        if (ejected) {
            if (glm::distance(p, settleAnchor) > settleRadius) {
                settleAnchor = p;
                settleAnchorTime = engine::Time::time;
            }
            GameData::thrownDistance = p.z - ejectedPosition.z;
            GameData::thrownHeight = std::max(GameData::thrownHeight, p.y - ejectedPosition.y);
            // No ground below: lift the rider and send it on, whatever effect it carries; it then
            // comes to rest and ends the run as every rider does.
            if (!engine::Physics::Raycast(body->Position(), {0, -1, 0}, nullptr, engine::Physics::Infinity, groundMask,
                                          engine::QueryTriggerInteraction::Ignore)) {
                engine::Rigidbody* p0 = pelvis.Get();
                glm::vec3 pv = p0 ? p0->Velocity() : glm::vec3(0);
                engine::RaycastHit above;
                if (engine::Physics::Raycast(body->Position(), {0, 1, 0}, &above, 30, groundMask,
                                             engine::QueryTriggerInteraction::Ignore)) {
                    // It slipped through the road: the whole rider goes back on top of it.
                    glm::vec3 lift{0, above.distance + 0.6f, 0};
                    for (auto& limb : limbs)
                        if (engine::Rigidbody* rb = limb.Get()) rb->SetPosition(rb->Position() + lift);
                    SetPhysicsState(false, {pv.x, 0, std::max(pv.z, 0.0f)}, true, true);
                } else {
                    // Nothing over it either: off the edge of the world. The whole rider goes
                    // back over the road where it is (or where it was thrown from) to rest there.
                    glm::vec3 target = ejectedPosition;
                    if (WorldBuilder* builder = WorldBuilder::instance) {
                        WorldSection* s = builder->GetSectionAtWorldZ(p.z);
                        if (!s) s = builder->GetSectionAtWorldZ(ejectedPosition.z);
                        if (s && s->HasMarkers()) {
                            glm::vec3 a = s->GetStartPoint()->Position(), b = s->GetEndPoint()->Position();
                            float t = std::abs(b.z - a.z) > 1e-3f ? std::clamp((p.z - a.z) / (b.z - a.z), 0.0f, 1.0f) : 0.0f;
                            target = a + (b - a) * t;
                        }
                    }
                    glm::vec3 shift = target + glm::vec3(0, 1.5f, 0) - body->Position();
                    for (auto& limb : limbs)
                        if (engine::Rigidbody* rb = limb.Get()) rb->SetPosition(rb->Position() + shift);
                    SetPhysicsState(false, {0, 0, 0}, true, true);
                    // Put back in the same place frame after frame (no road there either), the
                    // rider lies still as far as the run can tell: its clock ends the run.
                    if (HasSettled()) Rest();
                }
            } else if (HasSettled()) {
                if (onDriverRested.HasListeners()) {
                    // Held (a crash effect still to play): the lying-still clock starts again
                    // when the hold ends, as whatever held it may move the rider on.
                    settleAnchorTime = engine::Time::time;
                    onDriverRested.Raise();
                } else {
                    Rest();
                }
            }
        }
    }
    if (!ejected) {
        if (engine::Rigidbody* p = pelvis.Get()) {
            engine::Transform& t = p->GetTransform();
            t.SetLocalPosition({0, 0, 0});
            if (engine::Transform* parent = t.Parent()) t.SetRotation(parent->Rotation());
        }
        if (CameraManager::instance) SeatedPose();
    }
}

void Driver::SeatedPose() {
    Vehicle* vehicle = myVehicle.Get();
    engine::Rigidbody* body = mainBody.Get();
    if (!vehicle || !body || !vehicle->xForm) return;
    engine::Transform& bt = body->GetTransform();
    if (CameraManager::instance->cockpit) {
        if (vehicle->isBike) SetRidingFloats(0, -1);
        else bt.SetLocalEulerAngles(startBodyAngle);
        return;
    }
    if (vehicle->isBike) {
        // The rider leans into the steering (a quick lean in, a slower return upright) and
        // crouches while the bike is in the air; the animator blends its poses from these.
        float dt = engine::Time::deltaTime;
        float s = vehicle->lastInputvalue;
        if (s < 0) riderBlend += (-1 - riderBlend) * std::clamp(10 * dt, 0.0f, 1.0f);
        if (s > 0) riderBlend += (1 - riderBlend) * std::clamp(10 * dt, 0.0f, 1.0f);
        else riderBlend += (0 - riderBlend) * std::clamp(5 * dt, 0.0f, 1.0f);
        airborneBlend += ((vehicle->Airborne() ? 1.0f : -1.0f) - airborneBlend) * std::clamp(5 * dt, 0.0f, 1.0f);
        SetRidingFloats(riderBlend, airborneBlend);
        return;
    }
    float yaw = vehicle->xForm->EulerAngles().y;
    float lean = yaw < 180 ? std::min(yaw, maxBodyLeanAngle) : std::max(yaw, 360 - maxBodyLeanAngle);
    glm::vec3 e = bt.LocalEulerAngles();
    bt.SetLocalEulerAngles({e.x, e.y, lean});
    if (GameManager::gameStarted)
        if (engine::Transform* h = head.Get()) {
            float pitch = vehicle->xForm->EulerAngles().x;
            float p = pitch < headPitchAngle ? pitch + headPitchAngle : headPitchAngle;
            h->SetLocalEulerAngles({p, e.y, lean});
        }
}

void Driver::Rest() {
    if (onGhostRested.HasListeners()) onGhostRested.Raise();
    rested = true;
    EndGame();
}

void Driver::EndGame() {
    ShowDizzyStars();
    if (!isGhost) onStopRecordingGhost.Raise();
    HUDManager::Screen screen = HUDManager::CurrentScreen();
    if (screen == HUDManager::Crashed || screen == HUDManager::Screenshot) HUDManager::ShowDelayedGameOverScreen();
}

void Driver::ShowDizzyStars() {
    if (starsCreated) return;
    starsCreated = true;
    engine::Transform* h = head.Get();
    if (dizzyStars && h) {
        engine::SceneObject* stars = engine::Instantiate(*dizzyStars, h->Position(), glm::quat(1, 0, 0, 0));
        starsObject = stars;
        // The stars follow the point above the head without taking its tumble.
        if (auto* follow = stars ? stars->GetComponent<DizzyStars>() : nullptr)
            follow->head = dizzyStarsPos ? dizzyStarsPos : head;
        else if (stars && dizzyStarsPos)
            stars->GetTransform().SetParent(dizzyStarsPos.Get(), true);
    }
    ChangeExpression(DriverHead::Relief);
}

void Driver::RollAround() {
    float sign = rollingLeft ? 1.0f : -1.0f;
    if (engine::Rigidbody* p = pelvis.Get()) p->AddTorque(p->GetTransform().Up() * (bodyRollForce * sign));
    if (engine::Rigidbody* b = mainBody.Get()) b->AddTorque(b->GetTransform().Up() * (bodyRollForce * sign));
    if (engine::Time::time > rollChangeTime) {
        rollingLeft = !rollingLeft;
        rollChangeTime = engine::Time::time + engine::Random::Range(minRollDirectionDuration, maxRollDirectionDuration);
    }
}

}  // namespace vg
