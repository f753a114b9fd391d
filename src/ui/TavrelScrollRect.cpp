#include "ui/TavrelScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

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

namespace {

// How far the view along one axis must move so that the whole item shows: e is the item's centre
// measured from the content's low end, o the hidden part below the view's low end, V the view's
// size, h the item's. Zero when it shows whole already.
float OffsetToShow(float e, float o, float V, float h) {
    const float high = o - h / 2 + V, low = o + h / 2;
    if (e > high) return e - high;
    if (e < low) return e - low;
    return 0;
}

}  // namespace

void ScrollToSelected::UpdateScrollToSelected() {
    EventSystem* es = EventSystem::Current();
    engine::SceneObject* selected = es ? es->CurrentSelectedGameObject() : nullptr;
    if (!selected || !scrollRect || !scrollRect->content.Get()) return;
    engine::RectTransform* content = scrollRect->content.Get();
    engine::SceneObject* item = selected;
    for (int level = 0; item && level < 4; ++level, item = item->Parent()) {
        if (item->Parent() == &content->Owner()) break;
    }
    if (!item || item->Parent() != &content->Owner()) return;
    auto* itemRect = dynamic_cast<engine::RectTransform*>(&item->GetTransform());
    if (!itemRect) return;
    // Everything is measured in the view's own space (the viewport, or the scroll view when it has
    // none), so the content's pivot, anchors and the view's place in its parent do not matter.
    const engine::RectTransform& view = scrollRect->viewport.Get() ? *scrollRect->viewport.Get()
                                        : rectTransform                ? *rectTransform
                                                                       : *content;
    const engine::Rect viewBounds = scrollRect->ViewBounds(), contentBounds = scrollRect->ContentBounds();
    // An item's box in the view's space: its centre and its size.
    auto box = [&view](const engine::RectTransform& rect, glm::vec2& centre, glm::vec2& size) {
        glm::vec2 lo{std::numeric_limits<float>::max()}, hi{-std::numeric_limits<float>::max()};
        for (const auto& corner : rect.GetWorldCorners()) {
            glm::vec2 q = glm::vec2(view.InverseTransformPoint(corner));
            lo = glm::min(lo, q);
            hi = glm::max(hi, q);
        }
        centre = (lo + hi) * 0.5f;
        size = hi - lo;
    };
    glm::vec2 itemCentre, itemSize;
    box(*itemRect, itemCentre, itemSize);
    // An item bigger than the view (a whole group of the shop's tiles in portrait) cannot show
    // whole: the selection inside it is brought into view instead, so the glide settles.
    if (itemSize.x > viewBounds.width || itemSize.y > viewBounds.height)
        if (auto* own = dynamic_cast<engine::RectTransform*>(&selected->GetTransform()); own && own != itemRect)
            box(*own, itemCentre, itemSize);
    itemSize = glm::min(itemSize, glm::vec2(viewBounds.width, viewBounds.height));
    const glm::vec2 now = scrollRect->NormalizedPosition();
    glm::vec2 target = now;
    bool moves = false;
    // One axis: H the content's size, V the view's, R what stays hidden, o = R x p the hidden part
    // below (or left of) the view; the target is the nearest position that shows the whole item.
    auto along = [&](int axis) -> std::optional<float> {
        const float H = axis ? contentBounds.height : contentBounds.width, V = axis ? viewBounds.height : viewBounds.width;
        const float R = H - V;
        if (R <= 0.001f) return std::nullopt;
        const float e = itemCentre[axis] - (axis ? contentBounds.y : contentBounds.x);
        const float o = R * now[axis];
        const float d = OffsetToShow(e, o, V, itemSize[axis]);
        if (d == 0) return std::nullopt;
        return (o + d) / R;
    };
    if (scrollRect->vertical) {
        // A vertical list glides to the item and back to its left end.
        auto v = along(1);
        if (!v) return;
        target = {scrollRect->horizontal ? 0.0f : now.x, *v};
        moves = true;
    } else if (scrollRect->horizontal) {
        // A row that scrolls sideways (the garage's tiles, the daily calendar) glides the same way
        // along its width.
        if (auto h = along(0)) {
            target = {*h, now.y};
            moves = true;
        }
    }
    if (!moves) return;
    const float t = std::clamp(scrollSpeed * static_cast<float>(engine::Time::deltaTime), 0.0f, 1.0f);
    const glm::vec2 next = now + (target - now) * t;
    if (scrollRect->horizontal) scrollRect->SetHorizontalNormalizedPosition(next.x);
    if (scrollRect->vertical) scrollRect->SetVerticalNormalizedPosition(next.y);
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
