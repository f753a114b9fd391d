#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/event/Event.h"
#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class AudioClip;
class AudioSource;
class Collider;
class Rigidbody;
class SceneObject;
class Transform;
namespace render {
class Material;
}
}  // namespace engine

namespace vg {

class Driver;
class Wheel;
class VehicleAbilityManager;
struct VehicleInfo;

// The player's vehicle (and its replay ghost and garage display copy): drive and steering forces
// on one body, the end of the drive (crash, flip, cliff), the crash events, the engine sound, the
// seated driver and hits absorbed by a shield or armour. It cannot brake: once the run started its
// wheels roll freely and steering is the only control.
class Vehicle : public engine::Component {
public:
    static void Describe(engine::Fields<Vehicle>& f);

    // The ability a vehicle brings to every run.
    enum Ability { None = -2, Money = -1, Missiles = 0, Shield = 1, Armor = 2, LMG = 3, Hourglass = 4, HeadStart = 5 };
    static constexpr int GAME_ABILITY_COUNT = 5;
    enum class SteeringDirection { None = 0, Left = 1, Right = 2 };

    static constexpr float crashVelocityMin = 10;
    static constexpr float maxVelocityCutoff = 24.5f;
    static constexpr float crashVelocityLossMin = 8;

    static inline engine::Event<> onVehicleCrashed;
    static inline engine::Event<> onVehicleCliffed;
    static inline engine::Event<> onVehicleCrashNotifyGhostRecording;

    // ---- tuning (per template) ----
    bool isBike = false;
    float motorTorque = 100;
    float startVelocity = 25;
    float maxSteeringAngle = 15;
    float steeringWheelMultiplier = 2;
    float steerTorque = 1;
    float afterTouchForce = 1;
    float downForce = 1;
    float airborneDownForce = 1;
    float pitchTorque = 1;
    float flipForce = 75000;
    float maxYawRange = 15, maxPitchRange = 15, maxRollRange = 15;
    // How far from the road's centre line the vehicle may drive on the ground: past the verges
    // the drive is over. The flip test ends a sharp turn off the road; this ends a slow drift.
    float offRoadDistance = 14;
    float angularInertiaResistence = 5;
    float angularResistenceYawAngle = 15;
    float cliffedTimeDisable = 7;
    float maxAngularVelocity = 1;  // bike only
    float leanTorque = 200, airborneLeanTorque = 100;
    float counterTorque = 3000;
    float autoSteerInputRange = 0.5f;
    float idleVolume = 0.25f, runningVolume = 0.25f;
    float engineMinPitch = 0.8f, engineMaxPitch = 1.2f;
    float basePitchVelocity = 15, peakPitchVelocity = 24;
    float enginePitchChangeRate = 1;
    bool resetPitchOnStart = true;
    std::shared_ptr<engine::AudioClip> idleClip, runningClip, crashClip;
    bool attractMode = true;
    float attractPowerDivider = 8, attractBrakeDivider = 6;
    bool orientationXConstraint = true, orientationYConstraint = true, orientationZConstraint = true;
    engine::Color paintColor{1, 1, 1, 1};
    glm::vec3 flipTorquesPerAxis{0};
    bool testSteering = false;

    // ---- run state ----
    float inputvalue = 0, lastInputvalue = 0;
    float steeringAngle = 0;  // degrees
    SteeringDirection steerDirection = SteeringDirection::None, lastSteeringDirection = SteeringDirection::None;
    float currentTorque = 100, currentBreakTorque = 100;
    bool airborne = false, crashed = false, cliffed = false, flipped = false, exploded = false;
    double timeToDisable = 0;    // game time of the cliff explosion
    double timeToCrashCheck = 0;  // unscaled time before which the low-speed test waits
    glm::vec3 lastVelocity{0};
    bool leanedLeft = false, leanedRight = false;
    float currentLeanAngle = 0;
    glm::vec3 currentSectionEndPosition{0, 0, -3.4e38f};
    glm::vec3 currentSectionDirection{0, 0, 1};
    bool trickJumping = false;
    // A loop carries the body round its track (LoopTrigger): no flip-over test meanwhile.
    bool looping = false;
    bool bGhost = false;
    const VehicleInfo* vehicleInfo = nullptr;
    // What ended the drive, for run reports: "low speed", "flip", "hard hit", "roof", "hazard", ...
    std::string crashCause;

    // ---- parts ----
    engine::Ref<engine::Rigidbody> rBody;
    engine::Ref<engine::Transform> xForm;
    engine::Ref<engine::Transform> camTarget;
    engine::Ref<Driver> myDriver;
    engine::Ref<VehicleAbilityManager> abilityManager;
    std::vector<engine::Ref<Wheel>> wheels;

    // ---- operations ----
    void Crash(const glm::vec3& pos, const glm::quat& rot, bool speedCrash, bool flipCrash);
    void Cliffed();
    void Explode();
    void DelayCrashCheck(float delay);
    bool CouldSurviveHit() const;
    void TakeHit();
    void TakeHit(const glm::vec3& hitPosition);
    void GameStarted();
    void SetDriverIndex(int index);
    // Stops or restarts the engine's sound (the first-run driver choice silences it).
    void SetEngineSoundPlaying(bool playing);
    int GetDriverIndex() const { return driverIndex; }
    void MoveVehicle(const glm::vec3& position, const glm::quat& rotation);
    // Puts the body (not the root) at a world pose; the root follows at the body's rest offset.
    void MoveBody(const glm::vec3& position, const glm::quat& rotation);
    void ShowWindScreen(bool state);
    void SetGravity(bool on);
    bool Airborne() const;
    void ClampRotation();
    // ---- cosmetics (src/run/looks/VehicleCosmetics.cpp) ----
    // Attaches antenna / exhaust trail `index` of its catalogue, or the saved one when negative.
    // Index 0 is none. The saved choice changes only when the saved index itself is not in the
    // catalogue: a vehicle that cannot carry the item, or a menu's explicit index, keeps it.
    void InitialiseAntenna(int index);
    void InitialiseExhaustFX(int index);
    // Display copies: no exhaust, animators or rotators, no engine sound.
    void DisableEffects();
    void ChangeMeshLayer(int layer);
    void ChangeMaterial(const std::shared_ptr<engine::render::Material>& material);
    // The crash debris takes the car-paint material in this vehicle's `paintColor` (a copy of its
    // own, so every vehicle keeps its colour). Called when the vehicle is created.
    void PaintCrashDebris();
    std::shared_ptr<engine::render::Material> debrisPaint;
    bool IsPlayerVehicle() const;
    // The body's speed squared (the thresholds are squares).
    float SqrSpeed() const;

    static constexpr int executionOrder = -50;  // before wheels and cameras read this frame's input
    // The sideways distance from the centre line of the road section whose ground is under the body.
    std::optional<float> DistanceFromRoad() const;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void Update() override;
    void FixedUpdate() override;

private:
    void CheckCrash();
    double fallingSince = -1;  // game time since it is airborne over no ground at all
    unsigned offRoadFrames = 0;
    void CheckFlipOver();
    void CheckLean();
    void FAPBikeLean();
    void AttractModeControl();
    void EngineSound();
    void PlayCrashEffects(const glm::vec3& pos, const glm::quat& rot, bool local);

    float sqrCrashVelocityMin = 100, sqrMaxVelocity = 600.25f;
    float sqrBasePitchVelocity = 225, sqrPeakPitchVelocity = 576;
    float initAngularDrag = 0.05f;
    glm::vec3 bodyLocalPosition{0};
    glm::vec3 fapLocal{0};
    int driverIndex = -1;
    std::vector<engine::Ref<Driver>> driverList;
    engine::Ref<engine::Transform> com, fap, steeringWheelRoot, leftHandAnchor, rightHandAnchor, driverPosition;
    engine::Ref<engine::SceneObject> glass, glassCollider, crashFX, engineSmokeFX, exhaustFX;
    engine::Ref<engine::AudioSource> engineSound, roadNoise;
};

}  // namespace vg
