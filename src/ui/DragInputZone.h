#pragma once

#include <functional>

#include "ui/SnapListController.h"

namespace vg {

// A strip's drag-and-step zone: drags as a carousel's (without pausing and without the focus
// click); a tap selects by thirds of the zone: the middle third clicks, the outer ones shift.
class DragInputZone : public engine::Component,
                      public engine::ui::IBeginDragHandler,
                      public engine::ui::IDragHandler,
                      public engine::ui::IEndDragHandler,
                      public engine::ui::IPointerClickHandler {
public:
    static void Describe(engine::Fields<DragInputZone>& f);

    SnapListController::Axis cycleAxis = SnapListController::Axis::Horizontal;
    float incrementSize = 0;
    float velocityDampTime = 0;
    float incrementSettleTime = 0;
    float value = 0, velocity = 0, refVelocity = 0, refSettle = 0;
    std::function<bool(int)> onDirectionIncrement = [](int) { return true; };
    std::function<void()> onClick;
    std::function<void(int)> onShiftClick;
    bool tapNavigation = false;
    bool reverseInput = false;
    bool dragging = false;

    int axis() const { return static_cast<int>(cycleAxis); }
    float posZero() const;
    float third() const;
    float progression() const { return value / incrementSize * 0.5f; }

    void OnBeginDrag(engine::ui::PointerEventData& data) override;
    void OnDrag(engine::ui::PointerEventData& data) override;
    void OnEndDrag(engine::ui::PointerEventData& data) override;
    void OnPointerClick(engine::ui::PointerEventData& data) override;
    void Step(float dt);

protected:
    void Update() override;
};

}  // namespace vg
