#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "engine/anim/AnimationCurve.h"
#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Ref.h"
#include "run/CrashEffect.h"

namespace engine {
class AudioSource;
class Collider;
class Rigidbody;
class SceneObject;
class Transform;
namespace render {
class ParticleSystem;
}
}  // namespace engine

namespace vg {

// The rider rolls on inside a ball: it grows at the pelvis for 1 s, takes the rider in (the
// pelvis rides kinematic inside the ball, the limbs float without gravity), rolls with a speed
// cap of 50, lets the rider go `duration` - 1 s later and shrinks away in 0.2 s. The instance is
// put away, not destroyed, so a later activation in the same scene finds it.
class HamsterBall : public CrashEffect {
public:
    static void Describe(engine::Fields<HamsterBall>& f);
    static constexpr float kSpeedCap = 50, kGrowTime = 1, kShrinkRate = 5;

    engine::Ref<engine::Rigidbody> pelvisRB, ballRB;
    std::vector<engine::Ref<engine::Rigidbody>> ragdollLimbs;
    bool wasDriverGhost = false;
    float lastRBVelocity = 0;
    int hamsterLayer = 0, driverLayer = 0;
    // Growing, carrying or shrinking (the phases a test can follow).
    enum class Phase { Idle, Growing, Carrying, Shrinking } phase = Phase::Idle;
    bool Carrying() const { return phase == Phase::Carrying; }

    void TriggerEffect() override;

protected:
    void Awake() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDisable() override;

private:
    engine::Routine Grow();
    engine::Routine Remove(float after);
    void CapSpeed();
    void Release();
    void HoldProps(bool hold);
    glm::vec3 BallCentre(const glm::vec3& pelvis, float scale) const;
    engine::Ref<engine::Transform> pelvisParent;
    glm::vec3 spin{0};
    float ballRadius = 1.2f;
    glm::vec3 ballScale{1};
    bool holdingProps = false;
};

// The limbs float up along a curve and drift forward for the effect's duration.
class LowGravity : public CrashEffect {
public:
    static void Describe(engine::Fields<LowGravity>& f);

    engine::AnimationCurve liftCurve;
    float liftForce = 12, forwardForce = 3;
    std::vector<engine::Ref<engine::Rigidbody>> ragdollLimbs;
    bool lifting = false;

    void TriggerEffect() override;

protected:
    void FixedUpdate() override;

private:
    engine::Routine Lift();
    engine::Ref<engine::AudioSource> source;
    float timer = 0;
};

// A jet pack on the rider's back flies it forward along the road: up near the ground, down
// above `maxHeight`, toward the centre line. The clock stops while photo mode is shown.
class RocketPack : public CrashEffect {
public:
    static void Describe(engine::Fields<RocketPack>& f);

    float rocketForce = 95;
    float ascendInfluence = 1, centerOnTrackInfluence = 0.5f, progressForwardInfluence = 1;
    float maxSpeed = 40, maxHeight = 7;
    engine::AnimationCurve thrustCurve;
    engine::Ref<engine::Rigidbody> backRB;
    bool flying = false;
    float progress = 0;  // 0..1 over the activation
    float lastHeightFactor = 0;

    void TriggerEffect() override;
    // The height factor k for a ray result: +1 on the ground, -0.5 at maxHeight and above; a
    // missed ray counts as high.
    static float HeightFactor(bool hit, float distance, float maxHeight);
    void ThrustStep(float dt);

protected:
    void FixedUpdate() override;

private:
    engine::Routine Fly();
    engine::Ref<engine::AudioSource> sound;
};

// Waits until the rider has come to rest, drops a bomb behind it and, once the fuse has burnt
// down, blasts the rider forward again and breaks the props around; the run ends at the next
// rest. While the bomb waits or burns the run cannot end.
class BombBoost : public CrashEffect {
public:
    static void Describe(engine::Fields<BombBoost>& f);

    float force = 34, radius = 8;
    uint32_t forceMask = 0;  // empty: every layer but riders, balls, UI and projectiles
    engine::Ref<engine::SceneObject> fuseFX;
    engine::Ref<engine::Transform> bomb;
    engine::Ref<engine::render::ParticleSystem> debris;
    engine::Ref<engine::AudioSource> sound;
    bool firing = false, exploded = false;

    void TriggerEffect() override;
    void ActivateBomb();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Routine Fuse();
    void Explode();
    engine::Subscription onRested;
    glm::vec3 bombHome{0};
};

}  // namespace vg
