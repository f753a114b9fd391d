/*
 * Turns drags and taps along one axis into whole steps, which the owner accepts or refuses through
 * a callback. The pointer handlers write position, velocity and the drag flag; the per-frame
 * update hands them to the carousel rule, which settles the offset and asks for steps. Handlers
 * and update check the pause flag first, and that check also resets the motion.
 */
#include "ui/SnapListController.h"

#include <cmath>

#include "engine/math/Maths.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(SnapListController, "SnapListController");

// Const, yet it changes the caller's state, since the offset, velocity and damping terms are
// references. One call asks for at most one step, so a larger offset is worked off over later
// calls.
void CarouselStep::Run(float dt, const std::function<bool(int)>& onDirectionIncrement) const {
    if (!dragging) {
        velocity = engine::Maths::SmoothDamp(velocity, 0, refVelocity, velocityDampTime, dt);
        offset = engine::Maths::SmoothDamp(offset + velocity, 0, refSettle, settleTime, dt);
    }
    if (std::abs(offset) > radius) {
        // With radius 200, an offset of 210 asks for step 1. Accepted, it becomes -190 and settles
        // from the other side; refused, or with no callback, it is held at 200.
        int d = offset >= 0 ? 1 : -1;
        if (onDirectionIncrement && onDirectionIncrement(d)) {
            offset -= 2 * radius * static_cast<float>(d);
        } else {
            offset = std::clamp(offset, -radius, radius);
            if (zeroVelocityOnRefusal) velocity = 0;
        }
    }
}

float RectAxisStart(const engine::RectTransform& rect, int axis) {
    glm::vec3 p = rect.Position();
    engine::Rect r = rect.GetRect();
    glm::vec3 scale = rect.LossyScale();
    return axis == 0 ? p.x - r.width * scale.x * 0.5f : p.y - r.height * scale.y * 0.5f;
}

void SnapListController::Describe(engine::Fields<SnapListController>& f) {
    f.Field("cycleAxis", &SnapListController::cycleAxis);
    f.Field("incrementRadius", &SnapListController::incrementRadius);
    f.Field("velocityDampRate", &SnapListController::velocityDampRate);
    f.Field("incrementSettleRate", &SnapListController::incrementSettleRate);
    f.Field("tapNavigation", &SnapListController::tapNavigation);
    f.Field("reverseInput", &SnapListController::reverseInput);
    f.Field("clickTravelThreshold", &SnapListController::clickTravelThreshold);
    f.Field("clickTimingThreshold", &SnapListController::clickTimingThreshold);
}

float SnapListController::posZero() const {
    auto* rt = dynamic_cast<engine::RectTransform*>(&GetTransform());
    return rt ? RectAxisStart(*rt, axis()) : 0.0f;
}

bool SnapListController::Paused() {
    if (!pause) return false;
    position = 0;
    velocity = 0;
    dragging = false;
    return true;
}

void SnapListController::OnBeginDrag(engine::ui::PointerEventData&) {
    if (Paused()) return;
    dragging = true;
}

void SnapListController::OnDrag(engine::ui::PointerEventData& data) {
    if (Paused()) return;
    float delta = data.delta[axis()];
    // Unless reversed, dragging towards lower coordinates raises the position and so leads to a
    // step of +1.
    position += reverseInput ? delta : -delta;
}

void SnapListController::OnEndDrag(engine::ui::PointerEventData& data) {
    if (Paused()) return;
    float delta = data.delta[axis()];
    velocity = reverseInput ? delta : -delta;
    dragging = false;
}

void SnapListController::OnPointerClick(engine::ui::PointerEventData& data) {
    if (Paused() || !tapNavigation || dragging) return;
    float t = data.position[axis()] - posZero();
    if (onDirectionIncrement && std::abs(t) > incrementRadius) onDirectionIncrement(t > 0 ? 1 : -1);
}

void SnapListController::OnPointerDown(engine::ui::PointerEventData& data) {
    if (Paused()) return;
    pointerDownTime = static_cast<float>(engine::Time::time);
    pointerDownPos = data.position;
}

void SnapListController::OnPointerUp(engine::ui::PointerEventData& data) {
    if (Paused() || !onFocusClick) return;
    glm::vec2 travel = data.position - pointerDownPos;
    float held = static_cast<float>(engine::Time::time) - pointerDownTime;
    // Travel is compared squared: a move of (4, 3) gives 25 and passes the default 32, while (4,
    // 4) gives 32 and fails.
    if (held < clickTimingThreshold && travel.x * travel.x + travel.y * travel.y < clickTravelThreshold &&
        std::abs(data.position[axis()] - posZero()) < incrementRadius)
        onFocusClick();
}

void SnapListController::Update() { Step(static_cast<float>(engine::Time::deltaTime)); }

void SnapListController::Step(float dt) {
    if (Paused()) return;
    // The first four members bind by reference, so Run's results land directly in this controller.
    CarouselStep{position, velocity, refVelocity, refSettle, incrementRadius, velocityDampRate, incrementSettleRate,
                 dragging, true}
        .Run(dt, onDirectionIncrement);
}

}  // namespace vg
