// The end of a real headless run through the game-over screen: the results counted once for a
// driven run, the progress panel, the hub and the restart; a free revive that skips the results
// and restarts into the same run; the hub opened without a run counts no run.
#include "screens/run/GameOverScreen.h"

#include <gtest/gtest.h>

#include "core/Global.h"
#include "data/GameData.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "replay/GruvelReplayManager.h"
#include "run/RunFixture.h"
#include "screens/run/HUDManager.h"
#include "screens/run/ReviveScreen.h"

namespace {

using vg::GameData;
using vg::GameOverScreen;
using vg::GameOverServices;
using vg::HUDManager;
using State = GameOverScreen::State;

struct GameOverTest : ::testing::Test {
    std::unique_ptr<runtest::RunWorld> run;
    int restarts = 0;
    bool lastKeptTheme = false;

    void SetUp() override {
        HUDManager::ResetForTests();
        GameOverServices::Reset();
        GameOverScreen::skipToHub = false;
        vg::GruvelReplayManager::revived = false;
        // The restart is recorded rather than reloading the scene, so the test sees the end.
        GameOverServices::restartScene = [this](bool keepTheme) {
            ++restarts;
            lastKeptTheme = keepTheme;
        };
        run = std::make_unique<runtest::RunWorld>(3, 0);
        run->world->Create("Global").AddComponent<vg::Global>();
        ASSERT_TRUE(run->Launch(40));
        run->world->RunFor(2.0);
    }
    void TearDown() override {
        run.reset();
        GameOverServices::Reset();
        HUDManager::ResetForTests();
        GameOverScreen::skipToHub = false;
        vg::GruvelReplayManager::revived = false;
        vg::GameManager::revive.reset();
    }
    GameOverScreen& EndTheRun() {
        auto& t = run->Car().GetTransform();
        run->Car().Crash(t.Position(), t.Rotation(), true, false);
        run->world->Step();
        HUDManager::GoToEndScreen();
        run->world->Step(3);
        EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::GameOver);
        return *GameOverScreen::instance.Get();
    }
    void StepUntil(const std::function<bool()>& done, double seconds = 10) {
        double end = engine::Time::unscaledTime + seconds;
        while (!done() && engine::Time::unscaledTime < end) run->world->Step();
    }
};

TEST_F(GameOverTest, ADrivenRunIsCountedOnceThenProgressHubAndARestartWithANewTheme) {
    unsigned runsBefore = GameData::GetTotalRuns();
    GameOverScreen& s = EndTheRun();
    float distance = GameData::travelledDistance;
    ASSERT_GT(distance, 5);
    StepUntil([&] { return s.state == State::Progress; });
    ASSERT_EQ(s.state, State::Progress);
    EXPECT_EQ(GameData::GetTotalRuns(), runsBefore + 1);
    EXPECT_TRUE(s.resultsApplied);
    // The thrown rider still moves a little after the crash: the panel shows where the run ended.
    EXPECT_NEAR(s.travelledDistanceLastRound, distance, 5.0f);
    EXPECT_EQ(s.distanceLabel.Get()->GetText(), std::to_string(static_cast<long long>(s.travelledDistanceLastRound)));
    EXPECT_TRUE(s.progressPanel.Get()->ActiveSelf());

    s.nextButton.Get()->onClick.Raise();
    StepUntil([&] { return s.hubPanel.Get()->ActiveSelf(); });
    EXPECT_TRUE(s.hubPanel.Get()->ActiveSelf());
    EXPECT_FALSE(s.progressPanel.Get()->ActiveSelf());
    EXPECT_EQ(restarts, 0);
    s.playButton.Get()->onClick.Raise();
    StepUntil([&] { return restarts > 0; });
    EXPECT_EQ(restarts, 1);
    EXPECT_FALSE(lastKeptTheme);
    EXPECT_EQ(GameData::GetTotalRuns(), runsBefore + 1);  // counted once
}

TEST_F(GameOverTest, AFreeReviveSkipsTheResultsAndRestartsIntoTheSameRun) {
    GameData::ScheduleFreeRevive(true);
    unsigned runsBefore = GameData::GetTotalRuns();
    float totalBefore = GameData::current->travelledDistanceTotal;
    GameOverScreen& s = EndTheRun();
    StepUntil([&] { return s.reviveScreen.Get() && s.reviveScreen.Get()->active && s.reviveScreen.Get()->freeButton.Get()->Owner().ActiveSelf(); });
    vg::ReviveScreen& popup = *s.reviveScreen.Get();
    ASSERT_TRUE(popup.active);
    EXPECT_FALSE(popup.okButton.Get()->Owner().ActiveSelf());
    popup.freeButton.Get()->onClick.Raise();
    popup.freeButton.Get()->onClick.Raise();  // a second tap reports nothing more
    StepUntil([&] { return restarts > 0; });
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(lastKeptTheme);
    EXPECT_TRUE(vg::GameManager::reviving());
    EXPECT_TRUE(vg::GruvelReplayManager::revived);
    EXPECT_FALSE(s.resultsApplied);
    EXPECT_EQ(GameData::GetTotalRuns(), runsBefore);
    EXPECT_FLOAT_EQ(GameData::current->travelledDistanceTotal, totalBefore);  // nothing taken back
    EXPECT_FALSE(GameData::HasFreeRevive());
}

TEST_F(GameOverTest, DecliningTheReviveGoesOnToTheResults) {
    GameData::ScheduleFreeRevive(true);
    unsigned runsBefore = GameData::GetTotalRuns();
    GameOverScreen& s = EndTheRun();
    StepUntil([&] { return s.reviveScreen.Get() && s.reviveScreen.Get()->active; });
    run->world->RunFor(0.6);
    s.reviveScreen.Get()->cancelButton.Get()->onClick.Raise();
    StepUntil([&] { return s.state == State::Progress; });
    EXPECT_EQ(s.state, State::Progress);
    EXPECT_EQ(GameData::GetTotalRuns(), runsBefore + 1);
    EXPECT_FALSE(vg::GameManager::reviving());
}

TEST_F(GameOverTest, TheHubOpenedWithoutARunCountsNoRun) {
    unsigned runsBefore = GameData::GetTotalRuns();
    GameOverScreen::skipToHub = true;
    HUDManager::GoToScreen(HUDManager::GameOver);
    GameOverScreen::StartStateMachine();
    GameOverScreen& s = *GameOverScreen::instance.Get();
    StepUntil([&] { return s.hubPanel.Get()->ActiveSelf(); });
    EXPECT_TRUE(s.hubPanel.Get()->ActiveSelf());
    EXPECT_FALSE(s.resultsApplied);
    EXPECT_EQ(GameData::GetTotalRuns(), runsBefore);
    EXPECT_FALSE(GameOverScreen::skipToHub);
}

}  // namespace
