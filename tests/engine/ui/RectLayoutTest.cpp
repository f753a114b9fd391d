/*
 * Checks where UI rectangles land on screen and what happens when their anchors, parents, sibling
 * order, canvas scale or screen size change. Each test builds its own world and a UiTestKit for
 * canvas and elements, changes something, then compares world corners, scale factors or walk
 * results with numbers worked out by hand. Screen size, frame count and the camera conversion
 * hooks are static state, reached from outside the world object. Tests that read depth or scale
 * factor run a canvas update first, because those values are read as the last update left them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/input/Screen.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/Image.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiBehaviour.h"
#include "engine/ui/UiTestKit.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Takes corner 0 as the lower left and corner 2 as the opposite one, so the result is a true box
// only while the rectangle is not rotated. The reference cast throws std::bad_cast if the object
// has no RectTransform.
Rect WorldBox(SceneObject& o) {
    auto& rt = dynamic_cast<RectTransform&>(o.GetTransform());
    auto c = rt.GetWorldCorners();
    return {c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
}

// Uses EXPECT rather than ASSERT, so one wrong edge still lets the other three, and the remaining
// table rows, be reported. The label tells which case failed.
void ExpectBox(const Rect& got, const Rect& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.width, want.width, 1e-3f) << what;
    EXPECT_NEAR(got.height, want.height, 1e-3f) << what;
}

TEST(RectLayoutTest, AnchorsPivotsAndSizesAgainstHandComputedBoxes) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    struct Case {
        const char* name;
        glm::vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
        Rect expected;  // screen pixels on a 1280x720 screen
    };
    // Each box follows from anchor point plus position minus pivot times size. For the off-centre
    // pivot: the anchor is (640, 360), the position moves the pivot to (680, 360), and taking off
    // 0.25 * 200 and 0.75 * 100 gives (630, 285). With stretched anchors sizeDelta is added to the
    // anchored span, so 1280 - 20 = 1260.
    const Case cases[] = {
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
        {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {590, 335, 100, 50}},
        {"top-right, pivot top-right", {1, 1}, {1, 1}, {1, 1}, {-5, -5}, {50, 50}, {1225, 665, 50, 50}},
        {"stretch with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {10, 20, 1260, 680}},
        {"horizontal stretch, pivot bottom", {0, 0.5f}, {1, 0.5f}, {0.5f, 0}, {0, 10}, {-100, 30}, {50, 370, 1180, 30}},
        {"off-centre pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {40, 0}, {200, 100}, {630, 285, 200, 100}},
    };
    for (const auto& c : cases) {
        SceneObject& e = kit.CreateElement(c.name, canvas, c.position, c.sizeDelta, c.anchorMin, c.anchorMax, c.pivot);
        ExpectBox(WorldBox(e), c.expected, c.name);
    }
}

TEST(RectLayoutTest, NestedStretchOffsetsAndRunTimeAnchorChanges) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    SceneObject& panel = kit.CreateElement("Panel", canvas, {100, 100}, {200, 100}, {0, 0}, {0, 0}, {0, 0});
    // The anchors span 0.25 to 0.75 of the 200 wide panel, which is 50 to 150 inside it. The panel
    // starts at x = 100, so the bar runs from 150 to 250 with no size of its own.
    SceneObject& bar = kit.CreateElement("Bar", panel, {0, 0}, {0, 0}, {0.25f, 0}, {0.75f, 1});
    ExpectBox(WorldBox(bar), {150, 100, 100, 100}, "nested stretch");

    auto& rt = dynamic_cast<RectTransform&>(bar.GetTransform());
    // Offsets are measured from the anchored corners: the lower left goes from (150, 100) to (160,
    // 105) and the upper right from (250, 200) to (240, 195), leaving 80 by 90.
    rt.SetOffsetMin({10, 5});
    rt.SetOffsetMax({-10, -5});
    ExpectBox(WorldBox(bar), {160, 105, 80, 90}, "offsets");
    EXPECT_EQ(rt.OffsetMin(), glm::vec2(10, 5));
    EXPECT_EQ(rt.OffsetMax(), glm::vec2(-10, -5));

    // A progress marker: horizontal anchors follow a value, the parent resizes under it.
    rt.SetAnchors({0.5f, 0}, {0.5f, 1});
    // With both horizontal anchors at 0.5, zero offsets make the bar a line of no width at the
    // panel's middle: 100 + 0.5 * 200 = 200, and 300 once the panel is 400 wide.
    rt.SetOffsetMin({0, 0});
    rt.SetOffsetMax({0, 0});
    ExpectBox(WorldBox(bar), {200, 100, 0, 100}, "anchors at run time");
    dynamic_cast<RectTransform&>(panel.GetTransform()).SetSizeDelta({400, 100});
    ExpectBox(WorldBox(bar), {300, 100, 0, 100}, "parent resized");

    // Scale and rotation of the parent carry down.
    auto& prt = dynamic_cast<RectTransform&>(panel.GetTransform());
    // The panel scales about its pivot, its lower left corner at (100, 100). The bar's 200 units
    // of distance become 100, so x is 200, and its height halves to 50.
    prt.SetLocalScale({0.5f, 0.5f, 1});
    ExpectBox(WorldBox(bar), {200, 100, 0, 50}, "scaled parent");
}

TEST(RectLayoutTest, SiblingOrderChangesAreDrawOrder) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    Image& a = kit.CreateImage("A", canvas, {0, 0}, {10, 10});
    Image& b = kit.CreateImage("B", canvas, {0, 0}, {10, 10});
    CanvasUpdate::Force();
    EXPECT_LT(a.Depth(), b.Depth());
    // With two siblings, index 1 is the last place, so A now comes after B. The depths are
    // compared only after another forced update.
    a.Owner().SetSiblingIndex(1);
    CanvasUpdate::Force();
    EXPECT_GT(a.Depth(), b.Depth());
}

class HalfScaler : public CanvasScaler {
protected:
    // Depends on the height alone: 720 / 1440 = 0.5, whatever the width.
    float ComputeScaleFactor(glm::vec2 screen) const override { return screen.y / 1440.0f; }
};

TEST(RectLayoutTest, ScalersSetCanvasUnitsAndConversionsFollow) {
    engine::testing::World world;
    UiTestKit kit(world, {2560, 1440});
    SceneObject& canvasObject = kit.CreateCanvas("Canvas");
    auto& scaler = canvasObject.AddComponent<CanvasScaler>();
    scaler.uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = {1280, 720};
    // The scaler's settings reach the canvas through the layout pass. Here 2560 / 1280 and 1440 /
    // 720 are both 2, so the match value cannot matter yet.
    CanvasUpdate::RunLayout();
    Canvas& canvas = Get<Canvas>(canvasObject);
    EXPECT_FLOAT_EQ(canvas.ScaleFactor(), 2);
    EXPECT_EQ(dynamic_cast<RectTransform&>(canvasObject.GetTransform()).GetRect().Size(), glm::vec2(1280, 720));
    SceneObject& box = kit.CreateElement("Box", canvasObject, {0, 0}, {100, 100}, {0, 0}, {0, 0}, {0, 0});
    ExpectBox(WorldBox(box), {0, 0, 200, 200}, "two pixels per canvas unit");
    // Canvas points are measured from the centre of the screen in canvas units: the top right
    // corner is (2560 - 1280) / 2 = 640 across and (1440 - 720) / 2 = 360 up. The last check goes
    // the other way.
    EXPECT_EQ(canvas.ScreenToCanvasPoint({1280, 720}), glm::vec2(0, 0));
    EXPECT_EQ(canvas.ScreenToCanvasPoint({2560, 1440}), glm::vec2(640, 360));
    EXPECT_EQ(canvas.CanvasToScreenPoint({-640, -360}), glm::vec2(0, 0));

    struct Case {
        glm::vec2 screen;
        float match;
        float expected;
    };
    // At 1280x1440 the width ratio is 1 and the height ratio 2. Halfway between them is sqrt(2),
    // not 1.5, so the blend is geometric. At 640x360 both ratios are 0.5 and the match value makes
    // no difference.
    const Case cases[] = {{{1280, 1440}, 0, 1}, {{1280, 1440}, 1, 2}, {{1280, 1440}, 0.5f, std::sqrt(2.0f)}, {{640, 360}, 0.3f, 0.5f}};
    for (const auto& c : cases) {
        Screen::SetSize(static_cast<int>(c.screen.x), static_cast<int>(c.screen.y));
        scaler.matchWidthOrHeight = c.match;
        CanvasUpdate::RunLayout();
        EXPECT_NEAR(canvas.ScaleFactor(), c.expected, 1e-4f) << c.screen.x << "x" << c.screen.y << " match " << c.match;
    }

    // The game's own scaler replaces the rule.
    SceneObject::DestroyImmediate(&scaler);
    // The old scaler is destroyed first, so just one sets the factor. The reference `scaler` is
    // dead from here on, while `canvas` is another component and stays usable.
    canvasObject.AddComponent<HalfScaler>();
    Screen::SetSize(1280, 720);
    CanvasUpdate::RunLayout();
    EXPECT_FLOAT_EQ(canvas.ScaleFactor(), 0.5f);
}

}  // namespace

namespace {

class SizeWatcher : public engine::ui::UiBehaviour {
public:
    std::vector<glm::vec2> sizes;

protected:
    // Records the size as it stands during the notice, so the test sees both how many notices came
    // and what each one could read.
    void OnRectTransformDimensionsChange() override {
        sizes.push_back(dynamic_cast<engine::RectTransform&>(GetTransform()).GetRect().Size());
    }
};

TEST(RectLayoutTest, SizeChangeNoticesAfterLayoutAndScreenChanges) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    // Stretched across the canvas with 100 units taken off: 1180 wide at first, and 720 - 100 =
    // 620 after the rotation. The height stays 50.
    SceneObject& bar = kit.CreateElement("Bar", canvas, {0, 0}, {-100, 50}, {0, 0.5f}, {1, 0.5f});
    auto& w = bar.AddComponent<SizeWatcher>();
    world.Step();
    EXPECT_TRUE(w.sizes.empty());  // the first size is no change
    Screen::SetSize(720, 1280);    // rotated to portrait
    world.Step();
    world.Step();
    // Two steps but one notice: the second step changes no size and must add nothing. ASSERT stops
    // the test before sizes[0] is read from an empty vector.
    ASSERT_EQ(w.sizes.size(), 1u);
    EXPECT_EQ(w.sizes[0], glm::vec2(620, 50));
}

// Camera canvases convert through the renderer's camera; here a stand-in that maps a screen
// pixel to a plane 100 units away with two screen pixels per unit.
TEST(RectLayoutTest, CameraCanvasesUseTheRenderersConversions) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& canvasObject = kit.CreateCanvas("Photo UI");
    Canvas& canvas = Get<Canvas>(canvasObject);
    canvas.renderMode = RenderMode::ScreenSpaceCamera;
    // Maps pixels to world units one to one at z = 0, so the pointer at (640, 360) lands on world
    // point (640, 360, 0), the middle of the image.
    Canvas::cameraScreenToWorld = [](const Canvas&, glm::vec2 screen, glm::vec3& world) {
        world = {screen.x, screen.y, 0};
        return true;
    };
    // Adds 1 on both axes so that the result shows the hook was used: (10, 20) has to come back as
    // (11, 21).
    Canvas::cameraWorldToScreen = [](const Canvas&, const glm::vec3& world) { return glm::vec2(world.x + 1, world.y + 1); };
    Image& img = kit.CreateImage("Shutter", canvasObject, {0, 0}, {100, 100});
    EXPECT_EQ(canvas.WorldToScreenPoint({10, 20, 0}), glm::vec2(11, 21));
    PointerEventData data(&kit.Events());
    data.position = {640, 360};
    std::vector<RaycastResult> hits;
    kit.Events().RaycastAll(data, hits);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].graphic, &img);
    // The hooks are static members of Canvas, so left set they would carry over into later tests.
    Canvas::cameraScreenToWorld = nullptr;
    Canvas::cameraWorldToScreen = nullptr;
}

}  // namespace

// Moved under another rectangle, a rectangle and those inside it are laid out against the new
// parent: keeping their anchored positions, or (world position kept) where they were.
TEST(RectLayoutTest, ReparentedRectanglesAreLaidOutAgainstTheirNewParent) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    SceneObject& wide = kit.CreateElement("Wide", canvas, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    // Covers 0.5 to 0.75 of the 1280 wide canvas: x from 640 to 960, full height.
    SceneObject& slot = kit.CreateElement("Slot", canvas, {0, 0}, {0, 0}, {0.5f, 0}, {0.75f, 1});
    SceneObject& card = kit.CreateElement("Card", wide, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    SceneObject& icon = kit.CreateElement("Icon", card, {20, 0}, {40, 40}, {0, 0.5f}, {0, 0.5f}, {0, 0.5f});
    ExpectBox(WorldBox(icon), {20, 340, 40, 40}, "under the wide holder");
    // Passing false keeps the anchored values, so the stretched card takes the slot's 320 by 720
    // and its icon sits at 640 + 20 = 660.
    card.SetParent(&slot, false);
    ExpectBox(WorldBox(card), {640, 0, 320, 720}, "the card fills its slot");
    ExpectBox(WorldBox(icon), {660, 340, 40, 40}, "the icon moved with the card's left edge");
    SceneObject& badge = kit.CreateElement("Badge", wide, {100, 50}, {10, 10}, {0, 0}, {0, 0}, {0, 0});
    // Passing true keeps the place on screen, so the anchored position has to change instead: 100
    // - 640 = -540 from the slot's left edge.
    badge.SetParent(&slot, true);
    ExpectBox(WorldBox(badge), {100, 50, 10, 10}, "world position kept");
    auto& rt = dynamic_cast<RectTransform&>(badge.GetTransform());
    EXPECT_NEAR(rt.AnchoredPosition().x, -540, 1e-3f) << "re-expressed against the slot";
}

// Screens and HUD rows come and go all session: what the walks keep about their objects goes with
// them, and a screen hidden meanwhile still draws its graphics when it shows again.
TEST(CanvasWalk, ObjectsThatCameAndWentAreNotKeptAndAHiddenScreenDrawsWhenShown) {
    engine::testing::World world;
    UiTestKit kit(world, {1280, 720});
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    SceneObject& screen = kit.CreateElement("Screen", canvas, {0, 0}, {100, 100}, {0, 0}, {0, 0}, {0, 0});
    Image& kept = kit.CreateImage("Kept", screen, {0, 0}, {10, 10});
    // Walks the canvas afresh on each call and looks for this very graphic among the items
    // visited.
    auto drawn = [&](Graphic& g) {
        bool seen = false;
        CanvasUpdate::Walk(Get<Canvas>(canvas), [&](const CanvasUpdate::Item& item) { seen = seen || item.graphic == &g; });
        return seen;
    };
    ASSERT_TRUE(drawn(kept));
    screen.SetActive(false);
    size_t most = 0;
    // The frame count is static, so the value is saved here and put back after the loop.
    const int64_t startFrame = Time::frameCount;
    for (int frame = 0; frame < 100; ++frame) {
        Time::frameCount += 30;  // half a second between rows
        std::vector<SceneObject*> rows;
        for (int i = 0; i < 60; ++i) rows.push_back(&kit.CreateImage("Row", canvas, {0, 0}, {10, 10}).Owner());
        // The update has to run while the rows are alive, or the walk would never meet them and
        // there would be nothing to let go of. The peak is also read before they are destroyed, so
        // it counts the 60 live ones.
        CanvasUpdate::Force();
        most = std::max(most, CanvasUpdate::KeptObjectKinds());
        for (SceneObject* row : rows) SceneObject::DestroyImmediate(row);
    }
    // 6,000 objects came and went; what is kept stays near the sweep's floor.
    EXPECT_LE(most, 1100u);
    Time::frameCount = startFrame;
    EXPECT_FALSE(drawn(kept)) << "hidden";
    screen.SetActive(true);
    EXPECT_TRUE(drawn(kept)) << "shown again after its entry went";
}
