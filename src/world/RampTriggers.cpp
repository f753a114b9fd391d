/*
 * Lets ramps take over a car that drives into their trigger colliders: a torque-driven flip, a
 * jump along a spline, and a vertical loop. In each case OnTriggerEnter filters out other layers
 * and ghost cars and records the vehicle, and FixedUpdate then acts on it until an end condition
 * hands it back. The flip leaves the body to the physics and only adds torque, while the jump and
 * the loop make it kinematic, place it themselves, and return it dynamic with a forward velocity.
 * The vehicle's trickJumping and looping flags mark who is carrying it, and clearing the flag
 * elsewhere makes the carrier let go. Crash checks are delayed again on every carried step.
 */
#include "world/RampTriggers.h"

#include <algorithm>
#include <cmath>

#include <glm/gtx/quaternion.hpp>

#include "core/TavrelBezierSpline.h"
#include "engine/math/Maths.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "missions/GruvelMissions.h"
#include "run/CollisionManager.h"
#include "run/GameManager.h"
#include "run/InputManager.h"
#include "run/Vehicle.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::FlipCarTrigger, "FlipCarTrigger");
ENGINE_REGISTER_COMPONENT(vg::JumpTrigger, "JumpTrigger");
ENGINE_REGISTER_COMPONENT(vg::LoopTrigger, "LoopTrigger");

namespace {

// The vehicle on the collider's topmost object.
Vehicle* VehicleOf(engine::Collider& collider) {
    // Climbs to the root first, so any collider of a car, however deep, finds the same Vehicle.
    // This relies on a root holding one vehicle: two under a common parent could not be told apart
    // here.
    engine::Transform* top = &collider.GetTransform();
    while (top->Parent()) top = top->Parent();
    if (Vehicle* v = top->Owner().GetComponentInChildren<Vehicle>(true)) return v;
    return collider.Owner().GetComponentInParent<Vehicle>(true);
}

void SetInFlip(bool on) {
    // Without an InputManager the flag is simply not set.
    if (InputManager* input = InputManager::instance.Get()) input->inFlip = on;
}

}  // namespace

// ---------------------------------------------------------------- FlipCarTrigger

void FlipCarTrigger::Describe(engine::Fields<FlipCarTrigger>& f) {
    f.Field("torqueDirection", &FlipCarTrigger::torqueDirection);
    f.Field("deactivateDistance", &FlipCarTrigger::deactivateDistance);
    f.Field("dampenCameraHeight", &FlipCarTrigger::dampenCameraHeight);
    f.Field("dampenCameraRotation", &FlipCarTrigger::dampenCameraRotation);
    f.Field("adjustForceByEntryAngle", &FlipCarTrigger::adjustForceByEntryAngle);
}

// Runs without an instance, so these flags are common to all flip triggers: while one is rolling a
// car, inRoll makes the others ignore entries.
void FlipCarTrigger::Reset() { inRoll = dampCamHeight = dampCamRotation = false; }

void FlipCarTrigger::Awake() { vehicleLayer = engine::Layers::NameToLayer("Vehicle"); }

// The lambda captures nothing because Reset touches only the shared flags, not this trigger's own
// rolling reference.
void FlipCarTrigger::OnEnable() { onGameStarted = GameManager::onGameStarted.Subscribe([] { Reset(); }); }

void FlipCarTrigger::OnDisable() {
    onGameStarted = {};
    // Only the trigger that holds the body ends the roll. One that is merely disabled must not
    // clear flags another trigger has set.
    if (rolling) StopRoll();
}

// For each axis that has torque, measures how far the vehicle is turned from the trigger about
// that axis and adds the signed angle as a fraction of 360. With torque 1 on y and an angle of 36,
// the result is 1.1 if the turn from vehicle to trigger is positive about y, otherwise 0.9. An
// axis with zero torque stays zero, so a misaligned entry never starts a spin about a new axis.
glm::vec3 FlipCarTrigger::AdjustForceByEntryAngles(const glm::vec3& torqueDirection, const glm::quat& vehicle, const glm::quat& trigger) {
    glm::vec3 result = torqueDirection;
    const glm::vec3 forward{0, 0, 1}, up{0, 1, 0};
    // Pitch and yaw compare the forward directions, roll the up directions.
    const glm::vec3 axes[3] = {forward, forward, up};
    for (int i = 0; i < 3; ++i) {
        if (torqueDirection[i] == 0) continue;
        glm::vec3 a = vehicle * axes[i], b = trigger * axes[i];
        // Dropping component i projects both directions onto the plane across axis i, leaving only
        // the turn about that axis.
        a[i] = 0;
        b[i] = 0;
        // A direction lying along the axis projects to almost nothing and has no usable angle, so
        // it counts as no turn.
        float angle = glm::length(a) < 1e-6f || glm::length(b) < 1e-6f ? 0 : engine::Maths::Angle(a, b);
        result[i] += glm::cross(a, b)[i] >= 0 ? angle / 360 : -angle / 360;
    }
    return result;
}

glm::vec3 FlipCarTrigger::AdjustForceByEntryAngles(const engine::Rigidbody& body) const {
    return AdjustForceByEntryAngles(torqueDirection, body.Owner().GetTransform().Rotation(), GetTransform().Rotation());
}

void FlipCarTrigger::OnTriggerEnter(engine::Collider& other) {
    // A negative layer means the lookup found no "Vehicle" layer. The inRoll test also stops a
    // car's further colliders from starting the roll again.
    if (vehicleLayer < 0 || other.Owner().Layer() != vehicleLayer || inRoll) return;
    Vehicle* vehicle = VehicleOf(other);
    if (!vehicle || vehicle->bGhost) return;
    engine::Rigidbody* body = other.AttachedRigidbody();
    if (!body) return;
    CollisionManager::flipping = true;
    glm::vec3 direction = adjustForceByEntryAngle ? AdjustForceByEntryAngles(*body) : torqueDirection;
    // Fixed at entry: later steps reuse this force, so the entry angle matters only once.
    force = direction * vehicle->flipTorquesPerAxis;
    rolling = body;
    rollingVehicle = vehicle;
    inRoll = true;
    if (dampenCameraHeight) dampCamHeight = true;
    if (dampenCameraRotation) dampCamRotation = true;
    SetInFlip(true);
}

void FlipCarTrigger::FixedUpdate() {
    engine::Rigidbody* body = rolling.Get();
    if (!body) return;
    Vehicle* vehicle = rollingVehicle.Get();
    // Measured from the trigger's origin, not its surface. deactivateDistance has to exceed the
    // distance at which cars touch the collider: entering 5 units out with a limit of 4 would end
    // the roll on the next step.
    bool near = glm::distance(body->Position(), GetTransform().Position()) < deactivateDistance;
    if (!vehicle || vehicle->crashed || !near) {
        StopRoll();
        return;
    }
    // Relative torque follows the car's own axes, so the flip axis turns with the car instead of
    // staying fixed in the world.
    body->AddRelativeTorque(force, engine::ForceMode::Force);
}

void FlipCarTrigger::StopRoll() {
    rolling = nullptr;
    rollingVehicle = nullptr;
    inRoll = false;
    CollisionManager::flipping = false;
    SetInFlip(false);
    // The camera flags stay until the next run start.
}

// ---------------------------------------------------------------- JumpTrigger

void JumpTrigger::Describe(engine::Fields<JumpTrigger>& f) {
    f.Field("jumpSpline", &JumpTrigger::jumpSpline);
    f.Field("progressCurve", &JumpTrigger::progressCurve);
    f.Field("xAlign", &JumpTrigger::xAlign);
    f.Field("xAlignWeight", &JumpTrigger::xAlignWeight);
    f.Field("minMagnitude", &JumpTrigger::minMagnitude);
    f.Field("minDotalignment", &JumpTrigger::minDotalignment);
    f.Field("jumpEnd", &JumpTrigger::jumpEnd);
    f.Field("rollCurve", &JumpTrigger::rollCurve);
    f.Field("rollDirection", &JumpTrigger::rollDirection);
}

void JumpTrigger::Awake() {
    if (auto* c = GetComponent<engine::Collider>()) c->SetIsTrigger(true);
    // A helper child that rides the path. The body is placed relative to it, which preserves the
    // offset the car had on entry.
    engine::SceneObject* ref = engine::SceneObject::Create("JumpRefXForm", &Owner());
    if (ref) refXForm = &ref->GetTransform();
}

void JumpTrigger::OnEnable() {
    Refresh();
    onGameStarted = GameManager::onGameStarted.Subscribe([this] { Refresh(); });
}

void JumpTrigger::OnDisable() {
    if (Vehicle* v = vehicle.Get()) v->trickJumping = false;
    vehicle = nullptr;
    started = false;
    onGameStarted = {};
}

void JumpTrigger::Refresh() {
    triggered = false;
    started = false;
    // Entering switches the collider off and EndJump leaves it off, so this is where the ramp
    // becomes usable again.
    if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(true);
    if (TavrelBezierSpline* spline = jumpSpline.Get()) {
        spline->Refresh();
        length = spline->GetLength();
    }
    vehicle = nullptr;
}

// Turns a fraction of the path's length, not of its spline parameter, into a pose, so equal steps
// in fraction cover equal distances. A missing or empty spline gives a default Sample.
JumpTrigger::Sample JumpTrigger::Evaluate(double fraction) const {
    Sample s;
    TavrelBezierSpline* spline = jumpSpline.Get();
    if (!spline || spline->GetSegmentCount() == 0) return s;
    fraction = std::clamp(fraction, 0.0, 1.0);
    float t = 0;
    int segment = spline->GetSegmentAtDistance(static_cast<float>(fraction * spline->GetLength()), t, false);
    segment = std::clamp(segment, 0, spline->GetSegmentCount() - 1);
    s.position = spline->GetPosition(segment, t);
    // The car's frame along the path: facing along it, the world's up as up (the spline's own
    // frame turns about its binormal, which for a path drawn in one plane points sideways).
    glm::vec3 tangent = spline->GetTangent(segment, t);
    // A vanishing tangent cannot be normalized, so the trigger's own forward stands in.
    if (glm::length(tangent) < 1e-6f) tangent = GetTransform().Forward();
    s.forward = glm::normalize(tangent);
    // The left-handed variant maps +z onto the direction, matching the +z forward used for cars
    // here. The right-handed one would turn the car backwards.
    s.rotation = glm::quatLookAtLH(s.forward, glm::vec3(0, 1, 0));
    s.fraction = static_cast<float>(fraction);
    return s;
}

// Searching samples rather than solving copes with any spline shape. The first pass steps by
// 0.005; a best of 0.5 is then searched from 0.495 to 0.505 in steps of 0.0005. That is over 200
// evaluations, acceptable because ProcessJump calls it only on a jump's first step.
JumpTrigger::Sample JumpTrigger::Project(const glm::vec3& point) const {
    // The nearest of fine samples, refined once around the best.
    constexpr int kSamples = 200;
    double best = 0;
    float bestDistance = 1e30f;
    for (int i = 0; i <= kSamples; ++i) {
        double f = double(i) / kSamples;
        float d = glm::distance(Evaluate(f).position, point);
        if (d < bestDistance) bestDistance = d, best = f;
    }
    double lo = std::max(0.0, best - 1.0 / kSamples), hi = std::min(1.0, best + 1.0 / kSamples);
    for (int i = 0; i <= 20; ++i) {
        double f = lo + (hi - lo) * i / 20;
        float d = glm::distance(Evaluate(f).position, point);
        if (d < bestDistance) bestDistance = d, best = f;
    }
    return Evaluate(best);
}

void JumpTrigger::OnTriggerEnter(engine::Collider& other) {
    static const int vehicleLayer = engine::Layers::NameToLayer("Vehicle");
    if (triggered || vehicle || vehicleLayer < 0 || other.Owner().Layer() != vehicleLayer) return;
    Vehicle* v = VehicleOf(other);
    if (!v || v->bGhost || v->trickJumping) return;
    engine::Rigidbody* body = v->rBody.Get();
    if (!body) return;
    // Spent before the speed and alignment tests, so a car that fails them cannot try again until
    // Refresh.
    triggered = true;
    if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(false);
    glm::vec3 bodyForward = body->Owner().GetTransform().Forward();
    // The dot product is 1 when car and ramp face the same way. A minDotalignment of 0.5 accepts
    // up to 60 degrees off.
    if (glm::length(v->lastVelocity) < minMagnitude || glm::dot(GetTransform().Forward(), bodyForward) < minDotalignment) return;
    if (length <= 0) return;
    vehicle = v;
    v->trickJumping = true;
    mag = glm::length(body->Velocity());
    body->SetAngularVelocity({0, 0, 0});
    progress = 0;
    time = 0;
    // Time to cover the whole path at entry speed: length 30 at speed 15 takes 2 seconds. A
    // standing car gets 1 second, avoiding a division by zero.
    duration = mag > 0 ? length / mag : 1;
}

void JumpTrigger::FixedUpdate() {
    Vehicle* v = vehicle.Get();
    if (!v) return;
    if (!v->trickJumping) {
        vehicle = nullptr;
        return;
    }
    ProcessJump(engine::Time::fixedDeltaTime);
}

// Moves the car one physics step along the path. The first call captures the body and finds where
// on the path it is; later calls advance the clock and move the helper, and the body follows
// through the stored offset.
void JumpTrigger::ProcessJump(float delta) {
    Vehicle* v = vehicle.Get();
    engine::Rigidbody* body = v ? v->rBody.Get() : nullptr;
    engine::Transform* ref = refXForm.Get();
    if (!body || !ref) return;
    // Also protects the divisions by jumpEnd below: progress is never negative, so passing this
    // test means jumpEnd is above zero. Progress is clamped to 1, so a jumpEnd above 1 would never
    // be reached.
    if (progress >= jumpEnd) {
        EndJump();
        return;
    }
    float e = progressCurve.Evaluate(static_cast<float>(progress / jumpEnd));
    engine::Transform& bodyXForm = body->Owner().GetTransform();
    if (!started) {
        velocity = body->Velocity();
        body->SetIsKinematic(true);
        body->SetVelocity(velocity);
        result = Project(bodyXForm.Position());
        progress = result.fraction;
        // The helper takes the path's position but the car's rotation, so transforming offset back
        // gives the car's present place and the takeover causes no visible snap.
        ref->SetPositionAndRotation(result.position, bodyXForm.Rotation());
        offset = ref->InverseTransformPoint(bodyXForm.Position());
        // Sets the clock to match the entry point: joining at 0.1 of a 2 second path starts it at
        // 0.2.
        time = duration * static_cast<float>(progress);
        started = true;
    } else {
        time += delta;
        progress = std::clamp(duration > 0 ? time / duration : 1.0f, 0.0f, 1.0f);
        result = Evaluate(progress);
        // Blends from the helper's previous rotation, so the turn accumulates over the steps and
        // matches the path fully at progress 1.
        ref->SetPositionAndRotation(result.position, glm::slerp(ref->Rotation(), result.rotation, static_cast<float>(progress)));
    }
    // Applied to the already reduced offset each step, so the sideways error shrinks by a share of
    // what remains. Here e comes from the progress before this step's advance.
    if (xAlign) offset.x = engine::Maths::Lerp(offset.x, 0, std::clamp(e * xAlignWeight, 0.0f, 1.0f));
    body->MovePosition(ref->TransformPoint(offset));
    glm::quat rotation = ref->Rotation();
    if (rollDirection != None) {
        // The curve scales one full turn: 0.25 gives 90 degrees for Left and -90 for the other
        // direction. Dividing by jumpEnd makes the curve reach its end as the jump does.
        float r = rollDirection == Left ? 360.0f : -360.0f;
        float degrees = r * rollCurve.Evaluate(static_cast<float>(progress / jumpEnd));
        rotation = glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)) * rotation;
    }
    body->MoveRotation(rotation);
    v->DelayCrashCheck(1);
    engine::Physics::SyncTransforms();
    velocity = result.forward * mag;
    body->SetVelocity(velocity);
    if (progress >= jumpEnd) EndJump();
}

void JumpTrigger::EndJump() {
    Vehicle* v = vehicle.Get();
    if (engine::Rigidbody* body = v ? v->rBody.Get() : nullptr) {
        body->SetIsKinematic(false);
        body->SetVelocity(body->Owner().GetTransform().Forward() * mag);
        body->SetAngularVelocity({0, 0, 0});
    }
    if (v) {
        v->trickJumping = false;
        v->DelayCrashCheck(3);
        // Must start before vehicle is cleared below, since the routine takes its own copy of the
        // reference.
        StartRoutine(SmoothlyApplyVelocityOnExit(vehicle, mag));
    }
    triggered = false;
    started = false;
    vehicle = nullptr;
    GruvelMissions::AddStat("barrel_roll");
}

// Adds a fading forward push after landing. Both parameters are by value because the routine
// outlives EndJump, which clears the trigger's vehicle right after starting it.
engine::Routine JumpTrigger::SmoothlyApplyVelocityOnExit(engine::Ref<Vehicle> carried, float speed) {
    float smoothing = 0;
    // The push fades toward nothing; below a thousandth it no longer shows and the routine ends.
    while (speed > 0.001f) {
        co_await engine::NextFrame{};
        // Looked up again after every wait, as the car may be gone by the next frame.
        Vehicle* v = carried.Get();
        engine::Rigidbody* body = v ? v->rBody.Get() : nullptr;
        if (!body) co_return;
        speed = engine::Maths::SmoothDamp(speed, 0, smoothing, 0.75f, engine::Time::deltaTime);
        // The push is scaled by frame time, so it acts as an acceleration: a speed of 10 over a
        // 0.02 second frame adds 0.2.
        body->SetVelocity(body->Velocity() + body->Owner().GetTransform().Forward() * speed * engine::Time::deltaTime);
    }
}

// ---------------------------------------------------------------- LoopTrigger

namespace {
constexpr int kLoopSteps = 256;
constexpr float kTwoPi = 6.28318531f;

float SmoothStep01(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // Flat at both ends, so blends start and stop without a jerk: 0.25 gives about 0.16, and 0.5
    // gives 0.5.
    return t * t * (3 - 2 * t);
}
}  // namespace

void LoopTrigger::Describe(engine::Fields<LoopTrigger>& f) {
    f.Field("radius", &LoopTrigger::radius);
    f.Field("laneOffset", &LoopTrigger::laneOffset);
    f.Field("leadIn", &LoopTrigger::leadIn);
    f.Field("leadOut", &LoopTrigger::leadOut);
    f.Field("minSpeed", &LoopTrigger::minSpeed);
    f.Field("viewPoint", &LoopTrigger::viewPoint);
}

glm::vec3 LoopTrigger::ViewPoint() const { return GetTransform().TransformPoint(viewPoint); }
glm::vec3 LoopTrigger::Centre() const { return GetTransform().TransformPoint({0, radius, 0}); }

float LoopTrigger::ViewWeight() const {
    // Earlier, the view point's line to a vehicle still on the lead-in would pass through the
    // loop's descending half, which comes down beside it.
    constexpr float kBefore = 8, kLength = 10;
    // With a leadIn of 20 the weight rises from 0 at distance 12 to 1 at 22, shortly after the
    // loop's foot.
    return SmoothStep01((distance - (leadIn - kBefore)) / kLength);
}

void LoopTrigger::Awake() {
    if (auto* c = GetComponent<engine::Collider>()) c->SetIsTrigger(true);
    BuildTable();
}

// The loop at angle a from its foot: rising along +z, over the top and down again, drifting from
// the left lane to the right one on a half cosine, so it leaves and meets the road square.
void LoopTrigger::BuildTable() {
    // Entry i holds the arc length from the foot to angle 2 pi * i / 256, summed from chords. It
    // is built once in Awake, so a later change to radius or laneOffset needs a rebuild. The curve
    // formula is repeated in TrackAt and the two must stay identical.
    loopLengths.assign(kLoopSteps + 1, 0);
    auto at = [&](float a) {
        return glm::vec3(-laneOffset * std::cos(a / 2), radius * (1 - std::cos(a)), radius * std::sin(a));
    };
    glm::vec3 last = at(0);
    for (int i = 1; i <= kLoopSteps; ++i) {
        glm::vec3 p = at(kTwoPi * i / kLoopSteps);
        loopLengths[i] = loopLengths[i - 1] + glm::distance(p, last);
        last = p;
    }
}

float LoopTrigger::TrackLength() const {
    float loop = loopLengths.empty() ? 0 : loopLengths.back();
    return std::max(0.0f, leadIn) + loop + std::max(0.0f, leadOut);
}

// Maps distance along the track to a pose in the trigger's space: straight lead-in on the left
// lane, loop, then straight on the right lane. Lead-in z runs negative up to the foot at 0, so
// with leadIn 10, s = 4 lies at z = -6. Distances past the end continue straight, which Carry's
// look-ahead relies on.
LoopTrigger::Frame LoopTrigger::TrackAt(float s) const {
    Frame f;
    float loop = loopLengths.empty() ? 0 : loopLengths.back();
    float in = std::max(0.0f, leadIn);
    if (s < in || loop <= 0) {
        f.position = {-laneOffset, 0, s - in};
        return f;
    }
    if (s > in + loop) {
        f.position = {laneOffset, 0, s - in - loop};
        return f;
    }
    // The loop angle at that arc length, between the table's neighbours.
    float d = s - in;
    auto it = std::upper_bound(loopLengths.begin(), loopLengths.end(), d);
    // Picks the last entry not above d. At the very end of the loop the search runs off the table,
    // and the clamp keeps i + 1 valid.
    int i = std::clamp(static_cast<int>(it - loopLengths.begin()) - 1, 0, kLoopSteps - 1);
    float span = loopLengths[i + 1] - loopLengths[i];
    // If entry 10 is 5.0 and entry 11 is 5.2, then d = 5.1 gives index 10.5 and an angle of about
    // 0.258. Interpolating lengths keeps speed even although the lane drift makes equal angles
    // unequal in length.
    float a = kTwoPi * (i + (span > 0 ? (d - loopLengths[i]) / span : 0)) / kLoopSteps;
    f.position = {-laneOffset * std::cos(a / 2), radius * (1 - std::cos(a)), radius * std::sin(a)};
    // The derivative of the position above with respect to a; a change to one needs the matching
    // change in the other.
    glm::vec3 tangent{laneOffset * 0.5f * std::sin(a / 2), radius * std::sin(a), radius * std::cos(a)};
    f.forward = glm::normalize(tangent);
    glm::vec3 up{0, std::cos(a), -std::sin(a)};  // towards the loop's axis
    // The two are already perpendicular, since the drift adds only x and up has none, so this
    // removes just rounding error.
    up -= f.forward * glm::dot(up, f.forward);
    f.up = glm::normalize(up);
    return f;
}

void LoopTrigger::OnTriggerEnter(engine::Collider& other) {
    static const int vehicleLayer = engine::Layers::NameToLayer("Vehicle");
    if (vehicle || vehicleLayer < 0 || other.Owner().Layer() != vehicleLayer) return;
    Vehicle* v = VehicleOf(other);
    if (!v || v->bGhost || v->crashed || v->trickJumping || v->looping) return;
    engine::Rigidbody* body = v->rBody.Get();
    if (!body || body->IsKinematic()) return;
    engine::Transform& t = GetTransform();
    engine::Transform& bodyXForm = body->Owner().GetTransform();
    glm::vec3 local = t.InverseTransformPoint(bodyXForm.Position());
    vehicle = v;
    carrying = this;
    v->looping = true;
    entrySpeed = glm::length(body->Velocity());
    // Converts local z to track distance: z = -6 with leadIn 10 starts at 4. A car first touching
    // beyond the foot starts at the foot, never partway up the loop.
    distance = std::clamp(local.z + leadIn, 0.0f, std::max(0.0f, leadIn));
    // Offset from the left lane, which lies at x = -laneOffset: with laneOffset 3, a car at x = -2
    // is 1 to the right.
    sideOffset = local.x + laneOffset;
    rideHeight = std::clamp(local.y, -1.0f, 2.0f);
    entryRotation = glm::inverse(t.Rotation()) * bodyXForm.Rotation();
    // A kinematic body keeps the velocity it is given, which the vehicle's own tests read.
    glm::vec3 velocity = body->Velocity();
    body->SetIsKinematic(true);
    body->SetVelocity(velocity);
    body->SetAngularVelocity({0, 0, 0});
    v->lastVelocity = velocity;
    v->DelayCrashCheck(1);
    // Stays off while a car is carried; Release turns it back on.
    if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(false);
}

void LoopTrigger::FixedUpdate() {
    if (vehicle) Carry(engine::Time::fixedDeltaTime);
}

void LoopTrigger::Carry(float delta) {
    Vehicle* v = vehicle.Get();
    engine::Rigidbody* body = v ? v->rBody.Get() : nullptr;
    if (!body || v->crashed || !v->looping) {
        Release();
        return;
    }
    engine::Transform& t = GetTransform();
    // The speed its entry speed leaves it at this height, as a frictionless car would have.
    float g = std::abs(engine::Physics::Gravity().y);
    float height = TrackAt(distance).position.y;
    // From v² = v0² - 2gh: entering at 20 with g = 9.81, the speed at height 10 is about 14.3. The
    // floor keeps the root real and the car moving; minSpeed must not be zero, or a slow car would
    // hang where its energy runs out.
    float speed = std::sqrt(std::max(entrySpeed * entrySpeed - 2 * g * height, minSpeed * minSpeed));
    distance += speed * delta;
    if (distance >= TrackLength()) {
        Release();
        return;
    }
    // Where the body rides: on the track, its entry offset eased out over the lead-in.
    auto placeAt = [&](float s) {
        Frame f = TrackAt(s);
        // Reaches zero at the loop's foot. With no lead-in the offset is dropped at once, which
        // also avoids dividing by zero.
        float side = leadIn > 0 ? sideOffset * (1 - SmoothStep01(s / leadIn)) : 0.0f;
        glm::vec3 right = glm::cross(f.up, f.forward);
        return f.position + right * side + f.up * rideHeight;
    };
    Frame frame = TrackAt(distance);
    // Heading comes from two placed points, not the track's tangent, so the car also points along
    // its sideways drift while the offset eases out.
    glm::vec3 here = placeAt(distance), ahead = placeAt(distance + 0.25f);
    glm::vec3 forward = glm::length(ahead - here) > 1e-5f ? glm::normalize(ahead - here) : frame.forward;
    glm::quat rotation = engine::Maths::LookRotation(forward, frame.up);
    // The entry rotation is blended out over the first half of the lead-in: with leadIn 10 it is
    // half gone at 2.5 and fully gone at 5.
    if (leadIn > 0) rotation = glm::slerp(entryRotation, rotation, SmoothStep01(distance / (leadIn * 0.5f)));
    // Put there, not moved there: a kinematic move stalled for good once a long body's ends
    // dipped into the curved track (seen with the pickup and the hatchback).
    body->SetPosition(t.TransformPoint(here));
    body->SetRotation(t.Rotation() * rotation);
    v->DelayCrashCheck(1);
    // The vehicle's last velocity is what a crash throws the rider with.
    v->lastVelocity = t.TransformDirection(forward) * speed;
    body->SetVelocity(v->lastVelocity);
}

void LoopTrigger::Release() {
    Vehicle* v = vehicle.Get();
    // Cleared before anything else, and the collider restored before the null test, so the loop is
    // ready for the next car even if this one no longer exists.
    vehicle = nullptr;
    if (carrying.Get() == this) carrying.Reset();
    if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(true);
    if (!v) return;
    v->looping = false;
    if (engine::Rigidbody* body = v->rBody.Get()) {
        // The loop ends at the height it began, so without friction the car leaves with its entry
        // speed.
        glm::vec3 velocity = body->Owner().GetTransform().Forward() * entrySpeed;
        body->SetIsKinematic(false);
        body->SetVelocity(velocity);
        body->SetAngularVelocity({0, 0, 0});
        v->lastVelocity = velocity;
    }
    v->DelayCrashCheck(1.5f);
}

void LoopTrigger::OnDisable() {
    // Carry stops running once this is disabled, so the car must be given back now or its body
    // would stay kinematic.
    if (vehicle) Release();
}

}  // namespace vg
