#pragma once

#include "engine/event/Event.h"
#include "engine/scene/RefFields.h"
#include "engine/ui/Selectable.h"

namespace engine::ui {

// Clicks when a press is released over the same button, on submit, or from code.
class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    static void Describe(Fields<Button>& f);

    Event<> onClick;           // listeners added in code
    EventList onClickBindings;  // "onClick" in templates: calls with a constant argument

    // A click from code: listeners run when the button is active and interactable.
    void Press();
    // Registered as the operation "Press".

    void OnPointerClick(PointerEventData& data) override;
    void OnSubmit(BaseEventData& data) override;

protected:
    void Update() override;

private:
    double submitFlashUntil = -1;
};

}  // namespace engine::ui
