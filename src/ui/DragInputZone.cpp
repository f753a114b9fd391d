/*
 * Turns drags into a running value that CarouselStep works on, and taps into a click or a shift.
 * The drag handlers feed value and the release velocity, and Update passes the frame time to Step.
 * The dragging flag links both inputs: the carousel step receives it, and it blocks taps while a
 * drag is open.
 */
#include "ui/DragInputZone.h"

#include <cmath>

#include "engine/time/Time.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(DragInputZone, "DragInputZone");

void DragInputZone::Describe(engine::Fields<DragInputZone>& f) {
    f.Field("cycleAxis", &DragInputZone::cycleAxis);
    f.Field("incrementSize", &DragInputZone::incrementSize);
    f.Field("velocityDampTime", &DragInputZone::velocityDampTime);
    f.Field("incrementSettleTime", &DragInputZone::incrementSettleTime);
    f.Field("tapNavigation", &DragInputZone::tapNavigation);
    f.Field("reverseInput", &DragInputZone::reverseInput);
}

float DragInputZone::posZero() const {
    auto* rt = dynamic_cast<engine::RectTransform*>(&GetTransform());
    return rt ? RectAxisStart(*rt, axis()) : 0.0f;
}

// Zero without a RectTransform, which makes OnPointerClick give up before it divides.
float DragInputZone::third() const {
    auto* rt = dynamic_cast<engine::RectTransform*>(&GetTransform());
    if (!rt) return 0;
    engine::Rect r = rt->GetRect();
    glm::vec3 scale = rt->LossyScale();
    return (axis() == 0 ? r.width * scale.x : r.height * scale.y) / 3.0f;
}

void DragInputZone::OnBeginDrag(engine::ui::PointerEventData&) { dragging = true; }

void DragInputZone::OnDrag(engine::ui::PointerEventData& data) {
    float delta = data.delta[axis()];
    value += reverseInput ? delta : -delta;
}

void DragInputZone::OnEndDrag(engine::ui::PointerEventData& data) {
    float delta = data.delta[axis()];
    // The last event's movement, not a speed per second, with the same sign rule as in OnDrag.
    velocity = reverseInput ? delta : -delta;
    dragging = false;
}

void DragInputZone::OnPointerClick(engine::ui::PointerEventData& data) {
    if (!tapNavigation || dragging) return;
    float size = third();
    if (size <= 0) return;
    // For a zone starting at 100 with thirds of 100, a tap at 150 gives -1, at 250 gives 0 (the
    // click) and at 350 gives 1.
    int k = static_cast<int>(std::floor((data.position[axis()] - posZero()) / size)) - 1;
    if (k == 0) {
        if (onClick) onClick();
    } else if (onShiftClick) {
        onShiftClick(k);
    }
}

void DragInputZone::Update() { Step(static_cast<float>(engine::Time::deltaTime)); }

void DragInputZone::Step(float dt) {
    // A refused step keeps the release velocity, unlike the snap list's.
    CarouselStep{value, velocity, refVelocity, refSettle, incrementSize, velocityDampTime, incrementSettleTime, dragging, false}
        .Run(dt, onDirectionIncrement);
}

}  // namespace vg
