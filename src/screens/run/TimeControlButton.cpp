/*
 * Forwards button presses to the shared time controller by two routes. Pointer events also raise
 * the static events and track the hold in buttonDown, while the gamepad route reads the event
 * system's selection and calls Press and Release directly. Both routes do nothing to time when no
 * controller instance exists.
 */
#include "screens/run/TimeControlButton.h"

#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventSystem.h"
#include "run/TimeScaleController.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(TimeControlButton, "TimeControlButton");

namespace {
TimeScaleController* Time() { return TimeScaleController::instance.Get(); }
void Press(TimeControlButton::Direction d) {
    if (auto* t = Time()) d == TimeControlButton::Slow ? t->SlowButtonDown() : t->FastButtonDown();
}
void Release(TimeControlButton::Direction d) {
    if (auto* t = Time()) d == TimeControlButton::Slow ? t->SlowButtonUp() : t->FastButtonUp();
}
}  // namespace

void TimeControlButton::Describe(engine::Fields<TimeControlButton>& f) { f.Field("direction", &TimeControlButton::direction); }

void TimeControlButton::OnPointerDown(engine::ui::PointerEventData&) {
    buttonDown = true;
    (direction == Slow ? onSlowButtonDown : onFastButtonDown).Raise();
    Press(direction);
}

void TimeControlButton::OnPointerUp(engine::ui::PointerEventData&) {
    buttonDown = false;
    (direction == Slow ? onSlowButtonUp : onFastButtonUp).Raise();
    Release(direction);
}

void TimeControlButton::OnDisable() {
    // A button hidden while held (the screen switched) lets go of the time.
    if (!buttonDown) return;
    // Only OnPointerDown sets this flag, so a hold made through the gamepad route is not released
    // here.
    buttonDown = false;
    Release(direction);
}

void TimeControlButton::DriveFromController() {
    if (!Gamepad::UsingGamepad()) return;
    engine::ui::EventSystem* events = engine::ui::EventSystem::Current();
    engine::SceneObject* selected = events ? events->CurrentSelectedGameObject() : nullptr;
    if (!selected) return;
    auto* button = selected->GetComponent<TimeControlButton>();
    // Moving the selection off the time buttons drops both directions, since no later ACTION up
    // would reach the button that was pressed.
    if (!button) {
        Release(Slow);
        Release(Fast);
        return;
    }
    if (Gamepad::GetButtonDown(Gamepad::Button::ACTION)) Press(button->direction);
    if (Gamepad::GetButtonUp(Gamepad::Button::ACTION)) Release(button->direction);
    // If the selection moves from Slow to Fast with ACTION held, slow is released here and fast
    // waits for a new ACTION press.
    Release(button->direction == Slow ? Fast : Slow);
}

}  // namespace vg
