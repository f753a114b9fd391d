#pragma once

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "run/Vehicle.h"

namespace engine {
class AudioSource;
}

namespace vg {

// The only writer of the time scale during a run: pause, photo mode, the slow and fast buttons,
// and the eased slow-motion effects of the crash and of the slow-time ability. Every ramp runs on
// unscaled time.
class TimeScaleController : public engine::Component {
public:
    static void Describe(engine::Fields<TimeScaleController>& f);

    static inline engine::Ref<TimeScaleController> instance;

    float minScale = 0.25f;
    float maxScale = 2;
    float manualDuration = 0.5f;  // seconds for the buttons to move the scale by 1
    float slowTimeModeScale = 0.5f;
    float changeDuration = 0.25f;  // ramp of an eased effect
    float effectDuration = 1.5f;   // hold of an eased effect
    float fullDuration = 0;
    float timeCurrent = 0;
    float lerp = 0;
    bool timescaling = false;
    bool starting = false, on = false, ending = false;
    bool paused = false;
    bool screenshotMode = false;
    bool slowTimeMode = false;
    bool slowDown = false, speedUp = false;

    void Pause();
    void UnPause();
    bool isPaused() const { return paused; }
    void SetTimescale(float changeDuration, float totalDuration);
    void TimeScale() { timescaling = true; }
    void HourglassToggle(Vehicle::Ability type, bool isOn);
    void CheckState() { slowTimeMode = false; }
    void SetScreenShotState();
    void SlowButtonDown();
    void SlowButtonUp() { slowDown = false; }
    void FastButtonDown();
    void FastButtonUp() { speedUp = false; }

protected:
    void Awake() override;
    void OnDestroy() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void CancelEffect();
    void EasedStep(float dt);

    engine::Subscription onPaused, onUnPaused, onScreenshot, onCrashed, onCliffed, onPickup;
};

// Keeps an audio source's pitch at its own pitch times the time scale, so a looping sound slows
// down with slow motion and holds while paused.
class TimeScalePitch : public engine::Component {
public:
    static void Describe(engine::Fields<TimeScalePitch>&) {}

    engine::Ref<engine::AudioSource> source;
    float startPitch = 1;

    static constexpr int executionOrder = 900;  // after the time scale's writers of the frame

protected:
    void Awake() override;
    void Update() override;
};

}  // namespace vg
