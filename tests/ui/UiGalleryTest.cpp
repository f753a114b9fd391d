/*
 * Loads the gallery scene into a simulated world, runs it forward to chosen times and checks at
 * each stop what is showing. All stops share one world and their times only rise, so each check
 * rests on what the scene has done since the load. Log messages above or below Info level are
 * gathered on the way and must be none at the end.
 */
#include <gtest/gtest.h>

#include "engine/anim/AnimatorSystem.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/UiTestKit.h"
#include "screens/run/CommonScreen.h"
#include "ui/CoinBlinger.h"
#include "ui/HighlightElement.h"
#include "ui/PopupDialog.h"
#include "ui/StatsTicker.h"
#include "ui/TweenSet.h"
#include "ui/UIBlocker.h"
#include "ui/UiGallery.h"

namespace {

// The gallery plays every toolkit piece in turn; this walks one loop of it.
TEST(UiGallery, OneLoopShowsEachPieceAndLeavesNothingOpen) {
    std::vector<std::string> problems;
    engine::SetLogSink([&](engine::LogLevel level, std::string_view m) {
        // The message arrives as a view, so its text is copied into the vector to outlast the
        // call.
        if (level != engine::LogLevel::Info) problems.emplace_back(m);
    });
    engine::testing::World world;
    engine::anim::Install();
    engine::SceneManager::SetBuildTable({{"UiGallery", "Scenes/UiGallery"}});
    engine::SceneManager::LoadScene("UiGallery");
    world.Step(2);
    engine::SceneObject* root = engine::SceneObject::FindByName("UiGallery");
    ASSERT_NE(root, nullptr);
    auto& panel = engine::Get<vg::TweenSet>(engine::ui::UiTestKit::Find(*root, "TweenPanel"));
    EXPECT_FALSE(panel.isShown);

    world.RunUntil(1.0);
    EXPECT_TRUE(panel.isShown);
    world.RunUntil(1.9);
    EXPECT_GT(vg::CoinBlinger::Instance()->ActiveCoins(), 0) << "coins in flight";
    world.RunUntil(4.5);
    EXPECT_EQ(vg::CommonScreen::instance->coins, 1275) << "25 coins landed on 1250";
    EXPECT_EQ(vg::PopupDialog::NumberOfActivePopups(), 1) << "the dialog";
    world.RunUntil(7.5);
    EXPECT_TRUE(engine::ui::UiTestKit::Find(*root, "TimedPopup").ActiveSelf());
    world.RunUntil(11.5);
    // The popup seen at 7.5 must be gone by 11.5, and the test itself does nothing to close it.
    EXPECT_FALSE(engine::ui::UiTestKit::Find(*root, "TimedPopup").ActiveSelf()) << "timed out by itself";
    EXPECT_TRUE(vg::HighlightElement::Instance()->IsHighlighted(&engine::ui::UiTestKit::Find(*root, "Highlight/Items/Crate")));
    world.RunUntil(13.5);
    EXPECT_TRUE(vg::UIBlocker::Instance()->Owner().ActiveSelf());
    EXPECT_NE(engine::SceneObject::FindByName("Crate")->Parent()->Name(), "Items") << "put back";
    world.RunUntil(15.2);
    EXPECT_FALSE(vg::UIBlocker::Instance()->Owner().ActiveSelf());
    EXPECT_FALSE(panel.isShown);
    EXPECT_EQ(vg::PopupDialog::NumberOfActivePopups(), 0);
    EXPECT_FALSE(engine::ui::UiTestKit::Find(*root, "Ticker").GetComponent<vg::StatsTicker>()->ActiveTexts().empty());
    // Whatever is logged from here on, world teardown included, no longer counts as a problem.
    engine::SetLogSink({});
    // The streamed part runs only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(problems.empty()) << problems.front();
    vg::StatsTicker::GetTickerStatsFunc = {};
}

}  // namespace
