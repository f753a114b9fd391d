#pragma once

#include "engine/event/Event.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace engine::ui {

// A value between a minimum and a maximum, shown by a fill and a handle, set by dragging or by
// move events along its direction.
class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    static void Describe(Fields<Slider>& f);
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    Direction direction = Direction::LeftToRight;
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    // What a key press or a controller's nudge moves the value by; 0: one whole number, or a tenth
    // of the range when the value is not whole.
    float keyStep = 0;
    Event<float> onValueChanged;

    float Value() const;
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float NormalizedValue() const;
    void SetNormalizedValue(float v);

    void OnPointerDown(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnInitializePotentialDrag(PointerEventData& data) override;
    void OnMove(AxisEventData& data) override;
    Selectable* FindSelectableOnLeft() override;
    Selectable* FindSelectableOnRight() override;
    Selectable* FindSelectableOnUp() override;
    Selectable* FindSelectableOnDown() override;

protected:
    void OnEnable() override;

private:
    int Axis() const { return direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1; }
    bool Reversed() const { return direction == Direction::RightToLeft || direction == Direction::TopToBottom; }
    float ClampValue(float v) const;
    void Set(float v, bool notify);
    void UpdateVisuals();
    void UpdateDrag(const PointerEventData& data);
    float StepSize() const { return keyStep > 0 ? keyStep : wholeNumbers ? 1.0f : (maxValue - minValue) * 0.1f; }
    float value = 0;
};

}  // namespace engine::ui
