/*
 * Keeps a number inside a range and mirrors it onto the anchors of a fill and a handle rectangle.
 * A press or drag arrives as a screen position, becomes a fraction of the track in UpdateDrag and
 * travels through SetNormalizedValue and SetValue to Set; move events step the value and join the
 * same path at SetValue. Set clamps, stores, redraws and only then raises the event. The range
 * fields are public and can change without a call, so reads go through Value(), which clamps
 * again.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(Slider, "Slider");

void Slider::Describe(Fields<Slider>& f) {
    f.Inherit<Selectable>();
    f.Field("fillRect", &Slider::fillRect);
    f.Field("handleRect", &Slider::handleRect);
    f.Field("direction", &Slider::direction);
    f.Field("minValue", &Slider::minValue);
    f.Field("maxValue", &Slider::maxValue);
    f.Field("wholeNumbers", &Slider::wholeNumbers);
    f.Field("keyStep", &Slider::keyStep);
    f.Field("value", &Slider::value);
    f.Operation("SetValue", &Slider::SetValue);
}

// The bounds are sorted first because std::clamp needs low <= high, and minValue may be the larger
// one: with 10 to 0, an input of 12 gives 10. Rounding takes halves away from zero, so 2.5 becomes
// 3 in a range of 0 to 10.
float Slider::ClampValue(float v) const {
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    return wholeNumbers ? std::round(v) : v;
}
float Slider::Value() const { return ClampValue(value); }
void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

// Equal bounds would divide by zero, so they count as the start of the track. An inverted range
// still works because both differences change sign: from 10 to 0, a value of 7.5 gives -2.5 / -10
// = 0.25.
float Slider::NormalizedValue() const {
    if (maxValue == minValue) return 0;
    return std::clamp((Value() - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}
void Slider::SetNormalizedValue(float n) { SetValue(minValue + (maxValue - minValue) * std::clamp(n, 0.0f, 1.0f)); }

void Slider::Set(float v, bool notify) {
    float next = ClampValue(v);
    // An unchanged value still redraws, since the range or the direction may have changed since
    // the last call, but it raises no event.
    if (next == value) {
        UpdateVisuals();
        return;
    }
    // Stored and drawn before the event, so a listener that reads Value() gets the new number.
    value = next;
    UpdateVisuals();
    if (notify) onValueChanged.Raise(value);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    // A value read from data may lie outside the range. It is written straight to the field, so
    // enabling raises no event.
    value = ClampValue(value);
    UpdateVisuals();
}

// Works in anchors, as fractions of the parent. At 0.3 the fill spans 0 to 0.3 along the axis, or
// 0.7 to 1 when reversed; the handle has both anchors at 0.3, or at 0.7. Across the axis both span
// 0 to 1. SetAnchors is called only when something differs.
void Slider::UpdateVisuals() {
    int axis = Axis();
    float n = NormalizedValue();
    if (RectTransform* fill = fillRect.Get()) {
        glm::vec2 lo{0, 0}, hi{1, 1};
        if (Reversed()) lo[axis] = 1 - n;
        else hi[axis] = n;
        if (fill->AnchorMin() != lo || fill->AnchorMax() != hi) fill->SetAnchors(lo, hi);
    }
    if (RectTransform* handle = handleRect.Get()) {
        glm::vec2 lo{0, 0}, hi{1, 1};
        lo[axis] = hi[axis] = Reversed() ? 1 - n : n;
        if (handle->AnchorMin() != lo || handle->AnchorMax() != hi) handle->SetAnchors(lo, hi);
    }
}

void Slider::UpdateDrag(const PointerEventData& data) {
    // The area the handle or fill moves in: their parent's rectangle.
    RectTransform* area = nullptr;
    if (RectTransform* h = handleRect.Get()) area = dynamic_cast<RectTransform*>(h->Parent());
    if (!area)
        if (RectTransform* f = fillRect.Get()) area = dynamic_cast<RectTransform*>(f->Parent());
    if (!area) area = dynamic_cast<RectTransform*>(&GetTransform());
    Canvas* canvas = Owner().GetComponentInParent<Canvas>();
    glm::vec3 world{data.position, 0};
    // With no canvas above, the screen position itself serves as the world position. A failed
    // conversion leaves the value as it was.
    if (canvas && !canvas->ScreenToWorldPoint(data.position, world)) return;
    glm::vec2 local = glm::vec2(area->InverseTransformPoint(world));
    Rect r = area->GetRect();
    int axis = Axis();
    float size = r.Size()[axis];
    if (size <= 0) return;
    // Measured from the rectangle's minimum, since local zero need not be its edge: in a track
    // from -100 to 100, local 50 gives 150 / 200 = 0.75, and 0.25 when reversed. Positions beyond
    // the ends stick to 0 or 1.
    float n = std::clamp((local[axis] - r.Min()[axis]) / size, 0.0f, 1.0f);
    SetNormalizedValue(Reversed() ? 1 - n : n);
}

void Slider::OnPointerDown(PointerEventData& data) {
    if (!IsActive() || !IsInteractable() || data.button != PointerEventData::InputButton::Left) return;
    Selectable::OnPointerDown(data);
    // The value jumps to the pressed point at once, before any drag.
    UpdateDrag(data);
}

void Slider::OnDrag(PointerEventData& data) {
    if (!IsActive() || !IsInteractable() || data.button != PointerEventData::InputButton::Left) return;
    UpdateDrag(data);
}

void Slider::OnInitializePotentialDrag(PointerEventData& data) { data.useDragThreshold = false; }

// Steps the value only when the move runs along the slider's axis and no neighbour lies that way;
// otherwise the base class gets the move. The sign keeps the motion matched to the screen: with
// RightToLeft, a range of 0 to 1 and the default step, Left takes 0.5 to 0.6. A step at the end of
// the range still uses up the event.
void Slider::OnMove(AxisEventData& data) {
    if (!IsActive() || !IsInteractable()) {
        Selectable::OnMove(data);
        return;
    }
    int axis = Axis();
    float sign = Reversed() ? -1.0f : 1.0f;
    switch (data.moveDir) {
        case MoveDirection::Left:
        case MoveDirection::Right:
            if (axis == 0 && !FindSelectableOnLeft() && data.moveDir == MoveDirection::Left) {
                SetValue(Value() - sign * StepSize());
                data.Use();
                return;
            }
            if (axis == 0 && data.moveDir == MoveDirection::Right && !FindSelectableOnRight()) {
                SetValue(Value() + sign * StepSize());
                data.Use();
                return;
            }
            break;
        case MoveDirection::Up:
            if (axis == 1 && !FindSelectableOnUp()) {
                SetValue(Value() + sign * StepSize());
                data.Use();
                return;
            }
            break;
        case MoveDirection::Down:
            if (axis == 1 && !FindSelectableOnDown()) {
                SetValue(Value() - sign * StepSize());
                data.Use();
                return;
            }
            break;
        case MoveDirection::None:
            break;
    }
    Selectable::OnMove(data);
}

// Along its own axis a slider keeps the move for itself (automatic navigation only).
Selectable* Slider::FindSelectableOnLeft() {
    // This null is what lets OnMove step the value. In the other modes the base looks for a
    // neighbour, and one that it finds takes the move instead.
    if (navigation.mode == Navigation::Mode::Automatic && Axis() == 0) return nullptr;
    return Selectable::FindSelectableOnLeft();
}
Selectable* Slider::FindSelectableOnRight() {
    if (navigation.mode == Navigation::Mode::Automatic && Axis() == 0) return nullptr;
    return Selectable::FindSelectableOnRight();
}
Selectable* Slider::FindSelectableOnUp() {
    if (navigation.mode == Navigation::Mode::Automatic && Axis() == 1) return nullptr;
    return Selectable::FindSelectableOnUp();
}
Selectable* Slider::FindSelectableOnDown() {
    if (navigation.mode == Navigation::Mode::Automatic && Axis() == 1) return nullptr;
    return Selectable::FindSelectableOnDown();
}

}  // namespace engine::ui
