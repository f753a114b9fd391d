#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiTestKit.h"

using namespace engine;
using namespace engine::ui;

namespace {

struct List {
    engine::testing::World world;
    UiTestKit kit{world};
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    SceneObject& view = kit.CreateElement("Scroll View", canvas, {0, 0}, {300, 300});
    SceneObject& viewport = kit.CreateElement("Viewport", view, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    SceneObject& content = kit.CreateElement("Content", viewport, {0, 0}, {0, 1000}, {0, 1}, {1, 1}, {0.5f, 1});
    ScrollRect& scroll = view.AddComponent<ScrollRect>();
    Button* row = nullptr;
    int clicks = 0;
    Subscription sub;
    List() {
        view.AddComponent<Image>();  // catches drags between rows
        viewport.AddComponent<RectMask>();
        scroll.content = Ref<RectTransform>(&R(content));
        scroll.viewport = Ref<RectTransform>(&R(viewport));
        scroll.horizontal = false;
        row = &kit.CreateButton("Row", content, {0, -50}, {280, 80});
        R(row->Owner()).SetAnchors({0.5f, 1}, {0.5f, 1});
        sub = row->onClick.Subscribe([this] { ++clicks; });
        world.Step();
    }
    static RectTransform& R(SceneObject& o) { return dynamic_cast<RectTransform&>(o.GetTransform()); }
    float Y() { return R(content).AnchoredPosition().y; }
};

TEST(ScrollRectTest, ReleasedDragCarriesOnAndSettlesInsideTheBounds) {
    List l;
    glm::vec2 c = UiTestKit::ScreenCentre(l.view);
    l.kit.Drag(c, c + glm::vec2(0, 120), 10);
    float atRelease = l.Y();
    // The content follows the finger from where the drag began (past the 10 px threshold), and
    // inertia has already added a step in the release frame.
    EXPECT_GT(atRelease, 100);
    EXPECT_LT(atRelease, 125);
    EXPECT_GT(l.scroll.Velocity().y, 100);
    l.world.RunFor(0.2);
    EXPECT_GT(l.Y(), atRelease + 20);  // inertia
    l.world.RunFor(5);
    EXPECT_EQ(l.scroll.Velocity(), glm::vec2(0));
    EXPECT_GE(l.Y(), 0);
    EXPECT_LE(l.Y(), 700);
    float settled = l.Y();
    l.world.RunFor(1);
    EXPECT_EQ(l.Y(), settled);
    EXPECT_EQ(l.clicks, 0);  // the drag started on empty space
}

TEST(ScrollRectTest, FlingPastTheEndComesBackElasticallyOrStopsClamped) {
    for (auto type : {ScrollRect::MovementType::Elastic, ScrollRect::MovementType::Clamped}) {
        List l;
        l.scroll.movementType = type;
        glm::vec2 c = UiTestKit::ScreenCentre(l.view);
        // Pull down from the top: beyond the start of the list.
        l.kit.Drag(c, c - glm::vec2(0, 200), 4);
        if (type == ScrollRect::MovementType::Elastic) {
            EXPECT_LT(l.Y(), -20);  // stretched, less than the finger moved
            EXPECT_GT(l.Y(), -200);
        } else {
            EXPECT_EQ(l.Y(), 0);
        }
        l.world.RunFor(3);
        EXPECT_NEAR(l.Y(), 0, 0.5f) << static_cast<int>(type);
        EXPECT_NEAR(l.scroll.VerticalNormalizedPosition(), 1, 1e-3f);  // showing the top
    }
}

TEST(ScrollRectTest, DragThresholdAndButtonsInsideTheContent) {
    List l;
    glm::vec2 onRow = UiTestKit::ScreenCentre(l.row->Owner());
    // A small wobble under the threshold is still a tap.
    l.kit.Drag(onRow, onRow + glm::vec2(0, 6), 3);
    EXPECT_EQ(l.clicks, 1);
    EXPECT_EQ(l.Y(), 0);
    // A real drag that starts on the row scrolls the list and does not click.
    l.kit.Drag(onRow, onRow + glm::vec2(0, 80), 8);
    EXPECT_EQ(l.clicks, 1);
    EXPECT_GT(l.Y(), 50);
    // The threshold is the event system's.
    l.world.RunFor(5);
    l.kit.Events().pixelDragThreshold = 50;
    float before = l.Y();
    onRow = UiTestKit::ScreenCentre(l.row->Owner());
    l.kit.Drag(onRow + glm::vec2(100, 0), onRow + glm::vec2(100, 30), 3);
    EXPECT_EQ(l.Y(), before);
}

TEST(ScrollRectTest, NormalizedPositionReadsAndWrites) {
    List l;
    EXPECT_NEAR(l.scroll.VerticalNormalizedPosition(), 1, 1e-4f);
    l.scroll.SetVerticalNormalizedPosition(0);
    EXPECT_NEAR(l.Y(), 700, 1e-3f);
    l.scroll.SetNormalizedPosition({0, 0.5f});
    EXPECT_NEAR(l.Y(), 350, 1e-3f);
    EXPECT_NEAR(l.scroll.VerticalNormalizedPosition(), 0.5f, 1e-4f);
    // The mouse wheel scrolls too.
    Input::SetMouseActsAsTouch(false);
    Input::FeedMouseMove(UiTestKit::ScreenCentre(l.view));
    l.world.Step();
    Input::FeedMouseScroll({0, -1});
    l.world.Step();
    EXPECT_GT(l.Y(), 350);
}

}  // namespace
