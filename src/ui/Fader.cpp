/*
 * Runs black fades as a routine over one shared overlay and, separately, blends a single image
 * between two colours. FadeOut and FadeIn both go through Begin, which finishes a running fade,
 * snaps to the starting level and starts Run. Run moves the level frame by frame through
 * ApplyLevel, which sets the stored level, the overlay's alpha and the master volume together. The
 * completion callback waits in onCompleteCB and is fired by Run or Abort, whichever ends the fade.
 */
#include "ui/Fader.h"

#include <algorithm>

#include "engine/audio/AudioListener.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "run/AudioManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(Fader, "Fader");
ENGINE_REGISTER_COMPONENT(FadeImageOverTime, "FadeImageOverTime");

namespace {
constexpr float kMaxStep = 1.0f / 30.0f;
constexpr int kOverlaySortingOrder = 10000;  // above every screen, popup and developer overlay
}  // namespace

void Fader::Describe(engine::Fields<Fader>& f) { f.Field("image", &Fader::image); }

Fader& Fader::Get() {
    if (Fader* f = instance.Get()) return *f;
    auto* root = engine::SceneObject::Create("Fader", nullptr, true);
    auto& canvas = root->AddComponent<engine::ui::Canvas>();
    canvas.sortingOrder = kOverlaySortingOrder;
    auto* overlay = engine::SceneObject::Create("Overlay", root, true);
    auto& rect = dynamic_cast<engine::RectTransform&>(overlay->GetTransform());
    rect.SetAnchors({0, 0}, {1, 1});
    rect.SetSizeDelta({0, 0});
    auto& img = overlay->AddComponent<engine::ui::Image>();
    img.SetColor(engine::Color::Clear());
    auto& fader = root->AddComponent<Fader>();
    fader.image = &img;
    // The image is assigned only after the component was added, so this call is what hides the
    // overlay for certain, whether or not Awake has already run.
    fader.ApplyLevel(0);
    engine::SceneObject::KeepAcrossLoads(root);
    return fader;
}

void Fader::Awake() {
    instance = this;
    if (auto* img = image.Get()) img->SetEnabled(false);  // not drawn until the first fade
}

void Fader::OnDestroy() {
    // Only the registered fader clears the pointer, so destroying another one leaves the live
    // overlay reachable.
    if (instance.Get() == this) instance = nullptr;
}

void Fader::ApplyLevel(float value) {
    level = value;
    // Volume mirrors the level: 0.25 black leaves 0.75 volume. With sound switched off the master
    // volume is not touched.
    if (fadeVolume && AudioManager::IsSoundEnabled()) engine::AudioListener::volume = 1 - value;
    if (auto* img = image.Get()) {
        // Level 0 switches the image off, so Begin and Run switch it back on after calling this.
        img->SetEnabled(value > 0);
        img->SetColor({0, 0, 0, value});
    }
}

void Fader::SetFadeLevel(float value) { Get().ApplyLevel(value); }

bool Fader::Active() {
    Fader* f = instance.Get();
    return !f || f->fadeInProgress || !f->fadeIn;
}

float Fader::Level() {
    Fader* f = instance.Get();
    return f ? f->level : 0;
}

bool Fader::FadeInProgress() {
    Fader* f = instance.Get();
    return f && f->fadeInProgress;
}

void Fader::Abort() {
    if (!fadeInProgress) return;
    // The routine is stopped first so that Run cannot write another level over the final one set
    // next.
    StopRoutine(routine);
    ApplyLevel(fadeIn ? 0 : 1);
    if (fadeIn) {
        if (auto* img = image.Get()) img->SetEnabled(false);
    }
    fadeInProgress = false;
    if (onCompleteCB) {
        auto cb = std::move(onCompleteCB);
        // A moved-from std::function has no guaranteed state, so it is emptied explicitly;
        // otherwise the old callback could be taken for a pending one.
        onCompleteCB = {};
        cb();
    }
}

engine::RoutineHandle Fader::Begin(bool in, float fadeTime, bool fadeSound, std::function<void()> onComplete) {
    // This must come before fadeVolume changes, so the old fade's final snap still follows its own
    // sound flag, and before onCompleteCB is replaced, so the old callback is not lost.
    Abort();
    // The new fade's sound flag counts from its first snap, and a fade without sound leaves the
    // master volume at full: a sound fade followed by a silent one never leaves the game mute.
    fadeVolume = fadeSound;
    if (!fadeSound && AudioManager::IsSoundEnabled()) engine::AudioListener::volume = 1;
    ApplyLevel(in ? 1 : 0);
    if (auto* img = image.Get()) img->SetEnabled(true);
    onCompleteCB = std::move(onComplete);
    fadeInProgress = true;
    // Run reads fadeIn to choose its direction, so it is set before the routine starts.
    fadeIn = in;
    routine = StartRoutine(Run(fadeTime));
    return routine;
}

engine::RoutineHandle Fader::FadeOut(float fadeTime, bool fadeSound, std::function<void()> onComplete) {
    return Get().Begin(false, fadeTime, fadeSound, std::move(onComplete));
}

engine::RoutineHandle Fader::FadeIn(float fadeTime, bool fadeSound, std::function<void()> onComplete) {
    return Get().Begin(true, fadeTime, fadeSound, std::move(onComplete));
}

engine::Routine Fader::Run(float fadeTime) {
    double progress = 0;
    fadeInProgress = true;
    if (fadeIn) co_await engine::Frames{3};  // the call's frame and the next two stay black
    while (true) {
        double step = std::min(engine::Time::unscaledDeltaTime, kMaxStep);
        // Progress is a share of fadeTime: a 0.1 s frame counts as 1/30 s, so a 0.5 s fade needs
        // at least 15 steps. A zero or negative fadeTime finishes in one step.
        progress = fadeTime > 0 ? std::min(progress + step / fadeTime, 1.0) : 1.0;
        if (progress > 1 - 1e-6) progress = 1;  // frame times carry rounding; 15 steps of 1/60 s make 0.25 s
        ApplyLevel(static_cast<float>(fadeIn ? 1 - progress : progress));
        if (auto* img = image.Get()) img->SetEnabled(true);
        co_await engine::NextFrame{};
        // Testing after the wait keeps the final level up for a frame before the fade ends.
        if (progress >= 1) break;
    }
    if (!fadeIn) co_await engine::Frames{3};  // held at black; the callback comes on the fourth frame
    if (fadeIn) {
        if (auto* img = image.Get()) img->SetEnabled(false);
    }
    fadeInProgress = false;
    if (onCompleteCB) {
        // The flag is already cleared and the callback moved out, so a callback may start the next
        // fade without aborting this one or having its own callback wiped.
        auto cb = std::move(onCompleteCB);
        onCompleteCB = {};
        cb();
    }
}

void FadeImageOverTime::Describe(engine::Fields<FadeImageOverTime>& f) {
    f.Field("startColor", &FadeImageOverTime::startColor);
    f.Field("endColor", &FadeImageOverTime::endColor);
    f.Field("duration", &FadeImageOverTime::duration);
}

void FadeImageOverTime::Awake() { image = GetComponent<engine::ui::Image>(); }

void FadeImageOverTime::Update() {
    if (fadeComplete) return;
    // A zero or negative duration gives t = 1, so the first update writes endColor and finishes.
    float t = duration > 0 ? std::clamp(currentTime / duration, 0.0f, 1.0f) : 1.0f;
    if (auto* img = image.Get()) {
        const auto& a = startColor;
        const auto& b = endColor;
        img->SetColor({a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t});
    }
    currentTime += engine::Time::deltaTime;
    if (currentTime >= duration) {
        fadeComplete = true;
        SetEnabled(false);
    }
}

}  // namespace vg
