/*
 * Shows or hides a group of tweens as one unit. Load gathers them once and listens to their start
 * and stop events, which keep activeTweens; the stop that brings it to zero calls Finish, which
 * reports and may switch the object off. Start plays towards a state and Immediate jumps to it,
 * and both work before Awake has run.
 */
#include "ui/TweenSet.h"

#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(TweenSet, "TweenSet");

void TweenSet::Describe(engine::Fields<TweenSet>& f) {
    f.Field("tweens", &TweenSet::tweens);
    f.Field("disableOnHide", &TweenSet::disableOnHide);
    f.Field("startShown", &TweenSet::startShown);
    // The cast picks the overload without arguments, since the name alone is ambiguous.
    f.Operation("Show", static_cast<void (TweenSet::*)()>(&TweenSet::Show));
    f.Operation("Hide", static_cast<void (TweenSet::*)()>(&TweenSet::Hide));
    f.Operation("Toggle", &TweenSet::Toggle);
    f.Operation("Play", &TweenSet::Play);
    f.Operation("ShowImmediate", &TweenSet::ShowImmediate);
    f.Operation("HideImmediate", &TweenSet::HideImmediate);
}

void TweenSet::Awake() {
    bool ranBefore = hasLoaded;
    Load();
    if (ranBefore) return;  // an operation called before creation stands
    if (startShown) ShowImmediate();
    else HideImmediate();
}

void TweenSet::Load() {
    if (built) return;
    // A second pass would subscribe again and count each tween twice. Objects added to the list
    // after the first load are therefore not picked up.
    built = true;
    for (const auto& object : tweens) {
        auto* o = object.Get();
        if (!o) continue;
        for (BaseTween* tween : o->GetComponents<BaseTween>()) {
            tweenSet.emplace_back(tween);
            if (tween->mode != TweenMode::Once) continue;  // played with the rest, never counted
            // Stopped and reset to the hidden end before subscribing, so that these stops cannot
            // push the count below zero.
            tween->Stop();
            tween->Reset(true);
            subscriptions.push_back(tween->onTweenStart.Subscribe([this] { ++activeTweens; }));
            subscriptions.push_back(tween->onTweenStop.Subscribe([this] {
                // The comparison sees the count before the decrement: with three tweens the stops
                // see 3, 2 and 1, and only the last one finishes.
                if (activeTweens-- == 1) Finish();
            }));
        }
    }
}

void TweenSet::Start(bool show, std::function<void()> complete) {
    // Set before SetActive, because activating the object may run Awake, which would otherwise
    // jump to the startShown state.
    hasLoaded = true;
    Owner().SetActive(true);
    Load();
    isShown = show;
    // An empty set calls back at once and raises neither completion event.
    if (tweenSet.empty()) {
        if (complete) complete();
        return;
    }
    completeCallback = std::move(complete);  // one still pending is dropped unrun
    for (const auto& ref : tweenSet) {
        if (BaseTween* t = ref.Get()) {
            t->SetForward(show);
            t->Play();
        }
    }
}

void TweenSet::Show(std::function<void()> complete) { Start(true, std::move(complete)); }
void TweenSet::Hide(std::function<void()> complete) { Start(false, std::move(complete)); }

void TweenSet::SetShown(bool shown, std::function<void()> complete) { Start(shown, std::move(complete)); }

void TweenSet::Immediate(bool show) {
    hasLoaded = true;
    Owner().SetActive(true);
    Load();
    // Set before the tweens stop, because a stop that ends the count calls Finish, which reads it.
    isShown = show;
    for (const auto& ref : tweenSet) {
        if (BaseTween* t = ref.Get()) {
            t->Stop();
            t->Reset(!show);
        }
    }
    // Called directly, since tweens at rest may report no stop. A callback still pending from an
    // earlier Show or Hide runs here too.
    Finish();
}

void TweenSet::ShowImmediate() { Immediate(true); }
void TweenSet::HideImmediate() { Immediate(false); }
void TweenSet::SetShownImmediate(bool shown) { Immediate(shown); }

void TweenSet::Toggle() {
    if (isShown) Hide();
    else Show();
}

void TweenSet::Play() {
    // This raises onHideComplete and may switch the object off; Show then switches it on again.
    HideImmediate();
    Show();
}

void TweenSet::Finish() {
    if (isShown) onShowComplete.Raise();
    else onHideComplete.Raise();
    if (completeCallback) {
        // Moved out and cleared before the call, so the callback can start another Show or Hide
        // with its own callback.
        auto cb = std::move(completeCallback);
        completeCallback = {};
        cb();
    }
    // Tested last, because a handler or the callback may have started showing the set again.
    if (activeTweens <= 0 && !isShown && disableOnHide) Owner().SetActive(false);
}

}  // namespace vg
