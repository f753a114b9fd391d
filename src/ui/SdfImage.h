#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <vector>

#include "engine/math/Color.h"
#include "engine/ui/Image.h"

namespace vg {

// An image drawn from a distance-field sprite (its alpha holds the distance, 0.5 at the edge)
// with a soft edge that stays about a pixel wide at any size, and optionally four-corner
// gradients of fill, outline and drop shadow. The mesh carries what the "UI/SDF" shader reads:
// uv1 = soft band (low, high), uv2 = (shadow spread, shadow alpha), uv3 = shadow offset,
// normal = shadow RGB, tangent = (outline RGB, outline width).
class SdfImage : public engine::ui::Image {
public:
    static void Describe(engine::Fields<SdfImage>& f);

    static constexpr float softness = 0.125f;
    static constexpr float edge = 0.5f;
    static constexpr float aaMax = 0.49f;

    float antiAliasScale = 1;
    // Four-corner gradients when exactly 4 entries: top-left, top-right, bottom-right, bottom-left.
    std::vector<engine::Color> colors;
    float outlineScale = 0;
    engine::Color outlineColor{0, 0, 0, 0};
    std::vector<engine::Color> outlineColors;
    glm::vec2 shadowOffset{0};
    engine::Color shadowColor{0, 0, 0, 0};
    std::vector<engine::Color> shadowColors;
    float shadowSpread = 0;

    bool UsingGradient() const;
    // [average of the four, bottom-left, top-left, top-right, bottom-right] from a four-entry
    // list; else the single colour five times.
    static std::array<engine::Color, 5> AssignColors(const std::vector<engine::Color>& list, const engine::Color& colour);
    // (x0, y0, x1, y1): the simple image's drawing rectangle.
    glm::vec4 GetDrawingDimensions(bool preserveAspect) const;

    // The shared material of every distance-field image.
    static const std::shared_ptr<engine::ui::UiMaterial>& Material();

protected:
    void Awake() override;
    void OnPopulateMesh(engine::ui::VertexHelper& vh) override;
};

}  // namespace vg
