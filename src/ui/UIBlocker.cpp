/*
 * Shows and hides one full-screen blocker through static calls and fades it in with a routine.
 * Show activates the object, which runs OnEnable and so the fade; Hide deactivates it. Both do
 * nothing while no blocker is registered by Awake.
 */
#include "ui/UIBlocker.h"

#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Graphic.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(UIBlocker, "UIBlocker");

namespace {
void SetAlpha(engine::SceneObject* o, float alpha, engine::Color rgb) {
    if (!o) return;
    if (auto* g = o->GetComponent<engine::ui::Graphic>()) g->SetColor({rgb.r, rgb.g, rgb.b, alpha});
}
}  // namespace

void UIBlocker::Describe(engine::Fields<UIBlocker>& f) {
    f.Field("WorkingObject", &UIBlocker::WorkingObject);
    f.Field("backgroundImg", &UIBlocker::backgroundImg);
    f.Field("workingIndicator", &UIBlocker::workingIndicator);
}

void UIBlocker::Awake() {
    instance = this;
    Owner().SetActive(false);  // hidden until an ad asks for it
}

void UIBlocker::OnDestroy() {
    // Only the registered blocker clears the reference, so an old one destroyed late does not
    // unregister its successor.
    if (instance.Get() == this) instance = nullptr;
}

void UIBlocker::Show() {
    if (auto* b = instance.Get()) b->Owner().SetActive(true);
}

void UIBlocker::Hide() {
    if (auto* b = instance.Get()) b->Owner().SetActive(false);
}

void UIBlocker::OnEnable() { StartRoutine(FadeIn()); }  // stops with the object; each showing starts afresh

engine::Routine UIBlocker::FadeIn() {
    if (auto* w = WorkingObject.Get()) w->SetActive(false);
    SetAlpha(backgroundImg.Get(), 0, engine::Color::Black());
    co_await engine::NextFrame{};
    for (float t = 0;;) {
        if (t >= 1) {
            SetAlpha(backgroundImg.Get(), 0.5f, engine::Color::Black());
            break;
        }
        // Two units per second make each fade last half a second. The last step may overshoot 1,
        // so the next pass writes the exact end value before leaving.
        t += 2 * engine::Time::unscaledDeltaTime;
        SetAlpha(backgroundImg.Get(), t / 2, engine::Color::Black());
        co_await engine::NextFrame{};
    }
    // Made transparent before its holder is activated; otherwise it would flash at the alpha left
    // from the previous showing.
    SetAlpha(workingIndicator.Get(), 0, engine::Color::White());
    if (auto* w = WorkingObject.Get()) w->SetActive(true);
    co_await engine::NextFrame{};
    for (float t = 0;;) {
        if (t >= 1) {
            SetAlpha(workingIndicator.Get(), 1, engine::Color::White());
            break;
        }
        t += 2 * engine::Time::unscaledDeltaTime;
        SetAlpha(workingIndicator.Get(), t, engine::Color::White());
        co_await engine::NextFrame{};
    }
}

}  // namespace vg
