// Runs of the whole game in a row through the end of each run and the real restart path: what one
// run counts stays with that run, a rider thrown backwards takes nothing off the player's totals,
// and a bonus period served by the content server asks the player and doubles a run's coins.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../core/CoreTestSupport.h"
#include "SignText.h"
#include "e2e/RunLoop.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "platform/Settings.h"
#include "replay/GruvelReplayManager.h"
#include "run/CrashEffect.h"
#include "run/Driver.h"
#include "screens/run/CommonScreen.h"
#include "services/CloudConfig.h"
#include "services/TavrelMessages.h"
#include "store/BonusPeriodHandler.h"
#include "ui/DynamicDialog.h"
#include "ui/PopupDialog.h"

namespace {

using vg::GameData;
using vg::GameOverScreen;

// Drives runs one after another; `during` is called every frame with the run's number (from 1).
// Returns the number of runs whose results the game-over screen applied.
int DriveRuns(e2e::RunLoop& loop, int runs, float endAt, const std::function<void(int run)>& during) {
    int counted = 0;
    int gameOvers = 0;
    int seen = -1;
    auto displayed = GameOverScreen::onDisplayed.Subscribe([&] { ++gameOvers; });
    for (long frame = 0; frame < 60L * 60 * 10 && counted < runs; ++frame) {
        loop.Frame();
        during(counted + 1);
        loop.CrashPast(endAt);
        GameOverScreen* s = GameOverScreen::instance.Get();
        if (!s || !s->Owner().ActiveInHierarchy()) continue;
        if (s->resultsApplied && seen != gameOvers) {
            seen = gameOvers;
            ++counted;
        }
        GameOverScreen::AdvanceForAutopilot();
    }
    return counted;
}

}  // namespace

// Two runs in one process: the trees each run hits are counted for that run alone, in the run's
// statistics and in the lifetime total.
TEST(RunAsAssembled, TwoRunsCountTheirTreesOnceEach) {
    vg::GruvelReplayManager::ResetForTests();
    GameData::ResetSessionStats();  // as a new process's
    GameData::lastTreeHit = -1e9;  // an earlier world's clock
    e2e::RunLoop loop({.date = engine::DateTime(2026, 6, 1, 9, 0, 0, 0, engine::DateTimeKind::Utc), .scriptedAds = true});
    loop.MakeAppRoot();
    loop.MakeSession();
    loop.LoadGameScene();
    const int perRun[] = {3, 2};
    int ours = 0, startedRun = 0;
    // Every tree the counter took, ours and those the thrown rider or the vehicle broke.
    int counted = 0, last = 0;
    int runs = DriveRuns(loop, 2, 300, [&](int run) {
        if (GameData::treesHit < last) last = 0;  // a run closed: its count was cleared
        counted += GameData::treesHit - last;
        last = GameData::treesHit;
        vg::Vehicle* v = e2e::RunLoop::Vehicle();
        if (!v || !vg::GameManager::gameStarted || v->crashed) return;
        if (startedRun != run) {
            startedRun = run;
            ours = 0;
            EXPECT_EQ(GameData::treesHit, 0) << "run " << run << " starts with no trees";
        }
        // Trees along the drive, as the trees' breaking reports them.
        if (ours < perRun[run - 1] && GameData::travelledDistance > 40.0f * static_cast<float>(ours + 1)) {
            const int before = GameData::treesHit;
            GameData::HitTree();
            if (GameData::treesHit > before) ++ours;
        }
    });
    ASSERT_EQ(runs, 2);
    EXPECT_GE(counted, perRun[0] + perRun[1]);
    EXPECT_EQ(GameData::current->treesHitTotal, counted) << "each run's trees once";
}

// A rider thrown backwards (as the bull throws it) was thrown no distance: the run's label shows
// none and the lifetime total and best stay as they were.
TEST(RunAsAssembled, ABackwardThrowNeverLowersALifetimeTotal) {
    vg::GruvelReplayManager::ResetForTests();  // a recorded run shows its thrown distance
    e2e::RunLoop loop({.date = engine::DateTime(2026, 6, 1, 9, 0, 0, 0, engine::DateTimeKind::Utc), .scriptedAds = true});
    loop.MakeAppRoot();
    GameData::current->thrownDistanceTotal = 500;
    GameData::current->thrownDistanceMax = 40;
    loop.MakeSession();
    loop.LoadGameScene();
    float lowest = 0;
    int pushed = 0;
    std::string shown;
    int counted = DriveRuns(loop, 1, 200, [&](int) {
        vg::Vehicle* v = e2e::RunLoop::Vehicle();
        vg::Driver* rider = v ? v->myDriver.Get() : nullptr;
        // No costume effect carries this rider on after the throw.
        if (rider && !rider->ejected) rider->crashEffect = vg::CrashEffect::None;
        if (!rider || !rider->ejected || rider->rested) return;
        // The rider flies back the way the vehicle came for the first half second.
        if (pushed++ < 30)
            for (auto& limb : rider->limbs)
                if (engine::Rigidbody* rb = limb.Get()) rb->SetVelocity({0, 2, -14});
        lowest = std::min(lowest, GameData::thrownDistance);

        if (vg::CommonScreen* overlay = vg::CommonScreen::instance.Get())
            if (engine::ui::Text* label = overlay->driverDistanceLabel.Get()) shown = label->GetText();
    });
    ASSERT_EQ(counted, 1);
    ASSERT_LT(lowest, -3.0f) << "the rider went backwards";
    EXPECT_EQ(shown, "0") << "a backward throw shows as none";
    EXPECT_FLOAT_EQ(GameData::current->thrownDistanceTotal, 500.0f + std::max(0.0f, GameData::thrownDistance));
    EXPECT_GE(GameData::current->thrownDistanceTotal, 500.0f);
    EXPECT_GE(GameData::current->thrownDistanceMax, 40.0f);
}

// A bonus period in the server's message file: the game scene asks the player in its message
// dialog, and once accepted every coin of the run counts twice.
TEST(RunAsAssembled, AServedBonusPeriodAsksThePlayerAndDoublesTheRunsCoins) {
    namespace fs = std::filesystem;
    coretest::Servers& net = coretest::Servers::Get();
    vg::TavrelMessages::ResetForTests();
    vg::CloudConfig::ResetForTests();
    vg::BonusPeriodHandler::ResetForTests();
    GameData::doubleCoinsBonus = false;
    const std::string folder = "live/RunAsAssembledBonus";
    for (const char* sub : {"local", "global"}) {
        const std::string text = coretest::ReadFile(std::string(VG_LIVE_CONTENT_DIR) + "/messages/" + sub + "/default.json");
        ASSERT_FALSE(text.empty()) << sub;
        coretest::WriteFile(net.content / folder / sub / "default.json", text);
    }
    nlohmann::json master = {{"messagesFolder", net.Url("/" + folder + "/local")},
                             {"messagesFolderGlobal", net.Url("/" + folder + "/global")}};
    static const std::string key = coretest::ReadFile(VG_DEV_SIGNING_PRIVATE_KEY);
    std::string error;
    auto signedMaster = signtext::Sign(master.dump(), key, &error);
    ASSERT_TRUE(signedMaster) << error;
    coretest::WriteFile(net.content / folder / "master.txt", *signedMaster);
    platform::Settings::Override({{"cloudConfig", {{"masterUri", net.Url("/" + folder + "/master.txt")}}}});

    {
        // Inside the served weekend window.
        e2e::RunLoop loop({.date = engine::DateTime(2027, 1, 9, 12, 0, 0, 0, engine::DateTimeKind::Utc), .scriptedAds = true});
        loop.MakeAppRoot();
        // The start-up loads the save: its bonus handlers and the period dialog come with it.
        vg::GameManager::LoadSaveGame();
        ASSERT_TRUE(GameData::current);
        ASSERT_TRUE(vg::BonusPeriodHandler::onShowDialog);
        vg::TavrelMessages::GetMessagesFromServer();
        for (int i = 0; i < 20000 && !vg::BonusPeriodHandler::periods.count("weekend-coins-2027-01"); ++i) {
            loop.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(vg::BonusPeriodHandler::periods.count("weekend-coins-2027-01"), 1u) << "the period came from the server";
        const int plain = GameData::GetCoinValue();

        // The game scene, before its run: the period's dialog is up.
        vg::GameManager::startRunsAtOnce = false;
        loop.LoadGameScene();
        vg::DynamicDialog* shownDialog = nullptr;
        for (int i = 0; i < 300 && !shownDialog; ++i) {
            loop.Frame();
            if (auto* dialogs = vg::HUDManager::MessageDialogs())
                for (const auto& d : *dialogs)
                    if (d && d->Active()) shownDialog = d.get();
        }
        ASSERT_NE(shownDialog, nullptr) << "the bonus period's popup shows";
        EXPECT_EQ(vg::BonusPeriodHandler::StoredAnswer("weekend-coins-2027-01"), 0) << "seen";
        EXPECT_FALSE(GameData::doubleCoinsBonus) << "not before the player accepts";
        engine::ui::Button* okay = nullptr;
        for (auto* b : shownDialog->Popup()->Owner().GetComponentsInChildren<engine::ui::Button>())
            if (b->Owner().ActiveInHierarchy() && b->Owner().Parent() && b->Owner().Parent()->Name() == "Options") okay = b;
        ASSERT_NE(okay, nullptr);
        okay->Press();
        for (int i = 0; i < 120 && shownDialog->Active(); ++i) loop.Frame();  // the dialog closes, then answers
        EXPECT_FALSE(shownDialog->Active());
        EXPECT_EQ(vg::BonusPeriodHandler::StoredAnswer("weekend-coins-2027-01"), 1) << "accepted";
        EXPECT_TRUE(GameData::doubleCoinsBonus);
        EXPECT_EQ(GameData::GetCoinValue(), 2 * plain);

        // A coin picked up in the run counts twice.
        GameData::coinsCollected = 0;
        GameData::AddCollectedCoin();
        EXPECT_EQ(GameData::coinsCollected, 2 * plain);
    }
    vg::BonusPeriodHandler::ResetForTests();
    vg::TavrelMessages::ResetForTests();
    vg::CloudConfig::ResetForTests();
    platform::Settings::Reset();
    GameData::doubleCoinsBonus = false;
    vg::GameData::ResetClassState();
    std::error_code ignored;
    fs::remove_all(net.content / folder, ignored);
}
