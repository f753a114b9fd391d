#pragma once

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/ui/EventHandlers.h"

namespace engine {
class SceneObject;
}

namespace vg {

// The slow and fast time buttons of the crash and photo screens: held down, they ask the time
// controller to slow or speed the time (within its 0.25..2 range) until released.
class TimeControlButton : public engine::Component, public engine::ui::IPointerDownHandler, public engine::ui::IPointerUpHandler {
public:
    static void Describe(engine::Fields<TimeControlButton>& f);

    enum Direction : int32_t { Slow = 0, Fast = 1 };
    Direction direction = Slow;
    bool buttonDown = false;

    static inline engine::Event<> onSlowButtonDown, onSlowButtonUp, onFastButtonDown, onFastButtonUp;

    void OnPointerDown(engine::ui::PointerEventData&) override;
    void OnPointerUp(engine::ui::PointerEventData&) override;

    // The controller's ACTION on the selected screen object: presses the selected time button's
    // direction, releases it on ACTION up, and releases the other direction every frame (both
    // when the selection is no time button). Nothing changes while nothing is selected.
    static void DriveFromController();

protected:
    void OnDisable() override;
};

}  // namespace vg
