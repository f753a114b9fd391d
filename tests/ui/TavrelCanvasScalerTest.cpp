/*
 * Checks the components that fit UI to the screen: canvas scale, aspect-driven values, radial and
 * grid layouts, orientation switching, corner visibility and a few small fitters. Each test builds
 * a world and a canvas, then either calls a component's method directly or changes an input and
 * steps the world to see the component follow. The screen size is static state that the kit or
 * Screen::SetSize changes, so expected values hold only for the size set last. The expected
 * numbers are mostly written as the formula that yields them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutFitters.h"
#include "engine/ui/UiTestKit.h"
#include "ui/LayoutScalers.h"
#include "ui/TavrelCanvasScaler.h"

namespace {

TEST(TavrelCanvasScalerTable, ScaleByAreaInEighthsBelowAndQuartersAbove) {
    struct Case {
        int w, h;
        float scale;
    };
    // The factor f is the square root of the screen's area over the reference area, so swapping
    // width and height changes nothing. For 2340x1080, f = 1.656 is above 1 and goes to quarters:
    // round(6.62) / 4 = 1.75. For 800x480, f = 0.645 goes to eighths: round(5.16) / 8 = 0.625.
    for (const Case& c : {Case{1280, 720, 1}, Case{1920, 1080, 1.5f}, Case{800, 480, 0.625f}, Case{2560, 1440, 2},
                          Case{2340, 1080, 1.75f}, Case{1080, 2340, 1.75f}, Case{720, 1280, 1}, Case{640, 360, 0.5f},
                          Case{1024, 768, 0.875f}}) {
        EXPECT_FLOAT_EQ(vg::TavrelCanvasScaler::ScaleFor({c.w, c.h}, {1280, 720}), c.scale) << c.w << "x" << c.h;
    }
    // 1024x768: f = 0.9238 below the reference, round(7.39) / 8 = 0.875.
    // Ties go to even: f = 1.125 exactly above the reference gives round(4.5) / 4 = 1.
    EXPECT_FLOAT_EQ(vg::TavrelCanvasScaler::ScaleFor({1440, 810}, {1280, 720}), 1.0f);

    // On a root canvas, the factor follows the screen.
    engine::testing::World world;
    engine::ui::UiTestKit kit(world, {1920, 1080});
    auto& canvas = kit.CreateCanvas("Canvas");
    canvas.AddComponent<vg::TavrelCanvasScaler>();
    world.Step();
    EXPECT_FLOAT_EQ(canvas.GetComponent<engine::ui::Canvas>()->ScaleFactor(), 1.5f);
    engine::Screen::SetSize(800, 480);
    world.Step();
    EXPECT_FLOAT_EQ(canvas.GetComponent<engine::ui::Canvas>()->ScaleFactor(), 0.625f);
}

TEST(AspectScalers, BlendFromFourThirdsToTwoPointThree) {
    // The constants are 1.333 and 2.333, so 4:3 itself sits a hair above 0.
    EXPECT_NEAR(vg::AspectBlend(1024, 768), 0, 1e-3f);
    // Portrait gives 0.75, below the lower end, and is clamped to 0 rather than going negative.
    EXPECT_FLOAT_EQ(vg::AspectBlend(768, 1024), 0);
    EXPECT_NEAR(vg::AspectBlend(2333, 1000), 1, 1e-4f);
    EXPECT_NEAR(vg::AspectBlend(3000, 1000), 1, 1e-4f);
    // The range is exactly 1 wide, so between its ends the blend is just the ratio minus 1.333,
    // here about 0.445.
    EXPECT_NEAR(vg::AspectBlend(1920, 1080), 16.0f / 9 - 1.333f, 1e-4f);

    engine::testing::World world;
    engine::ui::UiTestKit kit(world, {2560, 1080});
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& scaled = kit.CreateElement("Scaled", canvas).AddComponent<vg::AspectRatioScaler>();
    scaled.minimumScale = 1;
    scaled.maximumScale = 1.5f;
    auto& fitted = kit.CreateElement("Fitted", canvas);
    auto& fitter = fitted.AddComponent<engine::ui::AspectRatioFitter>();
    auto& fitScaler = fitted.AddComponent<vg::AspectRatioFitterScaler>();
    fitScaler.minimumScale = 0.5f;
    fitScaler.maximumScale = 2;
    world.Step();
    float t = 2560.0f / 1080 - 1.333f;  // 2.370 is past 2.333: clamped
    t = std::min(t, 1.0f);
    // The blend runs linearly from minimum to maximum. With t clamped to 1, the scale is 1.5 and
    // the fitter's ratio is 2.
    EXPECT_NEAR(scaled.GetTransform().LocalScale().x, 1 + 0.5f * t, 1e-4f);
    EXPECT_NEAR(fitter.aspectRatio, 0.5f + 1.5f * t, 1e-4f);
    engine::Screen::SetSize(1024, 768);
    world.Step();
    // Here t is about 0.0003, not 0, so the scale is about 1.0002 and needs the wider tolerance.
    EXPECT_NEAR(scaled.GetTransform().LocalScale().x, 1, 1e-3f);
}

TEST(RadialAndGrid, RadialPlacesClockwiseFromTopAndGridCountsRows) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& ring = kit.CreateElement("Ring", canvas, {0, 0}, {200, 300});
    auto& radial = ring.AddComponent<vg::RadialLayoutGroup>();
    radial.arc = 360;
    std::vector<engine::SceneObject*> kids;
    for (int i = 0; i < 4; ++i) kids.push_back(&kit.CreateElement("K" + std::to_string(i), ring, {0, 0}, {10, 10}));
    radial.alignToDirection = true;
    radial.Step();
    // Four children on a 360 degree arc stand 90 degrees apart, so the last doesn't land on the
    // first. The distance of 100 is half the ring's width of 200, not half its height of 300.
    const glm::vec3 expected[4] = {{0, 100, 0}, {100, 0, 0}, {0, -100, 0}, {-100, 0, 0}};  // top, right, bottom, left
    for (int i = 0; i < 4; ++i) {
        glm::vec3 p = kids[static_cast<size_t>(i)]->GetTransform().LocalPosition();
        EXPECT_NEAR(p.x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(p.y, expected[i].y, 1e-3f) << i;
        // With alignToDirection each child's up axis points away from the centre, so dividing the
        // expected position by 100 gives the unit vector to compare.
        glm::vec3 up = kids[static_cast<size_t>(i)]->GetTransform().Up();
        EXPECT_NEAR(up.x, expected[i].x / 100, 1e-4f) << i;
        EXPECT_NEAR(up.y, expected[i].y / 100, 1e-4f) << i;
    }

    auto& gridObject = kit.CreateElement("Grid", canvas, {0, 0}, {330, 330});
    auto& grid = gridObject.AddComponent<vg::DynamicGridLayoutGroup>();
    grid.constraint = engine::ui::GridLayoutGroup::Constraint::FixedColumnCount;
    grid.constraintCount = 3;
    grid.spacing = {15, 15};
    grid.padding = {10, 10, 10, 10};
    grid.forceExpandWidth = grid.forceExpandHeight = true;
    for (int i = 0; i < 7; ++i) kit.CreateElement("Cell" + std::to_string(i), gridObject);
    kit.CreateElement("Hidden", gridObject).SetActive(false);  // not counted
    grid.CalculateGridLayout();
    // Three cells have only two gaps, so one spacing is added before dividing and taken off each
    // cell after. That gives 93.33, and 3 * 93.33 + 2 * 15 + 20 fills the 330.
    EXPECT_FLOAT_EQ(grid.cellSize.x, (330 - 20 + 15) / 3.0f - 15);  // 3 columns
    EXPECT_FLOAT_EQ(grid.cellSize.y, (330 - 20 + 15) / 3.0f - 15);  // ceil(7 / 3) = 3 rows
    grid.constraint = engine::ui::GridLayoutGroup::Constraint::FixedRowCount;
    grid.constraintCount = 2;
    grid.equilateralize = true;
    grid.CalculateGridLayout();
    // Seven cells in two rows need ceil(7 / 2) = 4 columns. Width comes to 66.25 and height to
    // 147.5, and equilateralize uses the smaller for both.
    float w = (330 - 20 + 15) / 4.0f - 15, h = (330 - 20 + 15) / 2.0f - 15;  // 4 columns, 2 rows
    EXPECT_FLOAT_EQ(grid.cellSize.x, std::min(w, h));
    EXPECT_FLOAT_EQ(grid.cellSize.y, std::min(w, h));
    // With expansion and squaring off, gridCount sets the divisions instead of the number of
    // children: 2 columns with one gap give 147.5, 5 rows with four gaps give 50.
    grid.forceExpandWidth = grid.forceExpandHeight = grid.equilateralize = false;
    grid.autoResizeCells = true;
    grid.gridCount = {2, 5};
    grid.CalculateGridLayout();
    EXPECT_FLOAT_EQ(grid.cellSize.x, (330 - 15 - 20) / 2.0f);
    EXPECT_FLOAT_EQ(grid.cellSize.y, (330 - 15 * 4 - 20) / 5.0f);
}

TEST(OrientationAndVisibility, LandscapeShowsTheLandscapeObjectAndCornersCount) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world, {1280, 720});
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& holder = kit.CreateElement("Holder", canvas);
    auto& portrait = kit.CreateElement("Portrait", canvas);
    auto& landscape = kit.CreateElement("Landscape", canvas);
    auto& handler = holder.AddComponent<vg::AspectObjectHandler>();
    handler.portraitObject = engine::Ref<engine::SceneObject>(&portrait);
    handler.ladscapeObject = engine::Ref<engine::SceneObject>(&landscape);
    handler.CheckOwnOrientation(true);
    EXPECT_EQ(handler.orientation, 3);  // landscape as the value its listeners act on
    EXPECT_TRUE(landscape.ActiveSelf());
    EXPECT_FALSE(portrait.ActiveSelf());
    engine::Screen::SetSize(720, 1280);
    handler.CheckOwnOrientation(false);
    EXPECT_EQ(handler.orientation, 1);
    EXPECT_TRUE(portrait.ActiveSelf());
    EXPECT_FALSE(landscape.ActiveSelf());
    // The size was last set to portrait, so the landscape result below comes from the orientation
    // set here.
    engine::Screen::SetOrientation(engine::ScreenOrientation::LandscapeRight);
    handler.CheckOrientation();
    EXPECT_TRUE(landscape.ActiveSelf());

    engine::Screen::SetSize(1280, 720);
    auto& inside = kit.CreateElement("Inside", canvas, {0, 0}, {100, 100});
    // The canvas centre is at screen x 640, so this element spans 1230 to 1330 and only its two
    // left corners are on the 1280 wide screen.
    auto& half = kit.CreateElement("Half", canvas, {640, 0}, {100, 100});
    auto& outside = kit.CreateElement("Outside", canvas, {2000, 0}, {100, 100});
    world.Step();
    auto rt = [](engine::SceneObject& o) -> engine::RectTransform& { return dynamic_cast<engine::RectTransform&>(o.GetTransform()); };
    EXPECT_EQ(vg::RectTransformExtension::CountCornersVisible(rt(inside), 0), 4);  // 0 counts them all
    // A nonzero second argument caps the count, so a fully visible element reports 2.
    EXPECT_EQ(vg::RectTransformExtension::CountCornersVisible(rt(inside), 2), 2);
    EXPECT_EQ(vg::RectTransformExtension::CountCornersVisible(rt(half), 0), 2);
    EXPECT_FALSE(vg::RectTransformExtension::IsVisible(rt(outside)));
    engine::Rect screen = vg::RectTransformExtension::GetScreenRect(rt(inside), canvas.GetComponent<engine::ui::Canvas>());
    // The left edge is the screen's centre at 640 less half the width of 100.
    EXPECT_NEAR(screen.x, 590, 0.5f);
    EXPECT_NEAR(screen.width, 100, 0.5f);
}

}  // namespace

namespace {

TEST(SmallFitters, RawImageAspectRotationFitterIgnoreLayoutAndOrthographicQuad) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto rt = [](engine::SceneObject& o) -> engine::RectTransform& { return dynamic_cast<engine::RectTransform&>(o.GetTransform()); };

    struct Case {
        glm::vec2 size;
        engine::Rect uv;
    };
    // The UV rectangle grows along the longer side and stays centred on 0.5. At 200x100 it is 2
    // wide and starts at 0.5 - 1 = -0.5; at 100x200 the same happens to the height.
    for (const Case& c : {Case{{200, 100}, {0.5f - 0.5f * 2, 0, 2, 1}}, Case{{100, 200}, {0, 0.5f - 0.5f / 0.5f, 1, 2}},
                          Case{{100, 100}, {0, 0, 1, 1}}}) {
        auto& o = kit.CreateElement("Raw", canvas, {0, 0}, c.size);
        auto& raw = o.AddComponent<engine::ui::RawImage>();
        auto& keep = o.AddComponent<vg::RawImagePreserveAspect>();
        keep.Step();
        EXPECT_EQ(raw.UvRect(), c.uv) << c.size.x << "x" << c.size.y;
    }

    // A child turned by 90 degrees covers its 400x200 parent with the sides exchanged.
    auto& parent = kit.CreateElement("Parent", canvas, {0, 0}, {400, 200});
    auto& turned = kit.CreateElement("Turned", parent);
    turned.AddComponent<vg::RotationFitter>().Align();
    // The size is in the child's own axes, so 200x400 turned a quarter covers 400x200.
    EXPECT_EQ(rt(turned).GetRect().Size(), glm::vec2(200, 400));

    auto& loose = kit.CreateElement("Loose", parent);
    loose.AddComponent<vg::IgnoreLayout>();
    world.Step();
    // ASSERT ends the test here if the element is absent, because the next line dereferences it.
    ASSERT_NE(loose.GetComponent<engine::ui::LayoutElement>(), nullptr);
    EXPECT_TRUE(loose.GetComponent<engine::ui::LayoutElement>()->ignoreLayout);
    EXPECT_EQ(loose.GetComponent<vg::IgnoreLayout>(), nullptr);  // removes itself

    auto& cam = world.Create("Camera").AddComponent<engine::render::Camera>();
    cam.orthographic = true;
    cam.orthographicSize = 3;
    auto& quad = world.Create("Backdrop").AddComponent<vg::OrthoGraphicQuadScale>();
    quad.myCamera = engine::Ref<engine::render::Camera>(&cam);
    quad.UpdateScale();
    // The orthographic size is half the view's height, so size 3 gives a height of 6 and a width
    // of 6 * 1280 / 720 = 10.67.
    EXPECT_NEAR(quad.GetTransform().LocalScale().x, 1280.0f / 720 * 6, 1e-4f);
    EXPECT_FLOAT_EQ(quad.GetTransform().LocalScale().y, 6);
    cam.orthographicSize = 4;
    world.Step();  // follows a change of the camera's size
    EXPECT_FLOAT_EQ(quad.GetTransform().LocalScale().y, 8);
}

}  // namespace
