/*
 * Moves a content rectangle under a fixed view by changing its anchored position in answer to
 * drags, wheel steps and leftover velocity. UpdateBounds measures both rectangles in the view's
 * local space and caches them; CalculateOffset reads that cache without refreshing it, so its
 * callers measure first. While a drag is on, the pointer sets the position and LateUpdate derives
 * a velocity from the movement. After release LateUpdate springs, coasts or clamps the content,
 * and it also reports position changes, whichever path caused them.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/math/Maths.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdate.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(ScrollRect, "ScrollRect");

namespace {
// Turns a raw overshoot into a damped one that grows ever more slowly and stays below the view
// size. With an overshoot of 100 and a view of 200, 100 * 0.55 / 200 is 0.275, and (1 - 1 / 1.275)
// * 200 gives about 43. The sign follows the input.
float RubberDelta(float overStretching, float viewSize) {
    // An empty view would otherwise cause a division by zero.
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}
}  // namespace

void ScrollRect::Describe(Fields<ScrollRect>& f) {
    f.Field("content", &ScrollRect::content);
    f.Field("viewport", &ScrollRect::viewport);
    f.Field("horizontal", &ScrollRect::horizontal);
    f.Field("vertical", &ScrollRect::vertical);
    f.Field("movementType", &ScrollRect::movementType);
    f.Field("elasticity", &ScrollRect::elasticity);
    f.Field("inertia", &ScrollRect::inertia);
    f.Field("decelerationRate", &ScrollRect::decelerationRate);
    f.Field("scrollSensitivity", &ScrollRect::scrollSensitivity);
}

// An unset viewport falls back to this object's own rectangle; without a RectTransform there is
// nothing to measure against, so it throws.
RectTransform& ScrollRect::ViewRect() const {
    if (RectTransform* v = viewport.Get()) return *v;
    auto* rt = dynamic_cast<RectTransform*>(&GetTransform());
    if (!rt) throw std::logic_error("a scroll rect needs a RectTransform: " + Owner().Name());
    return *rt;
}

void ScrollRect::OnEnable() { dragging = false; }
// Dropping the velocity here keeps the content from coasting on when the component is enabled
// again.
void ScrollRect::OnDisable() {
    dragging = false;
    velocity = {0, 0};
}

// Takes the content's world corners into view space and boxes them, so its scale and rotation
// count. Without content the content box equals the view, which makes every offset zero.
void ScrollRect::UpdateBounds() {
    RectTransform& view = ViewRect();
    Rect v = view.GetRect();
    viewMin = v.Min();
    viewMax = v.Max();
    RectTransform* c = content.Get();
    if (!c) {
        contentMin = viewMin;
        contentMax = viewMax;
        return;
    }
    // Starts inside out so that the first corner sets both ends.
    glm::vec2 lo{std::numeric_limits<float>::max()}, hi{-std::numeric_limits<float>::max()};
    for (const auto& corner : c->GetWorldCorners()) {
        glm::vec2 p = glm::vec2(view.InverseTransformPoint(corner));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // Content smaller than the view behaves as if it filled it, placed by its pivot.
    glm::vec2 size = hi - lo, viewSize = viewMax - viewMin;
    glm::vec2 centre = (lo + hi) * 0.5f;
    for (int a = 0; a < 2; ++a) {
        float excess = viewSize[a] - size[a];
        if (excess > 0) {
            // A pivot of 0.5 keeps the centre, and other pivots shift it so that the pivot's side
            // stays put. Content from -30 to 30 with pivot 0 in a view 100 wide has an excess of
            // 40: the centre moves to 20 and the box becomes -30 to 70.
            centre[a] -= excess * (c->Pivot()[a] - 0.5f);
            size[a] = viewSize[a];
        }
    }
    contentMin = centre - size * 0.5f;
    contentMax = centre + size * 0.5f;
}

Rect ScrollRect::ViewBounds() {
    UpdateBounds();
    return {viewMin.x, viewMin.y, viewMax.x - viewMin.x, viewMax.y - viewMin.y};
}
Rect ScrollRect::ContentBounds() {
    UpdateBounds();
    return {contentMin.x, contentMin.y, contentMax.x - contentMin.x, contentMax.y - contentMin.y};
}

// Returns the correction that would make the content cover the view again after a move by delta.
// With a view of 0 to 100 and content of 0 to 300, a delta of 20 leaves a gap at the low end and
// yields -20. UpdateBounds pads small content, so both ends cannot show a gap at once. Axes that
// do not scroll yield zero.
glm::vec2 ScrollRect::CalculateOffset(glm::vec2 delta) const {
    glm::vec2 offset{0};
    if (movementType == MovementType::Unrestricted) return offset;
    glm::vec2 lo = contentMin, hi = contentMax;
    for (int a = 0; a < 2; ++a) {
        if (a == 0 ? !horizontal : !vertical) continue;
        lo[a] += delta[a];
        hi[a] += delta[a];
        if (lo[a] > viewMin[a] + 0.001f) offset[a] = viewMin[a] - lo[a];
        else if (hi[a] < viewMax[a] - 0.001f) offset[a] = viewMax[a] - hi[a];
    }
    return offset;
}

// Axes that do not scroll keep their present coordinate. The bounds are measured again after a
// move, so the cache matches the new position.
void ScrollRect::SetContentAnchoredPosition(glm::vec2 position) {
    RectTransform* c = content.Get();
    if (!c) return;
    if (!horizontal) position.x = c->AnchoredPosition().x;
    if (!vertical) position.y = c->AnchoredPosition().y;
    if (position != c->AnchoredPosition()) {
        c->SetAnchoredPosition(position);
        UpdateBounds();
    }
}

// Without a canvas above, screen coordinates serve as world coordinates. On false, local is left
// unset and callers must give up.
bool ScrollRect::ScreenToViewLocal(glm::vec2 screen, glm::vec2& local) const {
    Canvas* canvas = Owner().GetComponentInParent<Canvas>();
    glm::vec3 world{screen, 0};
    if (canvas && !canvas->ScreenToWorldPoint(screen, world)) return false;
    local = glm::vec2(ViewRect().InverseTransformPoint(world));
    return true;
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& data) {
    if (data.button != PointerEventData::InputButton::Left) return;
    velocity = {0, 0};
}

// Records the pointer and content positions that OnDrag measures from. If the pointer cannot be
// mapped, dragging stays false and the drag events that follow are ignored.
void ScrollRect::OnBeginDrag(PointerEventData& data) {
    if (data.button != PointerEventData::InputButton::Left || !IsActiveAndEnabled() || !content.Get()) return;
    UpdateBounds();
    if (!ScreenToViewLocal(data.position, pointerStartLocalCursor)) return;
    contentStartPosition = content.Get()->AnchoredPosition();
    dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& data) {
    if (!dragging || data.button != PointerEventData::InputButton::Left || !IsActiveAndEnabled() || !content.Get()) return;
    glm::vec2 local;
    if (!ScreenToViewLocal(data.position, local)) return;
    UpdateBounds();
    // Worked out from the start of the drag, not added up per event, so movement cut off at an
    // edge does not build up as drift between pointer and content.
    glm::vec2 position = contentStartPosition + (local - pointerStartLocalCursor);
    // The cached bounds belong to the present position, so the offset is asked for the step from
    // there.
    glm::vec2 offset = CalculateOffset(position - content.Get()->AnchoredPosition());
    position += offset;
    // The offset has put the content exactly at the edge; elastic movement gives back a damped
    // part of the overshoot.
    if (movementType == MovementType::Elastic) {
        glm::vec2 viewSize = viewMax - viewMin;
        if (offset.x != 0) position.x -= RubberDelta(offset.x, viewSize.x);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, viewSize.y);
    }
    SetContentAnchoredPosition(position);
}

// Velocity is kept, so LateUpdate can let the content coast after release.
void ScrollRect::OnEndDrag(PointerEventData& data) {
    if (data.button != PointerEventData::InputButton::Left) return;
    dragging = false;
}

void ScrollRect::OnScroll(PointerEventData& data) {
    if (!IsActiveAndEnabled() || !content.Get()) return;
    UpdateBounds();
    glm::vec2 delta = data.scrollDelta;
    // Wheel up shows what is above: the content moves down.
    delta.y *= -1;
    // With one scrolling axis, the stronger wheel direction drives it: a delta of (3, -1) on a
    // vertical list becomes (0, 3).
    if (vertical && !horizontal) {
        if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    glm::vec2 position = content.Get()->AnchoredPosition() + delta * scrollSensitivity * 20.0f;
    // Only clamped content is corrected at once; elastic content may overshoot here and LateUpdate
    // pulls it back.
    if (movementType == MovementType::Clamped) position += CalculateOffset(position - content.Get()->AnchoredPosition());
    SetContentAnchoredPosition(position);
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content.Get();
    if (!c) return;
    // Layout may resize or move the content, so it has to run before the bounds are measured.
    CanvasUpdate::RunLayout();
    UpdateBounds();
    float dt = Time::unscaledDeltaTime;
    glm::vec2 offset = CalculateOffset({0, 0});
    glm::vec2 before = c->AnchoredPosition();
    if (!dragging && dt > 0 && (offset != glm::vec2(0) || velocity != glm::vec2(0))) {
        glm::vec2 position = c->AnchoredPosition();
        for (int a = 0; a < 2; ++a) {
            if (movementType == MovementType::Elastic && offset[a] != 0) {
                float speed = velocity[a];
                float smooth = elasticity;
                // Velocity doubles as the spring's running speed, so coasting content passes into
                // the pull-back without a jump. The target is the edge, and elasticity is the
                // smoothing time.
                position[a] = Maths::SmoothDamp(position[a], position[a] + offset[a], speed, smooth, dt);
                if (std::abs(speed) < 1) speed = 0;
                velocity[a] = speed;
            } else if (inertia) {
                // Raising the rate to dt makes the slowdown independent of frame rate: at 0.135, a
                // speed of 1000 drops to 135 after one second. Speeds below 1 are cut to zero so
                // that movement ends.
                velocity[a] *= std::pow(decelerationRate, dt);
                if (std::abs(velocity[a]) < 1) velocity[a] = 0;
                position[a] += velocity[a] * dt;
            } else {
                velocity[a] = 0;
            }
        }
        if (movementType == MovementType::Clamped) {
            glm::vec2 o = CalculateOffset(position - c->AnchoredPosition());
            position += o;
            for (int a = 0; a < 2; ++a)
                if (o[a] != 0) velocity[a] = 0;
        }
        SetContentAnchoredPosition(position);
    }
    if (dragging && inertia && dt > 0) {
        // Blends towards the speed of this frame to smooth out jitter. A frame of 0.02 s takes a
        // fifth of the difference; from 0.1 s on the new speed is taken whole.
        glm::vec2 newVelocity = (c->AnchoredPosition() - prevPosition) / dt;
        velocity = velocity + (newVelocity - velocity) * std::min(1.0f, dt * 10);
    }
    if (!horizontal) velocity.x = 0;
    if (!vertical) velocity.y = 0;
    // Comparing with prevPosition catches moves made by drags, the wheel or setters since the last
    // call. Handlers run before prevPosition is stored, so a move they make raises no further
    // event.
    if (c->AnchoredPosition() != prevPosition || c->AnchoredPosition() != before) onValueChanged.Raise(NormalizedPosition());
    prevPosition = c->AnchoredPosition();
}

// The part of the content below the view's low edge, as a share of what does not fit. Content from
// -50 to 250 in a view of 0 to 100 hides 200, so the result is 50 / 200 = 0.25. Overshoot gives
// values outside 0 to 1.
float ScrollRect::HorizontalNormalizedPosition() {
    UpdateBounds();
    float hidden = (contentMax.x - contentMin.x) - (viewMax.x - viewMin.x);
    if (hidden <= 0.001f) return viewMin.x > contentMin.x ? 1.0f : 0.0f;
    return (viewMin.x - contentMin.x) / hidden;
}
float ScrollRect::VerticalNormalizedPosition() {
    UpdateBounds();
    float hidden = (contentMax.y - contentMin.y) - (viewMax.y - viewMin.y);
    if (hidden <= 0.001f) return viewMin.y > contentMin.y ? 1.0f : 0.0f;
    return (viewMin.y - contentMin.y) / hidden;
}
glm::vec2 ScrollRect::NormalizedPosition() { return {HorizontalNormalizedPosition(), VerticalNormalizedPosition()}; }

// Finds where the content's low edge must lie for the value and moves it there. With 200 hidden
// and the view starting at 0, a value of 0.5 asks for -100; content starting at -50 moves by -50.
// The value is not clamped.
void ScrollRect::SetNormalizedAxis(float value, int axis) {
    RectTransform* c = content.Get();
    if (!c) return;
    UpdateBounds();
    float hidden = (contentMax[axis] - contentMin[axis]) - (viewMax[axis] - viewMin[axis]);
    float targetMin = viewMin[axis] - value * hidden;
    float delta = targetMin - contentMin[axis];
    if (std::abs(delta) < 0.001f) return;
    // The content's parent is the viewport in every sensible set-up; scale the step if not.
    glm::vec3 stepLocal = ViewRect().TransformVector(axis == 0 ? glm::vec3(delta, 0, 0) : glm::vec3(0, delta, 0));
    // The step is in view space but the anchored position is in the parent's, so it goes through
    // world space.
    glm::vec3 inParent = c->Parent() ? c->Parent()->InverseTransformVector(stepLocal) : stepLocal;
    glm::vec2 ap = c->AnchoredPosition();
    ap[axis] += axis == 0 ? inParent.x : inParent.y;
    c->SetAnchoredPosition(ap);
    UpdateBounds();
    // Leftover speed would carry the content away from the position just set.
    velocity[axis] = 0;
}
void ScrollRect::SetHorizontalNormalizedPosition(float v) { SetNormalizedAxis(v, 0); }
void ScrollRect::SetVerticalNormalizedPosition(float v) { SetNormalizedAxis(v, 1); }
void ScrollRect::SetNormalizedPosition(glm::vec2 v) {
    SetNormalizedAxis(v.x, 0);
    SetNormalizedAxis(v.y, 1);
}

}  // namespace engine::ui
