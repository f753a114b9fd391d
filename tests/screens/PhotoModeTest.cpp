// Photo mode over a real headless run: after the crash the moment is frozen, the camera button
// takes one photo however often it is pressed, the photo is a real 1024 x 1024 JPEG of the frozen
// frame (drawn offscreen), a photo that cannot be written keeps share hidden, and leaving brings
// the crash screen back and deletes the file.
#include "screens/run/ScreenshotScreen.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>

#include "core/Global.h"
#include "core/Translation.h"
#include "engine/input/Screen.h"
#include "engine/io/Files.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Button.h"
#include "run/RunFixture.h"
#include "run/VehicleAbilityManager.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/GameScreen.h"
#include "screens/run/HUDManager.h"
#include "core/TavrelIO.h"
#include "services/CloudConfig.h"
#include "screens/ScreenPictures.h"

namespace {

using vg::HUDManager;
using vg::ScreenshotScreen;

// Each run test crashes a car in a headless run, enters photo mode through the manager and steps
// the world until the shot finishes or fails, while the share text test needs only a small world
// of its own. The screen under test keeps its progress in the statics shareState and takingShot,
// and the HUD and cloud config are static too, so TearDown has to put them back between tests.
// StartRun must come before Enter, because photo mode is reached from the crash screen. Whether a
// photo comes out depends on the renderer installed at that moment.
struct PhotoModeTest : ::testing::Test {
    std::unique_ptr<runtest::RunWorld> run;

    void TearDown() override {
        // The world is destroyed before the statics below are cleared, so none of its objects
        // outlive the state they were using.
        run.reset();
        vg::CloudConfig::current.reset();
        HUDManager::ResetForTests();
        ScreenshotScreen::shareState = ScreenshotScreen::takingShot = false;
    }
    void StartRun() {
        run = std::make_unique<runtest::RunWorld>(3, 0);
        // The ASSERT macros return from the function they stand in, which is why this helper is
        // void.
        ASSERT_TRUE(run->Launch(40));
        run->world->Step(20);
        auto& t = run->Car().GetTransform();
        // Crashing the car at its own position and rotation ends the run on the spot, with no
        // obstacle to steer into.
        run->Car().Crash(t.Position(), t.Rotation(), true, false);
        run->world->Step();
        ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::Crashed);
    }
    // Call it with the crash screen up. The reference comes from the static instance and is good
    // only while run lives. The check is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    ScreenshotScreen& Enter() {
        run->Manager().ScreenshotMode();
        run->world->Step(2);
        EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Screenshot);
        return *ScreenshotScreen::instance.Get();
    }
    // A button counts as shown only when the reference resolves and its whole parent chain is
    // active; an unset reference reads as hidden.
    static bool Shown(const engine::Ref<engine::ui::Button>& b) { return b.Get() && b.Get()->Owner().ActiveInHierarchy(); }
};

TEST_F(PhotoModeTest, APhotoThatCannotBeWrittenKeepsShareHiddenAndTheScreenFraming) {
    StartRun();
    ScreenshotScreen& s = Enter();
    EXPECT_EQ(engine::Time::timeScale, 0);
    EXPECT_TRUE(Shown(s.cameraButton_LS));
    EXPECT_FALSE(Shown(s.shareButton_LS));
    // The null renderer gives no pixels back: the photo is not written.
    s.TakeShot();
    // No step has run since the first call, so this one arrives while that shot is still pending.
    s.TakeShot();
    EXPECT_TRUE(ScreenshotScreen::takingShot);
    // Time is frozen here, so the shot has to finish by counting steps, not by scaled time.
    run->world->Step(8);
    EXPECT_FALSE(ScreenshotScreen::takingShot);
    EXPECT_FALSE(ScreenshotScreen::shareState);
    EXPECT_FALSE(Shown(s.shareButton_LS));
    EXPECT_TRUE(Shown(s.cameraButton_LS));
    EXPECT_FALSE(s.flash.Get()->ActiveSelf());
    EXPECT_FALSE(engine::Files::Exists(ScreenshotScreen::PhotoPath()));
    // A failed shot must not let the run move again behind the screen.
    EXPECT_EQ(engine::Time::timeScale, 0);
    // Share refuses without a photo; leaving goes back to the crash screen.
    s.OnShareClicked();
    s.Resume();
    run->world->Step(2);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Crashed);
}

TEST_F(PhotoModeTest, TheCameraButtonWritesOneSquareJpegOfTheFrozenFrameAndLeavingDeletesIt) {
    std::string error;
    engine::render::RenderOptions o;
    o.backend = engine::render::Backend::Offscreen;
    o.width = 320;
    o.height = 180;
    // Without the fallback, Install returns null where there is no offscreen OpenGL and the test
    // skips; a null renderer would give no pixels and fail it instead.
    o.fallBackToNull = false;
    StartRun();
    if (!engine::render::Install(o, &error)) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
    run->world->Step(2);
    ScreenshotScreen& s = Enter();
    // Made before the shot, since a fresh machine may not have the temporary cache folder yet.
    engine::Files::CreateDirectories(vg::TavrelIO::TemporaryCachePath());

    engine::SceneObject& camera = s.cameraButton_LS.Get()->Owner();
    // Raise calls the button's handlers directly, with no hit test, so the second press gets
    // through even if the first has already hidden the button.
    s.cameraButton_LS.Get()->onClick.Raise();
    s.cameraButton_LS.Get()->onClick.Raise();  // a second press while the first is being taken
    run->world->Step(8);
    EXPECT_EQ(engine::Time::timeScale, 0);
    ASSERT_TRUE(ScreenshotScreen::shareState);
    EXPECT_TRUE(Shown(s.shareButton_LS));
    EXPECT_TRUE(Shown(s.discardButton_LS));
    EXPECT_FALSE(camera.ActiveSelf());
    // The flash stays active after a photo that was written, unlike after the failed one in the
    // test above.
    EXPECT_TRUE(s.flash.Get()->ActiveSelf());

    auto bytes = engine::Files::ReadAllBytes(ScreenshotScreen::PhotoPath());
    ASSERT_TRUE(bytes);
    // Guards the indexing below against an empty or cut-off file.
    ASSERT_GE(bytes->size(), 3u);
    EXPECT_EQ((*bytes)[0], 0xFF);
    EXPECT_EQ((*bytes)[1], 0xD8);  // a JPEG
    engine::render::Image photo;
    // Decoding the whole file shows that the picture data is usable, which the two leading bytes
    // alone would not.
    ASSERT_TRUE(photo.Decode(bytes->data(), bytes->size(), error)) << error;
    // The screen is 320 x 180, so a square of kPhotoSize cannot be a plain copy of it.
    EXPECT_EQ(photo.Width(), ScreenshotScreen::kPhotoSize);
    EXPECT_EQ(photo.Height(), ScreenshotScreen::kPhotoSize);
    // The frozen road scene, not a blank frame: the sky above differs from the road below.
    engine::Color top = photo.GetPixel(512, 40), bottom = photo.GetPixel(512, 1000);
    // Sums the differences of the three channels: a single-colour frame gives 0 and fails, while
    // 0.06 in each channel gives 0.18 and passes.
    EXPECT_GT(std::abs(top.b - bottom.b) + std::abs(top.g - bottom.g) + std::abs(top.r - bottom.r), 0.15f);

    // Discard goes back to framing; a new photo can be taken.
    s.discardButton_LS.Get()->onClick.Raise();
    EXPECT_FALSE(ScreenshotScreen::shareState);
    EXPECT_TRUE(camera.ActiveSelf());

    s.Resume();
    run->world->Step(2);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Crashed);
    EXPECT_FALSE(engine::Files::Exists(ScreenshotScreen::PhotoPath()));
}

// With VG_HUD_PICTURES set to a folder: every run screen drawn over the real 3D run, offscreen, at
// 1280x720 and at 720x1280 with a notch, for looking at.
TEST_F(PhotoModeTest, PicturesOfTheRunScreensOverTheRun) {
    // With no folder set the test skips, so an ordinary test run draws nothing.
    const char* folder = screentest::PicturesFolder();
    if (!folder) GTEST_SKIP() << "set VG_HUD_PICTURES to a folder to draw the pictures";
    for (const screentest::PictureShape& shape : screentest::kPictureShapes) {
        vg::Translation::ResetForTests();
        // A fixed language keeps the texts in the pictures independent of the machine.
        vg::Translation::systemLanguage = [] { return 10; };
        run = std::make_unique<runtest::RunWorld>(3, 0);
        run->world->Create("Global").AddComponent<vg::Global>();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Offscreen;
        o.width = shape.w;
        o.height = shape.h;
        o.fallBackToNull = false;
        std::string error;
        engine::render::RenderSystem* rs = engine::render::Install(o, &error);
        if (!rs) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
        rs->SetScreenSize(shape.w, shape.h);
        // The shape is applied before the launch, so the run's screens are laid out for it from
        // the start. It changes the static engine::Screen, hence the Reset at the end of each
        // pass.
        screentest::ApplyShape(shape);
        ASSERT_TRUE(run->Launch(40));
        auto shot = [&](const std::string& name) {
            std::string file = screentest::PicturePath(folder, name, shape);
            // An EXPECT, so one picture that cannot be written does not stop the rest.
            EXPECT_TRUE(rs->WriteScreenshot(file, error)) << file << ": " << error;
        };
        run->world->RunFor(3.0);
        // The pickup events are raised by hand, so the HUD shows a shield and stored missiles
        // without the car collecting them.
        vg::VehicleAbilityManager::onPickupStatusChanged.Raise(vg::Vehicle::Shield, true);
        vg::VehicleAbilityManager::onStoredPickupStatusChanged.Raise(vg::Vehicle::Missiles, true);
        vg::CommonScreen::DisplayFeedbackText("Boosting!");
        if (auto* g = vg::GameScreen::instance.Get()) g->abilities[vg::Vehicle::Shield].SetFill(0.6f);
        run->world->Step(20);
        shot("Game");
        run->Manager().Pause();
        run->world->Step(3);
        shot("Pause");
        // The second call ends the pause, so the crash that follows happens in a moving run.
        run->Manager().Pause();
        run->world->Step(3);
        auto& t = run->Car().GetTransform();
        run->Car().Crash(t.Position(), t.Rotation(), true, false);
        run->world->RunFor(0.8);
        shot("Crashed");
        ScreenshotScreen& s = Enter();
        run->world->Step(3);
        shot("Screenshot");
        s.TakeShot();
        run->world->Step(8);
        shot("ScreenshotTaken");
        s.Resume();
        run->world->Step(2);
        // Jumps straight to the revive screen, without playing through the steps that normally
        // lead there.
        HUDManager::GoToScreen(HUDManager::ReviveStart);
        run->world->Step(3);
        shot("ReviveStart");
        // Each shape gets a fresh run, and the old one goes before the screen values it was laid
        // out with are reset.
        run.reset();
        engine::Screen::Reset();
    }
    vg::Translation::ResetForTests();
}

TEST_F(PhotoModeTest, TheShareTextIsTheRemoteOneTranslatedWhenItNamesAKey) {
    vg::Translation::ResetForTests();
    vg::Translation::systemLanguage = [] { return 10; };
    engine::testing::World world;
    world.Create("Global").AddComponent<vg::Global>();
    world.Step(2);
    // No cloud config is set at this point, so the text is the built-in one, which must carry both
    // the hashtag and the web page.
    std::string builtIn = ScreenshotScreen::ShareText();
    EXPECT_NE(builtIn.find(ScreenshotScreen::kHashtag), std::string::npos);
    EXPECT_NE(builtIn.find(ScreenshotScreen::kWebPage), std::string::npos);
    auto config = std::make_shared<vg::CloudConfig>();
    // The "t9n:" prefix marks the rest as a translation key, so this yields "Share"; text without
    // the prefix is returned as it stands.
    config->imageShareText = "t9n:hud.photo.share";
    vg::CloudConfig::current = config;
    EXPECT_EQ(ScreenshotScreen::ShareText(), "Share");
    // Changed through the pointer that current shares, so the new text shows up only if ShareText
    // reads the config on each call.
    config->imageShareText = "Look at this!";
    EXPECT_EQ(ScreenshotScreen::ShareText(), "Look at this!");
    vg::Translation::ResetForTests();
}

}  // namespace
