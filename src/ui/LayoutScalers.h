#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Ref.h"
#include "engine/ui/LayoutGroup.h"

namespace engine {
class SceneObject;
namespace render {
class Camera;
}
namespace ui {
class AspectRatioFitter;
class Canvas;
class RawImage;
class GridLayoutGroup;
}  // namespace ui
}  // namespace engine

namespace vg {

// The share of the way from aspect 4:3 (and narrower) to 2.333 (and wider): 0 to 1.
float AspectBlend(float width, float height);

// Grows its object with the screen's aspect: minimumScale at 4:3 and below, maximumScale at
// 2.333 and above.
class AspectRatioScaler : public engine::Component {
public:
    static void Describe(engine::Fields<AspectRatioScaler>& f);
    glm::vec2 res{0, 0};
    float minimumScale = 1, maximumScale = 1;
    void Step();

protected:
    void Update() override { Step(); }
};

// The same blend written into the aspect-ratio fitter beside it (or the scale without one).
class AspectRatioFitterScaler : public engine::Component {
public:
    static void Describe(engine::Fields<AspectRatioFitterScaler>& f);
    glm::vec2 res{0, 0};
    float minimumScale = 1, maximumScale = 1;
    void Step();

protected:
    void Awake() override;
    void Update() override { Step(); }

private:
    engine::ui::AspectRatioFitter* fitter = nullptr;
};

// Places its children on a circle, clockwise from the top, `arc` degrees in all.
class RadialLayoutGroup : public engine::Component {
public:
    static void Describe(engine::Fields<RadialLayoutGroup>& f);
    float arc = 360, offset = 0;
    bool alignToDirection = false;
    void Step();

protected:
    void Update() override { Step(); }
};

// A grid whose cells size themselves: expanded to fill the rectangle across a fixed number of
// columns or rows (which may follow the rectangle's or the screen's orientation), squared, or
// sized by a cell count.
class DynamicGridLayoutGroup : public engine::ui::GridLayoutGroup {
public:
    static void Describe(engine::Fields<DynamicGridLayoutGroup>& f);
    enum class OrientationConstraint : int32_t { None = 0, Rect = 1, Screen = 2 };
    bool forceExpandWidth = false, forceExpandHeight = false, equilateralize = false, autoResizeCells = false;
    glm::vec2 gridCount{1, 1};
    OrientationConstraint orientationConstraint = OrientationConstraint::None;

    void CalculateGridLayout();
    // The cell size for the current settings, children and rectangle (also used by the legacy
    // form): the first step of the calculation.
    static glm::vec2 ExpandedCells(engine::ui::GridLayoutGroup& grid, bool expandWidth, bool expandHeight,
                                   OrientationConstraint orientation);

protected:
    void OnRectTransformDimensionsChange() override { CalculateGridLayout(); }
};

// The same cell calculation beside an engine grid, each frame.
class DynamicGridLayoutGroupLegacy : public engine::Component {
public:
    static void Describe(engine::Fields<DynamicGridLayoutGroupLegacy>& f);
    bool forceExpandWidth = false, forceExpandHeight = false, equilateralize = false;
    DynamicGridLayoutGroup::OrientationConstraint orientationConstraint = DynamicGridLayoutGroup::OrientationConstraint::None;
    void CalculateGridLayout();

protected:
    void Update() override { CalculateGridLayout(); }

private:
    engine::ui::GridLayoutGroup* grid = nullptr;
    bool found = false;
};

// Shows a portrait or a landscape variant of a layout.
class AspectObjectHandler : public engine::Component {
public:
    static void Describe(engine::Fields<AspectObjectHandler>& f);
    bool manageOwnOrientationCheck = false;
    engine::Ref<engine::SceneObject> portraitObject, ladscapeObject;
    int orientation = 5;  // auto-rotation until checked
    glm::vec2 screenResolution{0, 0};

    // From the screen's orientation value: portrait 1, landscape 3 or 4.
    void CheckOrientation();
    void CheckOwnOrientation(bool forceUpdate);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    engine::Subscription orientationChanged;
};

// Scales a background quad to fill an orthographic camera's view.
class OrthoGraphicQuadScale : public engine::Component {
public:
    static void Describe(engine::Fields<OrthoGraphicQuadScale>& f);
    engine::Ref<engine::render::Camera> myCamera;
    float lastOrthosSize = 0;
    void UpdateScale();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    engine::Subscription orientationChanged;
};

// Crops a raw image's texture to its rectangle's aspect.
class RawImagePreserveAspect : public engine::Component {
public:
    static void Describe(engine::Fields<RawImagePreserveAspect>&) {}
    void Step();

protected:
    void Update() override { Step(); }
};

// Covers its parent's rectangle with width and height exchanged (for a child turned 90 degrees).
class RotationFitter : public engine::Component {
public:
    static void Describe(engine::Fields<RotationFitter>&) {}
    void Align();

protected:
    void Awake() override { Align(); }
    void LateUpdate() override;

private:
    glm::vec2 lastSize{-1, -1};
};

// Marks the layout element on its object as ignoring layout, then removes itself.
class IgnoreLayout : public engine::Component {
public:
    static void Describe(engine::Fields<IgnoreLayout>&) {}

protected:
    void Awake() override;
};

// Rectangle helpers for screens and pickups.
struct RectTransformExtension {
    static engine::Rect GetScreenRect(const engine::RectTransform& rect, const engine::ui::Canvas* canvas);
    static glm::vec3 WorldToCanvasPosition(const engine::RectTransform& canvasRect, const engine::render::Camera& camera,
                                           const glm::vec3& world);
    // Corners inside the screen, counting up to `max` (0: all four).
    static int CountCornersVisible(const engine::RectTransform& rect, int max);
    static bool IsVisible(const engine::RectTransform& rect) { return CountCornersVisible(rect, 1) > 0; }
};

}  // namespace vg
