/*
 * Moves a layout group's padding and spacing toward one of two stored states, a step per frame.
 * SpacedLayoutGroup hides whether the group is a row, a column or a grid, so the tween works on
 * one padding and one 2D spacing. Awake puts the group straight into its starting state; Trigger
 * then picks a side and wakes Update, which steps from the current values and rebuilds the layout
 * until nothing is left to move.
 */
#include "ui/UILayoutGroupTween.h"

#include <cmath>
#include <glm/glm.hpp>
#include <glm/vec4.hpp>

#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/LayoutRebuilder.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(UILayoutGroupTween, "UILayoutGroupTween");

namespace {

// The order left, right, top, bottom must match the braces that turn the vector back into an
// offset in Update.
glm::vec4 AsPoint(const engine::ui::RectOffset& p) {
    return {float(p.left), float(p.right), float(p.top), float(p.bottom)};
}

}  // namespace

void UILayoutGroupTween::Padding::Describe(engine::Fields<Padding>& f) {
    f.Field("left", &Padding::left);
    f.Field("right", &Padding::right);
    f.Field("top", &Padding::top);
    f.Field("bottom", &Padding::bottom);
}

void UILayoutGroupTween::LayoutGroupTarget::Describe(engine::Fields<LayoutGroupTarget>& f) {
    f.Field("padding", &LayoutGroupTarget::padding);
    f.Field("spacing", &LayoutGroupTarget::spacing);
}

// Padding works for any layout group, spacing only for the kinds recognised here. A null group or
// another kind leaves those references empty, and its spacing then reads as zero.
UILayoutGroupTween::SpacedLayoutGroup::SpacedLayoutGroup(engine::ui::LayoutGroup* group) {
    layout = group;
    if (auto* xy = dynamic_cast<engine::ui::HorizontalOrVerticalLayoutGroup*>(group)) {
        xyLayout = xy;
        isHorizontal = dynamic_cast<engine::ui::HorizontalLayoutGroup*>(group) != nullptr;
    }
    if (auto* grid = dynamic_cast<engine::ui::GridLayoutGroup*>(group)) {
        gridLayout = grid;
        isGrid = true;
    }
}

glm::vec2 UILayoutGroupTween::SpacedLayoutGroup::Reachable(glm::vec2 value) const {
    if (gridLayout.Get()) return value;
    if (xyLayout.Get()) return isHorizontal ? glm::vec2(value.x, 0) : glm::vec2(0, value.y);
    return {0, 0};
}

glm::vec2 UILayoutGroupTween::SpacedLayoutGroup::Spacing() const {
    if (auto* g = gridLayout.Get()) return g->spacing;
    if (auto* xy = xyLayout.Get()) return isHorizontal ? glm::vec2(xy->spacing, 0) : glm::vec2(0, xy->spacing);
    return {0, 0};
}

void UILayoutGroupTween::SpacedLayoutGroup::SetSpacing(glm::vec2 value) {
    // A grid stores both axes; a row or column has a single number, so the other component of the
    // value is dropped.
    if (auto* g = gridLayout.Get()) g->spacing = value;
    else if (auto* xy = xyLayout.Get()) xy->spacing = isHorizontal ? value.x : value.y;
    if (auto* l = layout.Get()) l->SetDirty();
}

engine::ui::RectOffset UILayoutGroupTween::SpacedLayoutGroup::Padding() const {
    auto* l = layout.Get();
    return l ? l->padding : engine::ui::RectOffset{};
}

void UILayoutGroupTween::SpacedLayoutGroup::SetPadding(const engine::ui::RectOffset& value) {
    if (auto* l = layout.Get()) {
        l->padding = value;
        l->SetDirty();
    }
}

void UILayoutGroupTween::Describe(engine::Fields<UILayoutGroupTween>& f) {
    f.Field("from", &UILayoutGroupTween::from);
    f.Field("to", &UILayoutGroupTween::to);
    f.Field("speed", &UILayoutGroupTween::speed);
    f.Field("open", &UILayoutGroupTween::open);
    f.Field("fromIsInitial", &UILayoutGroupTween::fromIsInitial);
    f.Operation("Play", &UILayoutGroupTween::Play);
    f.Operation("Reverse", &UILayoutGroupTween::Reverse);
    f.Operation("Toggle", &UILayoutGroupTween::Toggle);
    f.Operation("Trigger", &UILayoutGroupTween::Trigger);
}

void UILayoutGroupTween::Awake() {
    layout = SpacedLayoutGroup(GetComponent<engine::ui::LayoutGroup>());
    // Must read the group before the lines below overwrite its padding and spacing.
    if (fromIsInitial) from = {Padding::From(layout.Padding()), layout.Spacing()};
    const LayoutGroupTarget& target = open ? from : to;
    layout.SetPadding(target.padding.ToOffset());
    layout.SetSpacing(target.spacing);
    Rebuild();
}

void UILayoutGroupTween::Play() { Trigger(true); }
void UILayoutGroupTween::Reverse() { Trigger(false); }
void UILayoutGroupTween::Toggle() { Trigger(!open); }

void UILayoutGroupTween::Trigger(bool forward) {
    open = forward;
    // Update starts from the group's current values, so a change of direction halfway turns back
    // from there without a jump.
    rested = false;
}

void UILayoutGroupTween::Rebuild() {
    if (auto* rect = dynamic_cast<engine::RectTransform*>(&GetTransform()))
        engine::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
}

void UILayoutGroupTween::Update() {
    if (rested || !layout.Layout()) return;
    // Assumes the tween is done; either part below that still had to move takes this back. The
    // frame that reaches the goal therefore also rebuilds, and the next one comes to rest.
    rested = true;
    const LayoutGroupTarget& target = open ? from : to;
    // Padding and spacing each get the full step, so one may finish before the other.
    float step = speed * engine::Time::deltaTime;

    engine::ui::RectOffset padding = layout.Padding();
    engine::ui::RectOffset wanted = target.padding.ToOffset();
    if (padding.Horizontal() != wanted.Horizontal() || padding.Vertical() != wanted.Vertical()) {
        glm::vec4 current = AsPoint(padding), goal = AsPoint(wanted);
        glm::vec4 d = goal - current;
        float distance = glm::length(d);
        glm::vec4 next = goal;
        if (distance > step && distance >= 1) {
            // The four sides move as one point along a straight line, sharing the step. With a
            // step of 0.25, a single side going from 0 to 20 would reach 0.25 and be cut back to 0
            // every frame; rounding toward the target makes it 1.
            next = current + d / distance * step;
            // Whole units, rounded toward the target, so even a slow tween arrives.
            // (A hair of tolerance: 600 x 1/60 s is one step of 10, not 10.000001.)
            for (int i = 0; i < 4; ++i) next[i] = d[i] > 0 ? std::ceil(next[i] - 1e-3f) : std::floor(next[i] + 1e-3f);
        }
        layout.SetPadding({int(next[0]), int(next[1]), int(next[2]), int(next[3])});
        rested = false;
    }

    glm::vec2 spacing = layout.Spacing();
    // A column cannot store a horizontal spacing. Without this filter, a target with one would
    // leave a gap that never closes, and the tween would never rest.
    glm::vec2 goalSpacing = layout.Reachable(target.spacing);
    glm::vec2 delta = goalSpacing - spacing;
    if (glm::dot(delta, delta) >= 1e-10f) {
        float distance = glm::length(delta);
        // The last step lands on the goal itself, so the spacing does not swing around it.
        layout.SetSpacing(distance <= step ? goalSpacing : spacing + delta / distance * step);
        rested = false;
    }
    if (!rested) Rebuild();
}

}  // namespace vg
