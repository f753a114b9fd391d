#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <vector>

#include "engine/anim/AnimationCurve.h"
#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Collider;
class Rigidbody;
class Transform;
}  // namespace engine

namespace vg {

class TavrelBezierSpline;
class Vehicle;

// Trigger volumes of road sections that take hold of the player's vehicle body for a moment: a
// flip ramp spins it, a trick-jump ramp carries it along an authored path (optionally rolling it
// a full turn), a loop carries it round its track. Ghost vehicles are left alone.

// Spins the vehicle with a torque while it is near the ramp; one roll at a time over all ramps.
class FlipCarTrigger : public engine::Component {
public:
    static void Describe(engine::Fields<FlipCarTrigger>& f);

    glm::vec3 torqueDirection{0};  // relative torque per axis before the vehicle's scaling
    float deactivateDistance = 10;
    bool dampenCameraHeight = false, dampenCameraRotation = false;
    bool adjustForceByEntryAngle = true;

    static inline bool inRoll = false;
    static inline bool dampCamHeight = false, dampCamRotation = false;

    static void Reset();
    // The torque direction corrected by how differently the vehicle entered from the ramp's axes.
    glm::vec3 AdjustForceByEntryAngles(const engine::Rigidbody& body) const;
    static glm::vec3 AdjustForceByEntryAngles(const glm::vec3& torqueDirection, const glm::quat& vehicle, const glm::quat& trigger);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    void StopRoll();

    engine::Subscription onGameStarted;
    engine::Ref<engine::Rigidbody> rolling;
    engine::Ref<Vehicle> rollingVehicle;
    glm::vec3 force{0};
    int vehicleLayer = -1;
};

// Lifts the vehicle off physics and carries it along `jumpSpline`, then hands it back with its
// entry speed and counts a barrel roll. One chance per enable or run start.
class JumpTrigger : public engine::Component {
public:
    enum RollDirection { Left = 0, None = 1, Right = 2 };
    static void Describe(engine::Fields<JumpTrigger>& f);

    engine::Ref<TavrelBezierSpline> jumpSpline;
    engine::AnimationCurve progressCurve = engine::AnimationCurve::Constant(0, 1, 0);
    bool xAlign = false;
    float xAlignWeight = 0.5f;
    float minMagnitude = 16;  // units per second
    float minDotalignment = 0.7f;
    float jumpEnd = 1;
    engine::AnimationCurve rollCurve = engine::AnimationCurve::Constant(0, 1, 0);
    RollDirection rollDirection = None;

    struct Sample {
        glm::vec3 position{0};
        glm::quat rotation{1, 0, 0, 0};
        glm::vec3 forward{0, 0, 1};
        float fraction = 0;
    };

    bool triggered = false, started = false;
    engine::Ref<Vehicle> vehicle;
    float length = 0, mag = 0, duration = 0, time = 0;
    double progress = 0;
    glm::vec3 offset{0}, velocity{0};
    Sample result;
    engine::Ref<engine::Transform> refXForm;  // the child "JumpRefXForm"

    void Refresh();
    void ProcessJump(float delta);
    // The path at a fraction of its length, and the nearest sample to a point.
    Sample Evaluate(double fraction) const;
    Sample Project(const glm::vec3& point) const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    engine::Routine SmoothlyApplyVelocityOnExit(engine::Ref<Vehicle> carried, float speed);
    void EndJump();

    engine::Subscription onGameStarted;
};

// Carries the vehicle round a loop. The object stands at the loop's foot on the road, facing
// along it; its trigger (placed at the lead-in's start by the collider's centre) takes the
// player's vehicle, whose body then rides the track: kinematic, eased sideways onto the entry
// lane over the lead-in, round the loop (the track drifts from the entry lane on the left to the
// exit lane on the right, so the two pass each other at the foot) at the speed its entry speed
// leaves it at each height, and handed back to physics on the exit lane at its entry speed. The
// vehicle's `looping` flag is set meanwhile: its flip-over test and the suspension's load are
// not asked to hold it on the track. One vehicle at a time; armed again once it is out.
class LoopTrigger : public engine::Component {
public:
    static void Describe(engine::Fields<LoopTrigger>& f);

    float radius = 6.5f;
    float laneOffset = 2.3f;  // the entry lane's centre left of the object, the exit lane's right
    float leadIn = 12;        // length of the entry lane before the foot
    float leadOut = 3;        // length of the exit lane carried after the foot
    float minSpeed = 9;       // the speed the loop's top never falls below (units per second)
    // Where the chase camera watches the loop from while it carries the vehicle, in the object's
    // space: out to the side of the exit lane, a little above the loop's axis. Seen side on from
    // inside the loop's circle, the line to the vehicle on the track's inner face never crosses
    // the track (from behind, the loop's near half stands in the way); from the exit side, the
    // rising entry half is not between it and the vehicle driving off.
    glm::vec3 viewPoint{12, 9.5f, 0};
    // The loop carrying the player's vehicle now, if any.
    static inline engine::Ref<LoopTrigger> carrying;
    glm::vec3 ViewPoint() const;
    glm::vec3 Centre() const;  // the middle of the loop's circle, in world space
    // How far the camera has eased from the chase to the view point, by the carried vehicle's
    // place: 0 until it is 8 m short of the foot, 1 from 2 m up the loop on.
    float ViewWeight() const;
    bool OnTheLeadIn() const { return distance < leadIn; }

    // The track's centre line at distance `s` from the lead-in's start, in the object's space:
    // position on the running surface, direction of travel and the surface's normal.
    struct Frame {
        glm::vec3 position{0};
        glm::vec3 forward{0, 0, 1};
        glm::vec3 up{0, 1, 0};
    };
    Frame TrackAt(float s) const;
    float TrackLength() const;

    // ---- run state ----
    engine::Ref<Vehicle> vehicle;  // the vehicle being carried
    float distance = 0;            // along the track
    float entrySpeed = 0;
    float sideOffset = 0;          // the body's offset right of the track at entry
    float rideHeight = 0;          // the body's height above the running surface at entry
    glm::quat entryRotation{1, 0, 0, 0};  // in the object's space

    // One physics step of the carry; hands the vehicle back at the end of the track.
    void Carry(float delta);

protected:
    void Awake() override;
    void OnDisable() override;
    void FixedUpdate() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    void Release();
    void BuildTable();

    std::vector<float> loopLengths;  // arc length from the foot at evenly spaced loop angles
};

}  // namespace vg
