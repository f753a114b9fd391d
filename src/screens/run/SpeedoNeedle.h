#pragma once

#include "engine/anim/AnimationCurve.h"
#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::render {
class ParticleSystem;
}

namespace vg {

// A speedometer needle: turns from `needleMin` at `baseVelocity` towards `needleMax` at
// `peakVelocity` (z angles in degrees, `needleMax` <= `needleMin`), pinned at both ends.
class SpeedoNeedle : public engine::Component {
public:
    static void Describe(engine::Fields<SpeedoNeedle>& f);

    float baseVelocity = 10, peakVelocity = 40;
    float needleMin = 120, needleMax = -120;

    // The needle's angle at a speed (units per second).
    float Angle(float speed) const;

protected:
    void Update() override;
};

// The speed streaks of a head start: the particles fade in while active and out after, and the
// active camera's field of view narrows to 65 % of the value it had when the streak began.
class StreakController : public engine::Component {
public:
    static void Describe(engine::Fields<StreakController>& f);

    static constexpr float kNarrowestView = 0.65f;

    static inline engine::Ref<StreakController> instance;
    float speedStart = 0.2f, speedEnd = 0.9f;            // levels, 0..1
    float speedFadeInTime = 1.5f, speedFadeOutTime = 1;  // levels per second
    float maxAlpha = 1;
    engine::AnimationCurve alphaCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    engine::Color currentColour{1, 1, 1, 1};
    float speed = 0;
    float originalFOV = 60;
    bool active = false;

    static void Activate();
    static void Deactivate();

protected:
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

private:
    engine::Ref<engine::render::ParticleSystem> particles;
};

}  // namespace vg
