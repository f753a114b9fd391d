// The HUD over a real headless run: the screens in the order a run shows them, the pause, photo
// mode after the crash, the time buttons and the end of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "run/RunFixture.h"
#include "run/TimeScaleController.h"
#include "screens/run/CrashScreen.h"
#include "screens/run/HUDManager.h"
#include "screens/run/TimeControlButton.h"

namespace {

using vg::HUDManager;
using Screens = std::vector<HUDManager::Screen>;

struct RunScreens {
    // The HUD starts from no screen whatever an earlier test of the process left.
    struct FreshHud {
        FreshHud() { HUDManager::ResetForTests(); }
    } freshHud;
    runtest::RunWorld run{3, 0};
    Screens seen;

    void Note() {
        HUDManager::Screen s = HUDManager::CurrentScreen();
        if (seen.empty() || seen.back() != s) seen.push_back(s);
    }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            run.world->Step();
            Note();
        }
    }
    void StepWhile(double seconds, const std::function<bool()>& keepGoing) {
        double end = engine::Time::unscaledTime + seconds;
        while (engine::Time::unscaledTime < end && keepGoing()) Step();
    }
};

TEST(RunScreensTest, ARunShowsIntroGamePauseCrashPhotoModeAndTheEnd) {
    RunScreens r;
    r.Note();
    for (int i = 0; i < 30 && !vg::GameManager::gameStarted; ++i) r.Step();
    ASSERT_TRUE(vg::GameManager::gameStarted);
    ASSERT_NE(HUDManager::instance.Get(), nullptr);
    r.Step(30);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Game);
    EXPECT_TRUE(HUDManager::GetScreen(HUDManager::Game)->ActiveSelf());

    // Pause stops the run; resuming goes on.
    r.run.Manager().Pause();
    r.Step(5);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Pause);
    EXPECT_EQ(engine::Time::timeScale, 0);
    float z = r.run.Body().Position().z;
    r.Step(30);
    EXPECT_EQ(r.run.Body().Position().z, z);
    r.run.Manager().Pause();
    r.Step(30);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Game);
    EXPECT_EQ(engine::Time::timeScale, 1);
    EXPECT_NE(r.run.Body().Position().z, z);

    // Straight ahead until the car crashes; a steady crash if the road lets it through.
    r.StepWhile(60, [&] { return !r.run.Car().crashed && !r.run.Car().cliffed; });
    if (!r.run.Car().crashed && !r.run.Car().cliffed) {
        auto& t = r.run.Car().GetTransform();
        r.run.Car().Crash(t.Position(), t.Rotation(), true, false);
        r.Step();
    }
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Crashed);

    // Photo mode and back: the crash screen again.
    r.run.Manager().ScreenshotMode();
    r.Step(3);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Screenshot);
    r.run.Manager().ScreenshotMode();
    r.Step(3);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Crashed);

    // The time buttons hold the time within its range.
    vg::TimeScaleController* time = vg::TimeScaleController::instance.Get();
    ASSERT_NE(time, nullptr);
    time->SlowButtonDown();
    r.StepWhile(1.5, [] { return true; });
    EXPECT_GE(engine::Time::timeScale, 0.25f);
    EXPECT_LT(engine::Time::timeScale, 1);
    time->SlowButtonUp();
    time->FastButtonDown();
    r.StepWhile(3, [] { return HUDManager::CurrentScreen() == HUDManager::Crashed; });
    EXPECT_LE(engine::Time::timeScale, 2);
    time->FastButtonUp();

    // The rider comes to rest (on this seed the ragdoll rolls on down the slope for a long
    // while, so the rest is called for) while photo mode is on. Photo mode freezes the game
    // clock, so the three seconds of game time only run once it is left; the end screen follows.
    r.run.Manager().ScreenshotMode();
    r.Step();
    r.run.Rider().EndGame();
    r.StepWhile(5, [] { return true; });
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Screenshot);
    EXPECT_EQ(engine::Time::timeScale, 0);
    r.run.Manager().ScreenshotMode();
    double leftAt = engine::Time::time;
    r.StepWhile(10, [] { return HUDManager::CurrentScreen() != HUDManager::GameOver; });
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::GameOver);
    EXPECT_NEAR(engine::Time::time - leftAt, 3.0, 0.05);
    // The game scene on its own starts the run from the start screen (no intro without Play).
    Screens expected{HUDManager::None,    HUDManager::Start,      HUDManager::Game,    HUDManager::Pause,
                     HUDManager::Game,    HUDManager::Crashed,    HUDManager::Screenshot, HUDManager::Crashed,
                     HUDManager::Screenshot, HUDManager::Crashed, HUDManager::GameOver};
    EXPECT_EQ(r.seen, expected);
}

}  // namespace
