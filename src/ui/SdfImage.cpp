/*
 * Builds the mesh of a UI image drawn with a distance-field shader, with optional four-corner
 * gradients, an outline and a shadow. OnPopulateMesh takes the drawn rectangle from
 * GetDrawingDimensions, derives the edge softness from its size on the canvas, and packs the
 * effect settings into spare vertex channels. An image without effects takes a shorter path that
 * fills only the softness band. Both paths number their vertices from zero, so the vertex helper
 * has to arrive empty.
 */
#include "ui/SdfImage.h"

#include <cmath>

#include "engine/scene/Fields.h"
#include "engine/ui/Canvas.h"

namespace vg {

using engine::Color;
using engine::ui::Color32;
using engine::ui::UiVertex;

ENGINE_REGISTER_COMPONENT(SdfImage, "SdfImage");

void SdfImage::Describe(engine::Fields<SdfImage>& f) {
    f.Inherit<engine::ui::Image>();
    f.Field("antiAliasScale", &SdfImage::antiAliasScale);
    f.Field("colors", &SdfImage::colors);
    f.Field("outlineScale", &SdfImage::outlineScale);
    f.Field("outlineColor", &SdfImage::outlineColor);
    f.Field("outlineColors", &SdfImage::outlineColors);
    f.Field("shadowOffset", &SdfImage::shadowOffset);
    f.Field("shadowColor", &SdfImage::shadowColor);
    f.Field("shadowColors", &SdfImage::shadowColors);
    f.Field("shadowSpread", &SdfImage::shadowSpread);
}

// Created on first use and then shared by the images that Awake gives it to, so a change to it
// shows on all of them.
const std::shared_ptr<engine::ui::UiMaterial>& SdfImage::Material() {
    static const auto m = [] {
        auto mat = std::make_shared<engine::ui::UiMaterial>();
        mat->shader = "UI/SDF";
        return mat;
    }();
    return m;
}

void SdfImage::Awake() {
    if (!material) material = Material();
}

// A colour list counts only with exactly four entries; any other length falls back to the single
// colour.
bool SdfImage::UsingGradient() const { return colors.size() == 4 || outlineColors.size() == 4 || shadowColors.size() == 4; }

std::array<Color, 5> SdfImage::AssignColors(const std::vector<Color>& list, const Color& colour) {
    if (list.size() != 4) return {colour, colour, colour, colour, colour};
    // The list runs top-left, top-right, bottom-right, bottom-left.
    Color avg{(list[0].r + list[1].r + list[2].r + list[3].r) / 4, (list[0].g + list[1].g + list[2].g + list[3].g) / 4,
              (list[0].b + list[1].b + list[2].b + list[3].b) / 4, (list[0].a + list[1].a + list[2].a + list[3].a) / 4};
    // The order is centre, bottom-left, top-left, top-right, bottom-right, and must match the pos
    // and uvs arrays in OnPopulateMesh.
    return {avg, list[3], list[0], list[1], list[2]};
}

// Returns left, bottom, right and top of the visible part, leaving out the sprite's padding. A
// sprite 100 wide with padding 10 left and 20 right covers 0.1 to 0.8 of the width, so 20 to 160
// in a rectangle 200 wide starting at 0.
glm::vec4 SdfImage::GetDrawingDimensions(bool preserve) const {
    engine::Rect r = GetRectTransform().GetRect();
    const auto& sprite = GetSprite();
    if (!sprite || sprite->rect.width <= 0 || sprite->rect.height <= 0) return {r.x, r.y, r.x + r.width, r.y + r.height};
    glm::vec2 size = sprite->Size();
    // Whole pixels, rounded half to even, as the sprite's size is stored.
    float sw = std::nearbyint(size.x), sh = std::nearbyint(size.y);
    glm::vec4 pad = sprite->padding;
    glm::vec4 v{pad.x / sw, pad.y / sh, (sw - pad.z) / sw, (sh - pad.w) / sh};
    // Shrinks one side to the sprite's ratio and shares the freed space by the pivot: a 2:1 sprite
    // in a 100 by 100 rectangle becomes 50 high, raised by 25 when the pivot is 0.5.
    if (preserve) {
        float spriteRatio = size.x / size.y, rectRatio = r.width / r.height;
        glm::vec2 pivot = GetRectTransform().Pivot();
        if (spriteRatio > rectRatio) {
            float old = r.height;
            r.height = r.width / spriteRatio;
            r.y += (old - r.height) * pivot.y;
        } else {
            float old = r.width;
            r.width = r.height * spriteRatio;
            r.x += (old - r.width) * pivot.x;
        }
    }
    return {r.x + r.width * v.x, r.y + r.height * v.y, r.x + r.width * v.z, r.y + r.height * v.w};
}

void SdfImage::OnPopulateMesh(engine::ui::VertexHelper& vh) {
    const auto& sprite = GetSprite();
    if (!sprite) {
        Image::OnPopulateMesh(vh);
        return;
    }
    glm::vec4 d = GetDrawingDimensions(PreserveAspect());
    glm::vec4 uv = sprite->OuterUv();  // uL, vB, uR, vT
    glm::vec2 wh = sprite->Size() - glm::vec2(sprite->padding.x + sprite->padding.z, sprite->padding.y + sprite->padding.w);
    float k = 1;
    if (engine::ui::Canvas* canvas = GetCanvas()) k = canvas->ScaleFactor();
    float a = glm::length(glm::vec2(d.z - d.x, d.w - d.y)) * k * antiAliasScale;
    // The larger the image is drawn, the narrower the band: doubling the drawn diagonal halves s.
    // aaMax caps it for small images and stands in when the drawn size is zero.
    float s = a > 0 ? std::min(aaMax, glm::length(wh) * softness / a) : aaMax;
    glm::vec4 band{edge - s, edge + s, 0, 0};

    bool gradient = UsingGradient();
    // The offset is compared by squared length, so anything shorter than 0.00001 counts as no
    // shadow; a shadow spread alone does not leave this path.
    if (!gradient && outlineScale <= 0 && glm::dot(shadowOffset, shadowOffset) < 1e-10f) {
        Color32 c = Color32::From(color);
        const glm::vec2 pos[4] = {{d.x, d.y}, {d.x, d.w}, {d.z, d.w}, {d.z, d.y}};
        const glm::vec2 uvs[4] = {{uv.x, uv.y}, {uv.x, uv.w}, {uv.z, uv.w}, {uv.z, uv.y}};
        for (int i = 0; i < 4; ++i) {
            UiVertex v = UiVertex::Make({pos[i], 0}, c, uvs[i]);
            v.uv1 = band;
            vh.AddVert(v);
        }
        vh.AddTriangle(0, 1, 2);
        vh.AddTriangle(2, 3, 0);
        return;
    }

    auto fill = AssignColors(colors, color);
    auto shadow = AssignColors(shadowColors, shadowColor);
    auto outline = AssignColors(outlineColors, outlineColor);
    // Dividing by the drawn diagonal keeps the outline equally thick on screen: a scale of 4 gives
    // 0.02 at 200 and 0.01 at 400. A zero diagonal turns outline and shadow off instead of
    // dividing by it.
    float o = outlineScale > 0 && a > 0 ? outlineScale / a : 0;
    glm::vec2 off = glm::dot(shadowOffset, shadowOffset) >= 1e-10f && a > 0 ? shadowOffset / a : glm::vec2(0);
    const glm::vec2 pos[5] = {{(d.x + d.z) / 2, (d.y + d.w) / 2}, {d.x, d.y}, {d.x, d.w}, {d.z, d.w}, {d.z, d.y}};
    const glm::vec2 uvs[5] = {{(uv.x + uv.z) / 2, (uv.y + uv.w) / 2}, {uv.x, uv.y}, {uv.x, uv.w}, {uv.z, uv.w}, {uv.z, uv.y}};
    // Without a gradient the centre is skipped, so the corners become vertices 0 to 3; with one
    // they are 1 to 4. The triangle indices below depend on this.
    for (int i = gradient ? 0 : 1; i < 5; ++i) {
        auto n = static_cast<size_t>(i);
        UiVertex v = UiVertex::Make({pos[i], 0}, Color32::From(fill[n]), uvs[i]);
        v.uv1 = band;
        v.uv2 = {shadowSpread, shadow[n].a, 0, 0};
        v.uv3 = {off.x, off.y, 0, 0};
        // Normal and tangent carry colours here, not directions: the shadow's RGB, then the
        // outline's RGB with its width. The shadow's alpha travels in uv2.
        v.normal = {shadow[n].r, shadow[n].g, shadow[n].b};
        v.tangent = {outline[n].r, outline[n].g, outline[n].b, o};
        vh.AddVert(v);
    }
    if (!gradient) {
        vh.AddTriangle(0, 1, 2);
        vh.AddTriangle(2, 3, 0);
    } else {
        // Four triangles around the averaged centre blend the corner colours evenly, where two
        // triangles would show the diagonal they share.
        vh.AddTriangle(0, 2, 1);
        vh.AddTriangle(0, 3, 2);
        vh.AddTriangle(0, 4, 3);
        vh.AddTriangle(0, 1, 4);
    }
}

}  // namespace vg
