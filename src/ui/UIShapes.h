#pragma once

#include <array>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/math/Color.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Graphic.h"

namespace vg {

// A filled circle, arc or ring centred on the graphic's pivot, in `resolution` segments a full
// turn; `fillAmount` of the turn is drawn counter-clockwise from the positive x axis.
class UICircle : public engine::ui::Graphic {
public:
    static void Describe(engine::Fields<UICircle>& f);
    enum class ShapeFillMode : int32_t { Simple = 0, Border = 1 };
    enum class TextureFillMode : int32_t { Fill = 0, Segment = 1 };

    int resolution() const { return resolution_; }
    void setResolution(int v);
    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float v);
    ShapeFillMode shapeFillMode() const { return shapeFillMode_; }
    void setShapeFillMode(ShapeFillMode v);
    float borderSize() const { return borderSize_; }
    void setBorderSize(float v);
    TextureFillMode textureFillMode() const { return textureFillMode_; }
    void setTextureFillMode(TextureFillMode v);
    const engine::ui::UiTexture& texture() const { return texture_; }
    void setTexture(engine::ui::UiTexture t);
    engine::ui::UiTexture MainTexture() const override { return texture_; }

protected:
    void OnPopulateMesh(engine::ui::VertexHelper& vh) override;

private:
    int resolution_ = 32;
    float fillAmount_ = 1;
    ShapeFillMode shapeFillMode_ = ShapeFillMode::Simple;
    float borderSize_ = 0.5f;
    TextureFillMode textureFillMode_ = TextureFillMode::Fill;
    engine::ui::UiTexture texture_;
    static constexpr std::array<glm::vec2, 4> kSegmentUv{glm::vec2{0, 1}, glm::vec2{1, 1}, glm::vec2{1, 0}, glm::vec2{0, 0}};
};

// A rectangle with four rounded corners (radii bottom-left, top-left, top-right, bottom-right),
// filled or as a border of `borderSize` units.
class UIRoundedRect : public engine::ui::Graphic {
public:
    static void Describe(engine::Fields<UIRoundedRect>& f);
    enum class ShapeFillMode : int32_t { Simple = 0, Border = 1 };

    const std::array<float, 4>& cornerRadii() const { return r; }
    // Four radii; each changed one is clamped to half the shorter side. Other lengths are ignored.
    void setCornerRadii(const std::vector<float>& radii);
    int cornerResolution() const { return cornerResolution_; }
    void setCornerResolution(int v);
    ShapeFillMode shapeFillMode() const { return shapeFillMode_; }
    void setShapeFillMode(ShapeFillMode v);
    float borderSize() const { return borderSize_; }
    void setBorderSize(float v);
    const engine::ui::UiTexture& texture() const { return texture_; }
    void setTexture(engine::ui::UiTexture t);
    engine::ui::UiTexture MainTexture() const override { return texture_; }
    void ValidateCorner(int changedIndex);

protected:
    void OnPopulateMesh(engine::ui::VertexHelper& vh) override;

private:
    std::array<float, 4> r{10, 10, 10, 10};
    int cornerResolution_ = 8;
    ShapeFillMode shapeFillMode_ = ShapeFillMode::Simple;
    float borderSize_ = 0.5f;
    engine::ui::UiTexture texture_;
};

// A bar of two end caps and a fill that keep their shape at any length: each cap is a square of
// the bar's thickness at its end, and the fill spans the bar less half a cap at each end.
class UICappedBar : public engine::Component {
public:
    static void Describe(engine::Fields<UICappedBar>& f);
    enum class Axis : int32_t { Flexible = 0, Horizontal = 1, Vertical = 2 };
    Axis axis = Axis::Flexible;
    engine::Ref<engine::RectTransform> cap1, fill, cap2;

    void Layout();

protected:
    void LateUpdate() override;

private:
    glm::vec2 lastSize{-1, -1};
};

// Thick polylines on a canvas: one quad a segment, mitred where neighbouring widths agree.
class CanvasLineRenderer : public engine::ui::Graphic {
public:
    static void Describe(engine::Fields<CanvasLineRenderer>& f);
    std::vector<glm::vec3> linePositions;
    std::vector<engine::Color> lineColors;
    std::vector<float> lineWidths;

    void AddLine(const std::vector<glm::vec3>& points, const engine::Color& colour, float width);
    // Empties the line without a rebuild: the old one stays drawn until the next rebuild.
    void ClearLine();
    void SetAlpha(float alpha);
    // Where the line through p1 and p2 meets the line through p3 and p4.
    static glm::vec2 LinevsLine(glm::vec2 p1, glm::vec2 p2, glm::vec2 p3, glm::vec2 p4);
    const engine::ui::UiTexture& texture() const { return m_Texture; }
    void setTexture(engine::ui::UiTexture t);
    engine::ui::UiTexture MainTexture() const override { return m_Texture; }

protected:
    void Awake() override;
    void OnPopulateMesh(engine::ui::VertexHelper& vh) override;

private:
    engine::ui::UiTexture m_Texture;
};

// A rectangle stretched between two UI points (targets, or fallback points), turned along them.
class UILine : public engine::Component {
public:
    static void Describe(engine::Fields<UILine>& f);
    std::vector<engine::Ref<engine::RectTransform>> targets;
    std::vector<glm::vec2> points;

    void Step();

protected:
    void Update() override { Step(); }
};

}  // namespace vg
