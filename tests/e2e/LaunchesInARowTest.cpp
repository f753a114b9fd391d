// Launches of one profile in a row, end to end in one process as a player plays them, tapped with
// the UI test kit: the first two launches start their run from the start screen's Play, the third
// launch's Play opens the after-run hub, and the start screen counts down to the next present. The
// game-analytics record in the data folder holds what those runs reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <nlohmann/json.hpp>

#include "core/CoreFixtures.h"
#include "core/StartScreen.h"
#include "data/GruvelThemeInfo.h"
#include "data/GameData.h"
#include "e2e/GameLaunch.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/app/Engine.h"
#include "engine/audio/AudioSystem.h"
#include "engine/input/SdlInput.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/DateTime.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "missions/GruvelMissions.h"
#include "platform/Services.h"
#include "platform/analytics/GameAnalytics.h"
#include "run/Autopilot.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/menu/FirstRunScreens.h"
#include "screens/run/GameOverScreen.h"
#include "screens/run/DailyLoginScreen.h"
#include "screens/run/HUDManager.h"
#include "services/DeepLinks.h"
#include "store/AgeEntry.h"
#include "world/WorldBuilder.h"

namespace {

using engine::ui::UiTestKit;
using vg::HUDManager;

// One launch of the game on the data folder: the splash scene, the game root, the game scene.
struct Launch : e2e::GameLaunch {
    explicit Launch(const std::string& dataDir)
        : GameLaunch(dataDir, [] {
              platform::Services::Reset();  // a new process: the outside services start again
              vg::AgeEntry::askForAge = false;
              // The same roads and worlds on every execution, on a calendar that moves with the frames.
              vg::WorldBuilder::ResetStatics();
              vg::WorldBuilder::rngSeed = 1;
              vg::GruvelThemeInfo::ResetRotation();
              vg::GruvelThemeInfo::rotationSeed = 7;
              const engine::DateTime start = kCalendarStart + engine::TimeSpan::FromHours(launchHour++);
              engine::WallClock::SetOverride([start] { return start + engine::TimeSpan::FromSeconds(engine::Time::unscaledTime); });
          }) {}
    // The player quits: the game saves and flushes what it reported.
    ~Launch() {
        engine::Engine::NotifyQuit();
        engine::WallClock::ClearOverride();
        vg::GruvelThemeInfo::rotationSeed.reset();
        vg::GruvelThemeInfo::ResetRotation();
    }
    // The pickup manager draws its kinds from the clock's millisecond at the game scene's start:
    // from this calendar's, the two runs meet a power-up the autopilot drives through.
    static inline const engine::DateTime kCalendarStart{2026, 3, 2, 9, 0, 0, 500, engine::DateTimeKind::Utc};
    static inline int launchHour = 0;  // each launch an hour after the one before
    static engine::SceneObject* On(HUDManager::Screen s, const char* path) {
        engine::SceneObject* screen = HUDManager::GetScreen(s);
        return screen ? screen->Find(path) : nullptr;
    }
    static bool Showing(HUDManager::Screen s, const char* path) {
        engine::SceneObject* o = On(s, path);
        return o && o->ActiveInHierarchy();
    }
    bool AtStart() {
        return RunUntil(30, [] { return ActiveScene() == "Game" && HUDManager::CurrentScreen() == HUDManager::Start; });
    }
    // Into the roadside from the start screen's Play to the hub after the run.
    void PlayOneRunToTheHub() {
        app_tap(*On(HUDManager::Start, "ButtonRow/Start/Play"));
        ASSERT_TRUE(RunUntil(10, [] { return vg::GameManager::gameStarted; })) << "Play starts a run";
        // Driven down the road, it crashes where the autopilot crashes, or past `metres` at the latest.
        engine::SceneObject::Create("Pilot")->AddComponent<vg::Autopilot>();
        ASSERT_TRUE(RunUntil(300, [this] {
            CrashPast(metres);
            return HUDManager::CurrentScreen() == HUDManager::GameOver;
        }));
        // Past the revive offer, the progress panel and the popups of milestones reached, as a
        // player taps on.
        const char* onwards[] = {"ReviveScreen/Margins/Dialog/NoThanks", "MilestonePopup/Panel/Options/Done",
                                 "MissionCompletePopup/Dialog/Options/Option0", "UnlockPopup/Panel/Close",
                                 "Margins/ProgressPanel/Next"};
        ASSERT_TRUE(RunUntil(60, [&] {
            if (Showing(HUDManager::GameOver, "Margins/HubPanel/Right/Buttons/Play")) return true;
            // A new day's first round opens the daily calendar over the screen: closed unclaimed.
            if (vg::DailyLoginScreen::IsActive()) {
                world.RunFor(2);
                vg::DailyLoginScreen::Close();
            }
            for (const char* path : onwards) {
                if (!Showing(HUDManager::GameOver, path)) continue;
                world.RunFor(2);  // the entry animation
                if (Showing(HUDManager::GameOver, path)) kit.Tap(*On(HUDManager::GameOver, path));
                break;
            }
            return false;
        })) << "game-over state " << static_cast<int>(HUDManager::GetScreen(HUDManager::GameOver)->GetComponent<vg::GameOverScreen>()->state)
            << ", distance " << vg::GameData::travelledDistance << ", screen " << HUDManager::CurrentScreen() << Dump();
    }
    void app_tap(engine::SceneObject& o) { kit.Tap(o); }
    // Taps a part of a screen; false when the screen has no such part.
    bool TapOn(HUDManager::Screen screen, const char* path) {
        engine::SceneObject* o = On(screen, path);
        if (o) kit.Tap(*o);
        return o != nullptr;
    }
    static std::string Dump() {
        std::string out;
        std::function<void(engine::SceneObject&, std::string)> walk = [&](engine::SceneObject& o, std::string path) {
            if (!o.ActiveSelf()) return;
            out += "\n  " + path;
            for (size_t i = 0; i < o.GetTransform().ChildCount(); ++i) {
                engine::SceneObject& c = o.GetTransform().GetChild(i)->Owner();
                walk(c, path + "/" + c.Name());
            }
        };
        if (auto* hud = engine::SceneObject::FindByName("HUD")) walk(*hud, "HUD");
        return out;
    }
    static void CrashPast(float metres) {
        vg::GameManager* m = vg::GameManager::instance.Get();
        vg::Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
        if (v && vg::GameManager::gameStarted && !v->crashed && vg::GameData::travelledDistance > metres &&
            HUDManager::CurrentScreen() == HUDManager::Game)
            v->Crash(v->GetTransform().Position(), v->GetTransform().Rotation(), true, false);
    }
    float metres = 400;
};

// The game-analytics record's lines in the data folder.
std::vector<nlohmann::json> GameRecord(const std::string& dataDir) {
    std::vector<nlohmann::json> lines;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDir)) {
        if (entry.path().filename() != "game.jsonl") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_discarded()) lines.push_back(j);
        }
    }
    return lines;
}
// Design events of that id, and of that "type" field when one is given.
int CountDesign(const std::vector<nlohmann::json>& record, const std::string& eventId, const std::string& type = "") {
    int n = 0;
    for (const auto& e : record) {
        if (e.value("type", "") != "design" || e.value("eventId", "") != eventId) continue;
        if (!type.empty() && (!e.contains("customFields") || e["customFields"].value("type", "") != type)) continue;
        ++n;
    }
    return n;
}

struct LaunchesInARow : ::testing::Test {
    std::string dataDir = engine::testing::MakeTempDir("vg-launches");

    void SetUp() override { Launch::launchHour = 0; }  // each test's calendar from the same start

    void TearDown() override {
        vgtest::FreshProcess::Reset();
        platform::Services::Reset();
        vg::StartScreenServices::Reset();
        vg::AgeEntry::askForAge = true;
        std::filesystem::remove_all(dataDir);
    }
};

TEST_F(LaunchesInARow, TheFirstTwoRunsStartFromPlayAndTheThirdLaunchsPlayOpensTheHubUnderThePresentCountdown) {
    {
        Launch app(dataDir);
        ASSERT_TRUE(app.RunUntil(20, [] {
            auto* s = vg::IdentitySelectionScreen::Instance.Get();
            return Launch::ActiveScene() == "Game" && s && s->Showing();
        }));
        app.kit.Tap(UiTestKit::Find(vg::IdentitySelectionScreen::Instance.Get()->Owner(), "Panel/Content/Drivers/Mirela"));
        ASSERT_TRUE(app.AtStart());
        EXPECT_FALSE(Launch::Showing(HUDManager::Start, "Splash/Present")) << "no run yet: no present panel";
        app.world.RunFor(0.5);
        app.PlayOneRunToTheHub();
        if (HasFatalFailure()) return;
        EXPECT_EQ(vg::GruvelMissions::GetStat("rounds"), 1);
    }
    {
        // The second launch: one round done, Play still starts a run at once.
        Launch app(dataDir);
        ASSERT_TRUE(app.AtStart());
        app.world.RunFor(0.5);
        EXPECT_EQ(vg::GruvelMissions::GetStat("rounds"), 1);
        app.PlayOneRunToTheHub();
        if (HasFatalFailure()) return;
        EXPECT_EQ(vg::GruvelMissions::GetStat("rounds"), 2);
        // A coin present collected now: the next is due in six hours.
        vg::GameData::SetPresentCollected();
    }
    {
        Launch app(dataDir);
        ASSERT_TRUE(app.AtStart());
        app.world.RunFor(0.5);
        // The countdown to the next present, in hours and minutes.
        ASSERT_TRUE(Launch::Showing(HUDManager::Start, "Splash/Present"));
        auto* text = Launch::On(HUDManager::Start, "Splash/Present/Text");
        ASSERT_NE(text, nullptr);
        const engine::TimeSpan left = vg::GameData::TimeToNextPresent();
        EXPECT_GT(left.TotalHours(), 5);
        EXPECT_EQ(UiTestKit::ReadText(*text), std::to_string(static_cast<int>(left.TotalHours())) + "h " +
                                                  std::to_string(left.Minutes()) + "m");
        // Play opens the hub, and no run starts.
        app.kit.Tap(*Launch::On(HUDManager::Start, "ButtonRow/Start/Play"));
        ASSERT_TRUE(app.RunUntil(10, [] { return Launch::Showing(HUDManager::GameOver, "Margins/HubPanel/Right/Buttons/Play"); }))
            << "screen " << HUDManager::CurrentScreen();
        EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::GameOver);
        EXPECT_FALSE(vg::GameManager::gameStarted);
        auto* over = HUDManager::GetScreen(HUDManager::GameOver)->GetComponent<vg::GameOverScreen>();
        ASSERT_NE(over, nullptr);
        EXPECT_EQ(over->state, vg::GameOverScreen::State::Hub);
    }

    // What the two runs reported reached the game-analytics record.
    std::vector<nlohmann::json> record = GameRecord(dataDir);
    ASSERT_FALSE(record.empty()) << "game analytics writes its record";
    int resources = 0;
    for (const auto& e : record) resources += e.value("type", "") == "resource";
    EXPECT_GT(resources, 0) << "the runs' distance reached the record as a resource";
    EXPECT_GT(CountDesign(record, "GainResource-Distance"), 0);
    EXPECT_GT(CountDesign(record, "GainResource-Coins"), 0);
    EXPECT_EQ(CountDesign(record, "GameOver", "Normal"), 2) << "one game over per run";
    EXPECT_EQ(CountDesign(record, "VehicleCrash"), 2) << "one crash report per run";
    EXPECT_EQ(CountDesign(record, "Startup"), 3) << "one start-up report per launch";
    EXPECT_EQ(CountDesign(record, "GameQuit"), 0) << "no run was left unfinished";
    // Each power-up the runs picked up reached the record once.
    int pickedUp = 0;
    for (const auto& e : record)
        if (e.value("eventId", "") == "GameOver" && e["customFields"].value("type", "") == "Normal")
            pickedUp += static_cast<int>(e["customFields"].value("pickupCount", 0.0));
    EXPECT_GT(pickedUp, 0) << "these roads put a power-up in the way";
    EXPECT_EQ(CountDesign(record, "GainResource-Powerup"), pickedUp);
}

// The window as the desktop's background: minimising pauses the run (and the app: analytics
// written out, reminders scheduled), restoring resumes the app, the pause screen's Resume the
// run; leaving the run from the pause screen's home button reports it as quit.
void SendWindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    engine::sdlinput::HandleEvent(&e);
}

TEST_F(LaunchesInARow, MinimisingPausesTheRunRestoringResumesItAndHomeFromThePauseCountsTheRunAsQuit) {
    {
        Launch app(dataDir);
        ASSERT_TRUE(app.RunUntil(20, [] {
            auto* s = vg::IdentitySelectionScreen::Instance.Get();
            return Launch::ActiveScene() == "Game" && s && s->Showing();
        }));
        app.kit.Tap(UiTestKit::Find(vg::IdentitySelectionScreen::Instance.Get()->Owner(), "Panel/Content/Drivers/Orvik"));
        ASSERT_TRUE(app.AtStart());
        app.world.RunFor(0.5);
        ASSERT_TRUE(app.TapOn(HUDManager::Start, "ButtonRow/Start/Play"));
        engine::SceneObject::Create("Pilot")->AddComponent<vg::Autopilot>();
        ASSERT_TRUE(app.RunUntil(30, [] { return vg::GameManager::gameStarted && HUDManager::CurrentScreen() == HUDManager::Game; }));
        app.world.RunFor(2);
        vg::GameManager* run = vg::GameManager::instance.Get();
        ASSERT_NE(run, nullptr);
        ASSERT_FALSE(run->paused);
        EXPECT_TRUE(GameRecord(dataDir).empty()) << "nothing written out before the app leaves the screen";

        SendWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
        app.Step();
        EXPECT_TRUE(run->paused);
        EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Pause);
        EXPECT_EQ(engine::Time::timeScale, 0);
        EXPECT_EQ(CountDesign(GameRecord(dataDir), "Startup"), 1) << "going away writes analytics out";
        bool reminders = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDir))
            reminders |= entry.path().filename() == "notifications.json";
        EXPECT_TRUE(reminders) << "the reminders are scheduled";
        const float before = vg::GameData::travelledDistance;
        app.world.RunFor(2);
        EXPECT_EQ(vg::GameData::travelledDistance, before) << "the run stands still while away";

        vg::DeepLinks::bWaitingToCheckForDeeplinks = false;
        SendWindowEvent(SDL_WINDOWEVENT_RESTORED);
        EXPECT_TRUE(vg::DeepLinks::bWaitingToCheckForDeeplinks) << "links are looked for again";
        app.Step();
        EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Pause) << "back on the pause screen";
        app.world.RunFor(0.5);
        ASSERT_TRUE(app.TapOn(HUDManager::Pause, "Margins/Grid/Resume"));
        ASSERT_TRUE(app.RunUntil(2, [run] { return !run->paused && HUDManager::CurrentScreen() == HUDManager::Game; }));
        app.world.RunFor(1);
        EXPECT_GT(vg::GameData::travelledDistance, before) << "the run drives on";

        // Paused again by its button, and left for home.
        ASSERT_TRUE(app.TapOn(HUDManager::Game, "Margins/Pause"));
        ASSERT_TRUE(app.RunUntil(2, [] { return HUDManager::CurrentScreen() == HUDManager::Pause; }));
        app.world.RunFor(0.5);
        ASSERT_TRUE(app.TapOn(HUDManager::Pause, "Margins/Grid/Restart"));
        ASSERT_TRUE(app.RunUntil(20, [] { return Launch::ActiveScene() == "Customization"; }));
    }
    std::vector<nlohmann::json> record = GameRecord(dataDir);
    EXPECT_EQ(CountDesign(record, "GameQuit", "Normal"), 1);
    EXPECT_EQ(CountDesign(record, "GameOver", "Normal"), 0);
}

}  // namespace
