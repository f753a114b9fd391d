/*
 * Builds the meshes of circles, rounded rectangles and thick polylines, and lays out plain
 * rectangles as a capped bar or as a line between two points. The graphics share one path: a
 * setter stores a changed value and marks vertices or material dirty, and OnPopulateMesh later
 * rebuilds the whole mesh from the fields. The bar and the stretched line make no mesh; their
 * per-frame hooks write sizes, positions and anchors or rotation to RectTransforms instead.
 */
#include "ui/UIShapes.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/math/Maths.h"
#include "engine/scene/Fields.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"

namespace vg {

using engine::Color;
using engine::ui::Color32;
using engine::ui::UiVertex;
using engine::ui::VertexHelper;

ENGINE_REGISTER_COMPONENT(UICircle, "UICircle");
ENGINE_REGISTER_COMPONENT(UIRoundedRect, "UIRoundedRect");
ENGINE_REGISTER_COMPONENT(UICappedBar, "UICappedBar");
ENGINE_REGISTER_COMPONENT(CanvasLineRenderer, "CanvasLineRenderer");
ENGINE_REGISTER_COMPONENT(UILine, "UILine");

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

template <class T>
void SetIfChanged(T& field, const T& value, engine::ui::Graphic& g) {
    if (field == value) return;
    field = value;
    g.SetVerticesDirty();
}

// Takes the corners in order round the shape and splits it along the diagonal from 0 to 2. The
// start index is read first because the helper may already hold vertices.
void Quad(VertexHelper& vh, const glm::vec2 (&p)[4], Color32 c, const glm::vec2 (&uv)[4]) {
    int start = vh.CurrentVertCount();
    for (int i = 0; i < 4; ++i) vh.AddVert({p[i], 0}, c, uv[i]);
    vh.AddTriangle(start, start + 2, start + 1);
    vh.AddTriangle(start, start + 3, start + 2);
}
}  // namespace

// ---- UICircle ----

void UICircle::Describe(engine::Fields<UICircle>& f) {
    f.Inherit<engine::ui::Graphic>();
    f.Field("resolution", &UICircle::resolution_);
    f.Field("fillAmount", &UICircle::fillAmount_);
    f.Field("shapeFillMode", &UICircle::shapeFillMode_);
    f.Field("borderSize", &UICircle::borderSize_);
    f.Field("textureFillMode", &UICircle::textureFillMode_);
}

void UICircle::setResolution(int v) { SetIfChanged(resolution_, v, *this); }
void UICircle::setFillAmount(float v) { SetIfChanged(fillAmount_, v, *this); }
void UICircle::setShapeFillMode(ShapeFillMode v) { SetIfChanged(shapeFillMode_, v, *this); }
void UICircle::setBorderSize(float v) { SetIfChanged(borderSize_, v, *this); }
void UICircle::setTextureFillMode(TextureFillMode v) { SetIfChanged(textureFillMode_, v, *this); }
void UICircle::setTexture(engine::ui::UiTexture t) {
    if (t.handle == texture_.handle) return;
    texture_ = std::move(t);
    SetMaterialDirty();
}

void UICircle::OnPopulateMesh(VertexHelper& vh) {
    // Rounds down to whole segments: 0.3 of 32 is 9.6, so 9 are drawn. At least one keeps the next
    // division valid.
    int n = std::max(1, static_cast<int>(std::floor(fillAmount_ * static_cast<float>(resolution_))));
    // Spreads the exact arc over the rounded count, so it still ends at fillAmount: 0.3 * 360 / 9
    // gives steps of 12 degrees.
    float step = fillAmount_ * 360.0f / static_cast<float>(n);
    engine::Rect rect = GetRectTransform().GetRect();
    float radius = std::min(rect.width, rect.height) / 2;
    // Here borderSize is a share of the radius, not a length: 0.25 with radius 40 leaves a hole of
    // radius 30.
    float inner = (1 - borderSize_) * radius;
    bool border = shapeFillMode_ == ShapeFillMode::Border;
    Color32 c = Color32::From(color);
    glm::vec2 prevOuter{radius, 0}, prevInner{inner, 0};
    // Segment mode repeats the texture's corners on each segment. Fill mode maps the circle's
    // bounding square to 0..1, so with radius 50 the point (50, 0) gets (1, 0.5); a zero radius
    // takes the middle instead of dividing by zero.
    auto uvOf = [&](glm::vec2 p, int corner) {
        if (textureFillMode_ == TextureFillMode::Segment) return kSegmentUv[static_cast<size_t>(corner)];
        return radius > 0 ? (p / radius + glm::vec2(1)) / 2.0f : glm::vec2(0.5f);
    };
    for (int i = 1; i <= n; ++i) {
        float angle = static_cast<float>(i) * step * kDegToRad;
        glm::vec2 dir{std::cos(angle), std::sin(angle)};
        glm::vec2 outer = radius * dir;
        glm::vec2 in = border ? inner * dir : glm::vec2(0);
        const glm::vec2 pos[4] = {prevOuter, outer, in, prevInner};
        int start = vh.CurrentVertCount();
        // A filled segment is a triangle, so the fourth corner is left out. Neighbours share no
        // vertices, because in Segment mode the same point needs a different uv on either side.
        for (int k = 0; k < (border ? 4 : 3); ++k) vh.AddVert({pos[k], 0}, c, uvOf(pos[k], k));
        vh.AddTriangle(start, start + 2, start + 1);
        if (border) vh.AddTriangle(start, start + 3, start + 2);
        prevOuter = outer;
        prevInner = in;
    }
}

// ---- UIRoundedRect ----

void UIRoundedRect::Describe(engine::Fields<UIRoundedRect>& f) {
    f.Inherit<engine::ui::Graphic>();
    f.Field("cornerRadii", &UIRoundedRect::r);
    f.Field("cornerResolution", &UIRoundedRect::cornerResolution_);
    f.Field("shapeFillMode", &UIRoundedRect::shapeFillMode_);
    f.Field("borderSize", &UIRoundedRect::borderSize_);
}

void UIRoundedRect::setCornerRadii(const std::vector<float>& radii) {
    if (radii.size() != 4) return;  // the four corners or nothing
    for (int i = 0; i < 4; ++i) {
        auto n = static_cast<size_t>(i);
        if (r[n] == radii[n]) continue;
        r[n] = radii[n];
        // Clamps against the rectangle's size at this moment. The clamped value is what is stored,
        // so asking again for 80 on a 100 by 100 rectangle counts as a change and ends at 50
        // again.
        ValidateCorner(i);
    }
    SetVerticesDirty();
}
void UIRoundedRect::setCornerResolution(int v) { SetIfChanged(cornerResolution_, v, *this); }
void UIRoundedRect::setShapeFillMode(ShapeFillMode v) { SetIfChanged(shapeFillMode_, v, *this); }
void UIRoundedRect::setBorderSize(float v) { SetIfChanged(borderSize_, v, *this); }
void UIRoundedRect::setTexture(engine::ui::UiTexture t) {
    if (t.handle == texture_.handle) return;
    texture_ = std::move(t);
    SetMaterialDirty();
}

void UIRoundedRect::ValidateCorner(int i) {
    if (i < 0 || i > 3) return;
    engine::Rect rect = GetRectTransform().GetRect();
    r[static_cast<size_t>(i)] = std::clamp(r[static_cast<size_t>(i)], 0.0f, std::min(rect.width, rect.height) / 2);
}

void UIRoundedRect::OnPopulateMesh(VertexHelper& vh) {
    engine::RectTransform& rt = GetRectTransform();
    engine::Rect rect = rt.GetRect();
    float W = rect.width, H = rect.height;
    if (W <= 0 || H <= 0) return;
    int segments = std::max(1, cornerResolution_);
    bool simple = shapeFillMode_ == ShapeFillMode::Simple;
    float b = borderSize_;
    Color32 c = Color32::From(color);
    // Local corners in the order of the radii: bottom-left, top-left, top-right, bottom-right.
    auto corners = rt.GetLocalCorners();
    glm::vec2 middle = rect.Center();
    for (size_t i = 0; i < 4; ++i) {
        float ri = r[i];
        glm::vec2 corner{corners[i].x, corners[i].y};
        // Which way the corner lies from the rectangle's centre (for a centred pivot, the sign of
        // its coordinates), so that any pivot gives the same shape.
        glm::vec2 s{corner.x >= middle.x ? 1.0f : -1.0f, corner.y >= middle.y ? 1.0f : -1.0f};
        // The arc's centre lies one radius inwards on both axes: corner (-50, -50) with radius 10
        // gives (-40, -40).
        glm::vec2 centre = corner - s * ri;
        // Step 0 closes from (ri, 0): a zero-area quad on the arc's horizontal line.
        glm::vec2 prevOuter = centre + glm::vec2(ri, 0);
        glm::vec2 prevInner = centre + glm::vec2(ri - b, 0);
        for (int j = 0; j <= segments; ++j) {
            // Sweeps 0 to 90 degrees, and s mirrors that into the corner's own quadrant. With 8
            // segments the steps are 11.25 degrees.
            float a = static_cast<float>(j) * 90.0f / static_cast<float>(segments) * kDegToRad;
            glm::vec2 dir{s.x * std::cos(a), s.y * std::sin(a)};
            glm::vec2 outer = centre + dir * ri;
            // In a filled shape the inner point falls on the centre, which turns the quads into
            // slices of a fan; a border keeps it b inside the arc.
            glm::vec2 in = simple ? centre : centre + dir * (ri - b);
            const glm::vec2 p[4] = {prevOuter, outer, in, prevInner};
            glm::vec2 uv[4];
            for (int k = 0; k < 4; ++k) uv[k] = {p[k].x / W - 0.5f, p[k].y / H - 0.5f};
            Quad(vh, p, c, uv);
            prevOuter = outer;
            prevInner = in;
        }
    }
    // Straight parts, written from the bottom-left corner and shifted by the pivot.
    glm::vec2 shift = glm::vec2(W, H) * rt.Pivot();
    auto part = [&](glm::vec2 from, glm::vec2 to) {
        from -= shift;
        to -= shift;
        const glm::vec2 p[4] = {from, {to.x, from.y}, to, {from.x, to.y}};
        glm::vec2 uv[4];
        for (int k = 0; k < 4; ++k) uv[k] = {p[k].x / W + 0.5f, p[k].y / H + 0.5f};
        Quad(vh, p, c, uv);
    };
    // When filled, a strip is as deep as one corner's radius: left r[0], top r[1], right r[2],
    // bottom r[3]. With the middle part they tile the shape without gaps even for unequal radii,
    // so these bounds must change together. With r[0] = 10 and r[1] = 20, the left strip is 10
    // wide and stops 20 below the top, level with the top-left arc's centre.
    part({0, r[0]}, {simple ? r[0] : b, H - r[1]});
    part({r[1], H - (simple ? r[1] : b)}, {W - r[2], H});
    part({W - (simple ? r[2] : b), r[3]}, {W, H - r[2]});
    part({r[0], 0}, {W - r[3], simple ? r[3] : b});
    if (simple) part({r[0], r[3]}, {W - r[2], H - r[1]});
}

// ---- UICappedBar ----

void UICappedBar::Describe(engine::Fields<UICappedBar>& f) {
    f.Field("axis", &UICappedBar::axis);
    f.Field("cap1", &UICappedBar::cap1);
    f.Field("fill", &UICappedBar::fill);
    f.Field("cap2", &UICappedBar::cap2);
}

// Lays out again only when the size changes; the initial lastSize of (-1, -1) makes the first pass
// count as a change. A new axis or part alone needs a call to Layout.
void UICappedBar::LateUpdate() {
    auto* rt = dynamic_cast<engine::RectTransform*>(&GetTransform());
    if (!rt) return;
    glm::vec2 size = rt->GetRect().Size();
    if (size == lastSize) return;
    lastSize = size;
    Layout();
}

void UICappedBar::Layout() {
    auto* rt = dynamic_cast<engine::RectTransform*>(&GetTransform());
    if (!rt) return;
    engine::Rect rect = rt->GetRect();
    bool horizontal = axis == Axis::Horizontal || (axis == Axis::Flexible && rect.width > rect.height);
    float t = horizontal ? rect.height : rect.width;
    engine::RectTransform* parts[3] = {cap1.Get(), fill.Get(), cap2.Get()};
    for (int i = 0; i < 3; ++i) {
        engine::RectTransform* p = parts[i];
        if (!p) continue;
        float fi = static_cast<float>(i);
        // The caps are pinned to one end and stretched across the bar; the fill is stretched both
        // ways. For a 200 by 20 bar, t is 20: the caps become 20 by 20 and the fill 180 by 20,
        // from 10 to 190.
        if (i == 0) p->SetAnchors({0, 0}, horizontal ? glm::vec2(0, 1) : glm::vec2(1, 0));
        else if (i == 1) p->SetAnchors({0, 0}, {1, 1});
        else p->SetAnchors(horizontal ? glm::vec2(1, 0) : glm::vec2(0, 1), {1, 1});
        // The pivot runs 0, 0.5, 1 along the bar, so the zero anchored position puts each cap's
        // outer edge flush with its end and centres the fill.
        p->SetPivot(horizontal ? glm::vec2(fi * 0.5f, 0.5f) : glm::vec2(0.5f, fi * 0.5f));
        float along = i == 1 ? -t : t;
        p->SetSizeDelta(horizontal ? glm::vec2(along, 0) : glm::vec2(0, along));
        p->SetAnchoredPosition({0, 0});
    }
}

// ---- CanvasLineRenderer ----

void CanvasLineRenderer::Describe(engine::Fields<CanvasLineRenderer>& f) {
    f.Inherit<engine::ui::Graphic>();
    f.Field("linePositions", &CanvasLineRenderer::linePositions);
    f.Field("lineColors", &CanvasLineRenderer::lineColors);
    f.Field("lineWidths", &CanvasLineRenderer::lineWidths);
}

void CanvasLineRenderer::Awake() {
    if (!material) {
        material = std::make_shared<engine::ui::UiMaterial>();
        material->shader = "UI/Line";
        material->SetFloat("_Alpha", 1);
    }
}

void CanvasLineRenderer::setTexture(engine::ui::UiTexture t) {
    if (t.handle == m_Texture.handle) return;
    m_Texture = std::move(t);
    SetMaterialDirty();
    SetVerticesDirty();
}

void CanvasLineRenderer::AddLine(const std::vector<glm::vec3>& points, const Color& colour, float width) {
    // Adds one entry to each list per point, since they are read by the same index. The mesh joins
    // consecutive points throughout, so a second call carries on from the last point of the first.
    for (const auto& p : points) {
        linePositions.push_back(p);
        lineColors.push_back(colour);
        lineWidths.push_back(width);
    }
    SetAllDirty();
}

void CanvasLineRenderer::ClearLine() {
    linePositions.clear();
    lineColors.clear();
    lineWidths.clear();
}

void CanvasLineRenderer::SetAlpha(float alpha) {
    if (!material) Awake();
    // A shared material is cloned before the write, or its other holders would change alpha too.
    if (material.use_count() > 1) material = material->Clone();
    material->SetFloat("_Alpha", alpha);
    SetMaterialDirty();
}

glm::vec2 CanvasLineRenderer::LinevsLine(glm::vec2 p1, glm::vec2 p2, glm::vec2 p3, glm::vec2 p4) {
    if (p1.x == p2.x) p1.x -= 0.001f;
    if (p1.y == p2.y) p1.y -= 0.001f;
    if (p3.x == p4.x) p3.x += 0.001f;
    if (p3.y == p4.y) p3.y += 0.001f;
    float a1 = p2.y - p1.y, b1 = p1.x - p2.x, c1 = a1 * p1.x + b1 * p1.y;
    float a2 = p4.y - p3.y, b2 = p3.x - p4.x, c2 = a2 * p3.x + b2 * p3.y;
    // Solves a*x + b*y = c for both lines by Cramer's rule: (0, 0)-(2, 2) and (0, 2)-(2, 0) give
    // det -8 and the point (1, 1). A det of zero gives a result that is not finite, which the
    // caller has to test for.
    float det = a1 * b2 - a2 * b1;
    return {(b2 * c1 - b1 * c2) / det, (a1 * c2 - a2 * c1) / det};
}

void CanvasLineRenderer::OnPopulateMesh(VertexHelper& vh) {
    size_t n = std::min({linePositions.size(), lineColors.size(), lineWidths.size()});
    if (n == 0 || !Owner().ActiveInHierarchy()) return;
    std::vector<glm::vec2> left(n), right(n), dir(n, glm::vec2(0));
    for (size_t i = 1; i < n; ++i) {
        glm::vec2 d = glm::vec2(linePositions[i]) - glm::vec2(linePositions[i - 1]);
        if (lineWidths[i - 1] != lineWidths[i]) d = dir[i - 1];
        dir[i] = d;
        float len = glm::length(d);
        glm::vec2 u = len > 1e-5f ? d / len : glm::vec2(0);
        float hw = lineWidths[i] / 2;
        // The direction turned a quarter clockwise: heading along +x with width 4, left lies 2
        // above the point and right 2 below.
        glm::vec2 side{u.y, -u.x};
        glm::vec2 p{linePositions[i]};
        left[i] = p - side * hw;
        right[i] = p + side * hw;
        if (i == 1) {
            glm::vec2 p0{linePositions[0]};
            left[0] = p0 - side * hw;
            right[0] = p0 + side * hw;
            dir[0] = d;
        }
    }
    // Mitres where the widths of a point and both neighbours agree. Parallel offset lines (three
    // points in a row) have no usable crossing: such a point keeps its plain offsets.
    for (size_t i = 1; i + 1 < n; ++i) {
        if (lineWidths[i] != lineWidths[i - 1] || lineWidths[i] != lineWidths[i + 1]) continue;
        auto mitre = [&](glm::vec2& point, glm::vec2 next) {
            // Crosses this segment's edge line with the next one's: for (0, 0), (10, 0), (10, 10)
            // and width 2, the left edge moves from (10, 1) to about (9, 1). The next point must
            // still hold its plain offset, which the ascending loop ensures.
            glm::vec2 m = LinevsLine(point, point + dir[i], next, next + dir[i + 1]);
            // The distance limit stops long spikes at sharp turns: width 4 allows less than 17
            // units, otherwise the plain offset stays.
            if (std::isfinite(m.x) && std::isfinite(m.y) && glm::length(m - point) < 4 * lineWidths[i] + 1) point = m;
        };
        mitre(left[i], left[i + 1]);
        mitre(right[i], right[i + 1]);
    }
    for (size_t i = 1; i < n; ++i) {
        // A segment takes the flat colour of its end point, so the first point's colour is not
        // drawn.
        Color32 c = Color32::From(lineColors[i]);
        const glm::vec2 p[4] = {left[i - 1], left[i], right[i], right[i - 1]};
        const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        int start = vh.CurrentVertCount();
        for (int k = 0; k < 4; ++k) vh.AddVert({p[k], 0}, c, uv[k]);
        vh.AddTriangle(start, start + 1, start + 2);
        vh.AddTriangle(start + 2, start + 3, start);
    }
}

// ---- UILine ----

void UILine::Describe(engine::Fields<UILine>& f) {
    f.Field("targets", &UILine::targets);
    f.Field("points", &UILine::points);
}

void UILine::Step() {
    if (targets.size() < 2) targets.resize(2);
    if (points.size() < 2) points.resize(2, glm::vec2(0));
    // Anchored positions are used as they are, without conversion between parents, so the targets
    // need the same anchor frame as this rectangle.
    glm::vec2 start = targets[0].Get() ? targets[0].Get()->AnchoredPosition() : points[0];
    glm::vec2 end = targets[1].Get() ? targets[1].Get()->AnchoredPosition() : points[1];
    auto* rect = dynamic_cast<engine::RectTransform*>(&GetTransform());
    if (!rect) return;
    float distance = glm::length(end - start);
    glm::vec2 up = distance > 1e-5f ? (end - start) / distance : glm::vec2(0);
    // Turns the y axis towards the end: a line going right has up = (1, 0), which gives -90
    // degrees. Coinciding ends keep the earlier rotation and get zero length.
    if (distance > 1e-5f) rect->SetLocalRotation(glm::quat(glm::vec3(0, 0, std::atan2(-up.x, up.y))));
    rect->SetAnchoredPosition((start + end) * 0.5f);
    rect->SetSizeDelta({rect->SizeDelta().x, distance});
}

}  // namespace vg
