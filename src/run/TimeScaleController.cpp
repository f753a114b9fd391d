/*
 * Drives the global time scale from a small state machine fed by game events, buttons and crash
 * code. Requests set flags and durations; Update then picks one path per frame: photo mode,
 * paused, or the running effect followed by the buttons. An eased effect runs through starting, on
 * and ending, timed by timeCurrent on unscaled time, and slowTimeMode selects which slow scale it
 * heads for. The pitch component reads the resulting scale and applies it to one audio source.
 */
#include "run/TimeScaleController.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "run/GameManager.h"
#include "run/VehicleAbilityManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(TimeScaleController, "TimeScaleController");
ENGINE_REGISTER_COMPONENT(TimeScalePitch, "TimeScalePitch");

void TimeScalePitch::Awake() {
    source = GetComponent<engine::AudioSource>();
    // The base pitch is taken once, so Update multiplies from a fixed value and the factor does
    // not compound from frame to frame.
    if (engine::AudioSource* s = source.Get()) startPitch = s->pitch;
}

void TimeScalePitch::Update() {
    if (engine::AudioSource* s = source.Get()) s->pitch = startPitch * engine::Time::timeScale;
}

void TimeScaleController::Describe(engine::Fields<TimeScaleController>& f) {
    f.Field("minScale", &TimeScaleController::minScale);
    f.Field("maxScale", &TimeScaleController::maxScale);
    f.Field("manualDuration", &TimeScaleController::manualDuration);
    f.Field("slowTimeModeScale", &TimeScaleController::slowTimeModeScale);
    f.Field("changeDuration", &TimeScaleController::changeDuration);
    f.Field("effectDuration", &TimeScaleController::effectDuration);
    f.Operation("Pause", &TimeScaleController::Pause);
    f.Operation("UnPause", &TimeScaleController::UnPause);
    f.Operation("TimeScale", &TimeScaleController::TimeScale);
}

void TimeScaleController::Awake() { instance = this; }

void TimeScaleController::OnDestroy() {
    // A newer controller may have taken over the reference in its own Awake; that one must stay
    // registered.
    if (instance.Get() == this) instance.Reset();
}

void TimeScaleController::OnEnable() {
    onPaused = GameManager::onPaused.Subscribe([this] { Pause(); });
    onUnPaused = GameManager::onUnPaused.Subscribe([this] { UnPause(); });
    onScreenshot = GameManager::onScreenShotToggled.Subscribe([this] { SetScreenShotState(); });
    // A crash or cliff fall clears slowTimeMode but leaves timescaling alone, so a running effect
    // carries on towards minScale instead of slowTimeModeScale.
    onCrashed = Vehicle::onVehicleCrashed.Subscribe([this] { CheckState(); });
    onCliffed = Vehicle::onVehicleCliffed.Subscribe([this] { CheckState(); });
    onPickup = VehicleAbilityManager::onPickupStatusChanged.Subscribe(
        [this](Vehicle::Ability type, bool isOn) { HourglassToggle(type, isOn); });
}

void TimeScaleController::OnDisable() {
    onPaused = {};
    onUnPaused = {};
    onScreenshot = {};
    onCrashed = {};
    onCliffed = {};
    onPickup = {};
}

void TimeScaleController::Pause() {
    paused = true;
    engine::Time::timeScale = 0;
}

void TimeScaleController::UnPause() {
    paused = false;
    // Pausing keeps the phase and the clock, so an effect resumes where it stopped. With an effect
    // running the scale stays 0 here and EasedStep raises it again; otherwise nothing would, hence
    // the direct 1.
    if (slowTimeMode) timescaling = true;
    else if (!timescaling) engine::Time::timeScale = 1;
}

void TimeScaleController::SetTimescale(float c, float total) {
    changeDuration = c;
    if (slowTimeMode) {
        effectDuration = total - 2 * c;
        fullDuration = total;
    } else {
        effectDuration = total;
        fullDuration = total + 2 * c;
    }
    timeCurrent = 0;
    lerp = 0;
    starting = on = ending = false;
    timescaling = true;
}

void TimeScaleController::HourglassToggle(Vehicle::Ability type, bool isOn) {
    if (type != Vehicle::Hourglass || !isOn) return;
    GameManager* manager = GameManager::instance.Get();
    Vehicle* vehicle = manager ? manager->playerVehicle.Get() : nullptr;
    if (vehicle && vehicle->crashed) return;
    slowTimeMode = true;
    float d = VehicleAbilityManager::GetAbilityDuration(Vehicle::Hourglass);
    changeDuration = 1;
    // The two ramps of one second come out of the ability's own duration: for d = 10 the hold is 8
    // and the effect ends with the ability.
    effectDuration = d - 2;
    fullDuration = d;
    timeCurrent = 0;
    lerp = 0;
    starting = on = ending = false;
    timescaling = true;
}

void TimeScaleController::SetScreenShotState() {
    // This flag is flipped while the branch below reads the manager's, so the handler has to run
    // exactly once per toggle for the two to agree.
    screenshotMode = !screenshotMode;
    GameManager* manager = GameManager::instance.Get();
    if (manager && manager->screenshotMode) {
        paused = true;
        engine::Time::timeScale = 0;
    } else {
        UnPause();
    }
}

void TimeScaleController::CancelEffect() {
    timescaling = false;
    timeCurrent = 0;
    lerp = 0;
    starting = on = ending = false;
}

void TimeScaleController::SlowButtonDown() {
    slowDown = true;
    if (!slowTimeMode) CancelEffect();
}

void TimeScaleController::FastButtonDown() {
    CancelEffect();
    speedUp = true;
}

// Advances the effect by one frame. With s = 0.25 and lerp = 0.5 the scale is 1 - 0.5 * 0.75 =
// 0.625 on the way down and 0.25 + 0.5 * 0.75 = 0.625 on the way back.
void TimeScaleController::EasedStep(float dt) {
    float s = slowTimeMode ? slowTimeModeScale : minScale;
    // A zero ramp time would divide by zero: such a ramp is done at once.
    float rampStep = changeDuration > 0 ? dt / changeDuration : 1.0f;
    if (ending) {
        if (timeCurrent < fullDuration) {
            lerp += rampStep;
            engine::Time::timeScale = s + std::clamp(lerp, 0.0f, 1.0f) * (1 - s);
        } else {
            ending = false;
            lerp = 0;
            engine::Time::timeScale = 1;
            timescaling = false;
            slowTimeMode = false;
        }
    } else if (!starting && !on) {
        // The first step after a request just arms the ramp and restarts the clock; the scale
        // starts moving on the next one.
        timeCurrent = 0;
        lerp = 0;
        starting = true;
    } else if (on) {
        engine::Time::timeScale = s;
        if (timeCurrent >= changeDuration + effectDuration) {
            on = false;
            ending = true;
        }
    } else if (starting) {
        if (timeCurrent < changeDuration) {
            lerp += rampStep;
            engine::Time::timeScale = 1 + std::clamp(lerp, 0.0f, 1.0f) * (s - 1);
        } else {
            starting = false;
            on = true;
            lerp = 0;
        }
    }
    timeCurrent += dt;
}

void TimeScaleController::Update() {
    float dt = engine::Time::unscaledDeltaTime;
    float manualStep = manualDuration > 0 ? dt / manualDuration : 1.0f;
    // Tested before paused, because entering photo mode also sets paused. Holding the slow button
    // lets time creep forward up to about minScale; releasing it freezes the scene again.
    if (screenshotMode) {
        if (slowDown) {
            if (engine::Time::timeScale < minScale) engine::Time::timeScale += manualStep;
            timeCurrent += dt;
        } else {
            engine::Time::timeScale = 0;
        }
        return;
    }
    if (paused) return;
    // The effect writes first and the buttons adjust its result. At a manualDuration of 0.5 the
    // slow button needs 0.375 seconds from 1 to 0.25.
    if (timescaling) EasedStep(dt);
    if (slowDown) {
        if (engine::Time::timeScale > minScale) engine::Time::timeScale = std::max(minScale, engine::Time::timeScale - manualStep);
    } else if (speedUp) {
        if (engine::Time::timeScale < maxScale) engine::Time::timeScale = std::min(maxScale, engine::Time::timeScale + manualStep);
    } else if (!timescaling && engine::Time::timeScale != 1) {
        engine::Time::timeScale = 1;
    }
}

}  // namespace vg
