/*
 * Fits UI and background objects to the screen or to a rectangle: scale, fitter aspect, grid
 * cells, circular placement, texture rectangle, anchors and the active orientation variant. Some
 * components poll in Update or LateUpdate, while others act on a screen-change subscription held
 * from OnEnable to OnDisable or on a change of their rectangle. Several keep the last size they
 * handled and do nothing until it differs. The radial layout and both grids take their children
 * from one filter, and the two grids share one cell calculation, so a change to either helper
 * reaches all of its users.
 */
#include "ui/LayoutScalers.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutFitters.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(AspectRatioScaler, "AspectRatioScaler");
ENGINE_REGISTER_COMPONENT(AspectRatioFitterScaler, "AspectRatioFitterScaler");
ENGINE_REGISTER_COMPONENT(RadialLayoutGroup, "RadialLayoutGroup");
ENGINE_REGISTER_COMPONENT(DynamicGridLayoutGroup, "DynamicGridLayoutGroup");
ENGINE_REGISTER_COMPONENT(DynamicGridLayoutGroupLegacy, "DynamicGridLayoutGroupLegacy");
ENGINE_REGISTER_COMPONENT(AspectObjectHandler, "AspectObjectHandler");
ENGINE_REGISTER_COMPONENT(OrthoGraphicQuadScale, "OrthoGraphicQuadScale");
ENGINE_REGISTER_COMPONENT(RawImagePreserveAspect, "RawImagePreserveAspect");
ENGINE_REGISTER_COMPONENT(RotationFitter, "RotationFitter");
ENGINE_REGISTER_COMPONENT(IgnoreLayout, "IgnoreLayout");

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
glm::vec2 ScreenSize() { return {static_cast<float>(engine::Screen::Width()), static_cast<float>(engine::Screen::Height())}; }
// The limit is on the squared distance, so it amounts to 0.00001 pixel. Screen sizes are whole
// numbers, so a change of a single pixel already counts as different.
bool Near(glm::vec2 a, glm::vec2 b) {
    glm::vec2 d = a - b;
    return d.x * d.x + d.y * d.y < 1e-10f;
}
// Null when the object has a plain transform instead of a rectangle, so callers test the result
// before using it.
engine::RectTransform* RectOf(const engine::Component& c) { return dynamic_cast<engine::RectTransform*>(&c.GetTransform()); }

// Children that are themselves active and not ignoring layout, in order.
std::vector<engine::RectTransform*> LayoutChildren(const engine::Transform& t) {
    std::vector<engine::RectTransform*> out;
    for (size_t i = 0; i < t.ChildCount(); ++i) {
        auto* child = dynamic_cast<engine::RectTransform*>(t.GetChild(i));
        if (!child || !child->Owner().ActiveSelf()) continue;
        auto* element = child->Owner().GetComponent<engine::ui::LayoutElement>();
        // An object without a layout element takes part in the layout; only an element with its
        // flag set opts out.
        if (element && element->ignoreLayout) continue;
        out.push_back(child);
    }
    return out;
}
}  // namespace

// The aspect is capped first and then shifted down by 1.333, which keeps the result between 0 and
// 1. A 1920x1080 screen gives 1.778 - 1.333 = 0.445, a little under half way. A height of zero or
// less gives 0, so callers fall back to their minimum scale instead of dividing by zero.
float AspectBlend(float width, float height) {
    if (height <= 0) return 0;
    return std::max(0.0f, std::min(width / height, 2.333f) - 1.333f);
}

// ---- aspect scalers ----

void AspectRatioScaler::Describe(engine::Fields<AspectRatioScaler>& f) {
    f.Field("minimumScale", &AspectRatioScaler::minimumScale);
    f.Field("maximumScale", &AspectRatioScaler::maximumScale);
}

void AspectRatioScaler::Step() {
    glm::vec2 screen = ScreenSize();
    // The stored size starts at zero, so the first real screen size gets through. Later changes to
    // the two scale fields take effect only once the screen size changes or res is reset.
    if (Near(screen, res)) return;
    float scale = minimumScale + AspectBlend(screen.x, screen.y) * (maximumScale - minimumScale);
    GetTransform().SetLocalScale({scale, scale, scale});
    res = screen;
}

void AspectRatioFitterScaler::Describe(engine::Fields<AspectRatioFitterScaler>& f) {
    f.Field("minimumScale", &AspectRatioFitterScaler::minimumScale);
    f.Field("maximumScale", &AspectRatioFitterScaler::maximumScale);
}

void AspectRatioFitterScaler::Awake() { fitter = GetComponent<engine::ui::AspectRatioFitter>(); }

void AspectRatioFitterScaler::Step() {
    glm::vec2 screen = ScreenSize();
    if (Near(screen, res)) return;
    float value = minimumScale + AspectBlend(screen.x, screen.y) * (maximumScale - minimumScale);
    // The fitter is looked up once, in Awake. Without one the value becomes a flat scale, with z
    // left at 1.
    if (fitter) fitter->aspectRatio = value;
    else GetTransform().SetLocalScale({value, value, 1});
    res = screen;
}

// ---- radial ----

void RadialLayoutGroup::Describe(engine::Fields<RadialLayoutGroup>& f) {
    f.Field("arc", &RadialLayoutGroup::arc);
    f.Field("offset", &RadialLayoutGroup::offset);
    f.Field("alignToDirection", &RadialLayoutGroup::alignToDirection);
}

void RadialLayoutGroup::Step() {
    auto* rect = RectOf(*this);
    if (!rect) return;
    auto children = LayoutChildren(*rect);
    if (children.empty()) return;
    engine::Rect r = rect->GetRect();
    // Half the shorter side, so the circle stays within the rectangle in both directions. The
    // children's own sizes are not taken into account.
    float radius = std::min(r.width, r.height) / 2;
    auto n = static_cast<float>(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        // The step is arc / n, not arc / (n - 1), so on a full circle the last child does not land
        // on the first: four children with arc 360 sit at 90, 0, -90 and -180 degrees. With arc
        // 180 they sit at 90, 45, 0 and -45, one step short of the end of the arc.
        float a = (90 + offset - static_cast<float>(i) * arc / n) * kDegToRad;
        children[i]->SetLocalPosition({radius * std::cos(a), radius * std::sin(a), 0});
        // Up along the direction (z turned so that +y points at angle a), or no turn.
        children[i]->SetLocalRotation(alignToDirection ? glm::quat(glm::vec3(0, 0, a - 90 * kDegToRad)) : glm::quat(1, 0, 0, 0));
    }
}

// ---- dynamic grid ----

void DynamicGridLayoutGroup::Describe(engine::Fields<DynamicGridLayoutGroup>& f) {
    f.Inherit<engine::ui::GridLayoutGroup>();
    f.Field("forceExpandWidth", &DynamicGridLayoutGroup::forceExpandWidth);
    f.Field("forceExpandHeight", &DynamicGridLayoutGroup::forceExpandHeight);
    f.Field("equilateralize", &DynamicGridLayoutGroup::equilateralize);
    f.Field("autoResizeCells", &DynamicGridLayoutGroup::autoResizeCells);
    f.Field("gridCount", &DynamicGridLayoutGroup::gridCount);
    f.Field("orientationConstraint", &DynamicGridLayoutGroup::orientationConstraint);
}

// Besides returning a size, this can change the grid: with an orientation setting it overwrites
// grid.constraint. That happens only when at least one axis expands, because the early return
// comes first. An axis that does not expand keeps the grid's current cell size.
glm::vec2 DynamicGridLayoutGroup::ExpandedCells(engine::ui::GridLayoutGroup& grid, bool expandWidth, bool expandHeight,
                                                OrientationConstraint orientation) {
    glm::vec2 cell = grid.cellSize;
    if (!expandWidth && !expandHeight) return cell;
    engine::Rect r = grid.GetRectTransform().GetRect();
    using C = engine::ui::GridLayoutGroup::Constraint;
    if (orientation != OrientationConstraint::None) {
        glm::vec2 size = orientation == OrientationConstraint::Rect ? r.Size() : ScreenSize();
        // A portrait or square area fixes the number of columns, a wider one the number of rows.
        // The same constraintCount then serves for either.
        grid.constraint = size.x <= size.y ? C::FixedColumnCount : C::FixedRowCount;
    }
    int n = static_cast<int>(LayoutChildren(grid.GetTransform()).size());
    int k = std::max(1, grid.constraintCount);
    // Division rounded up, so a partly filled last line still gets its space: 7 children in 3
    // columns give (7 + 2) / 3 = 3 rows.
    int per = (n + k - 1) / k;
    int columns = 1, rows = 1;
    // Every constraint other than a fixed row count is handled as a fixed number of columns.
    if (grid.constraint == C::FixedRowCount) {
        rows = k;
        columns = per;
    } else {
        columns = k;
        rows = per;
    }
    // With no children the rounded-up count is 0, and the divisions below need at least 1.
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    // n cells have n - 1 gaps, so one spacing is added before dividing and taken off each cell
    // afterwards. Width 310, padding 20, spacing 10 and 3 columns give 300 / 3 - 10 = 90, and 3 *
    // 90 + 2 * 10 fills the 290 inside the padding. Height works the same way.
    if (expandWidth)
        cell.x = (r.width - static_cast<float>(grid.padding.Horizontal()) + grid.spacing.x) / static_cast<float>(columns) - grid.spacing.x;
    if (expandHeight)
        cell.y = (r.height - static_cast<float>(grid.padding.Vertical()) + grid.spacing.y) / static_cast<float>(rows) - grid.spacing.y;
    return cell;
}

// The expanded size is computed first, then squared or replaced. Squaring takes precedence, so
// autoResizeCells has no effect while equilateralize is set.
void DynamicGridLayoutGroup::CalculateGridLayout() {
    cellSize = ExpandedCells(*this, forceExpandWidth, forceExpandHeight, orientationConstraint);
    if (equilateralize) {
        // The shorter side is used so that the square does not exceed the computed cell in either
        // direction.
        float side = std::min(cellSize.x, cellSize.y);
        cellSize = {side, side};
    } else if (autoResizeCells) {
        engine::Rect r = GetRectTransform().GetRect();
        // Replaces both axes of the expanded size with an even split into gridCount cells,
        // whatever the number of children. Counts below 1 are raised to 1 to keep the division
        // valid.
        glm::vec2 count = glm::max(gridCount, glm::vec2(1));
        cellSize.x = (r.width - spacing.x * (count.x - 1) - static_cast<float>(padding.Horizontal())) / count.x;
        cellSize.y = (r.height - spacing.y * (count.y - 1) - static_cast<float>(padding.Vertical())) / count.y;
    }
    SetDirty();
}

void DynamicGridLayoutGroupLegacy::Describe(engine::Fields<DynamicGridLayoutGroupLegacy>& f) {
    f.Field("forceExpandWidth", &DynamicGridLayoutGroupLegacy::forceExpandWidth);
    f.Field("forceExpandHeight", &DynamicGridLayoutGroupLegacy::forceExpandHeight);
    f.Field("equilateralize", &DynamicGridLayoutGroupLegacy::equilateralize);
    f.Field("orientationConstraint", &DynamicGridLayoutGroupLegacy::orientationConstraint);
}

void DynamicGridLayoutGroupLegacy::CalculateGridLayout() {
    // The first call only looks up the grid, and sizing begins with the second. The flag also
    // records a failed lookup, so an object without a grid is not searched again every frame.
    if (!found) {
        grid = GetComponent<engine::ui::GridLayoutGroup>();
        found = true;
        return;
    }
    if (!grid) return;
    glm::vec2 cell = DynamicGridLayoutGroup::ExpandedCells(*grid, forceExpandWidth, forceExpandHeight, orientationConstraint);
    if (equilateralize) cell = glm::vec2(std::min(cell.x, cell.y));
    // This runs every frame, so the grid is marked dirty only when the size really differs;
    // otherwise it would be dirtied continually.
    if (cell != grid->cellSize) {
        grid->cellSize = cell;
        grid->SetDirty();
    }
}

// ---- orientation variants ----

void AspectObjectHandler::Describe(engine::Fields<AspectObjectHandler>& f) {
    f.Field("manageOwnOrientationCheck", &AspectObjectHandler::manageOwnOrientationCheck);
    f.Field("portraitObject", &AspectObjectHandler::portraitObject);
    f.Field("ladscapeObject", &AspectObjectHandler::ladscapeObject);
}

void AspectObjectHandler::OnEnable() {
    // The two modes exclude each other here: a component that manages its own check polls in
    // Update and takes no subscription.
    if (manageOwnOrientationCheck) {
        CheckOwnOrientation(true);
        return;
    }
    orientationChanged = engine::Screen::onChanged.Subscribe([this] { CheckOrientation(); });
    CheckOrientation();
}

// The subscribed callback captures this, so the subscription must not outlive the enabled period.
void AspectObjectHandler::OnDisable() { orientationChanged.Reset(); }
// Runs in both modes. In the self-managed one, the next Update decides again from the screen's
// width and height.
void AspectObjectHandler::Start() { CheckOrientation(); }
void AspectObjectHandler::Update() {
    if (manageOwnOrientationCheck) CheckOwnOrientation(true);
}

void AspectObjectHandler::CheckOrientation() {
    int o = static_cast<int>(engine::Screen::Orientation());
    engine::SceneObject* portrait = portraitObject.Get();
    engine::SceneObject* landscape = ladscapeObject.Get();
    // Any other orientation value leaves both objects as they are. Either reference may be empty.
    if (o == 1) {
        if (portrait) portrait->SetActive(true);
        if (landscape) landscape->SetActive(false);
    } else if (o == 3 || o == 4) {
        if (landscape) landscape->SetActive(true);
        if (portrait) portrait->SetActive(false);
    }
}

void AspectObjectHandler::CheckOwnOrientation(bool force) {
    glm::vec2 screen = ScreenSize();
    if (!force && screen == screenResolution) return;
    // Must be taken before screenResolution is overwritten below, or the comparison would always
    // succeed. A square screen counts as portrait.
    bool same = screen == screenResolution;
    // Landscape is reported as landscape-left (3), the value every listener acts on.
    int now = screen.x > screen.y ? 3 : 1;
    same = same && now == orientation;
    screenResolution = screen;
    orientation = now;
    if (same && !force) return;
    engine::SceneObject* portrait = portraitObject.Get();
    engine::SceneObject* landscape = ladscapeObject.Get();
    // The outgoing variant is hidden before the other is shown, so the two are not active together
    // during the switch.
    if (now == 1) {
        if (landscape) landscape->SetActive(false);
        if (portrait) portrait->SetActive(true);
    } else {
        if (portrait) portrait->SetActive(false);
        if (landscape) landscape->SetActive(true);
    }
}

// ---- orthographic background ----

void OrthoGraphicQuadScale::Describe(engine::Fields<OrthoGraphicQuadScale>& f) {
    f.Field("myCamera", &OrthoGraphicQuadScale::myCamera);
}

void OrthoGraphicQuadScale::OnEnable() {
    UpdateScale();
    orientationChanged = engine::Screen::onChanged.Subscribe([this] { UpdateScale(); });
}
void OrthoGraphicQuadScale::OnDisable() { orientationChanged.Reset(); }

void OrthoGraphicQuadScale::LateUpdate() {
    // Screen changes arrive through the subscription, but a change of the camera's size is found
    // by polling. Exact comparison works because the stored value is a plain copy of the camera's.
    if (myCamera.Get() && myCamera.Get()->orthographicSize != lastOrthosSize) UpdateScale();
}

void OrthoGraphicQuadScale::UpdateScale() {
    engine::render::Camera* cam = myCamera.Get();
    if (!cam || engine::Screen::Height() <= 0) return;
    float size = cam->orthographicSize;
    // orthographicSize is half the height of the view, hence the factor 2. At 1920x1080 with size
    // 5 the scale is about 17.78 by 10, which fits a quad one unit wide and high under an unscaled
    // parent.
    GetTransform().SetLocalScale({ScreenSize().x / ScreenSize().y * 2 * size, 2 * size, 1});
    lastOrthosSize = size;
}

// ---- raw image, rotation, ignore ----

void RawImagePreserveAspect::Step() {
    auto* image = GetComponent<engine::ui::RawImage>();
    auto* rect = RectOf(*this);
    if (!image || !rect || rect->GetRect().height <= 0) return;
    float a = rect->GetRect().width / rect->GetRect().height;
    if (a == 1) return;
    // The shorter axis shows the full 0 to 1 range and the longer one extends evenly past it,
    // keeping the texture centred: aspect 0.5 gives y -0.5 with height 2, aspect 2 gives x -0.5
    // with width 2. Only the rectangle's aspect enters, so proportions hold for a square texture.
    if (a < 1) image->SetUvRect({0, 0.5f - 0.5f / a, 1, 1 / a});
    else image->SetUvRect({0.5f - 0.5f * a, 0, a, 1});
}

void RotationFitter::LateUpdate() {
    auto* rect = RectOf(*this);
    if (!rect) return;
    glm::vec2 size = rect->GetRect().Size();
    // The anchors are fractions of the parent, so resizing the parent normally resizes this
    // rectangle too, and that is what gets noticed here. The initial -1 matches no real size.
    if (size != lastSize) {
        lastSize = size;
        Align();
    }
}

void RotationFitter::Align() {
    auto* rect = RectOf(*this);
    engine::SceneObject* parent = Owner().Parent();
    auto* parentRect = parent ? dynamic_cast<engine::RectTransform*>(&parent->GetTransform()) : nullptr;
    if (!rect || !parentRect || parentRect->GetRect().height <= 0) return;
    float a = parentRect->GetRect().width / parentRect->GetRect().height;
    // The anchor span is 1 / a of the parent's width and a times its height, which swaps the two.
    // For a 200x100 parent a is 2: x runs from 0.25 to 0.75, 100 wide, and y from -0.5 to 1.5, 200
    // high.
    rect->SetAnchors({0.5f - 0.5f / a, 0.5f - 0.5f * a}, {0.5f + 0.5f / a, 0.5f + 0.5f * a});
    rect->SetAnchoredPosition({0, 0});
    // Zero offsets put the edges exactly on the anchors, so the size comes from the anchors alone.
    rect->SetOffsetMin({0, 0});
    rect->SetOffsetMax({0, 0});
    // Read after the change, so that LateUpdate does not take this resize for a new one and align
    // again.
    lastSize = rect->GetRect().Size();
}

// The flag lives on the layout element, which is added if missing, so it stays in force after this
// component is gone. LayoutChildren reads the same flag.
void IgnoreLayout::Awake() {
    auto* element = GetComponent<engine::ui::LayoutElement>();
    if (!element) element = &Owner().AddComponent<engine::ui::LayoutElement>();
    element->ignoreLayout = true;
    engine::SceneObject::Destroy(this);
}

// ---- rectangle helpers ----

engine::Rect RectTransformExtension::GetScreenRect(const engine::RectTransform& rect, const engine::ui::Canvas* canvas) {
    auto corners = rect.GetWorldCorners();
    // Corners 0 and 2 are opposite, bottom left and top right, which is enough for a rectangle
    // that is not rotated. Without a canvas the world coordinates are used directly as screen
    // coordinates.
    glm::vec2 bl{corners[0]}, tr{corners[2]};
    if (canvas) {
        bl = canvas->WorldToScreenPoint(corners[0]);
        tr = canvas->WorldToScreenPoint(corners[2]);
    }
    return {bl.x, bl.y, tr.x - bl.x, tr.y - bl.y};
}

glm::vec3 RectTransformExtension::WorldToCanvasPosition(const engine::RectTransform& canvasRect,
                                                        const engine::render::Camera& camera, const glm::vec3& world) {
    glm::vec3 v = camera.WorldToViewportPoint(world);
    glm::vec2 size = canvasRect.GetRect().Size(), pivot = canvasRect.Pivot();
    // Viewport coordinates run from 0 to 1 across the view; subtracting the pivot's share makes
    // the result relative to the canvas pivot. On an 800x600 canvas with a centred pivot, viewport
    // (0.75, 0.5) becomes (200, 0).
    return {v.x * size.x - size.x * pivot.x, v.y * size.y - size.y * pivot.y, 0};
}

int RectTransformExtension::CountCornersVisible(const engine::RectTransform& rect, int max) {
    int count = 0;
    float w = static_cast<float>(engine::Screen::Width()), h = static_cast<float>(engine::Screen::Height());
    engine::ui::Canvas* canvas = rect.Owner().GetComponentInParent<engine::ui::Canvas>();
    for (const glm::vec3& corner : rect.GetWorldCorners()) {
        glm::vec2 p = canvas ? canvas->WorldToScreenPoint(corner) : glm::vec2(corner);
        // The left and bottom edges are inside, the right and top edges outside. A rectangle that
        // covers the screen exactly therefore has one corner that passes this test, the one at (0,
        // 0).
        if (p.x >= 0 && p.x < w && p.y >= 0 && p.y < h) ++count;
        if (count == max) break;
    }
    return count;
}

}  // namespace vg
