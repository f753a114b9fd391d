#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/UiTestKit.h"
#include "ui/SdfImage.h"
#include "ui/UIShapes.h"

using engine::Color;

namespace {

// A canvas for shapes; the graphic's mesh is read through the engine's cache.
struct ShapeKit {
    engine::testing::World world;
    engine::ui::UiTestKit kit{world};
    engine::SceneObject* canvas = &kit.CreateCanvas("Canvas");
    template <class T>
    T& Make(glm::vec2 size, glm::vec2 pos = {0, 0}) {
        return kit.CreateElement("Shape", *canvas, pos, size).AddComponent<T>();
    }
};

std::shared_ptr<engine::ui::Sprite> SdfSprite(const char* path = "UI/Sprites/SdfPanel") {
    auto sprite = engine::Resources::Load<engine::render::Sprite>(path);
    return sprite ? engine::ui::ToUiSprite(*sprite) : nullptr;
}

TEST(UICircleShape, SegmentsAnglesAndUv) {
    ShapeKit k;
    auto& c = k.Make<vg::UICircle>({200, 100});  // radius 50
    c.setFillAmount(0.5f);
    const auto& half = c.Mesh();
    ASSERT_EQ(half.CurrentVertCount(), 16 * 3);  // 16 segments over 180 degrees, a triangle each
    EXPECT_EQ(half.CurrentIndexCount(), 16 * 3);
    glm::vec3 last = half.vertices[15 * 3 + 1].position;  // the last segment's new outer point
    EXPECT_NEAR(last.x, -50, 1e-3f);
    EXPECT_NEAR(last.y, 0, 1e-3f);
    EXPECT_NEAR(half.vertices[1].position.x, 50 * std::cos(11.25f * 3.14159265f / 180), 1e-3f);
    EXPECT_EQ(half.vertices[2].position, glm::vec3(0));  // simple: the centre
    // Fill mode: uv = (position / r + 1) / 2.
    EXPECT_NEAR(half.vertices[1].uv0.x, (half.vertices[1].position.x / 50 + 1) / 2, 1e-5f);
    EXPECT_NEAR(half.vertices[2].uv0.y, 0.5f, 1e-5f);
    EXPECT_EQ(half.indices[0], 0u);
    EXPECT_EQ(half.indices[1], 2u);
    EXPECT_EQ(half.indices[2], 1u);

    c.setFillAmount(0.01f);  // one segment of 3.6 degrees
    ASSERT_EQ(c.Mesh().CurrentVertCount(), 3);
    EXPECT_NEAR(std::atan2(c.Mesh().vertices[1].position.y, c.Mesh().vertices[1].position.x) * 180 / 3.14159265f, 3.6f, 1e-3f);

    // Border: quads between the outer radius and (1 - borderSize) of it; segment uvs per quad.
    c.setFillAmount(1);
    c.setShapeFillMode(vg::UICircle::ShapeFillMode::Border);
    c.setBorderSize(0.25f);
    c.setTextureFillMode(vg::UICircle::TextureFillMode::Segment);
    const auto& ring = c.Mesh();
    ASSERT_EQ(ring.CurrentVertCount(), 32 * 4);
    EXPECT_EQ(ring.CurrentIndexCount(), 32 * 6);
    EXPECT_NEAR(glm::length(glm::vec2(ring.vertices[2].position)), 37.5f, 1e-3f);
    EXPECT_EQ(glm::vec2(ring.vertices[0].uv0), glm::vec2(0, 1));
    EXPECT_EQ(glm::vec2(ring.vertices[2].uv0), glm::vec2(1, 0));
    c.setBorderSize(0);  // no thickness: the ring's inner edge is its outer edge
    EXPECT_NEAR(glm::length(glm::vec2(c.Mesh().vertices[2].position)), 50, 1e-3f);
}

TEST(UIRoundedRectShape, CornersStraightPartsAndClamping) {
    ShapeKit k;
    auto& r = k.Make<vg::UIRoundedRect>({200, 100});
    r.setCornerRadii({10, 20, 30, 40});
    const int corners = 4 * (8 + 1) * 4;  // segments + 1 quads a corner
    ASSERT_EQ(r.Mesh().CurrentVertCount(), corners + 5 * 4);
    // The top-left corner's arc centre is (-100 + 20, 50 - 20); its last outer point is straight up.
    const auto& m = r.Mesh();
    glm::vec3 topLeftEnd = m.vertices[(1 * 9 + 8) * 4 + 1].position;
    EXPECT_NEAR(topLeftEnd.x, -80, 1e-3f);
    EXPECT_NEAR(topLeftEnd.y, 50, 1e-3f);
    // Corner uvs are position / size - 0.5; straight parts + 0.5.
    EXPECT_NEAR(m.vertices[0].uv0.x, m.vertices[0].position.x / 200 - 0.5f, 1e-5f);
    const auto& centreQuad = m.vertices[static_cast<size_t>(corners + 4 * 4)];
    EXPECT_EQ(glm::vec2(centreQuad.position), glm::vec2(-100 + 10, -50 + 40));
    EXPECT_NEAR(centreQuad.uv0.x, centreQuad.position.x / 200 + 0.5f, 1e-5f);

    r.setShapeFillMode(vg::UIRoundedRect::ShapeFillMode::Border);
    r.setBorderSize(4);
    ASSERT_EQ(r.Mesh().CurrentVertCount(), corners + 4 * 4);  // no centre part
    // The left part runs from (0, r0) to (b, H - r1) in rectangle coordinates.
    const auto& left = r.Mesh().vertices[static_cast<size_t>(corners)];
    EXPECT_EQ(glm::vec2(left.position), glm::vec2(-100, -50 + 10));
    EXPECT_EQ(glm::vec2(r.Mesh().vertices[static_cast<size_t>(corners + 2)].position), glm::vec2(-100 + 4, 50 - 20));

    r.setCornerRadii({80, 20, 30, 40});  // larger than half the shorter side
    EXPECT_FLOAT_EQ(r.cornerRadii()[0], 50);
    r.setCornerRadii({1, 2, 3});  // not four values: ignored
    EXPECT_FLOAT_EQ(r.cornerRadii()[0], 50);
}

TEST(SdfImageShape, SimpleAndGradientPathsAndTheSoftBand) {
    ShapeKit k;
    auto sprite = SdfSprite();
    ASSERT_NE(sprite, nullptr);
    auto& img = k.Make<vg::SdfImage>({128, 128});
    img.SetSprite(sprite);
    const auto& simple = img.Mesh();
    ASSERT_EQ(simple.CurrentVertCount(), 4);
    EXPECT_EQ(simple.indices, (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
    glm::vec4 uv = sprite->OuterUv();
    EXPECT_EQ(glm::vec2(simple.vertices[1].uv0), glm::vec2(uv.x, uv.w));  // top-left
    // Drawn at the sprite's own size: the band is softness wide on each side of the edge.
    EXPECT_NEAR(simple.vertices[0].uv1.x, 0.5f - 0.125f, 1e-5f);
    EXPECT_NEAR(simple.vertices[0].uv1.y, 0.5f + 0.125f, 1e-5f);

    // A larger image narrows the band; a tiny one never widens it past 0.49.
    dynamic_cast<engine::RectTransform&>(img.Owner().GetTransform()).SetSizeDelta({512, 512});
    EXPECT_NEAR(img.Mesh().vertices[0].uv1.x, 0.5f - 0.125f / 4, 1e-5f);
    dynamic_cast<engine::RectTransform&>(img.Owner().GetTransform()).SetSizeDelta({2, 2});
    EXPECT_NEAR(img.Mesh().vertices[0].uv1.x, 0.01f, 1e-5f);
    dynamic_cast<engine::RectTransform&>(img.Owner().GetTransform()).SetSizeDelta({128, 128});

    // Only an outline gradient of four: the gradient path (a centre and four corners, a fan).
    img.outlineColors = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(1, 1, 1)};
    img.outlineScale = 20;
    img.SetVerticesDirty();
    EXPECT_TRUE(img.UsingGradient());
    const auto& fan = img.Mesh();
    ASSERT_EQ(fan.CurrentVertCount(), 5);
    EXPECT_EQ(fan.indices, (std::vector<uint32_t>{0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4}));
    EXPECT_EQ(glm::vec2(fan.vertices[0].position), glm::vec2(0, 0));
    float a = std::sqrt(2.0f) * 128;
    EXPECT_NEAR(fan.vertices[1].tangent.w, 20 / a, 1e-5f);
    // Corner order: bottom-left gets the list's fourth entry, top-left its first.
    EXPECT_EQ(glm::vec3(fan.vertices[1].tangent), glm::vec3(1, 1, 1));
    EXPECT_EQ(glm::vec3(fan.vertices[2].tangent), glm::vec3(1, 0, 0));
    EXPECT_NEAR(fan.vertices[0].tangent.x, 0.5f, 1e-5f);  // the centre takes the average

    // A shadow without gradients: four vertices with the shadow's channels.
    img.outlineColors.clear();
    img.outlineScale = 0;
    img.shadowOffset = {4, -4};
    img.shadowColor = Color(0.2f, 0.1f, 0, 0.5f);
    img.shadowSpread = 0.05f;
    img.SetVerticesDirty();
    const auto& shadow = img.Mesh();
    ASSERT_EQ(shadow.CurrentVertCount(), 4);
    EXPECT_EQ(glm::vec2(shadow.vertices[0].uv2), glm::vec2(0.05f, 0.5f));
    EXPECT_NEAR(shadow.vertices[0].uv3.x, 4 / a, 1e-6f);
    EXPECT_EQ(shadow.vertices[0].normal, glm::vec3(0.2f, 0.1f, 0));

    auto five = vg::SdfImage::AssignColors({}, Color(0.5f, 0.5f, 0.5f));
    for (const auto& c : five) EXPECT_EQ(c, Color(0.5f, 0.5f, 0.5f));
}

TEST(CanvasLine, QuadsPerSegmentAndParallelMitresStayFinite) {
    ShapeKit k;
    auto& line = k.Make<vg::CanvasLineRenderer>({100, 100});
    line.AddLine({{0, 0, 0}}, Color(1, 0, 0), 10);
    EXPECT_EQ(line.Mesh().CurrentVertCount(), 0);  // one point draws nothing
    line.ClearLine();
    line.AddLine({{0, 0, 0}}, Color(1, 0, 0), 10);
    line.AddLine({{100, 0, 0}}, Color(0, 1, 0), 10);
    const auto& one = line.Mesh();
    ASSERT_EQ(one.CurrentVertCount(), 4);
    for (const auto& v : one.vertices) EXPECT_EQ(v.color, engine::ui::Color32::From(Color(0, 1, 0)));  // point 1's colour
    EXPECT_EQ(glm::vec2(one.vertices[0].position), glm::vec2(0, 5));
    EXPECT_EQ(glm::vec2(one.vertices[3].position), glm::vec2(0, -5));

    // Three points in a diagonal row: the offset lines are parallel; every vertex stays finite.
    line.ClearLine();
    line.AddLine({{0, 0, 0}, {50, 50, 0}, {100, 100, 0}}, Color::White(), 8);
    const auto& row = line.Mesh();
    ASSERT_EQ(row.CurrentVertCount(), 8);
    for (const auto& v : row.vertices) {
        EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
        EXPECT_LT(glm::length(glm::vec2(v.position)), 200);
    }
    // A right angle: the inner corner is mitred onto both offset lines.
    line.ClearLine();
    line.AddLine({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}}, Color::White(), 10);
    const auto& corner = line.Mesh();
    EXPECT_NEAR(corner.vertices[1].position.x, 95, 0.01f);
    EXPECT_NEAR(corner.vertices[1].position.y, 5, 0.01f);
    glm::vec2 hit = vg::CanvasLineRenderer::LinevsLine({0, 0}, {1, 1}, {0, 1}, {1, 0});
    EXPECT_NEAR(hit.x, 0.5f, 1e-3f);
    EXPECT_NEAR(hit.y, 0.5f, 1e-3f);
}

TEST(CappedBarAndLine, LayoutAndStretch) {
    ShapeKit k;
    auto& barObject = k.kit.CreateElement("Bar", *k.canvas, {0, 0}, {300, 40});
    auto& cap1 = k.kit.CreateElement("Cap1", barObject);
    auto& fill = k.kit.CreateElement("Fill", barObject);
    auto& cap2 = k.kit.CreateElement("Cap2", barObject);
    auto& bar = barObject.AddComponent<vg::UICappedBar>();
    auto rt = [](engine::SceneObject& o) { return &dynamic_cast<engine::RectTransform&>(o.GetTransform()); };
    bar.cap1 = engine::Ref<engine::RectTransform>(rt(cap1));
    bar.fill = engine::Ref<engine::RectTransform>(rt(fill));
    bar.cap2 = engine::Ref<engine::RectTransform>(rt(cap2));
    bar.Layout();
    EXPECT_EQ(rt(cap1)->GetRect().Size(), glm::vec2(40, 40));
    EXPECT_EQ(rt(fill)->GetRect().Size(), glm::vec2(260, 40));
    EXPECT_EQ(rt(cap2)->Pivot(), glm::vec2(1, 0.5f));
    rt(barObject)->SetSizeDelta({50, 50});  // square and flexible: vertical
    bar.Layout();
    EXPECT_EQ(rt(cap1)->AnchorMax(), glm::vec2(1, 0));
    EXPECT_EQ(rt(fill)->GetRect().Size(), glm::vec2(50, 0));

    auto& lineObject = k.kit.CreateElement("Line", *k.canvas, {0, 0}, {6, 10});
    auto& line = lineObject.AddComponent<vg::UILine>();
    line.points = {{0, 0}, {30, 40}};
    line.Step();
    EXPECT_EQ(rt(lineObject)->AnchoredPosition(), glm::vec2(15, 20));
    EXPECT_FLOAT_EQ(rt(lineObject)->SizeDelta().y, 50);
    EXPECT_FLOAT_EQ(rt(lineObject)->SizeDelta().x, 6);
    glm::vec3 up = lineObject.GetTransform().Up();
    EXPECT_NEAR(up.x, 0.6f, 1e-4f);
    EXPECT_NEAR(up.y, 0.8f, 1e-4f);
}

// Every shape drawn by the real renderer (EGL offscreen), written out to be looked at.
TEST(ShapePictures, EachShapeDrawnOffscreen) {
    engine::testing::World world;
    engine::render::RenderOptions o;
    o.backend = engine::render::Backend::Offscreen;
    o.width = 960;
    o.height = 400;
    o.fallBackToNull = false;
    std::string error;
    engine::render::RenderSystem* rs = engine::render::Install(o, &error);
    if (!rs) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
    engine::ui::UiTestKit kit(world, {960, 400});
    auto& cam = world.Create("Camera").AddComponent<engine::render::Camera>();
    cam.clearFlags = engine::render::ClearFlags::Color;
    cam.backgroundColor = Color(0.16f, 0.2f, 0.28f);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto sprite = SdfSprite();
    ASSERT_NE(sprite, nullptr);
    auto sdf = [&](glm::vec2 pos) -> vg::SdfImage& {
        auto& s = kit.CreateElement("Sdf", canvas, pos, {160, 160}).AddComponent<vg::SdfImage>();
        s.SetSprite(sprite);
        s.antiAliasScale = 2;
        return s;
    };
    sdf({-380, 100}).SetColor(Color(1, 0.8f, 0.2f));  // soft edge
    auto& gradient = sdf({-190, 100});
    gradient.colors = {Color(1, 0.3f, 0.3f), Color(1, 0.9f, 0.2f), Color(0.2f, 0.8f, 1), Color(0.6f, 0.3f, 1)};
    auto& outline = sdf({0, 100});
    outline.SetColor(Color(0.2f, 0.7f, 0.4f));
    outline.outlineScale = 110;
    outline.outlineColor = Color(1, 1, 1);
    auto& shadow = sdf({190, 100});
    shadow.SetColor(Color(0.95f, 0.95f, 1));
    shadow.shadowOffset = {10, -10};
    shadow.shadowColor = Color(0, 0, 0, 0.6f);
    shadow.shadowSpread = 0.05f;
    auto& disc = kit.CreateElement("Disc", canvas, {380, 100}, {140, 140}).AddComponent<vg::UICircle>();
    disc.SetColor(Color(1, 0.45f, 0.2f));
    disc.setFillAmount(0.75f);
    auto& ring = kit.CreateElement("Ring", canvas, {-380, -100}, {140, 140}).AddComponent<vg::UICircle>();
    ring.SetColor(Color(0.3f, 0.9f, 1));
    ring.setShapeFillMode(vg::UICircle::ShapeFillMode::Border);
    ring.setBorderSize(0.3f);
    auto& panel = kit.CreateElement("Panel", canvas, {-170, -100}, {220, 140}).AddComponent<vg::UIRoundedRect>();
    panel.SetColor(Color(0.95f, 0.9f, 0.8f));
    panel.setCornerRadii({10, 40, 10, 40});
    auto& frame = kit.CreateElement("Frame", canvas, {90, -100}, {220, 140}).AddComponent<vg::UIRoundedRect>();
    frame.SetColor(Color(1, 0.85f, 0.3f));
    frame.setCornerRadii({30, 30, 30, 30});
    frame.setShapeFillMode(vg::UIRoundedRect::ShapeFillMode::Border);
    frame.setBorderSize(8);
    auto& line = kit.CreateElement("Line", canvas, {0, 0}, {960, 400}).AddComponent<vg::CanvasLineRenderer>();
    line.AddLine({{240, -160, 0}, {300, -40, 0}, {360, -160, 0}, {420, -40, 0}}, Color(0.6f, 1, 0.5f), 12);

    world.Step(2);
    engine::render::Image picture;
    ASSERT_TRUE(rs->ReadPixels(nullptr, picture));
    std::filesystem::create_directories(VG_BINARY_DIR "/pictures");
    std::string writeError;
    EXPECT_TRUE(picture.WritePng(VG_BINARY_DIR "/pictures/ui-shapes.png", writeError)) << writeError;
    // The soft-edged panel's centre is filled; its transparent corner shows the background.
    auto at = [&](int x, int y) { return picture.GetPixel(x, picture.Height() - 1 - y); };
    EXPECT_GT(at(480 - 380, 300).r, 0.9f);
    EXPECT_LT(at(480 - 380 - 75, 300 + 75).r, 0.3f);
    EXPECT_GT(at(480 + 380 - 40, 200 + 120).r, 0.9f);  // inside the three-quarter disc
}

}  // namespace
