// Twenty runs in a row through the whole end of a run and the real restart path, with the
// autopilot driving and a scripted ad network answering: a free revive the first time, then
// revives by video or declined in turn, the results counted once per driven run, interstitials
// only when pacing has one due, and the save's totals (runs, distance, best, coins) matching
// what every run showed on its progress panel, also when read back from the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "e2e/RunLoop.h"
#include "engine/ui/Button.h"
#include "screens/run/ReviveScreen.h"

namespace {

using vg::GameData;
using vg::GameOverScreen;
using State = GameOverScreen::State;

struct Expected {
    unsigned runs = 0;
    double distance = 0;
    float best = 0;
    int64_t coins = 0;
};

TEST(EndOfRunLoop, TwentyRunsWithRevivesVideosAndInterstitialsKeepTheSaveRight) {
    e2e::RunLoop loop({.date = engine::DateTime(2026, 6, 1, 9, 0, 0, 0, engine::DateTimeKind::Utc), .scriptedAds = true});
    auto& net = loop.ads;
    net->defaultShow.showSeconds = 2;
    vg::AdMediation::rewardedUnit = "rewarded-unit";
    vg::InterstitialAd::interstitialAdUnitId = "inter-unit";
    auto& global = loop.MakeAppRoot();
    GameData::ScheduleFreeRevive(true);
    global.AddComponent<vg::AdMediation>();
    loop.MakeSession();
    loop.LoadGameScene();

    constexpr int kRuns = 20;
    constexpr float kEndAt = 540;  // metres: past the revive's minimum distance, short enough to be quick
    Expected expected;
    int gameOvers = 0;
    auto displayed = GameOverScreen::onDisplayed.Subscribe([&] { ++gameOvers; });
    int driven = 0, revivesFree = 0, revivesByVideo = 0, declined = 0, offers = 0;
    int interstitialsDue = 0, interstitialsShown = 0;
    // Screens go with their scene and a new one may take the same address: each is known by the
    // number of game-over screens displayed so far.
    int counted = -1;   // the screen whose results were checked
    int answered = -1;  // the screen whose revive offer was answered
    int showsBefore = 0;
    bool dueNow = false;
    for (long frame = 0; frame < 60L * 60 * 40 && driven < kRuns; ++frame) {
        loop.Frame();
        loop.CrashPast(kEndAt);
        GameOverScreen* s = GameOverScreen::instance.Get();
        if (!s || !s->Owner().ActiveInHierarchy()) continue;
        if (vg::ReviveScreen* popup = s->reviveScreen.Get(); popup && popup->active && popup->Pending() && answered != gameOvers) {
            auto pressable = [](engine::ui::Button* b) { return b && b->Owner().ActiveInHierarchy() && b->IsInteractable(); };
            if (pressable(popup->freeButton.Get())) {
                answered = gameOvers;
                ++offers;
                ++revivesFree;
                popup->freeButton.Get()->Press();
            } else if (pressable(popup->okButton.Get())) {
                answered = gameOvers;
                ++offers;
                // Every other offer watched to the end, the others declined.
                if (offers % 2 == 0) {
                    ++revivesByVideo;
                    popup->okButton.Get()->Press();
                } else {
                    ++declined;
                    popup->cancelButton.Get()->Press();
                }
            }
            continue;
        }
        if (vg::ReviveScreen* popup = s->reviveScreen.Get(); popup && popup->active) continue;  // the video plays
        if (s->state == State::Progress && counted != gameOvers && s->resultsApplied) {
            counted = gameOvers;
            ++driven;
            expected.runs += 1;
            expected.distance += s->travelledDistanceLastRound;
            expected.best = std::max(expected.best, s->travelledDistanceLastRound);
            expected.coins += static_cast<int64_t>(s->coinsCollectedLastRound);
            EXPECT_EQ(GameData::GetTotalRuns(), expected.runs) << "run " << driven;
            EXPECT_NEAR(GameData::current->travelledDistanceTotal, expected.distance, 0.05 * driven) << "run " << driven;
            EXPECT_FLOAT_EQ(GameData::GetTravelledDistanceMax(), expected.best) << "run " << driven;
            EXPECT_EQ(GameData::current->coinsCollectedTotal, expected.coins) << "run " << driven;
            dueNow = vg::AdConfiguration::bAdNext;
            showsBefore = net->CountOf("ShowInterstitial");
        }
        // The interstitial attempt runs before the hub opens.
        if (counted == gameOvers && showsBefore >= 0 && s->hubPanel.Get() && s->hubPanel.Get()->ActiveSelf()) {
            int shown = net->CountOf("ShowInterstitial") - showsBefore;
            EXPECT_EQ(shown, dueNow ? 1 : 0) << "run " << driven << ": an interstitial only when one is due";
            interstitialsShown += shown;
            interstitialsDue += dueNow;  // counted where it is looked for: the last run may end the loop first
            showsBefore = -1;
        }
        GameOverScreen::AdvanceForAutopilot();  // Next, then Play
    }
    ASSERT_EQ(driven, kRuns);
    EXPECT_EQ(revivesFree, 1) << "the free revive, once";
    EXPECT_GT(revivesByVideo, 0);
    EXPECT_GT(declined, 0);
    EXPECT_EQ(GameData::GetTotalRuns(), static_cast<unsigned>(kRuns)) << "a revived run counts once";
    EXPECT_EQ(gameOvers, kRuns + revivesFree + revivesByVideo) << "each revive continued the run to one more game over";
    EXPECT_GT(interstitialsShown, 0);
    EXPECT_LT(interstitialsShown, kRuns) << "pacing holds most runs back";
    EXPECT_EQ(interstitialsShown, interstitialsDue);

    // What the file holds.
    GameData::Save(true);
    GameData::current.reset();
    ASSERT_TRUE(GameData::Load());
    EXPECT_EQ(GameData::GetTotalRuns(), expected.runs);
    EXPECT_NEAR(GameData::current->travelledDistanceTotal, expected.distance, 0.05 * kRuns);
    EXPECT_FLOAT_EQ(GameData::GetTravelledDistanceMax(), expected.best);
    EXPECT_EQ(GameData::current->coinsCollectedTotal, expected.coins);
}

}  // namespace
