#pragma once

#include <functional>
#include <glm/vec2.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/EventHandlers.h"

namespace vg {

// The drag-to-step rule shared by carousels: while not dragging, the release velocity decays and
// the offset settles back to 0; whenever the offset passes one step's radius the owner is asked
// to step by one item, and an accepted step moves the offset to the other side of the new item.
struct CarouselStep {
    float& offset;
    float& velocity;
    float& refVelocity;
    float& refSettle;
    float radius;
    float velocityDampTime;
    float settleTime;
    bool dragging;
    bool zeroVelocityOnRefusal;
    void Run(float dt, const std::function<bool(int)>& onDirectionIncrement) const;
};

// A carousel's touch area: drags and taps along one axis become whole steps; a short tap near the
// centre is a click on the focused item. The owner handles the steps and reads `progression` to
// animate between items.
class SnapListController : public engine::Component,
                           public engine::ui::IBeginDragHandler,
                           public engine::ui::IDragHandler,
                           public engine::ui::IEndDragHandler,
                           public engine::ui::IPointerClickHandler,
                           public engine::ui::IPointerDownHandler,
                           public engine::ui::IPointerUpHandler {
public:
    static void Describe(engine::Fields<SnapListController>& f);
    enum class Axis : int32_t { Horizontal = 0, Vertical = 1 };

    Axis cycleAxis = Axis::Horizontal;
    float incrementRadius = 200;
    float velocityDampRate = 0.15f;
    float incrementSettleRate = 0.2f;
    float position = 0;
    float velocity = 0;  // pixels per frame
    float refVelocity = 0, refSettle = 0;
    std::function<bool(int)> onDirectionIncrement = [](int) { return true; };
    std::function<void()> onFocusClick;
    bool tapNavigation = false;
    bool reverseInput = false;
    bool dragging = false;
    bool pause = false;
    glm::vec2 pointerDownPos{0};
    float pointerDownTime = 0;
    float clickTravelThreshold = 32;  // squared pixels
    float clickTimingThreshold = 0.15f;

    int axis() const { return static_cast<int>(cycleAxis); }
    float posZero() const;
    float progression() const { return position / incrementRadius * 0.5f; }

    void OnBeginDrag(engine::ui::PointerEventData& data) override;
    void OnDrag(engine::ui::PointerEventData& data) override;
    void OnEndDrag(engine::ui::PointerEventData& data) override;
    void OnPointerClick(engine::ui::PointerEventData& data) override;
    void OnPointerDown(engine::ui::PointerEventData& data) override;
    void OnPointerUp(engine::ui::PointerEventData& data) override;

    void Step(float dt);

protected:
    void Update() override;

private:
    bool Paused();
};

// Screen position on a rectangle's axis minus its lower edge, shared by the carousels.
float RectAxisStart(const engine::RectTransform& rect, int axis);

}  // namespace vg
