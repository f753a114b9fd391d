#pragma once

#include <glm/vec2.hpp>

#include "engine/event/Event.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/EventHandlers.h"

namespace engine::ui {

// Scrolls a content rectangle inside a viewport by dragging and the scroll wheel, with inertia
// and elastic or clamped bounds, on unscaled time. Buttons inside the content pass drags up to it.
class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    static void Describe(Fields<ScrollRect>& f);
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // empty: this object's rectangle
    bool horizontal = true, vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept per second
    float scrollSensitivity = 1;
    Event<glm::vec2> onValueChanged;

    glm::vec2 Velocity() const { return velocity; }
    void SetVelocity(glm::vec2 v) { velocity = v; }
    void StopMovement() { velocity = {0, 0}; }
    bool Dragging() const { return dragging; }

    // 0 to 1 on each axis: 0 shows the left or bottom end of the content, 1 the right or top.
    glm::vec2 NormalizedPosition();
    void SetNormalizedPosition(glm::vec2 v);
    float HorizontalNormalizedPosition();
    void SetHorizontalNormalizedPosition(float v);
    float VerticalNormalizedPosition();
    void SetVerticalNormalizedPosition(float v);

    // The view and content bounds in the viewport's local space, after the latest layout.
    Rect ViewBounds();
    Rect ContentBounds();

    void OnInitializePotentialDrag(PointerEventData& data) override;
    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;
    void OnScroll(PointerEventData& data) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    RectTransform& ViewRect() const;
    void UpdateBounds();
    glm::vec2 CalculateOffset(glm::vec2 delta) const;
    void SetContentAnchoredPosition(glm::vec2 position);
    void SetNormalizedAxis(float value, int axis);
    bool ScreenToViewLocal(glm::vec2 screen, glm::vec2& local) const;

private:
    glm::vec2 velocity{0};
    bool dragging = false;
    glm::vec2 pointerStartLocalCursor{0};
    glm::vec2 contentStartPosition{0};
    glm::vec2 prevPosition{0};
    glm::vec2 viewMin{0}, viewMax{0}, contentMin{0}, contentMax{0};
};

}  // namespace engine::ui
