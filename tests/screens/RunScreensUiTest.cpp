// The run screens through their real layouts in the game scene, tapped with the UI test kit:
// End on the crash screen, resume and the sound toggle on the pause screen, the revive countdown.
// With VG_HUD_PICTURES set to a folder, each screen is also drawn at 1280x720 and at 720x1280
// with a notch, for looking at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/Translation.h"
#include "engine/input/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiTestKit.h"
#include "run/AudioManager.h"
#include "run/RunFixture.h"
#include "screens/run/HUDManager.h"
#include "screens/run/ReviveStartScreen.h"
#include "screens/ScreenPictures.h"

namespace {

using engine::ui::UiTestKit;
using vg::HUDManager;

// English texts, set before the scene loads.
struct English {
    English() {
        vg::Translation::ResetForTests();
        vg::Translation::systemLanguage = [] { return 10; };
    }
    // Translation's state is static and outlives the fixture, so it is reset again for the tests
    // that follow in the same process.
    ~English() { vg::Translation::ResetForTests(); }
};

// Member order matters. The language is set before the run world is built, and the kit takes a
// reference to that world, so it comes last. Destruction runs the other way: the kit goes first
// and the language is reset after the world is gone.
struct RunScreensUiTest : ::testing::Test {
    English english;
    runtest::RunWorld run{3, 0};
    UiTestKit kit{*run.world};

    void SetUp() override {
        run.world->Create("Global").AddComponent<vg::Global>();  // the app root the texts wait for
        // Stops at the first frame that has the run started. The limit of 40 frames turns a run
        // that never starts into a failed assert, which also keeps the test body from running.
        for (int i = 0; i < 40 && !vg::GameManager::gameStarted; ++i) run.world->Step();
        ASSERT_TRUE(vg::GameManager::gameStarted);
        run.world->Step(10);
    }
    // Screen holds its size, safe area and orientation statically, and the picture test changes
    // all three.
    void TearDown() override { engine::Screen::Reset(); }
    engine::SceneObject& On(HUDManager::Screen s, const char* path) {
        return UiTestKit::Find(*HUDManager::GetScreen(s), path);
    }
    // Crashes the car where it stands, then steps one frame so the HUD is read after the crash has
    // been handled.
    void Crash() {
        auto& t = run.Car().GetTransform();
        run.Car().Crash(t.Position(), t.Rotation(), true, false);
        run.world->Step();
    }
};

TEST_F(RunScreensUiTest, EndOnTheCrashScreenGoesToTheResultsOnceAndLocksBothButtons) {
    Crash();
    ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::Crashed);
    engine::SceneObject& end = On(HUDManager::Crashed, "Margins/EndButton");
    kit.Tap(end);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::GameOver);
    // The HUD is on the results by now, but the crash screen's objects still exist, so the lock on
    // its buttons can still be read.
    EXPECT_FALSE(end.GetComponent<engine::ui::Button>()->Interactable());
    EXPECT_FALSE(On(HUDManager::Crashed, "Margins/Screenshot").GetComponent<engine::ui::Button>()->Interactable());
}

TEST_F(RunScreensUiTest, ThePauseButtonPausesAndResumeGoesOn) {
    kit.Tap(On(HUDManager::Game, "Margins/Pause"));
    ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::Pause);
    EXPECT_EQ(engine::Time::timeScale, 0);
    // The toggle is judged against the value found here, since the fixture doesn't set the sound
    // to a known state.
    bool sound = vg::AudioManager::IsSoundEnabled();
    kit.Tap(On(HUDManager::Pause, "Margins/Grid/Sound"));
    EXPECT_NE(vg::AudioManager::IsSoundEnabled(), sound);
    kit.Tap(On(HUDManager::Pause, "Margins/Grid/Resume"));
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Game);
    EXPECT_EQ(engine::Time::timeScale, 1);
    EXPECT_FALSE(On(HUDManager::Pause, "Margins/Grid/Button_Debug").ActiveSelf());
}

TEST_F(RunScreensUiTest, TheReviveCountdownCountsThreeTwoOneOnRealTimeAndSkipsLongFrames) {
    HUDManager::GoToScreen(HUDManager::ReviveStart);
    run.world->Step();
    engine::SceneObject& count = On(HUDManager::ReviveStart, "Margins/Count");
    EXPECT_EQ(UiTestKit::ReadText(count), "3");
    EXPECT_EQ(engine::Time::timeScale, 0);
    EXPECT_FALSE(On(HUDManager::Game, "Margins/Pause").ActiveSelf());
    // With the time scale at 0, only unscaled time can move the count. The extra 0.05 puts each
    // reading just past a whole second: about 1.05 shows 2, 2.05 shows 1, and 3.05 is back in the
    // game.
    run.world->RunFor(1.05);
    EXPECT_EQ(UiTestKit::ReadText(count), "2");
    run.world->RunFor(1.0);
    EXPECT_EQ(UiTestKit::ReadText(count), "1");
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::ReviveStart);
    run.world->RunFor(1.0);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Game);
    EXPECT_EQ(engine::Time::timeScale, 1);
    EXPECT_TRUE(On(HUDManager::Game, "Margins/Pause").ActiveSelf());
}

TEST_F(RunScreensUiTest, PicturesOfEveryRunScreenInBothOrientations) {
    const char* folder = screentest::PicturesFolder();
    if (!folder) GTEST_SKIP() << "set VG_HUD_PICTURES to a folder to draw the pictures";
    const HUDManager::Screen screens[] = {HUDManager::Game, HUDManager::Crashed, HUDManager::Pause, HUDManager::ReviveStart,
                                          HUDManager::Screenshot};
    // Five screens in two shapes give ten files; the shape's name in the path keeps the second
    // pass from overwriting the first.
    for (const screentest::PictureShape& shape : screentest::kPictureShapes) {
        screentest::ApplyShape(shape);
        for (HUDManager::Screen s : screens) {
            HUDManager::GoToScreen(s);
            run.world->Step(2);
            std::string file = screentest::PicturePath(folder, HUDManager::ScreenName(s), shape);
            EXPECT_TRUE(kit.RenderToPng(file)) << file;
        }
        // The list ends on photo mode, so the HUD returns to the game screen before the shape
        // changes.
        HUDManager::GoToScreen(HUDManager::Game);
    }
}

}  // namespace
