#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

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
// a full turn), a loop's sticking volumes press it against the track. Ghost vehicles are left alone.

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

// One of the volumes lining a loop: while the vehicle is in the volume entered last, it is pushed
// against the track along the volume's mean inward normal.
class LoopStickingVolume : public engine::Component {
public:
    static void Describe(engine::Fields<LoopStickingVolume>& f);
    static constexpr float kForce = 10000;
    static inline int currentForceMeshIndex = -1;

    int siblingIndex = 0;
    glm::vec3 normalAverage{0};
    engine::Ref<engine::Rigidbody> carRB;
    bool processedStay = false;

protected:
    void Awake() override;
    void FixedUpdate() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;

private:
    int vehicleLayer = -1;
};

}  // namespace vg
