#pragma once

#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "run/CrashEffect.h"

namespace engine {
class Animator;
class Rigidbody;
class SceneObject;
class Template;
class Transform;
}  // namespace engine

namespace vg {

class Vehicle;

// The ragdoll rider: pinned to the seat and posed while the vehicle drives, thrown as a free
// ragdoll at the crash and nudged by the player's tilt while it flies. After all updates of each
// frame the player's rider writes the run's distances and tests whether it has come to rest;
// coming to rest ends the run (dizzy stars, the stop-recording event, the delayed game over).
class Driver : public engine::Component {
public:
    static void Describe(engine::Fields<Driver>& f);

    static constexpr int PHYSICS_DELAY_FRAMES = 5;
    static constexpr float afterTouchForce = 40;
    static constexpr float afterTouchForceHamsterBall = 0.5f;

    static inline engine::Event<> onDriverRested;
    static inline engine::Event<> onGhostRested;
    static inline engine::Event<> onStopRecordingGhost;

    // ---- template settings ----
    int driverIndex = 0;  // this character's index in the driver catalogue
    std::shared_ptr<engine::Template> dizzyStars;
    float maxBodyLeanAngle = 30;
    float restMag = 0.05f;
    float bodyPitchForce = 15;
    float ejectForce = 15;
    glm::vec3 ejectVector{0};
    float bodyRollForce = 10000;
    float minRollDirectionDuration = 1, maxRollDirectionDuration = 4;

    // ---- state ----
    engine::Ref<Vehicle> myVehicle;
    engine::Ref<engine::Transform> leftHandTarget, rightHandTarget;  // the arm IK's targets on the wheel
    engine::Ref<engine::Rigidbody> pelvis, mainBody;
    engine::Ref<engine::Transform> head, leftHand, rightHand, dizzyStarsPos;
    std::vector<engine::Ref<engine::Rigidbody>> limbs;  // hierarchy order (the replay's order)
    bool rested = false;
    bool starsCreated = false;
    bool cliffed = false;
    bool countingDistance = false;  // the run's distance is counted from the launch on
    bool holdingDistance = false;   // after a loop, until the rider is past the furthest point again
    bool ejected = false;
    bool isGhost = false;
    bool bBigHead = false;
    bool unparentNextFrame = false;
    bool wasRammed = false;  // written by the animal hazard
    glm::vec3 startingPosition{0};
    glm::vec3 ejectedPosition{0};
    float startTravelledDistance = 0;
    float headPitchAngle = 0;
    float riderBlend = 0;      // bike: the rider's lean, -1 left to 1 right ("RiderPosition")
    float airborneBlend = -1;  // bike: -1 on the ground to 1 in the air ("Airborne")
    glm::vec3 startBodyAngle{0};
    int previewCostumeIndex = -1;
    CrashEffect::Effect crashEffect = CrashEffect::None;
    bool rollingLeft = false;
    double rollChangeTime = 0;
    double ejectedTime = 0;
    glm::vec3 settleAnchor{0};  // where the chest was when it last moved on
    double settleAnchorTime = 0;

    void SetPhysicsState(bool kinematic, const glm::vec3& velocity, bool collision, bool interpolate);
    void SetCollisionState(bool state);
    void Eject(bool useEjectVector);
    // Names outside the enumeration are ignored.
    void AddCrashEffect(const std::string& effectName, bool activateNow);
    // The face (DriverHead::Expression).
    void ChangeExpression(int expression);
    // The seated rider's animator (the intro cutscene plays its states).
    engine::Animator* Animator() const { return animator.Get(); }
    void BigHeadMode() { BigHeadMode(true); }
    void BigHeadMode(bool playAudio);
    bool IsBodyRested() const;
    // Rested, or lying in one place: a limb caught against a prop or a kerb can keep quivering
    // for ever, but once the chest has stayed within `settleRadius` for `settleSeconds`, some
    // time after the ejection, the rider goes nowhere and counts as at rest.
    bool HasSettled() const;
    static constexpr double settleAfter = 6, settleSeconds = 2.5;
    static constexpr float settleRadius = 0.25f;
    void EndGame();
    void ShowDizzyStars();
    void RollAround();

    // After every other late update: the statistics read the frame's final poses.
    static constexpr int executionOrder = 1000;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;
    void LateUpdate() override;

private:
    void OnGameStarted();
    // This character's screams and hurt sounds go to the scene's sound table.
    void HandOverVoice() const;
    void SeatedPose();
    // Bike: the rider's animator takes the bike's riding animations and starts riding.
    void StartRiding();
    void SetRidingFloats(float riderPosition, float airborne);
    void Rest();  // the run is over for this rider
    engine::Routine EnableCollisionsAfterFrames();
    engine::SceneObject* FindLimb(std::string_view name) const;

    engine::Subscription onGameStarted;
    engine::RoutineHandle collisionRoutine;
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::SceneObject> starsObject;
    uint32_t groundMask = 0;
};

}  // namespace vg
