// A new player's first launch, end to end in one process, tapped with the UI test kit: the
// splash scene and its age gate, the driver choice, the start screen's first-run row, Play, a
// run that ends in a crash, the game-over screen, the hub, and the hub's way home to the garage.
// A second launch of the same profile goes straight to the start screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/CoreFixtures.h"
#include "core/StartScreen.h"
#include "data/GameData.h"
#include "e2e/GameLaunch.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/audio/AudioSystem.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/DateTime.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiTestKit.h"
#include "run/Autopilot.h"
#include "run/GameManager.h"
#include "screens/menu/FirstRunScreens.h"
#include "missions/GruvelMissions.h"
#include "missions/MissionsSystem.h"
#include "screens/hub/MissionStub.h"
#include "screens/run/DailyLoginScreen.h"
#include "screens/run/HUDManager.h"
#include "store/AgeEntry.h"

namespace {

using engine::ui::UiTestKit;
using vg::HUDManager;

struct Launch : e2e::GameLaunch {
    using GameLaunch::GameLaunch;
    engine::SceneObject& On(HUDManager::Screen s, const char* path) { return UiTestKit::Find(*HUDManager::GetScreen(s), path); }
};

struct FirstLaunchJourney : ::testing::Test {
    std::string dataDir = engine::testing::MakeTempDir("vg-first-launch");

    void TearDown() override {
        vgtest::FreshProcess::Reset();
        vg::StartScreenServices::Reset();
        std::filesystem::remove_all(dataDir);
    }
};

TEST_F(FirstLaunchJourney, AgeGateDriverChoicePlayCrashGameOverHubAndHomeThenASecondLaunchGoesStraightToStart) {
    // The calendar's third day: the daily calendar has a tile to claim after the first run.
    const engine::DateTime start(2026, 6, 3, 9, 0, 0, 0, engine::DateTimeKind::Utc);
    engine::WallClock::SetOverride([start] { return start + engine::TimeSpan::FromSeconds(engine::Time::unscaledTime); });
    struct ClockBack {
        ~ClockBack() { engine::WallClock::ClearOverride(); }
    } clockBack;
    {
        Launch app(dataDir);
        // The splash scene asks the age once.
        ASSERT_TRUE(app.RunUntil(10, [] { return vg::AgeEntry::CurrentlyShowing(); }));
        engine::SceneObject& gate = vg::AgeEntry::instance->Owner();
        gate.Find("Dialog/Content/Slider")->GetComponent<engine::ui::Slider>()->SetValue(24);
        gate.Find("Dialog/Options/0")->GetComponent<engine::ui::Button>()->Press();
        ASSERT_TRUE(app.RunUntil(1, [] { return !vg::AgeEntry::CurrentlyShowing(); }));

        // The game scene opens on the driver choice, with no HUD screen.
        ASSERT_TRUE(app.RunUntil(20, [] { return Launch::ActiveScene() == "Game" && Launch::ChoosingDriver(); }));
        EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::None);
        engine::SceneObject& choice = vg::IdentitySelectionScreen::Instance.Get()->Owner();
        app.kit.Tap(UiTestKit::Find(choice, "Panel/Content/Drivers/Mirela"));
        ASSERT_TRUE(app.RunUntil(2, [] { return HUDManager::CurrentScreen() == HUDManager::Start; }));
        EXPECT_EQ(vg::GameData::GetDriver(), 1);

        // A new player's start row: no garage yet, a hand on Play.
        EXPECT_FALSE(app.On(HUDManager::Start, "ButtonRow/Customization").ActiveSelf());
        EXPECT_TRUE(app.On(HUDManager::Start, "ButtonRow/Start/Play/TutorialHand").ActiveSelf());
        app.world.RunFor(0.5);
        app.kit.Tap(app.On(HUDManager::Start, "ButtonRow/Start/Play"));
        ASSERT_TRUE(app.RunUntil(10, [] { return vg::GameManager::gameStarted; }));

        // Steered hard into the roadside, the run ends in a crash and the game-over screen.
        auto& pilot = engine::SceneObject::Create("Pilot")->AddComponent<vg::Autopilot>();
        pilot.mode = vg::Autopilot::Mode::Left;
        ASSERT_TRUE(app.RunUntil(120, [] { return HUDManager::CurrentScreen() == HUDManager::GameOver; }));

        // Past the revive offer and the progress panel to the hub, and from the hub home.
        auto onScreen = [&](const char* path) {
            engine::SceneObject* o = HUDManager::GetScreen(HUDManager::GameOver)->Find(path);
            return o && o->ActiveInHierarchy();
        };
        if (app.RunUntil(6, [&] { return onScreen("ReviveScreen"); })) {
            engine::SceneObject* no = HUDManager::GetScreen(HUDManager::GameOver)->Find("ReviveScreen/Margins/Dialog/NoThanks");
            if (no) app.kit.Tap(*no);
        }
        // After the first finished round the daily calendar opens on today's tile: claimed, closed.
        ASSERT_TRUE(app.RunUntil(20, [] { return vg::DailyLoginScreen::IsActive(); }));
        engine::SceneObject& calendar = vg::DailyLoginScreen::Instance.Get()->Owner();
        app.world.RunFor(1.5);  // the strip scrolls to today
        app.kit.Tap(UiTestKit::Find(calendar, "Active/Panel/Scroll/Viewport/Content/Day3"));
        EXPECT_TRUE(vg::GameData::IsDailyLoginCleared(2));
        app.kit.Tap(UiTestKit::Find(calendar, "Active/Panel/Close"));
        ASSERT_TRUE(app.RunUntil(2, [] { return !vg::DailyLoginScreen::IsActive(); }));
        ASSERT_TRUE(app.RunUntil(20, [&] { return onScreen("Margins/ProgressPanel/Next"); }));
        app.world.RunFor(2);  // the entry animation
        app.kit.Tap(*HUDManager::GetScreen(HUDManager::GameOver)->Find("Margins/ProgressPanel/Next"));
        ASSERT_TRUE(app.RunUntil(20, [&] { return onScreen("Margins/HubPanel/Right/Buttons/Back"); }));
        app.world.RunFor(1);
        {
            // The hub's missions tab lists the day's missions, as the start screen's missions screen does.
            engine::SceneObject& body = *HUDManager::GetScreen(HUDManager::GameOver)->Find("Margins/HubPanel/Left/Body/Missions");
            EXPECT_TRUE(body.ActiveInHierarchy());
            size_t shown = 0;
            for (size_t i = 0; i < body.ChildCount(); ++i)
                if (body.Child(i)->GetComponent<vg::MissionStub>() && body.Child(i)->ActiveInHierarchy()) ++shown;
            ASSERT_NE(vg::GruvelMissions::System(), nullptr);
            EXPECT_GT(shown, 0u);
            EXPECT_EQ(shown, vg::GruvelMissions::System()->GetMissionDisplays().size());
        }
        app.kit.Tap(*HUDManager::GetScreen(HUDManager::GameOver)->Find("Margins/HubPanel/Right/Buttons/Back"));
        ASSERT_TRUE(app.RunUntil(20, [] { return Launch::ActiveScene() == "Customization"; }));
        EXPECT_GT(vg::GameData::GetTravelledDistanceTotal(), 0) << "the run's distance counts";
        vg::GameData::Save(true);
    }
    {
        // The same profile again: no age gate, no driver choice, straight to the start screen.
        Launch app(dataDir);
        bool gateSeen = false;
        ASSERT_TRUE(app.RunUntil(20, [&] {
            gateSeen |= vg::AgeEntry::CurrentlyShowing();
            return Launch::ActiveScene() == "Game" && HUDManager::CurrentScreen() == HUDManager::Start;
        })) << Launch::ActiveScene() << " screen " << HUDManager::CurrentScreen() << " gate " << gateSeen
             << " choosing " << Launch::ChoosingDriver();
        EXPECT_FALSE(gateSeen);
        EXPECT_FALSE(Launch::ChoosingDriver());
        EXPECT_EQ(vg::GameData::GetDriver(), 1);
        EXPECT_TRUE(app.On(HUDManager::Start, "ButtonRow/Customization").ActiveSelf()) << "distance travelled: the full row";
    }
}

}  // namespace
