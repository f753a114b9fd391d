// A run, Run over, Replay, then Race ghost, as a player presses them, in the real game scene and
// its restart path, drawn at window size by the offscreen OpenGL renderer: the watched run and the
// race drive on the recorded road, not on the bare ground beside where it should be. Each
// picture is written to build/pictures/ for looking at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/RunLoop.h"
#include "data/ThemeInfo.h"
#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSystem.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Button.h"
#include "run/Driver.h"
#include "run/JourneyApp.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/ReviveScreen.h"

namespace {

using vg::GameOverScreen;
using Manager = vg::GruvelReplayManager;

constexpr int kWidth = 1280, kHeight = 720;

using vg::journey_app::RoadSamples;

// The road under the picture, around the car the camera follows.
RoadSamples SampleRoad(const engine::render::Image& shot, vg::Vehicle& car) {
    engine::render::Camera* camera = engine::render::Camera::Main();
    engine::Rigidbody* body = car.rBody.Get();
    return camera && body ? vg::journey_app::SampleRoad(shot, *camera, body->Position()) : RoadSamples{};
}

void ExpectRoad(const RoadSamples& s, const char* what) {
    EXPECT_TRUE(s.Shown()) << what << ": " << s.road << " of " << s.onScreen << " points show road (" << s.ground
                           << " beside it in the picture)";
}

class ReplayRoad : public ::testing::Test {
protected:
    void SetUp() override {
        loop = std::make_unique<e2e::RunLoop>(e2e::RunLoop::Options{});
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Offscreen;
        o.width = kWidth;
        o.height = kHeight;
        o.fallBackToNull = false;
        std::string error;
        renderer = engine::render::Install(o, &error);
        if (!renderer) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
        renderer->drawsCamerasEachFrame = false;  // the cameras draw for the pictures
        vg::ThemeInfo::themeOverride = 3;
        vg::GameManager::heldDaylight = true;
        vg::StartScreenServices::identitySelected = [] { return true; };  // the profile's own driver
        // No ad network in this fixture: the launch has no interstitial to wait for.
        vg::StartScreenServices::tryShowInterstitial = [] { return vg::StartScreenServices::Operation(); };
        loop->MakeAppRoot();
        loop->MakeSession();
        loop->LoadGameScene();
    }
    void TearDown() override {
        vg::ThemeInfo::themeOverride = -1;
        vg::GameManager::heldDaylight.reset();
        vg::StartScreenServices::Reset();
        Manager::ResetForTests();
        loop.reset();
    }

    // Frames until `done`, at most `seconds` of unscaled time.
    template <class F>
    bool FramesUntil(double seconds, F done) {
        const double until = engine::Time::unscaledTime + seconds;
        while (!done()) {
            if (engine::Time::unscaledTime > until) return false;
            loop->Frame();
            loop->CrashPast(120);
        }
        return true;
    }

    // The game-over screen's progress panel with `button` offered; the revive offer declined.
    bool ProgressPanelOffers(engine::Ref<engine::ui::Button> GameOverScreen::*button) {
        return FramesUntil(90, [&] {
            GameOverScreen* s = GameOverScreen::instance.Get();
            if (!s || !s->Owner().ActiveInHierarchy()) return false;
            if (vg::ReviveScreen* revive = s->reviveScreen.Get(); revive && revive->active && revive->Pending()) {
                if (auto* no = revive->cancelButton.Get(); no && no->Owner().ActiveInHierarchy() && no->IsInteractable())
                    no->Press();
                return false;
            }
            engine::ui::Button* b = (s->*button).Get();
            return s->state == GameOverScreen::State::Progress && b && b->Owner().ActiveInHierarchy() && b->IsInteractable();
        });
    }

    // Four seconds into the queued run's drive: the picture, kept under `name`, and its road.
    RoadSamples DriveAndLook(const std::string& name) {
        EXPECT_TRUE(FramesUntil(30, [] { return vg::GameManager::gameStarted && e2e::RunLoop::Vehicle(); }));
        const double start = engine::Time::time;
        EXPECT_TRUE(FramesUntil(10, [&] { return engine::Time::time > start + 4; }));
        engine::render::Image shot;
        EXPECT_TRUE(renderer->CaptureScreen(shot));
        std::string pictures = std::string(VG_BINARY_DIR) + "/pictures";
        std::filesystem::create_directories(pictures);
        std::string error;
        EXPECT_TRUE(shot.WritePng(pictures + "/" + name, error)) << error;
        vg::Vehicle* car = e2e::RunLoop::Vehicle();
        return car ? SampleRoad(shot, *car) : RoadSamples{};
    }

    std::unique_ptr<e2e::RunLoop> loop;
    engine::render::RenderSystem* renderer = nullptr;
};

TEST_F(ReplayRoad, AWatchedAndARacedReplayDriveOnTheRecordedRoad) {
    // The first run, recorded; its own road for comparison.
    RoadSamples recorded = DriveAndLook("replay-road-recorded.png");
    ExpectRoad(recorded, "the recorded run's own road");

    // Run over: Replay.
    ASSERT_TRUE(ProgressPanelOffers(&GameOverScreen::watchReplayButton));
    auto recording = Manager::previousReplay();
    ASSERT_NE(recording, nullptr);
    GameOverScreen::instance.Get()->watchReplayButton.Get()->Press();
    RoadSamples watched = DriveAndLook("replay-road-watched.png");
    EXPECT_EQ(Manager::state, Manager::State::Playing);
    // Watched on the crash screen, without the run's distance and coin labels.
    EXPECT_EQ(vg::HUDManager::CurrentScreen(), vg::HUDManager::Crashed);
    auto shown = [](const engine::Ref<engine::SceneObject>& o) { return o.Get() && o.Get()->ActiveSelf(); };
    ASSERT_NE(vg::CommonScreen::instance.Get(), nullptr);
    EXPECT_FALSE(shown(vg::CommonScreen::instance.Get()->distanceObject));
    EXPECT_FALSE(shown(vg::CommonScreen::instance.Get()->coinsObject));
    EXPECT_EQ(vg::WorldBuilder::rngSeed, recording->worldBuilderInfo.seed) << "the recorded road's seed";
    ExpectRoad(watched, "the watched car drives on its road");

    // The replay plays to its end; then Race ghost.
    ASSERT_TRUE(ProgressPanelOffers(&GameOverScreen::ghostButton));
    GameOverScreen::instance.Get()->ghostButton.Get()->Press();
    RoadSamples raced = DriveAndLook("replay-road-raced.png");
    EXPECT_EQ(Manager::state, Manager::State::Challenging);
    EXPECT_EQ(vg::HUDManager::CurrentScreen(), vg::HUDManager::Game);
    EXPECT_TRUE(shown(vg::CommonScreen::instance.Get()->distanceObject)) << "a race shows its distance";
    EXPECT_EQ(vg::WorldBuilder::rngSeed, recording->worldBuilderInfo.seed) << "the raced ghost's road";
    ExpectRoad(raced, "the race runs on the ghost's road");
}

}  // namespace
