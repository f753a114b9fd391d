/*
 * Runs the clock of a tween: UpdateTime moves `time` in the current direction, raises the event of
 * an end it reaches, lets the mode decide what follows and passes the curve's value to Apply. Play
 * registers the tween with the TweenManager, which advances it through UpdateTween until Stop
 * takes it off. The public controls initialise the tween first, so they work before it was ever
 * enabled. UpdateTime(0) is used to show the current time without advancing.
 */
#include "ui/BaseTween.h"

#include <cmath>

#include "engine/random/Random.h"
#include "engine/scene/SceneObject.h"
#include "ui/TweenManager.h"

namespace vg {

void BaseTween::Describe(engine::Fields<BaseTween>& f) {
    f.Field("onBegin", &BaseTween::onBeginBindings);
    f.Field("onEnd", &BaseTween::onEndBindings);
    f.Field("mode", &BaseTween::mode);
    f.Field("updateType", &BaseTween::updateType);
    f.Field("duration", &BaseTween::duration);
    f.Field("playOnAwake", &BaseTween::playOnAwake);
    f.Field("ignoreTimeScale", &BaseTween::ignoreTimeScale);
    f.Field("resetOnDisable", &BaseTween::resetOnDisable);
    f.Field("curve", &BaseTween::curve);
    f.Field("startTime", &BaseTween::startTime);
    f.Field("randomStart", &BaseTween::randomStart);
    f.Field("paused", &BaseTween::paused);
    f.Operation("Play", &BaseTween::Play);
    f.Operation("ReverseAndPlay", &BaseTween::ReverseAndPlay);
    f.Operation("Stop", &BaseTween::Stop);
    f.Operation("Reset", &BaseTween::Reset);
    f.Operation("ResetAndPlay", &BaseTween::ResetAndPlay);
    f.Operation("SetProgress", &BaseTween::SetProgress);
}

void BaseTween::Init() {
    count = 0;
    // Set before the calls below, so that a control used inside OnInit doesn't start Init again.
    isInit = true;
    isPlaying = false;
    isForward = true;
    playNextEnable = playOnAwake;
    OnInit();
    UpdateTime(0);
}

void BaseTween::RaiseBegin() {
    onBegin.Raise();
    onBeginBindings.Invoke();
}

void BaseTween::RaiseEnd() {
    onEnd.Raise();
    onEndBindings.Invoke();
}

void BaseTween::Play() {
    EnsureInit();
    // On an inactive object the request is only remembered, and OnEnable starts it.
    if (!Owner().ActiveInHierarchy()) {
        playNextEnable = true;
        return;
    }
    // Also makes the Play calls in UpdateTime harmless while the tween runs: they leave the time
    // just computed.
    if (isPlaying) return;
    if (randomStart) time = engine::Random::Range(0.0f, duration);
    else time = isForward ? startTime * duration : duration;
    isPlaying = true;
    TweenManager::Play(*this);
    onTweenStart.Raise();
    if (time == 0) RaiseBegin();
    else if (time == duration) RaiseEnd();
    UpdateTime(0);
}

void BaseTween::ReverseAndPlay() {
    EnsureInit();
    // While playing, this only turns the direction and keeps the time; a stopped tween starts over
    // from its new direction's starting point.
    isForward = !isForward;
    Play();
}

void BaseTween::Stop() {
    EnsureInit();
    // Cancels a play that was waiting for the object to become active.
    if (!Owner().ActiveInHierarchy()) playNextEnable = false;
    if (!isPlaying) return;
    isPlaying = false;
    TweenManager::Stop(node);
    count = 0;
    onTweenStop.Raise();
}

// Doesn't stop a playing tween, which goes on from the new time.
void BaseTween::Reset(bool beginning) {
    EnsureInit();
    if (beginning) {
        time = startTime * duration;
        isForward = true;
    } else {
        time = duration;
        isForward = false;
    }
    count = 0;
    UpdateTime(0);
}

void BaseTween::ResetAndPlay(bool beginning) {
    Reset(beginning);
    Play();
}

void BaseTween::SetProgress(float progress) {
    EnsureInit();
    // Leaves `time` alone, so a playing tween overwrites this value at its next update.
    Apply(curve.Evaluate(progress));
}

void BaseTween::UpdateTween(float deltaTime) {
    if (!paused) UpdateTime(deltaTime);
}

void BaseTween::UpdateTime(float deltaTime) {
    // Guards the divisions by duration below; such a tween applies nothing here.
    if (duration <= 0) return;
    time += isForward ? deltaTime : -deltaTime;
    bool reachedEnd = isForward && time >= duration;
    bool reachedBeginning = !isForward && time <= 0;
    if (reachedEnd) RaiseEnd();
    else if (reachedBeginning) RaiseBegin();
    if (reachedEnd || reachedBeginning) {
        switch (mode) {
        case TweenMode::Once:
            time = isForward ? duration : 0;
            Stop();
            break;
        case TweenMode::Loop: {
            // Keeps the overshoot. With duration 2, forward 2.3 becomes 0.3, and backward -0.3
            // becomes 1.7.
            float r = std::fmod(time, duration);
            time = isForward ? r : duration + r;
            break;
        }
        case TweenMode::PingPong: {
            // Reflects the overshoot: with duration 2, forward 2.3 becomes 1.7 and backward -0.3
            // becomes 0.3.
            float r = std::fmod(time, duration);
            time = isForward ? duration - r : -r;
            isForward = !isForward;
            Play();
            break;
        }
        case TweenMode::PingPongOnce: {
            float r = std::fmod(time, duration);
            time = isForward ? duration - r : -r;
            if (count > 0) {
                Stop();  // rests just inside the range, by the overshoot, facing the same way
            } else {
                isForward = !isForward;
                Play();
                count += 1;
            }
            break;
        }
        }
    }
    // Comes after the mode has corrected the time, so Once ends on the curve's exact end value.
    Apply(curve.Evaluate(time / duration));
}

void BaseTween::OnEnable() {
    EnsureInit();
    if (playNextEnable) Play();
}

void BaseTween::OnDisable() {
    if (isPlaying) Stop();
    if (resetOnDisable) {
        // Reset doesn't restart the tween; the flag below decides whether the next enable does.
        Reset(true);
        playNextEnable = playOnAwake;
    } else {
        playNextEnable = false;
    }
}

void BaseTween::OnDestroy() {
    if (node.linked) TweenManager::Stop(node);  // no events: the tween is gone
    isPlaying = false;
}

}  // namespace vg
