/*
 * Turns left clicks, submit events and calls from code into one path, Press, which raises the code
 * listeners before the template bindings. A submit also shows the pressed look until a deadline
 * that Update checks.
 */
#include "engine/ui/Button.h"

#include "engine/time/Time.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(Button, "Button");

void Button::Describe(Fields<Button>& f) {
    f.Inherit<Selectable>();
    f.Field("onClick", &Button::onClickBindings);
    f.Operation("Press", &Button::Press);
}

void Button::Press() {
    if (!IsActive() || !IsInteractable()) return;
    onClick.Raise();
    onClickBindings.Invoke();
}

void Button::OnPointerClick(PointerEventData& data) {
    if (data.button != PointerEventData::InputButton::Left) return;
    Press();
}

void Button::OnSubmit(BaseEventData&) {
    Press();
    // Listeners run by Press may have disabled the button, so its state is checked again before
    // the flash.
    if (!IsActive() || !IsInteractable()) return;
    // Show the pressed look for a moment, then whatever state it is in by then.
    DoStateTransition(SelectionState::Pressed, false);
    submitFlashUntil = Time::unscaledTime + colors.fadeDuration;
}

void Button::Update() {
    Selectable::Update();
    // -1 means no flash is pending.
    if (submitFlashUntil >= 0 && Time::unscaledTime >= submitFlashUntil) {
        submitFlashUntil = -1;
        EvaluateAndTransitionToSelectionState();
    }
}

}  // namespace engine::ui
