// Twenty runs in a row through the whole end of a run and the real restart path, with the
// autopilot driving and a scripted ad network answering: a free revive the first time, then
// revives by video or declined in turn, the results counted once per driven run, interstitials
// only when pacing has one due, and the save's totals (runs, distance, best, coins) matching
// what every run showed on its progress panel, also when read back from the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/Global.h"
#include "data/GameData.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "engine/ui/Button.h"
#include "platform/Services.h"
#include "platform/testing/ScriptedAdMediation.h"
#include "replay/GruvelReplayManager.h"
#include "run/Autopilot.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/run/GameOverScreen.h"
#include "screens/run/HUDManager.h"
#include "screens/run/ReviveScreen.h"
#include "services/CloudSettings.h"
#include "store/AdConfiguration.h"
#include "store/AdMediation.h"
#include "world/GenerationRules.h"
#include "world/WorldBuilder.h"
#include "world/WorldHooks.h"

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
    vg::WorldBuilder::ResetStatics();
    vg::WorldHooks::Reset();
    vg::GenerationRules::ClearRulesCache();
    vg::Global::ResetCaches();
    vg::GameManager::ResetForTests();
    vg::HUDManager::ResetForTests();
    vg::GameOverServices::Reset();
    vg::GruvelReplayManager::revived = false;
    engine::testing::World world;
    engine::anim::Install();  // popups open and close through their animators, as in the player
    engine::WallClock::SetOverride([] {
        return engine::DateTime(2026, 6, 1, 9, 0, 0, 0, engine::DateTimeKind::Utc) +
               engine::TimeSpan::FromSeconds(engine::Time::unscaledTime);
    });
    auto net = std::make_shared<platform::ScriptedAdMediation>();
    net->defaultShow.showSeconds = 2;
    platform::Services::Set<platform::AdMediation>(net);
    vg::CloudSettings::Reset();
    vg::AdMediation::ResetForTests();
    vg::AdConfiguration::ResetForTests();
    vg::AdMediation::rewardedUnit = "rewarded-unit";
    vg::InterstitialAd::interstitialAdUnitId = "inter-unit";

    auto& global = world.Create("Global");
    global.AddComponent<vg::Global>();
    GameData::current = std::make_unique<GameData>();
    GameData::ScheduleFreeRevive(true);
    global.AddComponent<vg::AdMediation>();
    vg::GameManager::gameLoaded = true;
    vg::GameManager::startRunsAtOnce = true;
    auto& session = world.Create("RunSession");
    engine::SceneObject::KeepAcrossLoads(&session);
    session.AddComponent<vg::Autopilot>();
    engine::SceneManager::LoadBuildTable();
    engine::SceneManager::LoadScene("Game");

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
        engine::BackgroundJobs::Drain();
        world.Step();
        vg::GameManager* m = vg::GameManager::instance.Get();
        vg::Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
        // Crashed once driving (a revived run: once its countdown is over).
        if (v && vg::GameManager::gameStarted && !v->crashed && GameData::travelledDistance > kEndAt &&
            vg::HUDManager::CurrentScreen() == vg::HUDManager::Game) {
            auto& t = v->GetTransform();
            v->Crash(t.Position(), t.Rotation(), true, false);
        }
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

    GameData::current.reset();
    vg::AdMediation::ResetForTests();
    vg::AdConfiguration::ResetForTests();
    vg::AdMediation::rewardedUnit.clear();
    vg::InterstitialAd::interstitialAdUnitId.clear();
    vg::CloudSettings::Reset();
    platform::Services::Reset();
    engine::WallClock::ClearOverride();
    vg::GameManager::ResetForTests();
    vg::HUDManager::ResetForTests();
    vg::GruvelReplayManager::revived = false;
    vg::GameManager::revive.reset();
}

}  // namespace
