/*
 * Builds the meshes of sprite images and raw textures and measures sprites for layout. Setters
 * store a value and mark the mesh dirty; the mesh is filled later, when OnPopulateMesh picks one
 * of the drawing paths by image type. The simple path and the filled path with a sprite share
 * DrawingRect, which applies padding and aspect, while slicing stretches over the full rectangle.
 * Sizes in sprite pixels become canvas units through PixelsPerUnit, which serves both the
 * preferred size and the slice borders.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RenderBridge.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(Image, "Image");
ENGINE_REGISTER_COMPONENT(RawImage, "RawImage");

void Image::Describe(Fields<Image>& f) {
    f.Inherit<Graphic>();
    f.Field("sprite", &Image::sprite);
    f.Field("imageType", &Image::type);  // not "type": in templates that names the component
    f.Field("preserveAspect", &Image::preserveAspect);
    f.Field("fillCenter", &Image::fillCenter);
    f.Field("fillMethod", &Image::fillMethod);
    f.Field("fillOrigin", &Image::fillOrigin);
    f.Field("fillAmount", &Image::fillAmount);
    f.Field("fillClockwise", &Image::fillClockwise);
    f.Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier);
}

void Image::SetSprite(std::shared_ptr<Sprite> value) {
    if (value == sprite) return;
    sprite = std::move(value);
    // The preferred size comes from the sprite, so the layout is marked dirty along with the
    // vertices.
    SetAllDirty();
}
void Image::SetType(Type value) {
    type = value;
    SetVerticesDirty();
}
void Image::SetPreserveAspect(bool value) {
    preserveAspect = value;
    SetVerticesDirty();
}
void Image::SetFillCenter(bool value) {
    fillCenter = value;
    SetVerticesDirty();
}
void Image::SetFillMethod(FillMethod value) {
    fillMethod = value;
    SetVerticesDirty();
}
void Image::SetFillOrigin(int value) {
    fillOrigin = value;
    SetVerticesDirty();
}
void Image::SetFillAmount(float value) {
    // Clamping comes before the comparison, so repeated values beyond the range, such as 1.2 on a
    // full image, don't rebuild the mesh.
    value = std::clamp(value, 0.0f, 1.0f);
    if (value == fillAmount) return;
    fillAmount = value;
    SetVerticesDirty();
}
void Image::SetFillClockwise(bool value) {
    fillClockwise = value;
    SetVerticesDirty();
}
void Image::SetPixelsPerUnitMultiplier(float value) {
    // The lower bound keeps the divisions by PixelsPerUnit away from zero and from negative sizes.
    pixelsPerUnitMultiplier = std::max(0.01f, value);
    SetVerticesDirty();
}

// Gives sprite pixels per canvas unit. A sprite at 200 on a canvas with reference 100 and
// multiplier 1 gives 2, so 64 pixels take 32 units. Without a sprite or a canvas, 100 stands in
// for the missing number.
float Image::PixelsPerUnit() const {
    float spritePpu = sprite ? sprite->pixelsPerUnit : 100;
    float reference = 100;
    if (Canvas* c = GetCanvas()) reference = c->referencePixelsPerUnit;
    return spritePpu / reference * pixelsPerUnitMultiplier;
}

float Image::PreferredWidth() const { return sprite ? sprite->rect.width / PixelsPerUnit() : 0; }
float Image::PreferredHeight() const { return sprite ? sprite->rect.height / PixelsPerUnit() : 0; }

void Image::SetNativeSize() {
    if (!sprite) return;
    RectTransform& rt = GetRectTransform();
    // Bringing both anchors together makes the size delta the whole size instead of an addition to
    // a stretched span.
    rt.SetAnchorMax(rt.AnchorMin());
    rt.SetSizeDelta({PreferredWidth(), PreferredHeight()});
}

Rect Image::DrawingRect() const {
    Rect r = GetRectTransform().GetRect();
    if (!sprite || sprite->rect.width <= 0 || sprite->rect.height <= 0) return r;
    glm::vec2 size = sprite->Size();
    // Padding in left, bottom, right, top order becomes a fraction of the sprite size, so it
    // scales with whatever rectangle is drawn.
    glm::vec4 pad = sprite->padding / glm::vec4(size.x, size.y, size.x, size.y);
    if (preserveAspect) {
        // The axis with room to spare shrinks and the pivot decides where the slack goes. A square
        // sprite in a 200 by 100 rectangle with pivot 0.5 becomes 100 wide and moves right by 50.
        float spriteRatio = size.x / size.y, rectRatio = r.width / r.height;
        if (spriteRatio > rectRatio) {
            float h = r.width / spriteRatio;
            r.y += (r.height - h) * GetRectTransform().Pivot().y;
            r.height = h;
        } else {
            float w = r.height * spriteRatio;
            r.x += (r.width - w) * GetRectTransform().Pivot().x;
            r.width = w;
        }
    }
    return {r.x + r.width * pad.x, r.y + r.height * pad.y, r.width * (1 - pad.x - pad.z), r.height * (1 - pad.y - pad.w)};
}

void Image::OnPopulateMesh(VertexHelper& vh) {
    Color32 c = Color32::From(color);
    // Without a sprite a filled image still honours its amount; the other types fall back to the
    // plain quad.
    if (!sprite) {
        if (type == Type::Filled) Filled(vh, c);
        else Graphic::OnPopulateMesh(vh);
        return;
    }
    switch (type) {
        case Type::Simple: Simple(vh, c); break;
        case Type::Sliced:
        case Type::Tiled: Sliced(vh, c); break;  // tiling is drawn as slicing
        case Type::Filled: Filled(vh, c); break;
    }
}

void Image::Simple(VertexHelper& vh, Color32 c) {
    Rect r = DrawingRect();
    glm::vec4 uv = sprite->OuterUv();
    vh.AddRect(r.Min(), r.Max(), c, {uv.x, uv.y}, {uv.z, uv.w});
}

// Cuts the rectangle into three columns and three rows: corners keep their size, edges stretch
// along one axis and the middle along both.
void Image::Sliced(VertexHelper& vh, Color32 c) {
    Rect r = GetRectTransform().GetRect();
    glm::vec4 outer = sprite->OuterUv();
    glm::vec2 texSize{static_cast<float>(std::max(1, sprite->texture.width)), static_cast<float>(std::max(1, sprite->texture.height))};
    glm::vec4 b = sprite->border;  // left, bottom, right, top in pixels
    // With no border there is nothing to slice. This path goes through DrawingRect, so padding and
    // aspect apply here, unlike in the grid below.
    if (b == glm::vec4(0)) {
        Simple(vh, c);
        return;
    }
    glm::vec4 inner{outer.x + b.x / texSize.x, outer.y + b.y / texSize.y, outer.z - b.z / texSize.x, outer.w - b.w / texSize.y};
    // Two scales of the same border are in use: texture fractions for the uv cuts above, canvas
    // units for the positions here.
    glm::vec4 bu = b / PixelsPerUnit();
    // Borders larger than the rectangle shrink in proportion.
    float sx = bu.x + bu.z > r.width && bu.x + bu.z > 0 ? r.width / (bu.x + bu.z) : 1.0f;
    float sy = bu.y + bu.w > r.height && bu.y + bu.w > 0 ? r.height / (bu.y + bu.w) : 1.0f;
    // With left and right borders of 30 in a width of 40, the factor is 40 / 60, each border
    // becomes 20 and no width is left for the middle.
    bu.x *= sx;
    bu.z *= sx;
    bu.y *= sy;
    bu.w *= sy;
    float xs[4] = {r.x, r.x + bu.x, r.x + r.width - bu.z, r.x + r.width};
    float ys[4] = {r.y, r.y + bu.y, r.y + r.height - bu.w, r.y + r.height};
    float us[4] = {outer.x, inner.x, inner.z, outer.z};
    float vs[4] = {outer.y, inner.y, inner.w, outer.w};
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 3; ++y) {
            if (!fillCenter && x == 1 && y == 1) continue;
            // Shrunken or zero borders leave empty columns or rows, which would only add quads
            // without area.
            if (xs[x + 1] - xs[x] <= 0 || ys[y + 1] - ys[y] <= 0) continue;
            vh.AddRect({xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, c, {us[x], vs[y]}, {us[x + 1], vs[y + 1]});
        }
    }
}

namespace {

// Where a ray from `c` at `angle` leaves the rectangle.
glm::vec2 RayExit(const Rect& r, glm::vec2 c, float angle) {
    glm::vec2 d{std::cos(angle), std::sin(angle)};
    // The nearest side in the direction of travel wins. From the centre (50, 25) of a 100 by 50
    // rectangle at 45 degrees, the top is reached before the right side, at (75, 50). Components
    // close to zero are left out to avoid dividing by them.
    float t = std::numeric_limits<float>::max();
    if (d.x > 1e-6f) t = std::min(t, (r.x + r.width - c.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, (r.x - c.x) / d.x);
    if (d.y > 1e-6f) t = std::min(t, (r.y + r.height - c.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, (r.y - c.y) / d.y);
    if (t == std::numeric_limits<float>::max() || t < 0) t = 0;
    return c + d * t;
}

}  // namespace

// Draws the part of the rectangle given by the fill amount: a shortened quad for the linear
// methods, a triangle fan around a corner, edge middle or centre for the radial ones.
void Image::Filled(VertexHelper& vh, Color32 c) {
    if (fillAmount <= 0.001f) return;
    Rect r = sprite ? DrawingRect() : GetRectTransform().GetRect();
    glm::vec4 uv = sprite ? sprite->OuterUv() : glm::vec4(0, 0, 1, 1);
    // Takes the uv from the position within the full rectangle, so a partial fill reveals part of
    // the sprite instead of squeezing all of it in.
    auto uvAt = [&](glm::vec2 p) {
        float tx = r.width > 0 ? (p.x - r.x) / r.width : 0, ty = r.height > 0 ? (p.y - r.y) / r.height : 0;
        return glm::vec2(uv.x + (uv.z - uv.x) * tx, uv.y + (uv.w - uv.y) * ty);
    };
    if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
        glm::vec2 lo = r.Min(), hi = r.Max();
        int axis = fillMethod == FillMethod::Horizontal ? 0 : 1;
        float len = (hi[axis] - lo[axis]) * fillAmount;
        // Origin 1 keeps the high end fixed and any other value the low end. At a quarter of a 200
        // wide rectangle, origin 1 leaves the rightmost 50.
        if (fillOrigin == 1) lo[axis] = hi[axis] - len;
        else hi[axis] = lo[axis] + len;
        vh.AddRect(lo, hi, c, uvAt(lo), uvAt(hi));
        return;
    }
    constexpr float pi = glm::pi<float>();
    glm::vec2 centre;
    float start, sweep;
    // Angles grow counter-clockwise, so a clockwise fill sweeps through negative ones.
    float dir = fillClockwise ? -1.0f : 1.0f;
    int o = std::clamp(fillOrigin, 0, 3);
    if (fillMethod == FillMethod::Radial90) {
        const glm::vec2 corners[4] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
        const float diagonal[4] = {pi / 4, -pi / 4, -3 * pi / 4, 3 * pi / 4};
        centre = corners[o];
        // The diagonal points into the rectangle and the start lies 45 degrees to one side of it.
        // From the bottom left, clockwise starts straight up and ends pointing right; the other
        // direction swaps the two.
        start = diagonal[o] - dir * pi / 4;
        sweep = dir * pi / 2 * fillAmount;
    } else if (fillMethod == FillMethod::Radial180) {
        const glm::vec2 edges[4] = {{r.x + r.width / 2, r.y}, {r.x, r.y + r.height / 2},
                                    {r.x + r.width / 2, r.y + r.height}, {r.x + r.width, r.y + r.height / 2}};
        const float normal[4] = {pi / 2, 0, -pi / 2, pi};
        centre = edges[o];
        // The normal points inward from the edge, so the sweep starts along that edge. Clockwise
        // from the bottom it runs from left over up to right.
        start = normal[o] - dir * pi / 2;
        sweep = dir * pi * fillAmount;
    } else {
        const float startAngle[4] = {-pi / 2, 0, pi / 2, pi};
        centre = r.Center();
        start = startAngle[o];
        sweep = dir * 2 * pi * fillAmount;
    }
    // The angles to the corners that fall inside the sweep become extra fan points.
    std::vector<float> angles{0};
    // Without these points the triangles would cut straight across a corner.
    const glm::vec2 corners[4] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    for (const auto& k : corners) {
        glm::vec2 d = k - centre;
        // For a 90 degree fill one corner is the centre itself and has no direction.
        if (glm::length(d) < 1e-4f) continue;
        float a = std::atan2(d.y, d.x) - start;
        // Offset along the sweep direction in [0, 2 pi).
        float along = std::fmod(dir * a, 2 * pi);
        // The remainder keeps the sign of its input. Clockwise from the bottom of a square, the
        // top left corner lies at -225 degrees, which becomes 135.
        if (along < 0) along += 2 * pi;
        // The margins at both ends keep a corner from doubling the first or last rim point.
        if (along > 1e-4f && along < std::abs(sweep) - 1e-4f) angles.push_back(along);
    }
    angles.push_back(std::abs(sweep));
    std::sort(angles.begin(), angles.end());
    // The mesh may already hold vertices, so the indices are offset by their count.
    int centreIndex = vh.CurrentVertCount();
    vh.AddVert({centre.x, centre.y, 0}, c, uvAt(centre));
    for (float along : angles) {
        glm::vec2 p = RayExit(r, centre, start + dir * along);
        vh.AddVert({p.x, p.y, 0}, c, uvAt(p));
    }
    // Neighbouring rim points share a triangle with the centre. Half a square from the bottom has
    // offsets 0, 45, 135 and 180 degrees, giving three triangles.
    for (size_t i = 0; i + 1 < angles.size(); ++i) {
        int a = centreIndex + 1 + static_cast<int>(i);
        // Swapping the last two indices gives the triangles the same winding in both fill
        // directions.
        if (fillClockwise) vh.AddTriangle(centreIndex, a, a + 1);
        else vh.AddTriangle(centreIndex, a + 1, a);
    }
}

void RawImage::Describe(Fields<RawImage>& f) { f.Inherit<Graphic>(); }

void RawImage::SetTexture(UiTexture value) {
    texture = std::move(value);
    SetVerticesDirty();
}
void RawImage::SetUvRect(const Rect& value) {
    uvRect = value;
    SetVerticesDirty();
}
void RawImage::OnPopulateMesh(VertexHelper& vh) {
    Rect r = GetRectTransform().GetRect();
    vh.AddRect(r.Min(), r.Max(), Color32::From(color), uvRect.Min(), uvRect.Max());
}

}  // namespace engine::ui
