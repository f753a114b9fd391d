/*
 * Maps a measured speed to a dial rotation, and separately drives one shared streak effect from a
 * fade level. Each frame the needle looks up the player's vehicle body and skips the frame when
 * any link to it is null. The streak's static calls only flip a flag on the current instance; its
 * Update then moves the level, the particle alpha and the active camera's field of view together.
 * Both therefore depend on run state that may be absent.
 */
#include "screens/run/SpeedoNeedle.h"

#include <algorithm>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/CameraManager.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(SpeedoNeedle, "SpeedoNeedle");
ENGINE_REGISTER_COMPONENT(StreakController, "StreakController");

void SpeedoNeedle::Describe(engine::Fields<SpeedoNeedle>& f) {
    f.Field("baseVelocity", &SpeedoNeedle::baseVelocity);
    f.Field("peakVelocity", &SpeedoNeedle::peakVelocity);
    f.Field("needleMin", &SpeedoNeedle::needleMin);
    f.Field("needleMax", &SpeedoNeedle::needleMax);
}

// Linear map with the result pinned between the two end angles. With the defaults, speed 25 gives
// 120 + 15 * -240 / 30 = 0 degrees, straight up between the stops. A zero span returns needleMin
// instead of dividing by zero.
float SpeedoNeedle::Angle(float speed) const {
    float span = peakVelocity - baseVelocity;
    float angle = span != 0 ? needleMin + (speed - baseVelocity) * (needleMax - needleMin) / span : needleMin;
    // The bounds are sorted first because needleMax is normally the smaller angle and std::clamp
    // needs low <= high.
    return std::clamp(angle, std::min(needleMax, needleMin), std::max(needleMax, needleMin));
}

void SpeedoNeedle::Update() {
    GameManager* m = GameManager::instance.Get();
    Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
    engine::Rigidbody* body = v ? v->rBody.Get() : nullptr;
    if (!body) return;
    float angle = Angle(glm::length(body->Velocity()));
    GetTransform().SetLocalRotation(glm::quat(glm::radians(glm::vec3(0, 0, angle))));
}

void StreakController::Describe(engine::Fields<StreakController>& f) {
    f.Field("speedStart", &StreakController::speedStart);
    f.Field("speedEnd", &StreakController::speedEnd);
    f.Field("speedFadeInTime", &StreakController::speedFadeInTime);
    f.Field("speedFadeOutTime", &StreakController::speedFadeOutTime);
    f.Field("maxAlpha", &StreakController::maxAlpha);
    f.Field("alphaCurve", &StreakController::alphaCurve);
}

void StreakController::Awake() {
    instance = this;
    particles = GetComponent<engine::render::ParticleSystem>();
    if (auto* p = particles.Get()) currentColour = p->startColor.max;
}

void StreakController::OnDestroy() {
    if (instance.Get() == this) instance = nullptr;
}

// The view is captured only on the change from inactive to active, so a repeated call during a
// streak does not take the already narrowed view as the original.
void StreakController::Activate() {
    StreakController* s = instance.Get();
    if (!s) return;
    if (!s->active) {
        if (auto* cam = CameraManager::activeCamera.Get()) s->originalFOV = cam->fieldOfView;
    }
    s->active = true;
}

void StreakController::Deactivate() {
    if (StreakController* s = instance.Get()) s->active = false;
}

void StreakController::Update() {
    float dt = engine::Time::deltaTime;
    speed = std::clamp(speed + dt * (active ? speedFadeInTime : -speedFadeOutTime), 0.0f, 1.0f);
    engine::render::ParticleSystem* p = particles.Get();
    engine::render::Camera* cam = CameraManager::activeCamera.Get();
    // Below the start level the view is restored and the emitter stopped once, while it still
    // emits; later frames leave the camera alone.
    if (speed < speedStart) {
        if (p && p->IsEmitting()) {
            if (cam) cam->fieldOfView = originalFOV;
            p->Stop();
            engine::Color c = currentColour;
            c.a = 0;
            p->startColor = engine::render::ColorRange(c);
        }
        return;
    }
    if (p && !p->IsEmitting()) p->Play();
    // With the defaults, level 0.55 gives t = 0.35 / 0.7 = 0.5, and a 60 degree view becomes 60 +
    // 0.5 * (39 - 60) = 49.5.
    float t = speedEnd > speedStart ? std::clamp((speed - speedStart) / (speedEnd - speedStart), 0.0f, 1.0f) : 1.0f;
    if (p) {
        engine::Color c = currentColour;
        c.a = alphaCurve.Evaluate(t) * maxAlpha;
        p->startColor = engine::render::ColorRange(c);
    }
    if (cam) cam->fieldOfView = originalFOV + t * (kNarrowestView * originalFOV - originalFOV);
}

}  // namespace vg
