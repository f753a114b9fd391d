#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/RectTransform.h"

namespace engine::ui {

// What a component says about the size its object wants. Negative values mean "no opinion";
// among the components of one object the highest priority with an opinion wins.
class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float MinWidth() const { return -1; }
    virtual float PreferredWidth() const { return -1; }
    virtual float FlexibleWidth() const { return -1; }
    virtual float MinHeight() const { return -1; }
    virtual float PreferredHeight() const { return -1; }
    virtual float FlexibleHeight() const { return -1; }
    virtual int LayoutPriority() const { return 0; }
};

// Something that sets rectangles during the layout pass: groups set their children, fitters
// their own object. Widths are all set before heights (texts wrap at the new widths).
class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};

// Overrides the sizes of its object in layout groups, or takes it out of their layout.
class LayoutElement : public Component, public ILayoutElement {
public:
    static void Describe(Fields<LayoutElement>& f);
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
    int layoutPriority = 1;

    float MinWidth() const override { return minWidth; }
    float PreferredWidth() const override { return preferredWidth; }
    float FlexibleWidth() const override { return flexibleWidth; }
    float MinHeight() const override { return minHeight; }
    float PreferredHeight() const override { return preferredHeight; }
    float FlexibleHeight() const override { return flexibleHeight; }
    int LayoutPriority() const override { return layoutPriority; }

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Sizes of an object as the layout sees them (axis 0 horizontal, 1 vertical).
struct LayoutUtility {
    static float GetMinSize(const RectTransform& rect, int axis);
    static float GetPreferredSize(const RectTransform& rect, int axis);  // never below the minimum
    static float GetFlexibleSize(const RectTransform& rect, int axis);
    static bool IgnoresLayout(const SceneObject& object);
};

}  // namespace engine::ui
