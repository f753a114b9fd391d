/*
 * Moves a layout group's padding and spacing between two states and checks the speed, the exact
 * arrival and the coming to rest. Make builds a row of three images with the tween attached; the
 * tests call Play or Reverse, step frames and read the values from the group itself.
 */
#include <gtest/gtest.h>

#include "engine/testing/TestWorld.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/UiTestKit.h"
#include "ui/UILayoutGroupTween.h"

using vg::UILayoutGroupTween;

namespace {

struct LayoutTween : ::testing::Test {
    engine::testing::World world;
    engine::ui::UiTestKit kit{world};
    engine::ui::HorizontalLayoutGroup* group = nullptr;

    // The row starts in the state given as to. Play moves it towards from, and Reverse brings it
    // back to to.
    UILayoutGroupTween& Make(UILayoutGroupTween::LayoutGroupTarget from, UILayoutGroupTween::LayoutGroupTarget to,
                             float speed) {
        world.Step(2);
        auto& canvas = kit.CreateCanvas("Canvas");
        auto& row = kit.CreateElement("Row", canvas, {0, 0}, {600, 100});
        for (int i = 0; i < 3; ++i) kit.CreateImage("Item" + std::to_string(i), row, {0, 0}, {60, 60});
        // Kept inactive so that the tween starts with both states and its speed already set.
        row.SetActive(false);
        group = &row.AddComponent<engine::ui::HorizontalLayoutGroup>();
        auto& t = row.AddComponent<UILayoutGroupTween>();
        t.from = from;
        t.to = to;
        t.speed = speed;
        row.SetActive(true);
        return t;
    }
    static bool Equal(const engine::ui::RectOffset& a, const UILayoutGroupTween::Padding& b) {
        return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
    }
};

TEST_F(LayoutTween, StepsAlongTheStraightLineAtItsSpeed) {
    auto& t = Make({{100, 0, 0, 0}, {40, 0}}, {{0, 0, 0, 0}, {0, 0}}, 600);
    EXPECT_EQ(group->padding.left, 0) << "starts in the closed state";
    t.Play();
    world.Step();
    EXPECT_EQ(group->padding.left, 10) << "600 units/s at 60 frames/s";
    // Spacing also moves 10 in this frame, though it has 40 to go and not 100, so its step isn't
    // scaled down to the shorter distance.
    EXPECT_NEAR(group->spacing, 10, 1e-3);
    // 90 units of padding are left, 9 frames at 10 each, so 20 frames leave time to rest.
    world.Step(20);
    EXPECT_EQ(group->padding.left, 100);
    EXPECT_EQ(group->spacing, 40);
    EXPECT_TRUE(t.Rested());
    t.Reverse();
    world.Step(20);
    EXPECT_EQ(group->padding.left, 0);
}

TEST_F(LayoutTween, EveryTweenArrivesAndRestsHoweverSlow) {
    // Steps below one unit must add up and not be lost in rounding. At speed 1 a frame moves 1/60
    // of a unit, so a padding of 1 needs about 60 frames and the spacing of 12 about 720.
    struct Case {
        float speed;
        UILayoutGroupTween::Padding target;
    } cases[] = {
        {30, {7, 3, 0, 0}},      // half a unit a frame
        {5, {2, 2, 2, 2}},       // a twelfth of a unit a frame
        {600, {13, 0, 21, 5}},
        {1, {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Each case gets a new row, and group then points to that row's layout.
        auto& t = Make({c.target, {12, 0}}, {{0, 0, 0, 0}, {0, 0}}, c.speed);
        t.Play();
        int frames = 0;
        // The limit turns a tween that never rests into a failed check instead of an endless loop.
        while (!t.Rested() && frames < 20000) {
            world.Step();
            ++frames;
        }
        EXPECT_TRUE(t.Rested()) << "speed " << c.speed;
        EXPECT_TRUE(Equal(group->padding, c.target)) << "speed " << c.speed;
        EXPECT_NEAR(group->spacing, 12, 1e-4) << "speed " << c.speed;
    }
}

}  // namespace
