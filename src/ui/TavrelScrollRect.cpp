#include "ui/TavrelScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "ui/Gamepad.h"

namespace vg {

using engine::ui::EventSystem;

ENGINE_REGISTER_COMPONENT(TavrelScrollRect, "TavrelScrollRect");
ENGINE_REGISTER_COMPONENT(ScrollToSelected, "ScrollToSelected");
ENGINE_REGISTER_COMPONENT(SelectionCategoryContainer, "SelectionCategoryContainer");

// ---- TavrelScrollRect ----

void TavrelScrollRect::Describe(engine::Fields<TavrelScrollRect>& f) { f.Inherit<engine::ui::ScrollRect>(); }

void TavrelScrollRect::OnMove(engine::ui::AxisEventData& data) {
    glm::vec2 dir{0};
    switch (data.moveDir) {
        case engine::ui::MoveDirection::Left: dir = {-1, 0}; break;
        case engine::ui::MoveDirection::Right: dir = {1, 0}; break;
        case engine::ui::MoveDirection::Up: dir = {0, 1}; break;
        case engine::ui::MoveDirection::Down: dir = {0, -1}; break;
        case engine::ui::MoveDirection::None: break;
    }
    // Repeated moves one way grow the speed geometrically; a move against it slows it first.
    if (horizontal) xSpeed += (std::abs(xSpeed) + 0.1f) * dir.x;
    if (vertical) ySpeed += (std::abs(ySpeed) + 0.1f) * dir.y;
}

void TavrelScrollRect::Step() {
    bool clamped = movementType == MovementType::Clamped;
    if (horizontal) {
        hPos = HorizontalNormalizedPosition() + xSpeed * speedMultiplier;
        xSpeed -= xSpeed * 0.1f;
        if (clamped) hPos = std::clamp(hPos, 0.0f, 1.0f);
        float a = (Gamepad::GetAxis(Gamepad::Axis::D_PAD_X) * 0.75f + Gamepad::GetAxis(Gamepad::Axis::L_JOYSTICK_X)) *
                  JoystickSensitivity;
        if (std::abs(a) > 0.01f) hPos += a;
    }
    if (vertical) {
        vPos = VerticalNormalizedPosition() + ySpeed * speedMultiplier;
        ySpeed -= ySpeed * 0.1f;
        if (clamped) vPos = std::clamp(vPos, 0.0f, 1.0f);
        float a = (Gamepad::GetAxis(Gamepad::Axis::D_PAD_Y) * 0.75f + Gamepad::GetAxis(Gamepad::Axis::L_JOYSTICK_Y)) *
                  JoystickSensitivity;
        if (std::abs(a) > 0.01f) vPos += a;
    }
    SetNormalizedPosition({hPos, vPos});
}

void TavrelScrollRect::OnPointerClick(engine::ui::PointerEventData&) {
    if (EventSystem* es = EventSystem::Current(); es && !es->AlreadySelecting()) es->SetSelectedGameObject(&Owner());
}

void TavrelScrollRect::OnBeginDrag(engine::ui::PointerEventData& data) {
    if (EventSystem* es = EventSystem::Current(); es && !es->AlreadySelecting()) es->SetSelectedGameObject(&Owner());
    ScrollRect::OnBeginDrag(data);
}

// ---- ScrollToSelected ----

void ScrollToSelected::Describe(engine::Fields<ScrollToSelected>& f) { f.Field("scrollSpeed", &ScrollToSelected::scrollSpeed); }

void ScrollToSelected::Awake() {
    scrollRect = GetComponent<engine::ui::ScrollRect>();
    rectTransform = dynamic_cast<engine::RectTransform*>(&GetTransform());
}

void ScrollToSelected::UpdateScrollToSelected() {
    EventSystem* es = EventSystem::Current();
    engine::SceneObject* selected = es ? es->CurrentSelectedGameObject() : nullptr;
    if (!selected || !scrollRect || !rectTransform || !scrollRect->content.Get()) return;
    engine::RectTransform* content = scrollRect->content.Get();
    engine::SceneObject* item = selected;
    for (int level = 0; item && level < 4; ++level, item = item->Parent()) {
        if (item->Parent() == &content->Owner()) break;
    }
    if (!item || item->Parent() != &content->Owner()) return;
    auto* itemRect = dynamic_cast<engine::RectTransform*>(&item->GetTransform());
    if (!itemRect) return;
    float H = content->GetRect().height, V = rectTransform->GetRect().height, h = itemRect->GetRect().height;
    float y0 = rectTransform->LocalPosition().y, yi = itemRect->LocalPosition().y;
    float p = scrollRect->VerticalNormalizedPosition();
    float e = H - (y0 - yi), R = H - V, o = R * p;
    float top = o - h / 2 + V, bottom = o + h / 2;
    float d;
    if (e > top) d = e - top;
    else if (e < bottom) d = e - bottom;
    else return;
    if (R == 0) return;
    float target = (o + d) / R;
    float t = std::clamp(scrollSpeed * static_cast<float>(engine::Time::deltaTime), 0.0f, 1.0f);
    glm::vec2 now = scrollRect->NormalizedPosition();
    scrollRect->SetNormalizedPosition(now + (glm::vec2(0, target) - now) * t);
}

// ---- SelectionCategoryContainer ----

void SelectionCategoryContainer::Describe(engine::Fields<SelectionCategoryContainer>& f) {
    f.Field("BGColor", &SelectionCategoryContainer::BGColor);
    f.Field("BGHighlightedColor", &SelectionCategoryContainer::BGHighlightedColor);
}

void SelectionCategoryContainer::Awake() { image = GetComponent<engine::ui::Image>(); }

void SelectionCategoryContainer::Step() {
    if (!image) return;
    const engine::Color& target = Gamepad::GetCurrentlySelected() == &Owner() ? BGHighlightedColor : BGColor;
    image->SetColor(engine::Color::Lerp(image->GetColor(), target, 0.15f));
}

}  // namespace vg
