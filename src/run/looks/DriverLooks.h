#pragma once

#include <array>
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class AudioSource;
class SceneObject;
class Transform;
}  // namespace engine

namespace vg {

// The rider's face: one of four face objects under the head ("Face_Happy", "Face_Shock",
// "Face_Wince", "Face_Relief") is shown at a time.
class DriverHead : public engine::Component {
public:
    static void Describe(engine::Fields<DriverHead>& f);
    enum Expression { Happy = 0, Shock = 1, Wince = 2, Relief = 3 };
    static constexpr std::array<const char*, 4> kFaceNames{"Face_Happy", "Face_Shock", "Face_Wince", "Face_Relief"};

    Expression currentExpression = Happy;
    std::array<engine::Ref<engine::SceneObject>, 4> faces;

    void ChangeExpression(Expression e);
    // The head component under a rider (null when its rig has none).
    static DriverHead* Of(engine::SceneObject& rider);

protected:
    void Awake() override;

private:
    void FindFaces();
    bool found = false;
};

// The menu rider's head follows a named scene object (the chase camera) until the run or the
// intro cutscene starts; then it turns back to its rest and the component switches itself off.
// Only the first character looks around; the neck turns at most `maxAngle` degrees from rest.
class DriverHeadLook : public engine::Component {
public:
    static void Describe(engine::Fields<DriverHeadLook>& f);
    std::string targetName;
    float maxAngle = 80;
    engine::Ref<engine::Transform> target, xForm;
    glm::quat startRotation{1, 0, 0, 0};

    void DisableHeadTracking();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void LateUpdate() override;

private:
    engine::Subscription onCutscene;
};

// Two-bone arm: after the frame's pose the upper arm and forearm turn so that the hand reaches its
// anchor on the steering wheel, the elbow swung by `elbowAngle` about the shoulder-to-target axis.
// Targets at the shoulder, inside the shortest reach or beyond the longest never give NaN: the
// distance is kept between |upper - forearm| and upper + forearm, and the cosine within [-1, 1].
class ArmIK : public engine::Component {
public:
    static void Describe(engine::Fields<ArmIK>& f);

    engine::Ref<engine::Transform> forearm, hand, target;
    float transition = 1;
    float elbowAngle = 0;
    float upperArmLength = 0, forearmLength = 0, armLength = 0;

    // The shoulder angle (radians) the law of cosines gives for a target at distance d.
    static float ShoulderAngle(float upper, float lower, float d);
    // Solves now (also what the frame's late update does).
    void Solve();

protected:
    void Start() override;
    void LateUpdate() override;

private:
    void Measure();
    engine::Ref<engine::Transform> armIK, armRotation;
    bool measured = false;
};

// Stars circling over a resting rider's head; their sound fades out once when the run is over or
// a present or gift screen shows.
class DizzyStars : public engine::Component {
public:
    static void Describe(engine::Fields<DizzyStars>& f);
    engine::Ref<engine::Transform> head;
    float offset = 0.25f;
    float fadeTime = 1;
    bool soundFaded = false;

protected:
    void Update() override;

private:
    engine::Routine FadeSound();
};

}  // namespace vg
