/*
 * Adds short coloured flashes into one material tint, places a lens flare and edits light culling
 * masks. HeartBeatLight and other callers go through CreateFlash, which appends to the current
 * controller's list; that controller's Update ages the list, drops finished flashes and passes the
 * sum to SetColor. The slow-time tint is a flash in the same list with its timer held.
 * LensflareRig is also reached through a static instance, and a camera handed over too early waits
 * in file-level variables for its Awake.
 */
#include "run/HeartBeatLightController.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "data/ThemeInfo.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/TimeScaleController.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(HeartBeatLightController, "HeartBeatLightController");
ENGINE_REGISTER_COMPONENT(HeartBeatLight, "HeartBeatLight");
ENGINE_REGISTER_COMPONENT(LensflareRig, "LensflareRig");
ENGINE_REGISTER_COMPONENT(LightCulling, "LightCulling");

namespace {
const engine::Color kNoTint{0, 0, 0, 1};
}

bool HeartBeatLightController::Flash::Step(float dt) {
    // A paused flash still plays its fade-in and stops ageing once life has passed fade. The
    // slow-time flash (duration 1.1, fade 0.5) is held just past 0.5, so after ResumeTimer it has
    // roughly 0.1 s at full strength and 0.5 s of fade-out left.
    if (!(paused && life > fade)) life += dt;
    return life < duration;
}

// Strength rises over the first fade seconds, stays level and falls over the last ones. With
// duration 1, fade 0.25 and intensity 1, life 0.1 gives 0.4, life 0.5 gives 1 and life 0.9 gives
// 0.4. The rising branch is tested first, so it wins where the two ramps overlap.
engine::Color HeartBeatLightController::Flash::Current() const {
    float a = 1;
    // A zero fade switches the flash on and off at once.
    if (life < fade) a = fade > 0 ? life / fade : 1;
    else if (life >= duration - fade) a = fade > 0 ? 1 - (life - (duration - fade)) / fade : 1;
    a = std::clamp(a, 0.0f, 1.0f) * intensity;
    return {color.r * a, color.g * a, color.b * a, color.a * a};
}

// The flash is returned even when no controller exists, but then nothing ages it. List and caller
// share ownership, so a finished flash can leave the list while a caller still holds it.
std::shared_ptr<HeartBeatLightController::Flash> HeartBeatLightController::CreateFlash(const engine::Color& color, float intensity,
                                                                                     float duration, float fade) {
    auto f = std::make_shared<Flash>();
    f->color = color;
    f->intensity = intensity;
    f->duration = duration;
    f->fade = fade;
    if (HeartBeatLightController* c = instance.Get()) c->flashes.push_back(f);
    return f;
}

void HeartBeatLightController::SetColor(const engine::Color& color) {
    applied = color;
    if (auto set = ThemeInfoSet::instance())
        set->ApplyToGoochMaterials([&](engine::render::Material& m) { m.SetColor("_HeartbeatColor", color); });
}

void HeartBeatLightController::Start() {
    instance = this;
    flashes.clear();
    SetColor(kNoTint);
}

void HeartBeatLightController::Update() {
    TimeScaleController* t = TimeScaleController::instance.Get();
    const bool slowTime = t && t->slowTimeMode;
    // A set timeScaleFlash means the tint has already begun, so a stretch of slow time adds one
    // flash. Clearing the pointer later leaves the flash in the list to fade out.
    if (slowTime && !timeScaleFlash) {
        timeScaleFlash = CreateFlash({0, 0, 1, 1}, 0.2f, 1.1f, 0.5f);
        timeScaleFlash->PauseTimer();
    } else if (!slowTime && timeScaleFlash) {
        timeScaleFlash->ResumeTimer();
        timeScaleFlash = nullptr;
    }
    if (flashes.empty()) {
        // The frame that removes the last flash already writes kNoTint below, so an idle
        // controller leaves the materials alone. This check resets a tint that was set directly
        // through SetColor.
        if (applied.r != 0 || applied.g != 0 || applied.b != 0 || applied.a != 1) SetColor(kNoTint);
        return;
    }
    engine::Color sum = kNoTint;
    const float dt = engine::Time::deltaTime;
    // Walking backwards means an erase shifts only entries that were already visited.
    for (size_t i = flashes.size(); i-- > 0;) {
        Flash& f = *flashes[i];
        if (!f.Step(dt)) {
            flashes.erase(flashes.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const engine::Color c = f.Current();
        // Overlapping flashes add up without a clamp, and alpha counts up from kNoTint's 1.
        sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
    }
    SetColor(sum);
}

void HeartBeatLightController::OnDestroy() {
    // A controller that has been replaced must not clear its successor's tint or instance.
    if (instance.Get() == this) {
        SetColor(kNoTint);
        instance = nullptr;
    }
}

void HeartBeatLight::Describe(engine::Fields<HeartBeatLight>& f) {
    f.Field("color", &HeartBeatLight::color);
    f.Field("intensity", &HeartBeatLight::intensity);
    f.Field("duration", &HeartBeatLight::duration);
    f.Field("fade", &HeartBeatLight::fade);
    f.Field("delay", &HeartBeatLight::delay);
    f.Field("triggerOnAwake", &HeartBeatLight::triggerOnAwake);
}

void HeartBeatLight::OnEnable() {
    if (triggerOnAwake) Trigger();
}

void HeartBeatLight::Trigger() {
    // Triggering again during the wait restarts the delay. Without a delay, Update is called at
    // once so that the flash is made in this call.
    fireAt = engine::Time::time + std::max(0.0f, delay);
    if (delay <= 0) Update();
}

void HeartBeatLight::Update() {
    if (fireAt < 0 || engine::Time::time < fireAt) return;
    // A negative fireAt means idle. It is reset before the controller is looked up, so a flash
    // that falls due without a controller is dropped, not retried.
    fireAt = -1;
    if (HeartBeatLightController::instance.Get()) HeartBeatLightController::CreateFlash(color, intensity, duration, fade);
}

namespace {
// A camera handed in before the rig exists, and the frame it came: the rig takes it when it is
// made within the next five frames.
engine::Ref<engine::render::Camera> pendingCamera;
int64_t pendingFrame = -100;
bool pending = false;
}  // namespace

void LensflareRig::Describe(engine::Fields<LensflareRig>& f) {
    f.Field("target", &LensflareRig::target);
    f.Field("distance", &LensflareRig::distance);
    f.Field("followMainLight", &LensflareRig::followMainLight);
}

void LensflareRig::Awake() {
    instance = this;
    if (!flare.Get()) flare = Owner().FindChild("Flare");
    if (!flare.Get() && Owner().ChildCount() > 0) flare = &Owner().GetTransform().GetChild(0)->Owner();
    if (pending && engine::Time::frameCount - pendingFrame <= 5) target = pendingCamera.Get();
    pending = false;
}

void LensflareRig::LateUpdate() {
    if (!followMainLight) return;
    if (!target.Get()) target = engine::render::Camera::Main();
    if (engine::render::Light* sun = engine::render::Light::Main()) UpdateDirection(sun->GetTransform().Forward());
}

void LensflareRig::OnDestroy() {
    if (instance.Get() == this) instance = nullptr;
}

void LensflareRig::SetCamera(engine::render::Camera* camera) {
    if (LensflareRig* rig = instance.Get()) {
        rig->target = camera;
        pending = false;
        return;
    }
    pendingCamera = camera;
    pendingFrame = engine::Time::frameCount;
    pending = true;
}

void LensflareRig::UpdateDirection(const glm::vec3& direction) {
    LensflareRig* rig = instance.Get();
    engine::render::Camera* cam = rig ? rig->target.Get() : nullptr;
    engine::SceneObject* f = rig ? rig->flare.Get() : nullptr;
    if (!cam || !f) return;
    const glm::vec3 eye = cam->GetTransform().Position();
    const float len = glm::length(direction);
    // The light travels along direction, so the sun lies the other way: direction (0, -1, 0) with
    // distance 50 puts it 50 above the eye. A zero direction puts it at the eye instead of
    // dividing by zero.
    const glm::vec3 sun = len > 0 ? eye - direction / len * rig->distance : eye;
    f->GetTransform().SetPosition(sun);
    // The glows after the first sit on the line from the sun through the middle of the view.
    const glm::vec3 centre = eye + cam->GetTransform().Forward() * rig->distance;
    const int n = static_cast<int>(f->ChildCount());
    for (int i = 0; i < n; ++i) {
        // Child 0 stays on the sun, 1 and 2 sit at 0.35 and 0.7 of the way to the centre, and 3 at
        // 1.05 lands just beyond it.
        const float t = n > 1 ? 0.35f * static_cast<float>(i) : 0;
        f->GetTransform().GetChild(static_cast<size_t>(i))->SetPosition(sun + (centre - sun) * t);
    }
}

void LensflareRig::UpdateIntensity(float i) {
    LensflareRig* rig = instance.Get();
    engine::SceneObject* f = rig && rig->target.Get() ? rig->flare.Get() : nullptr;
    if (!f) return;
    // Stored only when both camera and flare exist, so Intensity() keeps its old value otherwise.
    rig->intensity = i;
    f->GetTransform().SetLocalScale(glm::vec3(std::max(0.0f, i)));
    f->SetActive(i > 0.01f);
}

void LightCulling::Describe(engine::Fields<LightCulling>& f) { f.Field("lights", &LightCulling::lights); }

void LightCulling::SetCulling(int layer, bool cull) {
    // Wraps the layer into 0..31 to keep the shift valid: 33 becomes 1 and -1 becomes 31.
    const uint32_t bit = 1u << (static_cast<unsigned>(((layer % 32) + 32) % 32));
    for (auto& l : lights)
        if (engine::render::Light* light = l.Get()) light->cullingMask.bits = cull ? light->cullingMask.bits & ~bit : light->cullingMask.bits | bit;
}

void LightCulling::SetCulling(const std::string& layerName, bool cull) {
    const int layer = engine::Layers::NameToLayer(layerName);
    // An unknown name has to stop here, since a negative index would wrap to a real layer.
    if (layer >= 0) SetCulling(layer, cull);
}

}  // namespace vg
