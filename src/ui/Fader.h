#pragma once

#include <functional>

#include "engine/math/Color.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::ui {
class Graphic;
class Image;
}

namespace vg {

// The full-screen black overlay of every screen and scene transition. FadeOut darkens to black,
// FadeIn clears again, each over unscaled seconds (steps of at most 1/30 s, so slow frames slow
// the fade rather than skip it), optionally dipping the master volume along, then calls back.
// A new fade first completes the running one, callback included. The overlay is made on first
// use and kept across scene loads.
class Fader : public engine::Component {
public:
    static void Describe(engine::Fields<Fader>& f);

    static Fader* Instance() { return instance.Get(); }
    // The overlay, made when there is none yet.
    static Fader& Get();

    static engine::RoutineHandle FadeOut(float fadeTime, bool fadeSound, std::function<void()> onComplete);
    static engine::RoutineHandle FadeIn(float fadeTime, bool fadeSound, std::function<void()> onComplete);
    // Sets the level at once (0 clear, 1 black) without stopping a running fade.
    static void SetFadeLevel(float value);
    // A fade runs, or the last fade started was not a fade-in (so also before the first fade).
    static bool Active();
    static float Level();
    static bool FadeInProgress();

    engine::Ref<engine::ui::Graphic> image;  // the overlay: black, alpha = the fade level

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::RoutineHandle Begin(bool in, float fadeTime, bool fadeSound, std::function<void()> onComplete);
    void Abort();
    void ApplyLevel(float value);
    engine::Routine Run(float fadeTime);

    static inline engine::Ref<Fader> instance;
    bool fadeInProgress = false;
    bool fadeIn = false;
    bool fadeVolume = true;
    float level = 0;
    std::function<void()> onCompleteCB;
    engine::RoutineHandle routine;
};

// Blends one UI image from one colour to another once, over game time, then switches itself off.
class FadeImageOverTime : public engine::Component {
public:
    static void Describe(engine::Fields<FadeImageOverTime>& f);
    engine::Color startColor = engine::Color::White();
    engine::Color endColor = engine::Color::Clear();
    float duration = 3;  // seconds of game time
    float currentTime = 0;
    bool fadeComplete = false;

protected:
    void Awake() override;
    void Update() override;

private:
    engine::Ref<engine::ui::Image> image;
};

}  // namespace vg
