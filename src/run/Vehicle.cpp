/*
 * Runs a car or bike from input to crash. Awake looks up the parts of the vehicle by path and
 * links its wheels; Update then turns input into a steering angle, wheel torque and engine pitch,
 * and FixedUpdate turns the same steering state into forces on the body. Crash checks run from
 * both and end in Crash, which settles the driver, slow motion, events and effects once. Going
 * over a cliff is a separate path: it stops control at once and leads to Explode after a delay.
 * The flags crashed, cliffed and flipped gate nearly all later work, so their order of setting
 * matters.
 */
#include "run/Vehicle.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "data/DriverInfo.h"
#include "data/GameData.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/AudioManager.h"
#include "run/Driver.h"
#include "run/FXManager.h"
#include "run/GameManager.h"
#include "run/InputManager.h"
#include "run/TimeScaleController.h"
#include "run/VehicleAbilityManager.h"
#include "run/Wheel.h"
#include "world/RampTriggers.h"
#include "world/WorldBuilder.h"
#include "world/WorldSection.h"
#include "world/hazards/Destructible.h"

namespace vg {

// The table must follow the order of the enum from Money to HeadStart, since the ability's
// distance from Money is the index. Values outside that range give "None".
const char* Vehicle::AbilityName(int ability) {
    static const char* const names[] = {"Money", "Missiles", "Shield", "Armor", "LMG", "Hourglass", "HeadStart"};
    return ability >= Money && ability <= HeadStart ? names[ability - Money] : "None";
}

ENGINE_REGISTER_COMPONENT(Vehicle, "Vehicle");

void Vehicle::Describe(engine::Fields<Vehicle>& f) {
    f.Field("isBike", &Vehicle::isBike);
    f.Field("motorTorque", &Vehicle::motorTorque);
    f.Field("startVelocity", &Vehicle::startVelocity);
    f.Field("maxSteeringAngle", &Vehicle::maxSteeringAngle);
    f.Field("steeringWheelMultiplier", &Vehicle::steeringWheelMultiplier);
    f.Field("steerTorque", &Vehicle::steerTorque);
    f.Field("afterTouchForce", &Vehicle::afterTouchForce);
    f.Field("downForce", &Vehicle::downForce);
    f.Field("airborneDownForce", &Vehicle::airborneDownForce);
    f.Field("pitchTorque", &Vehicle::pitchTorque);
    f.Field("flipForce", &Vehicle::flipForce);
    f.Field("maxYawRange", &Vehicle::maxYawRange);
    f.Field("offRoadDistance", &Vehicle::offRoadDistance);
    f.Field("maxPitchRange", &Vehicle::maxPitchRange);
    f.Field("maxRollRange", &Vehicle::maxRollRange);
    f.Field("angularInertiaResistence", &Vehicle::angularInertiaResistence);
    f.Field("angularResistenceYawAngle", &Vehicle::angularResistenceYawAngle);
    f.Field("cliffedTimeDisable", &Vehicle::cliffedTimeDisable);
    f.Field("maxAngularVelocity", &Vehicle::maxAngularVelocity);
    f.Field("leanTorque", &Vehicle::leanTorque);
    f.Field("airborneLeanTorque", &Vehicle::airborneLeanTorque);
    f.Field("counterTorque", &Vehicle::counterTorque);
    f.Field("autoSteerInputRange", &Vehicle::autoSteerInputRange);
    f.Field("idleVolume", &Vehicle::idleVolume);
    f.Field("runningVolume", &Vehicle::runningVolume);
    f.Field("engineMinPitch", &Vehicle::engineMinPitch);
    f.Field("engineMaxPitch", &Vehicle::engineMaxPitch);
    f.Field("basePitchVelocity", &Vehicle::basePitchVelocity);
    f.Field("peakPitchVelocity", &Vehicle::peakPitchVelocity);
    f.Field("enginePitchChangeRate", &Vehicle::enginePitchChangeRate);
    f.Field("resetPitchOnStart", &Vehicle::resetPitchOnStart);
    f.Field("idleClip", &Vehicle::idleClip);
    f.Field("runningClip", &Vehicle::runningClip);
    f.Field("crashClip", &Vehicle::crashClip);
    f.Field("attractMode", &Vehicle::attractMode);
    f.Field("attractPowerDivider", &Vehicle::attractPowerDivider);
    f.Field("attractBrakeDivider", &Vehicle::attractBrakeDivider);
    f.Field("orientationXConstraint", &Vehicle::orientationXConstraint);
    f.Field("orientationYConstraint", &Vehicle::orientationYConstraint);
    f.Field("orientationZConstraint", &Vehicle::orientationZConstraint);
    f.Field("paintColor", &Vehicle::paintColor);
    f.Field("flipTorquesPerAxis", &Vehicle::flipTorquesPerAxis);
    f.Field("testSteering", &Vehicle::testSteering);
    f.Operation("Explode", &Vehicle::Explode);
    f.Operation("Cliffed", &Vehicle::Cliffed);
}

namespace {
// A flip ramp of the world is rolling the vehicle.
bool FlipCarTriggerInRoll() { return FlipCarTrigger::inRoll; }

// Euler angle in [0, 360) strictly inside (lo, hi).
bool Within(float a, float lo, float hi) { return a > lo && a < hi; }

// Gives an empty reference when the path is absent, so optional parts of a vehicle need a test at
// the point of use and not here.
template <class T>
engine::Ref<T> ChildComponent(engine::SceneObject& root, std::string_view path) {
    engine::SceneObject* o = root.Find(path);
    return o ? engine::Ref<T>(o->GetComponent<T>()) : engine::Ref<T>();
}

void PlayParticles(engine::SceneObject* o, bool play) {
    if (!o) return;
    // The object is activated before its systems are played; stopping leaves it active.
    if (play) o->SetActive(true);
    for (auto* ps : o->GetComponentsInChildren<engine::render::ParticleSystem>(true)) {
        if (play) ps->Play();
        else ps->Stop();
    }
}
}  // namespace

void Vehicle::Awake() {
    engine::SceneObject& root = Owner();
    rBody = root.GetComponentInChildren<engine::Rigidbody>(true);
    engine::Rigidbody* body = rBody.Get();
    // The body is looked up among the children and its transform kept apart from the vehicle's
    // own: physics moves xForm, while GetTransform() is the root that MoveVehicle places.
    if (body) xForm = &body->GetTransform();
    abilityManager = root.GetComponent<VehicleAbilityManager>();
    auto transformAt = [&](std::string_view path) -> engine::Ref<engine::Transform> {
        engine::SceneObject* o = root.Find(path);
        return o ? engine::Ref<engine::Transform>(&o->GetTransform()) : engine::Ref<engine::Transform>();
    };
    com = transformAt("Body/COM");
    fap = transformAt("Body/FAP");
    driverPosition = transformAt("Body/DriverPosition");
    steeringWheelRoot = transformAt("Body/DriverPosition/SteeringWheelRoot");
    leftHandAnchor = transformAt("Body/DriverPosition/SteeringWheelRoot/LeftHandAnchor");
    rightHandAnchor = transformAt("Body/DriverPosition/SteeringWheelRoot/RightHandAnchor");
    camTarget = transformAt("Body/CamTarget");
    glass = root.Find("Body/Mesh/Glass");
    glassCollider = root.Find("Body/Collision/COL_Glass");
    crashFX = root.Find("Body/FX/CrashFX");
    PaintCrashDebris();
    engineSmokeFX = root.Find("Body/FX/EngineSmokeFX");
    exhaustFX = root.Find("Body/FX/ExhaustFX");
    engineSound = ChildComponent<engine::AudioSource>(root, "Body/Sound/EngineSoundSource");
    roadNoise = ChildComponent<engine::AudioSource>(root, "Body/Sound/RoadNoiseSoundSource");
    // The road noise slows down with slow motion.
    if (engine::AudioSource* noise = roadNoise.Get(); noise && !noise->GetComponent<TimeScalePitch>())
        noise->Owner().AddComponent<TimeScalePitch>();

    // These replace whatever values the fields were loaded with, so editing the two dividers on a
    // bike has no effect.
    if (isBike) {
        attractPowerDivider = 16;
        attractBrakeDivider = 12;
    }
    // Speeds are compared squared throughout, which spares a square root per check. Changing one
    // of the plain limits after Awake does not reach these copies.
    sqrCrashVelocityMin = crashVelocityMin * crashVelocityMin;
    sqrMaxVelocity = maxVelocityCutoff * maxVelocityCutoff;
    sqrBasePitchVelocity = basePitchVelocity * basePitchVelocity;
    sqrPeakPitchVelocity = peakPitchVelocity * peakPitchVelocity;
    if (body) {
        // Kept in the body's space, because FAPBikeLean turns it back into a world point with the
        // body's transform each physics step.
        if (isBike && fap) fapLocal = fap->LocalPosition();
        if (com) body->SetCenterOfMass(com->LocalPosition());
        if (isBike) body->SetMaxAngularVelocity(maxAngularVelocity);
        // The offset of the body from the root at rest; MoveVehicle restores it after physics has
        // carried the body away.
        bodyLocalPosition = xForm->LocalPosition();
        // Remembered because FixedUpdate overwrites the drag in the air and needs the original
        // back for steering on the ground.
        initAngularDrag = body->AngularDrag();
    }
    for (Wheel* w : root.GetComponentsInChildren<Wheel>(true)) {
        // The wheels' contact decides Airborne, and through it torque, steering and the crash
        // checks. A vehicle with no wheels here counts as airborne.
        w->myVehicle = this;
        w->parentRigidbody = body;
        wheels.emplace_back(w);
    }
}

void Vehicle::OnEnable() {
    if (testSteering && driverIndex < 0) SetDriverIndex(0);
}

// A vehicle without a driver idles at pitch 1; GameStarted later switches the clip and volume to
// the running ones.
void Vehicle::Start() {
    InitialiseAntenna(-1);
    InitialiseExhaustFX(-1);
    if (engine::AudioSource* src = engineSound.Get()) {
        bool withDriver = myDriver.Get() != nullptr;
        src->clip = withDriver ? runningClip : idleClip;
        src->loop = true;
        src->pitch = (!withDriver || resetPitchOnStart) ? 1.0f : src->pitch;
        src->volume = withDriver ? runningVolume : idleVolume;
        if (src->clip && Owner().ActiveInHierarchy()) src->Play();
    }
}

bool Vehicle::IsPlayerVehicle() const {
    GameManager* manager = GameManager::instance.Get();
    return manager && manager->playerVehicle.Get() == this;
}

float Vehicle::SqrSpeed() const {
    engine::Rigidbody* body = rBody.Get();
    if (!body) return 0;
    glm::vec3 v = body->Velocity();
    return glm::dot(v, v);
}

// One wheel on the ground is enough to count as grounded.
bool Vehicle::Airborne() const {
    for (const auto& w : wheels)
        if (Wheel* wheel = w.Get(); wheel && wheel->Grounded()) return false;
    return true;
}

void Vehicle::Update() {
    engine::Rigidbody* body = rBody.Get();
    if (!body) return;
    // A ghost keeps the input value it already has and must not follow the player's.
    if (!bGhost) inputvalue = InputManager::steeringInputValue;
    // Saved before the bike rules below replace inputvalue, so this holds the steering as it was
    // asked for.
    lastInputvalue = inputvalue;
    steeringAngle = inputvalue * maxSteeringAngle;
    steerDirection = steeringAngle < 0   ? SteeringDirection::Left
                     : steeringAngle > 0 ? SteeringDirection::Right
                                         : SteeringDirection::None;
    if (isBike && !GameManager::introMode) {
        // Must come before the tests below, which read the lean flags it sets.
        CheckLean();
        bool grounded = !Airborne();
        if (grounded && ((steerDirection == SteeringDirection::Left && !leanedLeft) ||
                         (steerDirection == SteeringDirection::Right && !leanedRight))) {
            // A bike leans before it turns.
            inputvalue = 0;
            steeringAngle = 0;
        }
        if (steerDirection == SteeringDirection::None && grounded && !FlipCarTriggerInRoll()) {
            // With no input a leaning bike steers towards the side it leans to: 7 degrees to the
            // right gives a tenth of autoSteerInputRange, 7 to the left the same with a minus
            // sign.
            inputvalue = autoSteerInputRange * currentLeanAngle / 70.0f;
            steeringAngle = maxSteeringAngle * inputvalue;
        }
    }
    if (!isBike && steeringWheelRoot) {
        glm::vec3 e = steeringWheelRoot->LocalEulerAngles();
        steeringWheelRoot->SetLocalEulerAngles({e.x, 0, -steeringAngle * steeringWheelMultiplier});
    }
    if (!myDriver || testSteering) {
        currentBreakTorque = 1000;
        return;
    }
    if (GameManager::introMode && attractMode) {
        AttractModeControl();
        return;
    }
    // The kinematic test stops this once Explode has frozen the body.
    if (cliffed && engine::Time::time > timeToDisable && !body->IsKinematic()) Explode();
    if (engine::AudioSource* noise = roadNoise.Get()) {
        // Placed before the return for crashed vehicles, or the road noise would go on after the
        // crash.
        if (crashed) noise->Stop();
        else noise->volume = Airborne() ? 0.0f : 0.35f;
    }
    if (cliffed || crashed) return;
    if (timeToCrashCheck < engine::Time::unscaledTime) CheckCrash();
    // EngineSound and the torque below read this stored value, so it has to be refreshed first.
    airborne = Airborne();
    EngineSound();
    // Above the top speed the drive is cut here while FixedUpdate adds drag, so the limit is soft:
    // a slope can still carry the vehicle past it.
    currentTorque = SqrSpeed() < sqrMaxVelocity && !airborne ? motorTorque : 0.0f;
    if (isBike) body->SetMaxAngularVelocity(FlipCarTriggerInRoll() ? 7.0f : maxAngularVelocity);
}

// Applies the steering found by Update to the body. On the ground it adds grip and yaw control, in
// the air a sideways push and a pitch correction; the last lines save state for the next step and
// for Crash.
void Vehicle::FixedUpdate() {
    engine::Rigidbody* body = rBody.Get();
    if (!body || !GameManager::gameStarted || !myDriver || bGhost || testSteering) return;
    // Runs before the flags are tested, since it can itself crash the vehicle and no steering
    // force should follow in that step.
    if (!flipped) CheckFlipOver();
    if (cliffed || crashed || flipped) return;
    bool grounded = !Airborne();
    engine::Transform& t = *xForm;
    // Changing direction keeps about a third of the spin, so the old turn does not fight the new
    // one.
    if (grounded && steerDirection != lastSteeringDirection) body->SetAngularVelocity(body->AngularVelocity() * 0.33f);
    bool slowTime = TimeScaleController::instance && TimeScaleController::instance->slowTimeMode;
    if (slowTime) {
        body->AddRelativeTorque({0, steerTorque * 2 * inputvalue, 0});
        // Limited to the ground because the airborne branch below adds the same sixfold push;
        // without the test it would be applied twice in the air.
        if (grounded) body->AddForce({afterTouchForce * 6 * steeringAngle, 0, 0});
    } else if (isBike) {
        bool inFlip = InputManager::instance && InputManager::instance->inFlip;
        // A grounded bike gets no yaw torque from here: it turns by the sideways force below, once
        // it leans the way it is steered.
        if (!grounded && !inFlip) body->AddRelativeTorque({0, steerTorque * inputvalue, 0});
        if ((leanedLeft && steerDirection == SteeringDirection::Left) ||
            (leanedRight && steerDirection == SteeringDirection::Right))
            body->AddForce({afterTouchForce * steeringAngle, 0, 0});
    } else {
        body->AddRelativeTorque({0, steerTorque * inputvalue, 0});
    }
    body->SetDrag(SqrSpeed() > sqrMaxVelocity ? 0.25f : 0.0f);
    if (grounded) {
        body->AddForce(-t.Up() * downForce);
        if (steeringAngle != 0) {
            body->SetAngularDrag(initAngularDrag);
        } else {
            float yaw = t.EulerAngles().y;
            // Yaw is measured from the world's z axis and wraps at 360. With a limit of 10 the
            // stronger drag applies from 10 to 350 except at exactly 180; nearer to straight ahead
            // the drag keeps its last value.
            if (Within(yaw, angularResistenceYawAngle, 180) || Within(yaw, 180, 360 - angularResistenceYawAngle))
                body->SetAngularDrag(angularInertiaResistence);
        }
    } else {
        body->SetAngularDrag(2);
        body->AddForce(-t.Up() * airborneDownForce);
        body->AddForce({afterTouchForce * steeringAngle * (slowTime ? 6.0f : 1.0f), 0, 0});
        float x = t.LocalEulerAngles().x;
        // Euler x wraps, so -10 degrees reads as 350 and falls in the first case, with three times
        // the torque. From 0 to 45 it is the plain torque, from 45 to 90 a tenth of it the other
        // way, and between 90 and 180 none.
        float pitch = Within(x, 180, 360) ? 3 * pitchTorque : (x >= 0 && x < 45) ? pitchTorque
                                                          : (x >= 45 && x < 90)  ? -pitchTorque / 10
                                                                                 : 0.0f;
        if (pitch != 0) body->AddRelativeTorque({-pitch, 0, 0});
    }
    lastSteeringDirection = steerDirection;
    // Not updated after a crash, so Crash can hand loose cargo the speed from before the impact.
    lastVelocity = body->Velocity();
    if (isBike) FAPBikeLean();
}

// Looks for crashes without a hit, in the order too slow, fallen, off the road. Each stores its
// cause before calling Crash, which would otherwise record a hazard. The zero pose goes with the
// third argument, which makes the effects read it as local.
void Vehicle::CheckCrash() {
    if (crashed || testSteering || !myDriver || !GameManager::gameStarted || bGhost) return;
    if (SqrSpeed() < sqrCrashVelocityMin) {
        crashCause = "low speed";
        Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), true, false);
        return;
    }
    // Off the edge of the world: airborne with no ground anywhere below it for a second, it
    // would fall for ever and the run never end.
    engine::Rigidbody* body = rBody.Get();
    // Looked up once. A negative layer number is raised to 0, because shifting by a negative
    // amount is undefined.
    static const uint32_t ground = 1u << std::max(0, engine::Layers::NameToLayer("Ground"));
    bool falling = body && Airborne() &&
                   !engine::Physics::Raycast(body->Position(), {0, -1, 0}, nullptr, 1000, ground, engine::QueryTriggerInteraction::Ignore);
    if (!falling) {
        // Any check that finds ground restarts the wait, so just an unbroken second of falling
        // counts.
        fallingSince = -1;
    } else if (fallingSince < 0) {
        fallingSince = engine::Time::time;
    } else if (engine::Time::time - fallingSince > 1) {
        crashCause = "fell";
        Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), true, false);
        return;
    }
    // Off the road onto the land beside it: a vehicle on the ground beyond the verges has left
    // the road, and the run ends there (in the air it may be jumping or going over a cliff).
    // The land beside the road changes slowly under a vehicle: looked at every eighth frame.
    if (body && ++offRoadFrames % 8 == 0 && !Airborne()) {
        std::optional<float> off = DistanceFromRoad();
        if (off && *off > offRoadDistance) {
            crashCause = "off road";
            Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), true, false);
        }
    }
}

// Gives the sideways distance in x from the road's centre line, or no value when no road can be
// told, which CheckCrash treats as still on it.
std::optional<float> Vehicle::DistanceFromRoad() const {
    engine::Rigidbody* body = rBody.Get();
    if (!body) return std::nullopt;
    const glm::vec3 p = body->Position();
    auto across = [&p](const WorldSection& s) {
        glm::vec3 a = s.GetStartPoint()->Position(), b = s.GetEndPoint()->Position();
        // Finds how far along the section the vehicle is by z and compares x there. From (0, 0) to
        // (10, 100) in x and z, a vehicle at (12, 50) has t = 0.5, a centre of 5 and a distance of
        // 7. A section with almost no extent in z uses its start point.
        float t = std::abs(b.z - a.z) > 1e-3f ? std::clamp((p.z - a.z) / (b.z - a.z), 0.0f, 1.0f) : 0.0f;
        return std::abs(p.x - (a.x + (b.x - a.x) * t));
    };
    // The road being built is the one driven on: near it, nothing more to ask.
    if (WorldBuilder* builder = WorldBuilder::instance)
        if (WorldSection* s = builder->GetSectionAtWorldZ(p.z); s && s->HasMarkers() && across(*s) <= offRoadDistance) return across(*s);
    // Far from it, measured in the road section whose ground the vehicle is on; ground of no
    // section is no road's.
    static const uint32_t ground = 1u << std::max(0, engine::Layers::NameToLayer("Ground"));
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(p, {0, -1, 0}, &hit, 5, ground, engine::QueryTriggerInteraction::Ignore)) return std::nullopt;
    engine::SceneObject* o = hit.Object();
    WorldSection* s = o ? o->GetComponentInParent<WorldSection>(true) : nullptr;
    // The measuring function reads both end points without a test, so a section lacking markers
    // must be turned away first.
    if (!s || !s->HasMarkers()) return std::nullopt;
    return across(*s);
}

// Treats a vehicle turned too far from the road's direction as flipped, and crashes it with an
// added roll. Tricks, loops and flight are exempt, as large angles are normal there.
void Vehicle::CheckFlipOver() {
    if (trickJumping || looping || Airborne() || crashed) return;
    engine::Transform& t = *xForm;
    glm::vec3 p = t.Position();
    // The section is looked up again just after its end has been passed; until then the stored
    // direction serves.
    if (p.z > currentSectionEndPosition.z) {
        if (WorldBuilder* builder = WorldBuilder::instance) {
            if (WorldSection* section = builder->GetSectionAtWorldZ(p.z)) {
                glm::vec3 start = section->GetStartPoint()->Position();
                glm::vec3 end = section->GetEndPoint()->Position();
                currentSectionEndPosition = end;
                glm::vec3 d = end - start;
                float len = glm::length(d);
                currentSectionDirection = len > 1e-5f ? d / len : glm::vec3(0);
                // Flattened after scaling to length 1, so on a slope it is shorter than 1. The
                // division by denom below makes up for that.
                currentSectionDirection.y = 0;
            }
        }
    }
    glm::vec3 f = t.Forward();
    f.y = 0;
    float denom = std::sqrt(glm::dot(f, f) * glm::dot(currentSectionDirection, currentSectionDirection));
    float angle = 0;
    // A vehicle pointing straight up, or a road direction not yet known, leaves the angle at 0 and
    // so counts as no flip.
    if (denom >= 1e-15f)
        angle = glm::degrees(std::acos(std::clamp(glm::dot(f, currentSectionDirection) / denom, -1.0f, 1.0f)));
    if (angle > maxYawRange && angle < 180) {
        engine::Rigidbody* body = rBody.Get();
        // The kick and the low drag let the wreck keep rolling. FixedUpdate stops changing drag
        // once the vehicle has crashed, so these values last.
        body->AddRelativeTorque({0, 0, flipForce}, engine::ForceMode::Impulse);
        body->SetDrag(0.1f);
        body->SetAngularDrag(0.05f);
        crashCause = "flip";
        Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), true, true);
        flipped = true;
    }
}

void Vehicle::CheckLean() {
    if (!xForm) return;
    float z = xForm->EulerAngles().z;
    leanedRight = Within(z, 180, 360 - maxRollRange);
    leanedLeft = Within(z, maxRollRange, 180);
    // Right is positive: a z of 350 gives 10, a z of 10 gives -10. Update relies on this sign when
    // it steers a bike by its lean.
    currentLeanAngle = z > 180 ? 360 - z : -z;
}

// Leans a bike by pushing sideways at a point off its centre. Steering pushes towards that side
// until maxRollRange is passed, then counterTorque pushes back; without steering the same counter
// force rights a bike that leans too far.
void Vehicle::FAPBikeLean() {
    if (crashed || !xForm) return;
    engine::Rigidbody* body = rBody.Get();
    engine::Transform& t = *xForm;
    float z = t.EulerAngles().z;
    float f = Airborne() ? airborneLeanTorque : leanTorque;
    float force = 0;
    if (steerDirection == SteeringDirection::Left) force = leanedLeft ? counterTorque : -f;
    else if (steerDirection == SteeringDirection::Right) force = leanedRight ? -counterTorque : f;
    else if (Within(z, maxRollRange, 180)) force = counterTorque;
    else if (Within(z, 180, 360 - maxRollRange)) force = -counterTorque;
    if (force != 0) body->AddForceAtPosition(t.Right() * force, t.TransformPoint(fapLocal));
}

// Brings a waiting vehicle back to its spawn position along z: brakes above a speed of 1.5,
// otherwise a fraction of the motor torque, reversed when it has rolled too far forward.
void Vehicle::AttractModeControl() {
    GameManager* manager = GameManager::instance.Get();
    engine::Rigidbody* body = rBody.Get();
    if (!manager || !body) return;
    float s = std::sqrt(SqrSpeed());
    float z = body->Position().z, target = manager->spawnPos.z;
    if (z == target) return;
    if (s > 1.5f) {
        currentBreakTorque = motorTorque / attractBrakeDivider;
        currentTorque = 0;
    } else {
        currentBreakTorque = 0;
        currentTorque = (z < target ? 1.0f : -1.0f) * motorTorque / attractPowerDivider;
    }
}

void Vehicle::SetEngineSoundPlaying(bool playing) {
    engine::AudioSource* src = engineSound.Get();
    if (!src) return;
    if (!playing) src->Stop();
    else if (!src->IsPlaying()) src->Play();
}

// Moves the engine's pitch towards a target set by speed, or to the maximum in the air where the
// wheels carry no load.
void Vehicle::EngineSound() {
    engine::AudioSource* src = engineSound.Get();
    if (!src) return;
    float target = engineMaxPitch;
    if (!airborne) {
        float span = sqrPeakPitchVelocity - sqrBasePitchVelocity;
        // Equal base and peak speeds would divide by zero: the pitch is then a step.
        float k = span != 0 ? (SqrSpeed() - sqrBasePitchVelocity) / span : (SqrSpeed() >= sqrPeakPitchVelocity ? 1.0f : 0.0f);
        // The share is taken from squared speeds, so pitch rises late: between 0 and 40, a speed
        // of 20 gives 400 / 1600, a quarter of the range. The clamp needs engineMinPitch to be no
        // larger than engineMaxPitch.
        target = std::clamp(engineMinPitch + (engineMaxPitch - engineMinPitch) * k, engineMinPitch, engineMaxPitch);
    }
    float scale = engine::Time::timeScale;
    // Set directly, since a stopped clock gives a zero step and the smoothing below would leave
    // the pitch where it was.
    if (scale == 0) src->pitch = 0;
    else src->pitch += (target * scale - src->pitch) * std::clamp(enginePitchChangeRate * engine::Time::deltaTime, 0.0f, 1.0f);
}

// Ends the vehicle's run, whatever the cause, and takes effect once. The player's vehicle gets
// slow motion, events and the outro; another vehicle just loses its driver and shows the effects.
void Vehicle::Crash(const glm::vec3& pos, const glm::quat& rot, bool speedCrash, bool flipCrash) {
    if (WorldBuilder::instance) WorldBuilder::instance->shouldZeroSections = false;
    if (crashed) return;
    if (crashCause.empty()) crashCause = "hazard";
    if (engine::Rigidbody* body = rBody.Get()) {
        // Undoes the handling aids set in Awake, so that the wreck tumbles freely.
        body->SetMaxAngularVelocity(7);
        body->ResetCenterOfMass();
    }
    // Loose cargo flies off with the speed the vehicle had.
    if (auto* cargo = Owner().GetComponentInChildren<PropEjector>(true)) cargo->Eject(lastVelocity);
    if (!IsPlayerVehicle()) {
        crashed = true;
        if (Driver* d = myDriver.Get()) d->Eject(false);
        PlayCrashEffects(pos, rot, false);
        return;
    }
    GameManager* manager = GameManager::instance.Get();
    // Must come before the event below: its handler in the time scale controller clears
    // slowTimeMode, which SetTimescale reads to choose how long the effect lasts.
    if (!cliffed && !(manager && manager->screenshotMode))
        if (TimeScaleController* ts = TimeScaleController::instance.Get()) ts->SetTimescale(0.25f, 1.5f);
    // Set before the event, so a handler that calls Crash again returns early.
    crashed = true;
    onVehicleCrashed.Raise();
    if (!bGhost) onVehicleCrashNotifyGhostRecording.Raise();
    if (Driver* d = myDriver.Get()) {
        if (flipCrash) {
            d->Eject(false);
            if (!bGhost) GameData::carFlips += 1;
        } else {
            d->Eject(true);
        }
    }
    PlayCrashEffects(pos, rot, speedCrash);
    if (!bGhost) AudioManager::PlayOutro(true);
}

void Vehicle::PlayCrashEffects(const glm::vec3& pos, const glm::quat& rot, bool local) {
    if (engine::AudioSource* src = engineSound.Get()) src->Stop();
    if (AudioManager::instance.Get()) AudioManager::PlaySoundEffect(AudioManager::SoundType::Crash, true, false, xForm.Get());
    else if (crashClip && xForm) engine::AudioSource::PlayClipAtPoint(crashClip, xForm->Position());
    if (engine::SceneObject* fx = crashFX.Get()) {
        // The pose has to be in place before the spark is created, which copies its world position
        // and rotation from this object.
        if (local) fx->GetTransform().SetLocalPose(pos, rot);
        else fx->GetTransform().SetPositionAndRotation(pos, rot);
        FXManager::CreateFX(FXManager::FXType::Spark, fx->GetTransform().Position(), fx->GetTransform().Rotation());
    }
    if (engine::SceneObject* ex = exhaustFX.Get()) ex->SetActive(false);
    PlayParticles(engineSmokeFX.Get(), true);
    PlayParticles(crashFX.Get(), true);
}

// Leaves crashed unset: the body keeps falling without control until Update sees the delay pass
// and calls Explode. A ghost takes the flag and nothing else.
void Vehicle::Cliffed() {
    if (cliffed) return;
    cliffed = true;
    if (bGhost) return;
    AudioManager::PlayOutro(false);
    timeToDisable = engine::Time::time + cliffedTimeDisable;
    onVehicleCliffed.Raise();
}

void Vehicle::Explode() {
    if (exploded) return;
    exploded = true;
    // After a crash the driver has already been thrown out.
    if (!crashed)
        if (Driver* d = myDriver.Get()) d->Eject(true);
    if (engine::Rigidbody* body = rBody.Get()) body->SetIsKinematic(true);
    if (engine::AudioSource* src = engineSound.Get()) src->Stop();
    if (engine::AudioSource* src = roadNoise.Get()) src->Stop();
    if (engine::SceneObject* ex = exhaustFX.Get()) ex->SetActive(false);
    PlayParticles(engineSmokeFX.Get(), false);
    // Hides the vehicle instead of deactivating it, so its components go on running.
    for (auto* r : Owner().GetComponentsInChildren<engine::render::MeshRenderer>(true)) r->SetEnabled(false);
}

// Counted in unscaled time, so slow motion or a pause does not stretch the grace period.
void Vehicle::DelayCrashCheck(float delay) { timeToCrashCheck = engine::Time::unscaledTime + delay; }

bool Vehicle::CouldSurviveHit() const {
    // The abilities are asked for globally, not per vehicle, so a ghost must be kept from living
    // off the player's.
    if (Driver* d = myDriver.Get(); d && d->isGhost) return false;
    return VehicleAbilityManager::IsActive(Shield) || VehicleAbilityManager::IsActive(Armor);
}

void Vehicle::TakeHit() { TakeHit(xForm ? xForm->Position() : glm::vec3(0)); }

void Vehicle::TakeHit(const glm::vec3&) {
    // A shield takes the hit at no cost and spares the armour; armour is used up by one. With
    // neither, nothing happens here, and crashing is left to the caller.
    if (crashed || VehicleAbilityManager::IsActive(Shield) || !VehicleAbilityManager::IsActive(Armor)) return;
    VehicleAbilityManager::Deactivate(Armor);  // the armour rings play the break effect on the lost point
}

void Vehicle::GameStarted() {
    if (engine::AudioSource* src = engineSound.Get()) {
        src->clip = runningClip;
        src->volume = runningVolume;
        if (src->clip) src->Play();
    }
    if (engine::AudioSource* src = roadNoise.Get(); src && src->clip) src->Play();
    if (isBike)
        if (engine::Rigidbody* body = rBody.Get()) body->SetConstraints(engine::RigidbodyConstraints::None);
}

// Swaps drivers by hiding the old one and showing the new, which is created on first use and kept
// in driverList. An index out of range means no driver.
void Vehicle::SetDriverIndex(int index) {
    auto drivers = DriverInfoSet::Instance();
    if (!drivers || index < 0 || index >= drivers->Count()) index = -1;
    if (index == driverIndex) return;
    if (Driver* current = myDriver.Get()) current->Owner().SetActive(false);
    myDriver.Reset();
    driverIndex = index;
    if (index < 0) return;
    if (static_cast<size_t>(index) < driverList.size() && driverList[static_cast<size_t>(index)]) {
        myDriver = driverList[static_cast<size_t>(index)];
        myDriver->Owner().SetActive(true);
        return;
    }
    const DriverInfo* info = drivers->GetData(index);
    engine::Transform* seat = driverPosition.Get();
    if (!info || !info->prefab || !seat) return;
    engine::SceneObject* rider = engine::Instantiate(*info->prefab, seat->Position(), seat->Rotation(), &seat->Object());
    if (!rider) return;
    if (isBike) rider->GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
    Driver* driver = rider->GetComponent<Driver>();
    if (!driver) return;
    driver->myVehicle = this;
    driver->leftHandTarget = leftHandAnchor;
    driver->rightHandTarget = rightHandAnchor;
    // Filled up to the index with empty references, so choosing driver 3 first gives a list of
    // four.
    if (driverList.size() <= static_cast<size_t>(index)) driverList.resize(static_cast<size_t>(index) + 1);
    driverList[static_cast<size_t>(index)] = driver;
    myDriver = driver;
}

// Places the root and puts the body back at its resting offset. The rotation goes to the body
// alone, and the rigidbody is set as well so that physics agrees with the transform.
void Vehicle::MoveVehicle(const glm::vec3& position, const glm::quat& rotation) {
    GetTransform().SetPosition(position);
    if (engine::Transform* t = xForm.Get()) {
        t->SetLocalPosition(bodyLocalPosition);
        t->SetRotation(rotation);
        if (engine::Rigidbody* body = rBody.Get()) {
            body->SetPosition(t->Position());
            body->SetRotation(rotation);
        }
    }
}

void Vehicle::MoveBody(const glm::vec3& position, const glm::quat& rotation) {
    // Works back from the body to the root: for an offset of (0, 1, 0) and no root rotation, a
    // body wanted at (5, 3, 0) needs the root at (5, 2, 0).
    MoveVehicle(position - GetTransform().Rotation() * bodyLocalPosition, rotation);
}

void Vehicle::ShowWindScreen(bool state) {
    if (engine::SceneObject* g = glass.Get()) g->SetActive(state);
}

void Vehicle::SetGravity(bool on) {
    if (engine::Rigidbody* body = rBody.Get()) body->SetUseGravity(on);
}

void Vehicle::ClampRotation() {
    engine::Rigidbody* body = rBody.Get();
    if (!body || !xForm) return;
    glm::vec3 e = xForm->EulerAngles();
    glm::vec3 clamped = e;
    auto clamp = [](float& a, float range) {
        // With a range of 30, an angle of 300 becomes 330 and one of 60 becomes 30; exactly 180 is
        // left as it is.
        if (Within(a, 180, 360 - range)) a = 360 - range;
        else if (Within(a, range, 180)) a = range;
    };
    if (orientationXConstraint) clamp(clamped.x, maxPitchRange);
    if (orientationYConstraint) clamp(clamped.y, maxYawRange);
    if (orientationZConstraint) {
        if (Within(clamped.z, 180, 360 - maxRollRange)) {
            clamped.z = 360 - maxRollRange;
            leanedRight = true;
            leanedLeft = false;
        } else if (Within(clamped.z, maxRollRange, 180)) {
            clamped.z = maxRollRange;
            leanedLeft = true;
            leanedRight = false;
        }
    }
    // Writing just on a change matters, because the spin is zeroed too and an unconditional write
    // would stop the vehicle from turning at all.
    if (clamped != e) {
        xForm->SetEulerAngles(clamped);
        body->SetRotation(xForm->Rotation());
        body->SetAngularVelocity({0, 0, 0});
    }
}

}  // namespace vg
