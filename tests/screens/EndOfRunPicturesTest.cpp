// With VG_HUD_PICTURES set to a folder: the screens around the end of a run in English, German
// and Japanese, at 1280x720 and at 720x1280 with a notch, for looking at. The game-over screen at
// rest, after a revive's countdown, the daily calendar, the hub with the power-up popup, the pause
// screen and the start screen, each from the real game scene's HUD.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Global.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/input/Screen.h"
#include "engine/ui/Button.h"
#include "engine/render/RenderSystem.h"
#include "run/RunFixture.h"
#include "screens/ScreenPictures.h"
#include "screens/hub/PowerupSelectPopup.h"
#include "screens/run/DailyLoginScreen.h"
#include "screens/run/GameOverScreen.h"
#include "screens/run/HUDManager.h"
#include "screens/run/ReviveScreen.h"
#include "services/TavrelMessages.h"

namespace {

using vg::GameOverScreen;
using vg::GameOverServices;
using vg::HUDManager;

// For every language and screen shape the test starts a new run, draws it offscreen and leads the
// HUD from pause through crash, game over, calendar and hub to the start screen, writing a picture
// at each stop. The helper here turns a language code into the system language at the same index
// of a parallel table, and falls back to the first entry for an unknown code. HUD, translation,
// services, messages and screen shape are static, so each round resets or replaces them around its
// own world. The language and the services are set before the run is created, so its screens wake
// with them.
int SystemLanguageOf(std::string_view code) {
    for (size_t i = 0; i < vg::Translation::LANGUAGE_CODES.size(); ++i)
        if (code == vg::Translation::LANGUAGE_CODES[i]) return vg::Translation::SYSTEM_LANGUAGES[i];
    return vg::Translation::SYSTEM_LANGUAGES[0];
}

TEST(EndOfRunPictures, GameOverHubCalendarPauseAndStartInThreeLanguagesAndBothOrientations) {
    const char* folder = screentest::PicturesFolder();
    if (!folder) GTEST_SKIP() << "set VG_HUD_PICTURES to a folder to draw the pictures";
    for (const char* language : {"en", "de", "ja"}) {
        for (const screentest::PictureShape& shape : screentest::kPictureShapes) {
            HUDManager::ResetForTests();
            vg::Translation::ResetForTests();
            const int system = SystemLanguageOf(language);
            // The value is captured by copy, because the static function outlives this round's
            // local variable.
            vg::Translation::systemLanguage = [system] { return system; };
            GameOverServices::Reset();
            // Both hooks are replaced so that the scene is not restarted in the middle of the
            // pictures and no daily login is reported as due. The calendar is opened by hand
            // further down.
            GameOverServices::restartScene = [](bool) {};
            GameOverServices::dailyLoginDue = [] { return false; };
            auto run = std::make_unique<runtest::RunWorld>(3, 0);
            run->world->Create("Global").AddComponent<vg::Global>();
            engine::anim::Install();
            engine::render::RenderOptions o;
            o.backend = engine::render::Backend::Offscreen;
            o.width = shape.w;
            o.height = shape.h;
            // A null renderer would have nothing to draw. Without the fallback Install returns
            // null when there is no offscreen context, and the test is skipped.
            o.fallBackToNull = false;
            std::string error;
            engine::render::RenderSystem* rs = engine::render::Install(o, &error);
            if (!rs) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
            rs->SetScreenSize(shape.w, shape.h);
            screentest::ApplyShape(shape);
            ASSERT_TRUE(run->Launch(40));
            run->world->RunFor(4.0);
            // The language is part of the file name and the shape goes into the path, so the
            // rounds do not overwrite each other's pictures.
            auto shot = [&](const std::string& name) {
                std::string file = screentest::PicturePath(folder, name + "-" + language, shape);
                EXPECT_TRUE(rs->WriteScreenshot(file, error)) << file << ": " << error;
            };
            HUDManager::GoToScreen(HUDManager::Pause);
            run->world->Step(3);
            shot("Pause");
            HUDManager::GoToScreen(HUDManager::Game);
            run->world->Step(3);
            shot("Game");
            vg::GameData::AddPresentCoins(800);
            auto& t = run->Car().GetTransform();
            // The crash uses the car's own position and rotation, so it happens wherever the run
            // has got to.
            run->Car().Crash(t.Position(), t.Rotation(), true, false);
            run->world->RunFor(1.0);
            HUDManager::GoToEndScreen();
            GameOverScreen* s = nullptr;
            // The time until the progress state is not fixed, so the loop polls for it, for at
            // most 600 steps or ten seconds at 60 steps a second. The instance is read again after
            // each step because the screen may not exist at first.
            for (int i = 0; i < 60 * 10; ++i) {
                run->world->Step();
                s = GameOverScreen::instance.Get();
                if (s && s->state == GameOverScreen::State::Progress) break;
            }
            // This tells a reached state from a loop that simply ran out, and guards the use of
            // the screen below.
            ASSERT_TRUE(s && s->state == GameOverScreen::State::Progress);
            run->world->RunFor(4.0);
            shot("GameOverAtRest");
            vg::DailyLoginScreen::Show();
            run->world->RunFor(1.5);
            shot("DailyCalendar");
            vg::DailyLoginScreen::Close();
            // The click event is raised directly, so the button's position in this shape does not
            // matter.
            s->nextButton.Get()->onClick.Raise();
            run->world->RunFor(4.0);
            shot("Hub");
            // The popup is looked up in the HUD and may be null, in which case this picture is
            // left out and the walk goes on.
            if (vg::PowerupSelectPopup* popup = vg::PowerupSelectPopup::InHud()) {
                popup->Show();
                run->world->RunFor(0.5);
                shot("HubPowerups");
                popup->Exit();
            }
            // Three notes for the start screen's tray.
            for (const char* id : {"pack.rocket", "pack.crew", "pack.moon"}) {
                auto note = std::make_shared<vg::TavrelMessages::Notification>();
                std::string json = std::string(R"({"id":")") + id +
                                   R"(","title":"t9n:messages.welcome.title","subtitle":"t9n:notification.expand"})";
                // Only a note that parses is added to the tray.
                if (note->Parse(vg::TavrelMessages::Json::parse(json))) vg::TavrelMessages::AddNotification(note);
            }
            HUDManager::GoToScreen(HUDManager::Start);
            run->world->RunFor(2.0);
            shot("Start");
            // The world goes first, so its screens are gone before the messages and the screen
            // shape are reset.
            run.reset();
            vg::TavrelMessages::ResetForTests();
            engine::Screen::Reset();
        }
    }
    // The last round's language function and service hooks are still installed here. Removing them
    // keeps them out of tests that run later in the same process.
    vg::Translation::ResetForTests();
    GameOverServices::Reset();
    HUDManager::ResetForTests();
}

}  // namespace
