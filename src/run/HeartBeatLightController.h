#pragma once

#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::render {
class Camera;
class Light;
}  // namespace engine::render

namespace vg {

// Tints the whole world in short coloured pulses: pickups, explosions, weapons and the head start
// add flashes; the sum of the live ones goes into "_HeartbeatColor" of the theme's world
// materials each frame. A blue tint is held while the slow-time ability runs.
class HeartBeatLightController : public engine::Component {
public:
    static void Describe(engine::Fields<HeartBeatLightController>&) {}

    struct Flash {
        float life = 0, duration = 1, fade = 0.25f, intensity = 1;
        engine::Color color{0, 0, 0, 1};
        bool paused = false;
        void PauseTimer() { paused = true; }
        void ResumeTimer() { paused = false; }
        // Moves the flash on by dt; false once it has finished.
        bool Step(float dt);
        engine::Color Current() const;
    };

    static inline engine::Ref<HeartBeatLightController> instance;
    std::vector<std::shared_ptr<Flash>> flashes;
    std::shared_ptr<Flash> timeScaleFlash;
    engine::Color applied{0, 0, 0, 1};  // the tint last written

    static std::shared_ptr<Flash> CreateFlash(const engine::Color& color, float intensity, float duration, float fade);
    void SetColor(const engine::Color& color);

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;
};

// Adds one configured flash when enabled (after `delay` game seconds).
class HeartBeatLight : public engine::Component {
public:
    static void Describe(engine::Fields<HeartBeatLight>& f);
    engine::Color color{0, 0, 0, 1};
    float intensity = 1, duration = 1, fade = 0.25f, delay = 0;
    bool triggerOnAwake = true;
    void Trigger();

protected:
    void OnEnable() override;
    void Update() override;

private:
    double fireAt = -1;
};

// Keeps a sun flare in the main light's direction as seen from the active camera: a few additive
// glows on a line through the sun, scaled by the day-night blend.
class LensflareRig : public engine::Component {
public:
    static void Describe(engine::Fields<LensflareRig>& f);
    static inline engine::Ref<LensflareRig> instance;
    engine::Ref<engine::render::Camera> target;
    engine::Ref<engine::SceneObject> flare;
    float distance = 50;
    // Until the run manager hands in the camera and the main light's direction each frame, the
    // rig can follow the main camera and main light itself.
    bool followMainLight = false;

    static void SetCamera(engine::render::Camera* camera);
    static void UpdateDirection(const glm::vec3& direction);
    static void UpdateIntensity(float i);
    float Intensity() const { return intensity; }

protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    float intensity = 1;
};

// Switches one render layer on or off in a set of lights' culling masks (bound to scene events).
class LightCulling : public engine::Component {
public:
    static void Describe(engine::Fields<LightCulling>& f);
    std::vector<engine::Ref<engine::render::Light>> lights;
    void SetCulling(int layer, bool cull);
    void SetCulling(const std::string& layerName, bool cull);
};

}  // namespace vg
