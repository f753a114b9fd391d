// The end of a run as the game assembles it: the real game scene, its HUD layout and restart path,
// the autopilot driving and the test pressing the screens' own buttons. After a midnight the daily
// calendar opens after the run and pays today's tile; a revive reloads the same world and the
// revived run starts under a shield; the hub lists the day's missions, a completed mission's
// stars fly to the rank card and the level they complete opens its dialog and pays; the hub's
// POWER-UPS opens the HUD's power-up popup, which gets one more by video.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ThemeInfo.h"
#include "e2e/RunLoop.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "missions/GruvelMissions.h"
#include "missions/MissionsSystem.h"
#include "run/VehicleAbilityManager.h"
#include "screens/hub/HubPanel.h"
#include "screens/hub/MissionStub.h"
#include "screens/hub/PowerupSelectPopup.h"
#include "screens/menu/PrizeScreen.h"
#include "screens/run/DailyLoginScreen.h"
#include "screens/run/ReviveScreen.h"
#include "ui/DynamicDialog.h"
#include "ui/HighlightElement.h"
#include "ui/PopupDialog.h"

namespace {

using vg::GameData;
using vg::GameOverScreen;
using vg::HUDManager;
using State = GameOverScreen::State;

bool Shown(engine::SceneObject* o) { return o && o->ActiveInHierarchy(); }

engine::ui::Button* ButtonAt(engine::SceneObject* root, const std::string& path) {
    engine::SceneObject* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<engine::ui::Button>() : nullptr;
}

GameOverScreen* ShownGameOver() {
    GameOverScreen* s = GameOverScreen::instance.Get();
    return s && s->Owner().ActiveInHierarchy() ? s : nullptr;
}

bool HubUp() {
    GameOverScreen* s = ShownGameOver();
    return s && s->state == State::Hub && Shown(s->hubPanel.Get());
}

// Two missions open at a time, two tiers each (a completion earns the tier's number of stars),
// both done by finishing runs; a fresh engine assigns them at the first game over.
const char* kMissions = R"({
  "updated": "2026-06-01T00:00:00Z",
  "stats": ["achievements_completed", "distance_travelled", "rounds", "logged_in"],
  "ranks": [{"id": "rookie", "title": "Rookie", "stat": "achievements_completed", "value": 0}],
  "achSet": {"type": "SmallSet", "recurs": "Daily", "number-active": 2, "achievements": [
    {"id": "round2", "desc": "Finish two runs", "conditions": [{"stat": "rounds", "comparison": "GreaterEqual", "value": [2, 3]}],
     "reward": {"rewardId": "coins", "qty": [30, 60]}},
    {"id": "round3", "desc": "Finish three runs", "conditions": [{"stat": "rounds", "comparison": "GreaterEqual", "value": [3, 4]}],
     "reward": {"rewardId": "coins", "qty": [50, 80]}}
  ]}
})";

struct EndOfRunScreens : ::testing::Test {
    void SetUp() override {
        vg::GruvelMissions::Reset();
        vg::GruvelReplayManager::ResetForTests();
    }
    void TearDown() override {
        vg::GruvelMissions::Reset();
        vg::GruvelReplayManager::ResetForTests();  // a revive leaves the next run unrecorded
    }
};

TEST_F(EndOfRunScreens, AfterAMidnightTheCalendarOpensAfterTheRunAndPaysTodaysTile) {
    // The evening of the 4th: the missiles tile; after midnight the 5th, 200 coins.
    e2e::RunLoop loop({.date = engine::DateTime(2026, 6, 4, 23, 40, 0, 0, engine::DateTimeKind::Utc)});
    loop.MakeAppRoot();
    // The missions engine counts the finished rounds the calendar waits for.
    vg::GruvelMissions::Create();
    ASSERT_TRUE(vg::GruvelMissions::instance()->Start(kMissions, std::nullopt, loop.world->DataDir() + "/user-missions"));
    loop.MakeSession();
    loop.LoadGameScene();

    int gameOvers = 0;
    auto displayed = GameOverScreen::onDisplayed.Subscribe([&] { ++gameOvers; });
    struct Seen {
        bool calendar = false;
        int day = -1;
        int coinsBefore = 0, coinsAfter = 0;
    };
    std::vector<Seen> seen;  // one per game over
    int lastHub = -1;
    for (long frame = 0; frame < 60L * 60 * 20 && lastHub < 3; ++frame) {
        loop.Frame();
        loop.CrashPast(60);
        if (GameOverScreen* s = ShownGameOver(); s && static_cast<int>(seen.size()) < gameOvers) seen.emplace_back();
        if (vg::DailyLoginScreen::IsActive() && !seen.empty() && !seen.back().calendar) {
            Seen& now = seen.back();
            now.calendar = true;
            vg::DailyLoginScreen* calendar = vg::DailyLoginScreen::Instance.Get();
            now.day = calendar->today;
            now.coinsBefore = GameData::GetTotalCoinCount();
            engine::SceneObject& tile = calendar->Tiles()[static_cast<size_t>(now.day)].Get()->Owner();
            ASSERT_TRUE(Shown(&tile));
            ASSERT_NE(tile.GetComponent<engine::ui::Button>(), nullptr);
            tile.GetComponent<engine::ui::Button>()->Press();
            now.coinsAfter = GameData::GetTotalCoinCount();
            ButtonAt(&calendar->Owner(), "Active/Panel/Close")->Press();
            EXPECT_FALSE(vg::DailyLoginScreen::IsActive());
            continue;
        }
        if (HubUp() && lastHub != gameOvers) {
            lastHub = gameOvers;
            // The second run's hub: the clock crosses midnight before the third run.
            if (gameOvers == 2) {
                const engine::DateTime next(2026, 6, 5, 0, 0, 30, 0, engine::DateTimeKind::Utc);
                const double at = engine::Time::unscaledTime;
                engine::WallClock::SetOverride([next, at] { return next + engine::TimeSpan::FromSeconds(engine::Time::unscaledTime - at); });
            }
        }
        GameOverScreen::AdvanceForAutopilot();
    }
    ASSERT_EQ(seen.size(), 3u);
    // After the first finished round: a new login day, today's tile claimed (a power-up, no coins).
    EXPECT_TRUE(seen[0].calendar);
    EXPECT_EQ(seen[0].day, 3);
    EXPECT_TRUE(GameData::IsDailyLoginCleared(3));
    // The same day again: claimed already, nothing to open.
    EXPECT_FALSE(seen[1].calendar);
    // Past midnight: the next tile, 200 coins into the save.
    EXPECT_TRUE(seen[2].calendar);
    EXPECT_EQ(seen[2].day, 4);
    EXPECT_EQ(seen[2].coinsAfter - seen[2].coinsBefore, 200);
    EXPECT_TRUE(GameData::IsDailyLoginCleared(4));
}

TEST_F(EndOfRunScreens, ARevivedRunKeepsItsWorldAndStartsUnderAShieldAndTheNextRunMovesOn) {
    e2e::RunLoop loop({.date = engine::DateTime(2026, 6, 1, 9, 0, 0, 0, engine::DateTimeKind::Utc)});
    loop.MakeAppRoot();
    GameData::ScheduleFreeRevive(true);
    loop.MakeSession();
    loop.LoadGameScene();

    int themeAtCrash = -1, themeRevived = -1, themeNext = -1, lastRun = 1;
    std::vector<int> normalThemes;
    bool countdownSeen = false, shielded = false, revived = false;
    int gameOvers = 0;
    auto displayed = GameOverScreen::onDisplayed.Subscribe([&] { ++gameOvers; });
    for (long frame = 0; frame < 60L * 60 * 15 && themeNext < 0; ++frame) {
        loop.Frame();
        // The revived run is looked at before it crashes again.
        if (!countdownSeen || shielded) loop.CrashPast(80);
        GameOverScreen* s = ShownGameOver();
        if (s && !revived) {
            vg::ReviveScreen* popup = s->reviveScreen.Get();
            engine::ui::Button* free = popup ? popup->freeButton.Get() : nullptr;
            if (popup && popup->active && popup->Pending() && free && Shown(&free->Owner()) && free->IsInteractable()) {
                themeAtCrash = vg::ThemeInfo::currentIndex();
                free->Press();
                revived = true;
            }
            continue;
        }
        if (revived && HUDManager::CurrentScreen() == HUDManager::ReviveStart) {
            countdownSeen = true;
            themeRevived = vg::ThemeInfo::currentIndex();
        }
        // The frame the countdown hands the run back: under a shield.
        if (countdownSeen && !shielded && HUDManager::CurrentScreen() == HUDManager::Game) {
            vg::Vehicle* v = e2e::RunLoop::Vehicle();
            ASSERT_NE(v, nullptr);
            vg::VehicleAbilityManager* abilities = v->abilityManager.Get();
            ASSERT_NE(abilities, nullptr);
            shielded = abilities->IsAbilityActive(vg::Vehicle::Shield);
            EXPECT_TRUE(shielded) << "the revived run starts under a shield";
            if (!shielded) break;
        }
        // The revived run's game over, then the hub's Play, twice: the normal restarts go on
        // through the rotation of worlds.
        if (shielded && gameOvers > lastRun && !s && vg::GameManager::gameStarted && HUDManager::CurrentScreen() == HUDManager::Game) {
            lastRun = gameOvers;
            if (gameOvers >= 2) normalThemes.push_back(vg::ThemeInfo::currentIndex());
            if (normalThemes.size() >= 2) themeNext = normalThemes.back();
        }
        GameOverScreen::AdvanceForAutopilot();
    }
    ASSERT_TRUE(revived) << "the free revive was offered";
    EXPECT_TRUE(countdownSeen);
    EXPECT_EQ(themeRevived, themeAtCrash) << "the revive reloads the same world";
    EXPECT_TRUE(shielded);
    ASSERT_EQ(normalThemes.size(), 2u);
    EXPECT_TRUE(normalThemes[0] != themeAtCrash || normalThemes[1] != normalThemes[0])
        << "the normal restarts move on to other worlds";
}

TEST_F(EndOfRunScreens, TheHubListsTheDaysMissionsAndACompletedMissionsStarsFlyAndPayTheLevel) {
    e2e::RunLoop loop({.date = engine::DateTime(2026, 6, 10, 9, 0, 0, 0, engine::DateTimeKind::Utc), .scriptedAds = true});
    loop.MakeAppRoot();
    vg::GruvelMissions::Create();
    vg::GruvelMissions* missions = vg::GruvelMissions::instance();
    ASSERT_TRUE(missions);
    ASSERT_TRUE(missions->Start(kMissions, std::nullopt, loop.world->DataDir() + "/user-missions"));
    // Level 2 of the rank table, one star short of level 3 (whose reward is 150 coins).
    GameData::SetRankProgress(9);
    loop.MakeSession();
    loop.LoadGameScene();

    int gameOvers = 0;
    auto displayed = GameOverScreen::onDisplayed.Subscribe([&] { ++gameOvers; });
    size_t listedFirst = 0, listedSecond = 0;
    std::vector<std::string> cardTexts;
    bool dialogSeen = false, starsFlew = false;
    int coinsAtDialog = 0, coinsAfterDialog = 0, levelBefore = -1, levelAfter = -1;
    int hubs = 0, lastHub = -1, starHub = -1;
    for (long frame = 0; frame < 60L * 60 * 20 && hubs < 8 && !dialogSeen; ++frame) {
        loop.Frame();
        loop.CrashPast(60);
        GameOverScreen* s = ShownGameOver();
        if (HubUp() && lastHub != gameOvers) {
            lastHub = gameOvers;
            ++hubs;
            vg::HubPanel* hub = s->Hub();
            ASSERT_NE(hub, nullptr);
            EXPECT_EQ(hub->CurrentTab(), vg::HubPanel::Tab::Missions);
            if (hubs == 1) {
                listedFirst = hub->MissionCount();
                for (size_t i = 0; i < hub->Owner().Find("Left/Body/Missions")->ChildCount(); ++i) {
                    engine::SceneObject* card = hub->Owner().Find("Left/Body/Missions")->Child(i);
                    if (card->GetComponent<vg::MissionStub>() && Shown(card)) {
                        engine::SceneObject* d = card->Find("Text/Description");
                        if (auto* t = d ? d->GetComponent<engine::ui::Text>() : nullptr) cardTexts.push_back(t->GetText());
                    }
                }
            }
            if (hubs == 2) listedSecond = hub->MissionCount();
            // The hub a completed mission's stars are waiting for.
            if (starHub < 0 && vg::RankStub::m_stars + vg::RankStub::m_progress > 4) {
                starHub = hubs;
                levelBefore = vg::RankStub::m_level;
            }
        }
        // The level the stars complete opens in the mission dialog once they have landed.
        GameOverScreen* over = GameOverScreen::instance.Get();
        vg::DynamicDialog* dialog = over && over->missionSystemDialog ? over->missionSystemDialog.get() : nullptr;
        if (starHub > 0 && !dialogSeen && dialog && dialog->Active()) {
            vg::PopupDialog* popup = dialog->Popup();
            if (popup && popup->IsOpen() && !popup->IsClosing()) {
                dialogSeen = true;
                starsFlew = vg::RankStub::m_stars == 0;
                levelAfter = vg::RankStub::m_level;
                coinsAtDialog = GameData::GetTotalCoinCount();
                popup->DismissWithResult(0);
            }
            continue;
        }
        if (starHub > 0 && !dialogSeen) continue;  // the hub waits for the stars
        GameOverScreen::AdvanceForAutopilot();
    }
    // The dialog closes, and the level's reward comes with its close.
    for (int i = 0; i < 120; ++i) loop.Frame();
    coinsAfterDialog = GameData::GetTotalCoinCount();
    ASSERT_GE(hubs, 2);
    // The first game over assigns the day's two missions, and the hub lists them.
    EXPECT_EQ(listedFirst, 2u);
    ASSERT_EQ(cardTexts.size(), 2u);
    for (const std::string& text : cardTexts) EXPECT_FALSE(text.empty());
    // A later run completes "Finish two runs": its star flies and completes level 3.
    EXPECT_GE(listedSecond, 1u);
    EXPECT_GT(starHub, 1);
    ASSERT_TRUE(dialogSeen) << "the level reached opens its dialog";
    EXPECT_TRUE(starsFlew);
    EXPECT_EQ(levelAfter, levelBefore + 1);
    EXPECT_EQ(coinsAfterDialog - coinsAtDialog, 150) << "the level's reward is paid as its dialog closes";
}

TEST_F(EndOfRunScreens, WithACrateAffordableTheHubOpensOnItsPrizesAndTheFirstCrateTutorialRunsOncePerSave) {
    e2e::RunLoop loop({.date = engine::DateTime(2026, 6, 1, 9, 0, 0, 0, engine::DateTimeKind::Utc)});
    loop.MakeAppRoot();
    GameData::AddPresentCoins(1200);  // two crates' worth
    loop.MakeSession();
    loop.LoadGameScene();

    int gameOvers = 0;
    auto displayed = GameOverScreen::onDisplayed.Subscribe([&] { ++gameOvers; });
    auto tutorialUp = [] {
        GameOverScreen* s = ShownGameOver();
        return s && s->MissionDialogOpen();
    };
    // The first hub: on its prizes tab, the tutorial's dialog over it.
    for (long frame = 0; frame < 60L * 60 * 5 && !(HubUp() && tutorialUp()); ++frame) {
        loop.Frame();
        loop.CrashPast(60);
        if (!HubUp()) GameOverScreen::AdvanceForAutopilot();
    }
    ASSERT_TRUE(HubUp());
    ASSERT_TRUE(tutorialUp()) << "the first-crate tutorial opens";
    GameOverScreen* s = ShownGameOver();
    EXPECT_EQ(s->Hub()->CurrentTab(), vg::HubPanel::Tab::Prizes);
    EXPECT_FALSE(GameData::GetFlag(GameData::FirstCrate));
    s->missionSystemDialog->Popup()->DismissWithResult(0);

    // Show me: the screen dims and the hub's crate is lifted above the dimmer with the tap hint.
    vg::HighlightElement* highlight = vg::HighlightElement::Instance();
    ASSERT_NE(highlight, nullptr) << "the HUD carries the highlight overlay";
    engine::SceneObject* crate = nullptr;
    for (int i = 0; i < 120 && !crate; ++i) {
        loop.Frame();
        crate = highlight->ItemsRoot()->FindChild("FreeCrate");
    }
    ASSERT_NE(crate, nullptr) << "the crate is lifted";
    EXPECT_TRUE(highlight->Dimmer()->Owner().ActiveInHierarchy());
    EXPECT_TRUE(highlight->TapHint()->ActiveInHierarchy());

    // The crate for coins opens the prize screen and goes back into the hub; back from the
    // prize screen, the tutorial is done.
    const int coins = GameData::GetTotalCoinCount();
    engine::ui::Button* buy = ButtonAt(crate, "ButtonCoins");
    ASSERT_NE(buy, nullptr);
    buy->Press();
    for (int i = 0; i < 120 && !Shown(HUDManager::GetScreen(HUDManager::Prize)); ++i) loop.Frame();
    ASSERT_TRUE(Shown(HUDManager::GetScreen(HUDManager::Prize)));
    EXPECT_EQ(GameData::GetTotalCoinCount(), coins - 500);
    for (int i = 0; i < 3; ++i) loop.Frame();
    EXPECT_EQ(s->Hub()->Owner().Find("Left/Body/Prizes/FreeCrate"), crate) << "back where it stood";
    EXPECT_FALSE(highlight->Dimmer()->Owner().ActiveSelf());
    HUDManager::GetScreen(HUDManager::Prize)->GetComponent<vg::PrizeScreen>()->OnBackPressed();
    for (int i = 0; i < 60 * 5 && HUDManager::CurrentScreen() != HUDManager::GameOver; ++i) loop.Frame();
    ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::GameOver);
    for (int i = 0; i < 10; ++i) loop.Frame();
    EXPECT_TRUE(GameData::GetFlag(GameData::FirstCrate)) << "the tutorial is done for this save";

    // The next hub: still a crate's worth, so the prizes tab again, but no tutorial.
    const int hubAt = gameOvers;
    bool tutorialAgain = false;
    for (long frame = 0; frame < 60L * 60 * 5 && !(HubUp() && gameOvers > hubAt); ++frame) {
        loop.Frame();
        loop.CrashPast(60);
        if (gameOvers > hubAt && tutorialUp()) tutorialAgain = true;
        if (!HubUp() || gameOvers == hubAt) GameOverScreen::AdvanceForAutopilot();
    }
    ASSERT_TRUE(HubUp());
    for (int i = 0; i < 60; ++i) {
        loop.Frame();
        tutorialAgain = tutorialAgain || tutorialUp();
    }
    EXPECT_EQ(ShownGameOver()->Hub()->CurrentTab(), vg::HubPanel::Tab::Prizes);
    EXPECT_FALSE(tutorialAgain);
}

TEST_F(EndOfRunScreens, ANewPlayersFirstRunMakesNoInterstitialDueWhileAReturningPlayersDoes) {
    for (bool returning : {false, true}) {
        e2e::RunLoop loop({.date = engine::DateTime(2026, 6, 1, 9, 0, 0, 0, engine::DateTimeKind::Utc), .scriptedAds = true});
        vg::GameData::current.reset();
        if (returning) {
            vg::GameData::current = std::make_unique<vg::GameData>();  // a profile on disk already
            ASSERT_TRUE(vg::GameData::Save(true));
            vg::GameData::current.reset();
        }
        vg::GameManager::gameLoaded = false;
        vg::GameManager::LoadSaveGame();  // as the start-up loads the profile
        ASSERT_TRUE(vg::GameData::IsLoaded());
        EXPECT_EQ(vg::GameData::IsNewSaveGame(), !returning);
        // One short finished run.
        vg::AdConfiguration::timeSinceAd = engine::TimeSpan::FromSeconds(40);
        vg::AdConfiguration::ProcessInterstitial(true, false);
        EXPECT_EQ(vg::AdConfiguration::bAdNext, returning)
            << (returning ? "a returning player's first run in a process makes one due"
                          : "a new player's first short run makes none due");
    }
}

TEST_F(EndOfRunScreens, TheHubsPowerUpsButtonOpensTheHudsPopupWhichGetsOneMoreByVideo) {
    e2e::RunLoop loop({.date = engine::DateTime(2026, 6, 1, 9, 0, 0, 0, engine::DateTimeKind::Utc), .scriptedAds = true});
    loop.ads->defaultShow.showSeconds = 1;
    vg::AdMediation::rewardedUnit = "rewarded-unit";
    auto& global = loop.MakeAppRoot();
    global.AddComponent<vg::AdMediation>();
    loop.MakeSession();
    loop.LoadGameScene();

    for (long frame = 0; frame < 60L * 60 * 5 && !HubUp(); ++frame) {
        loop.Frame();
        loop.CrashPast(60);
        if (HubUp()) break;
        GameOverScreen::AdvanceForAutopilot();
    }
    ASSERT_TRUE(HubUp());
    for (int i = 0; i < 120; ++i) loop.Frame();  // the hub grows in
    engine::SceneObject& hub = ShownGameOver()->Hub()->Owner();
    ASSERT_NE(ButtonAt(&hub, "Left/Buttons/Upgrade"), nullptr);
    ButtonAt(&hub, "Left/Buttons/Upgrade")->Press();
    vg::PowerupSelectPopup* popup = vg::PowerupSelectPopup::InHud();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(Shown(&popup->Owner())) << "POWER-UPS opens the HUD's power-up popup";
    EXPECT_EQ(popup->ShownState(0), 0) << "no armour held: the video offer";

    const int armour = GameData::GetTotalArmorCount();
    engine::ui::Button* more = ButtonAt(&popup->Owner(), "Panel/Items/Armor/Options/Shop");
    ASSERT_NE(more, nullptr);
    more->Press();
    for (int i = 0; i < 60 * 5 && GameData::GetTotalArmorCount() == armour; ++i) loop.Frame();
    EXPECT_EQ(GameData::GetTotalArmorCount(), armour + 1) << "the video gives one more";
    EXPECT_EQ(popup->ShownState(0), 1) << "and the armour can be used";
    ButtonAt(&popup->Owner(), "Panel/Items/Armor/Options/Use")->Press();
    EXPECT_EQ(popup->ShownState(0), 2) << "equipped for the next run";
    // The badge on POWER-UPS counts what is held.
    engine::SceneObject* badge = hub.Find("Left/Buttons/Upgrade/New");
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->ActiveSelf());
    ButtonAt(&popup->Owner(), "Panel/Done")->Press();
    EXPECT_FALSE(Shown(&popup->Owner()));
}

}  // namespace
