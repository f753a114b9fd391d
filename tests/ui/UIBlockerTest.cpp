/*
 * Checks the full-screen blocker that darkens the screen, then shows a working indicator, and
 * keeps touches from what lies beneath. SetUp builds its objects by hand and activates the root
 * last; after that the tests use the static Show and Hide, which act on the published instance.
 */
#include <gtest/gtest.h>

#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiTestKit.h"
#include "ui/UIBlocker.h"

using vg::UIBlocker;

namespace {

struct Blocker : ::testing::Test {
    engine::testing::World world;
    engine::ui::UiTestKit kit{world};
    engine::ui::Image* backdrop = nullptr;
    engine::ui::Image* indicator = nullptr;
    engine::SceneObject* working = nullptr;

    void SetUp() override {
        world.Step(2);
        auto& canvas = kit.CreateCanvas("Top", 100);
        auto& root = kit.CreateElement("Blocker", canvas, {0, 0}, {0, 0}, {0, 0}, {1, 1});
        // Inactive while the blocker's references are filled in, so they are set before it starts.
        root.SetActive(false);
        backdrop = &kit.CreateImage("Backdrop", root, {0, 0}, {1280, 720});
        working = &kit.CreateElement("Working", root);
        indicator = &kit.CreateImage("Indicator", *working, {0, 0}, {64, 64});
        auto& b = root.AddComponent<UIBlocker>();
        b.WorkingObject = working;
        b.backgroundImg = &backdrop->Owner();
        b.workingIndicator = &indicator->Owner();
        root.SetActive(true);  // created: publishes itself and hides
    }
    // The time scale is global, so a test that stops it would freeze the tests that follow.
    void TearDown() override { engine::Time::timeScale = 1; }
};

TEST_F(Blocker, FadesInOnUnscaledTimeThenShowsTheIndicator) {
    ASSERT_NE(UIBlocker::Instance(), nullptr);
    EXPECT_FALSE(UIBlocker::Instance()->Owner().ActiveSelf()) << "hidden at start";
    engine::Time::timeScale = 0;  // an ad stops game time
    UIBlocker::Show();
    EXPECT_EQ(backdrop->GetColor().a, 0.0f);
    EXPECT_FALSE(working->ActiveSelf());
    world.RunFor(0.25);
    // Alpha rises by 1 per second: 0.25 after 0.25 s, and the full 0.5 after half a second.
    EXPECT_NEAR(backdrop->GetColor().a, 0.25f, 0.02f);
    UIBlocker::Show();  // already shown: nothing restarts
    world.Step();
    // A restarted fade would have dropped back to about 0 here.
    EXPECT_GT(backdrop->GetColor().a, 0.25f);
    // Brings the total past 0.6 s, beyond the 0.5 s fade, so the indicator's object is on by now.
    world.RunFor(0.35);
    EXPECT_EQ(backdrop->GetColor().a, 0.5f) << "half black, exactly";
    EXPECT_TRUE(working->ActiveSelf());
    world.RunFor(0.6);
    EXPECT_EQ(indicator->GetColor().a, 1.0f);

    UIBlocker::Hide();
    // No frame runs between Hide and Show, so the reset to clear can't depend on an update in
    // between.
    UIBlocker::Show();  // from clear again
    EXPECT_EQ(backdrop->GetColor().a, 0.0f);
    EXPECT_FALSE(working->ActiveSelf());
}

// The blocker's canvas is created with 100 and the button's with 0, which puts the backdrop on
// top. The first tap proves the button can be reached while the blocker is hidden.
TEST_F(Blocker, TheBackdropTakesTheTouches) {
    auto& canvas = kit.CreateCanvas("Below", 0);
    int presses = 0;
    auto& button = kit.CreateButton("Button", canvas, {0, 0}, {200, 80});
    button.onClick.SubscribeForever([&] { ++presses; });
    kit.Tap(button.Owner());
    EXPECT_EQ(presses, 1);
    UIBlocker::Show();
    // Tapped without waiting for the fade, so blocking doesn't depend on the backdrop having
    // darkened.
    kit.Tap(button.Owner());
    EXPECT_EQ(presses, 1);
}

}  // namespace
