/*
 * Checks how UI rectangles are moved or shrunk to keep clear of screen cut-outs and a banner ad. A
 * test describes a screen by size, safe area and canvas scale, lays out rectangles with known
 * anchors, adds a DeviceMargin that lists them, and compares the resulting offsets with values
 * worked out by hand. Screen, banner and orientation state is global, so the fixture resets it
 * after each test. The last test covers the announcing of orientation changes.
 */
#include <gtest/gtest.h>

#include "core/Global.h"
#include "engine/input/Screen.h"
#include "engine/scene/RectTransform.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiTestKit.h"
#include "store/BannerAd.h"
#include "ui/DeviceMargin.h"

using vg::DeviceMargin;

namespace {

// The cast is to a reference, so an object with a plain transform throws std::bad_cast instead of
// giving null.
engine::RectTransform& RectOf(engine::SceneObject& o) { return dynamic_cast<engine::RectTransform&>(o.GetTransform()); }

struct Margins : ::testing::Test {
    engine::testing::World world;
    engine::ui::UiTestKit kit{world};
    engine::SceneObject* canvas = nullptr;
    DeviceMargin* margin = nullptr;

    void TearDown() override {
        vg::BannerAd::ResetForTests();
        vg::Global::ResetCaches();
        engine::Screen::Reset();
    }
    // A canvas at `scale` on a screen with the safe area given; the margin component added last.
    void Screen(int w, int h, engine::Rect safe, engine::ScreenOrientation o, float scale, bool withCanvas = true) {
        // Cleared before the new screen is set, so that nothing cached for an earlier one is used
        // with it.
        vg::Global::ResetCaches();
        engine::Screen::SetSize(w, h);
        engine::Screen::SetSafeArea(safe);
        engine::Screen::SetOrientation(o);
        canvas = &kit.CreateCanvas("Canvas");
        // withCanvas = false only leaves the scale unset; the canvas object is still made, because
        // the elements need it as their parent.
        if (withCanvas) canvas->GetComponent<engine::ui::Canvas>()->SetScaleFactor(scale);
    }
    // Takes the anchors first, while CreateElement takes them last.
    engine::SceneObject& Rect(const char* name, glm::vec2 amin, glm::vec2 amax, glm::vec2 pos, glm::vec2 size) {
        return kit.CreateElement(name, *canvas, pos, size, amin, amax);
    }
    DeviceMargin& AddMargin(engine::SceneObject& on, std::vector<std::pair<engine::SceneObject*, int>> rects) {
        // Inactive while the list is filled, so the component wakes with all its listeners. They
        // must be complete before the steps below, in which the margins are applied.
        on.SetActive(false);
        auto& m = on.AddComponent<DeviceMargin>();
        for (auto [o, c] : rects) {
            DeviceMargin::Listener l;
            l.rect = o;
            l.constraints = c;
            m.listeners.push_back(l);
        }
        on.SetActive(true);
        world.Step(2);  // applied in its first frame
        margin = &m;
        return m;
    }
};

TEST_F(Margins, TheEdgeCasesOfTheCanvasUnits) {
    // 48 px bottom and 96 px top on a canvas of scale 2: 24 and 48 units.
    Screen(1280, 720, {0, 48, 1280, 576}, engine::ScreenOrientation::LandscapeLeft, 2);
    auto& bar = Rect("BottomBar", {0, 0}, {1, 0}, {0, 40}, {0, 80});
    auto& panel = Rect("Panel", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto& still = Rect("Still", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    // The anchors decide what a margin does. The bar has both vertical anchors at the bottom, so
    // it keeps its height and moves from 0..80 to 24..104. The panel is stretched, so its edges
    // move inwards separately. Constraints of 0 leave a rectangle where it is.
    AddMargin(*canvas, {{&bar, DeviceMargin::Vertical}, {&panel, 15}, {&still, 0}});
    EXPECT_EQ(RectOf(bar).OffsetMin(), glm::vec2(0, 24));
    EXPECT_EQ(RectOf(bar).OffsetMax(), glm::vec2(0, 104)) << "moved up by 24, same height";
    EXPECT_EQ(RectOf(panel).OffsetMin(), glm::vec2(0, 24));
    EXPECT_EQ(RectOf(panel).OffsetMax(), glm::vec2(0, -48));
    EXPECT_EQ(RectOf(still).OffsetMin(), glm::vec2(0, 0));
    // The margins have to be worked out from the original offsets. Added to the current ones, a
    // second call would give 48 and -96.
    margin->ApplyMargins();
    EXPECT_EQ(RectOf(panel).OffsetMin(), glm::vec2(0, 24)) << "applying again changes nothing";
    EXPECT_EQ(RectOf(panel).OffsetMax(), glm::vec2(0, -48));
}

TEST_F(Margins, ANotchedPortraitScreen) {
    // 1080 x 2340 with a 144 px notch strip on top and a 96 px gesture bar below, canvas scale 1.5.
    Screen(1080, 2340, {0, 96, 1080, 2100}, engine::ScreenOrientation::Portrait, 1.5f);
    auto& top = Rect("TopBar", {0, 1}, {1, 1}, {0, -50}, {-40, 100});
    auto& corner = Rect("Corner", {0, 1}, {0, 1}, {70, -70}, {100, 100});
    auto& centre = Rect("Centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 200});
    auto& element = Rect("Element", {0, 0}, {1, 0}, {0, 60}, {0, 120});
    element.SetActive(false);
    // This element is not in the margin's list; it carries its own listener and is picked up
    // because it lies below the canvas. With Bottom alone the top edge stays at 120 while the
    // bottom rises to 64, so the height shrinks from 120 to 56, unlike a bar with Vertical, which
    // moves as a whole.
    element.AddComponent<vg::DeviceMarginElement>().listener.constraints = DeviceMargin::Bottom;
    element.SetActive(true);
    AddMargin(*canvas, {{&top, 15}, {&corner, 15}, {&centre, 15}});
    // Hand-computed: B = 96 / 1.5 = 64, T = 144 / 1.5 = 96, L = R = 0.
    EXPECT_EQ(RectOf(top).AnchoredPosition(), glm::vec2(0, -146)) << "a top bar moves down by T";
    EXPECT_EQ(RectOf(top).SizeDelta(), glm::vec2(-40, 100));
    EXPECT_EQ(RectOf(corner).AnchoredPosition(), glm::vec2(70, -166));
    EXPECT_EQ(RectOf(centre).AnchoredPosition(), glm::vec2(0, -16)) << "the centre moves by (B - T) / 2";
    EXPECT_EQ(RectOf(element).OffsetMin(), glm::vec2(0, 64)) << "an element below the margin: its bottom edge only";
    EXPECT_EQ(RectOf(element).OffsetMax(), glm::vec2(0, 120));
}

TEST_F(Margins, ALandscapeScreenWithATopBanner) {
    // 2340 x 1080, 132 px cut-outs left and right, canvas scale 1.5: L = R = 88 units.
    Screen(2340, 1080, {132, 0, 2076, 1080}, engine::ScreenOrientation::LandscapeLeft, 1.5f);
    auto& full = Rect("Full", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto& left = Rect("LeftButton", {0, 0.5f}, {0, 0.5f}, {60, 0}, {80, 80});
    auto& right = Rect("RightButton", {1, 0.5f}, {1, 0.5f}, {-60, 0}, {80, 80});
    auto& shroud = Rect("Shroud", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto& root = *canvas;  // on the canvas itself: its scale factor converts pixels to units
    // Set up by hand rather than through AddMargin, because background must also be set before the
    // component wakes.
    root.SetActive(false);
    auto& m = root.AddComponent<DeviceMargin>();
    m.background = &shroud;
    for (auto* o : {&full, &left, &right}) m.listeners.push_back({o, 15});
    root.SetActive(true);
    world.Step(2);
    EXPECT_EQ(RectOf(full).OffsetMin(), glm::vec2(88, 0));
    EXPECT_EQ(RectOf(full).OffsetMax(), glm::vec2(-88, 0));
    EXPECT_EQ(RectOf(left).AnchoredPosition(), glm::vec2(148, 0));
    EXPECT_EQ(RectOf(right).AnchoredPosition(), glm::vec2(-148, 0));
    EXPECT_FALSE(shroud.ActiveSelf());

    vg::BannerAd::AdLoadedSuccess();  // a banner has loaded
    vg::BannerAd::ShowBanner(0, 1);  // top centre: the margins follow at once
    // No frame has run since ShowBanner, so the margin must react to the banner call itself. The
    // side margins of 88 stay as they were.
    EXPECT_EQ(RectOf(full).OffsetMax(), glm::vec2(-88, -100));
    EXPECT_TRUE(shroud.ActiveSelf());
    float h = RectOf(root).GetRect().height;  // 720 units
    EXPECT_EQ(RectOf(shroud).OffsetMin(), glm::vec2(0, h - 100)) << "the shroud covers the top 100 units";
    EXPECT_EQ(RectOf(shroud).OffsetMax(), glm::vec2(0, 0));

    m.ignoreBannerAdMargins = true;
    // The flag is a plain field and moves nothing by itself; the margins have to be applied again.
    // Further down, hiding and showing the banner does that.
    m.ApplyMargins();
    EXPECT_EQ(RectOf(full).OffsetMax(), glm::vec2(-88, 0));
    EXPECT_FALSE(shroud.ActiveSelf());

    m.ignoreBannerAdMargins = false;
    vg::BannerAd::HideBanner();
    vg::BannerAd::ShowBanner(0, 7);  // any other code: the bottom
    EXPECT_EQ(RectOf(full).OffsetMin(), glm::vec2(88, 100));
}

TEST_F(Margins, WithoutACanvasPixelsAreHalved) {
    // The bottom margin is 40 pixels. The DeviceMargin goes on Holder, which is not the canvas
    // object, and the result is 40 / 2 = 20 units.
    Screen(1280, 720, {0, 40, 1280, 680}, engine::ScreenOrientation::LandscapeLeft, 1, false);
    auto& holder = kit.CreateElement("Holder", *canvas, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    auto& bar = kit.CreateElement("Bar", holder, {0, 30}, {0, 60}, {0, 0}, {1, 0});
    AddMargin(holder, {{&bar, DeviceMargin::Bottom}});
    EXPECT_EQ(RectOf(bar).OffsetMin(), glm::vec2(0, 20));
}

TEST_F(Margins, OrientationIsAnnouncedOnlyWhenItChangesAndLandscapeIsRecognised) {
    Screen(1280, 720, {0, 0, 1280, 720}, engine::ScreenOrientation::LandscapeLeft, 1);
    vg::DeviceOrientation::ResetForTests();
    std::vector<vg::ScreenOrientation> seen;
    // Subscribed before the component is added, so that the first announcement is caught as well.
    auto sub = vg::DeviceOrientation::onOrientationChanged.Subscribe([&](vg::ScreenOrientation o) { seen.push_back(o); });
    auto& watched = kit.CreateElement("Watched", *canvas, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    watched.AddComponent<vg::DeviceOrientation>();
    world.Step(2);
    // Only the size changes and the engine still reports LandscapeLeft, yet Portrait is announced:
    // a screen taller than wide counts as portrait. The reported orientation tells the two
    // landscape sides apart. Eight frames give three entries, so an unchanged orientation is not
    // repeated.
    engine::Screen::SetSize(720, 1280);
    world.Step(3);
    engine::Screen::SetSize(1280, 720);
    engine::Screen::SetOrientation(engine::ScreenOrientation::LandscapeRight);
    world.Step(3);
    EXPECT_EQ(seen, (std::vector<vg::ScreenOrientation>{vg::ScreenOrientation::LandscapeLeft, vg::ScreenOrientation::Portrait,
                                                        vg::ScreenOrientation::LandscapeRight}));
    EXPECT_EQ(vg::DeviceOrientation::GetCurrentOrientation(), vg::ScreenOrientation::LandscapeRight);
}

}  // namespace
