#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/anim/AnimationCurve.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Animator;
class AudioSource;
class SceneObject;
class Transform;
}  // namespace engine

namespace vg {

class Vehicle;

// A charging animal in a field beside the road. It walks its patrol loop until the player comes
// near; an unprotected player makes it rear up, turn to where the vehicle is heading and charge,
// and a ram that lands crashes the vehicle and flings the driver forward and up. A player with
// armour, guns, missiles or a shield active makes it run off to its flee point instead. Moved
// directly (no physics). Its parent holds "FleePoint" and "PatrolPoints/0..n-1"; it is never
// reused: disabling it (its section recycled) destroys it.
class AnimalHazard : public engine::Component {
public:
    static void Describe(engine::Fields<AnimalHazard>& f);

    // ---- tuning (template) ----
    float noticePlayerDistance = 0;  // from the vehicle's centre of mass: a patrolling animal reacts
    float beginChargeDistance = 0;   // the vehicle must be nearer than this for a charge to start
    float windUpDistance = 0;        // impact point to vehicle below which the hit animation starts
    float impactRange = 0;           // impact point to vehicle at or below which the ram lands
    float playerPredictionScale = 0;
    float chargeCountdownTime = 0;  // s: least time turning before a charge
    float chargeDuration = 0;       // s: longest charge
    float ramForce = 0;
    float patrolSpeed = 0;    // units/s
    float fleeSpeed = 0;      // factor on patrol speed and facing rate while fleeing
    float chargeSpeed = 0;    // units/s before the curve
    float facingRate = 0;     // degrees/s, patrolling and turning
    float chaseCurveRate = 0;  // degrees/s while charging, before the curve
    engine::AnimationCurve chargeSpeedCurve = engine::AnimationCurve::Constant(0, 1, 1);
    uint32_t chargePointGroundingMask = 0;  // 0 in data means "Ground"
    engine::Ref<engine::Transform> impactPoint;

    // ---- state ----
    bool isPatrolling = true, isFleeing = false, isPivoting = false, isCharging = false;
    bool hitStarted = false, playerCrashed = false;
    float chargeCountdownTimer = 0, chargeProgression = 0;
    glm::vec3 playerPredictionPoint{0};
    int patrolState = 0;
    std::vector<engine::Ref<engine::Transform>> patrolAnchors;
    engine::Ref<engine::Transform> fleePoint;
    engine::Ref<Vehicle> vehicle;
    engine::Ref<engine::Transform> vehicleCOM;

    // Called by the hit animation's event: the ram lands if the vehicle is still in range.
    void HitTarget();
    void CrashTarget();
    static bool IsPlayerDangerous();

    void LookAt(const glm::vec3& point, float rotSpeed);
    void Patrol();
    void Flee();
    void TurnToFace();
    void ChargeAtPoint();

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    bool InRange(float range, bool inclusive) const;
    void Show(engine::SceneObject* fx, bool on);
    void Trigger(const char* name);
    glm::vec3 VehicleVelocity() const;

    engine::Ref<engine::SceneObject> fxRearing, fxNotice, fxCharge;
    engine::Ref<engine::AudioSource> voice, movementSound;
    engine::Ref<engine::Animator> animator;
    bool wasEnabled = false;
};

}  // namespace vg
