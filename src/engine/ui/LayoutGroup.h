/*
 * Sizes and places the children of a container: a calculation step fills totals for each axis, and
 * a set step positions the children from the top left. CalculateLayoutInputHorizontal has to run
 * first because it gathers the children that the later steps work on. The totals are kept between
 * the steps and read back through the size getters, so an enclosing group can treat a group as one
 * of its own elements.
 */
#pragma once

#include <glm/vec2.hpp>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/TextAnchor.h"

namespace engine::ui {

// Insets from each edge in whole units; left 10 and right 20 make Horizontal() 30, the width that
// is not available to the children.
struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    int Horizontal() const { return left + right; }
    int Vertical() const { return top + bottom; }
};

// The base of layout groups, the game's own ones included: children are the direct children
// that are themselves active and not ignoring layout, in sibling order.
class LayoutGroup : public Component, public ILayoutElement, public ILayoutController {
public:
    static void Describe(Fields<LayoutGroup>& f);
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // The getters only read stored totals, so they are as fresh as the last calculation. Before
    // the first one they return 0, which counts as an opinion, unlike -1. LayoutPriority stays at
    // 0 here, so a LayoutElement on the same object, with its default of 1, overrides whatever it
    // has set.
    float MinWidth() const override { return totalMin[0]; }
    float PreferredWidth() const override { return totalPreferred[0]; }
    float FlexibleWidth() const override { return totalFlexible[0]; }
    float MinHeight() const override { return totalMin[1]; }
    float PreferredHeight() const override { return totalPreferred[1]; }
    float FlexibleHeight() const override { return totalFlexible[1]; }

    // An override that skips the base call keeps the children of an earlier pass.
    void CalculateLayoutInputHorizontal() override;  // collects the children; derived classes extend
    void SetDirty();

    RectTransform& GetRectTransform() const;
    // Refers to the live list, so a later collection changes what the caller sees.
    const std::vector<RectTransform*>& RectChildren() const { return rectChildren; }

protected:
    void OnEnable() override;
    void OnDisable() override;

    // Called when this object's rectangle changed size since the last pass.
    virtual void OnRectTransformDimensionsChange() {}

    void SetLayoutInputForAxis(float min, float preferred, float flexible, int axis);
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float GetAlignmentOnAxis(int axis) const;
    // Places a child from the top left of this rectangle; a negative size keeps the child's own.
    static void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size = -1);

    // Borrowed pointers: the group does not own its children, and an entry is good only while that
    // child exists.
    std::vector<RectTransform*> rectChildren;
    // Index 0 is width and index 1 is height.
    glm::vec2 totalMin{0}, totalPreferred{0}, totalFlexible{0};

private:
    friend class LayoutRebuilder;
    // Private, so derived groups cannot disturb it; starting at -1 keeps it distinct from a real
    // size of 0.
    glm::vec2 lastSize{-1};
};

// Lines children up along one axis.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    static void Describe(Fields<HorizontalOrVerticalLayoutGroup>& f);
    float spacing = 0;
    bool childForceExpandWidth = true, childForceExpandHeight = true;
    bool childControlWidth = true, childControlHeight = true;
    bool reverseArrangement = false;

protected:
    // The axis is the dimension being worked on and isVertical the direction of the line, so
    // together they tell along from across: axis 1 with isVertical true is along the line.
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

private:
    void GetChildSizes(RectTransform& child, int axis, bool control, bool expand, float& min, float& pref, float& flex) const;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    // Adds no fields, so the inherited description is complete; a field added here has to be
    // described here too.
    static void Describe(Fields<HorizontalLayoutGroup>& f) { f.Inherit<HorizontalOrVerticalLayoutGroup>(); }
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    static void Describe(Fields<VerticalLayoutGroup>& f) { f.Inherit<HorizontalOrVerticalLayoutGroup>(); }
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

// Cells of one size in rows and columns.
class GridLayoutGroup : public LayoutGroup {
public:
    static void Describe(Fields<GridLayoutGroup>& f);
    // The values combine two bits, 1 for right and 2 for lower, which makes LowerRight 3; keep
    // that pattern when editing.
    enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };
    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;
    glm::vec2 cellSize{100, 100};
    glm::vec2 spacing{0, 0};
    Constraint constraint = Constraint::Flexible;
    // Counts columns or rows depending on the constraint; Flexible fixes neither.
    int constraintCount = 2;

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

}  // namespace engine::ui
