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
#include "screens/run/CommonScreen.h"
#include "screens/run/ReviveScreen.h"

namespace {

using vg::GameOverScreen;
using Manager = vg::GruvelReplayManager;

constexpr int kWidth = 1280, kHeight = 720;

struct RoadSamples {
    int onScreen = 0;
    int road = 0;  // unlike the ground beside the road at the same depth
};

// Points of the road surface ahead of the car, beside its wheels' tracks, as drawn now, each
// compared with the colour of the ground off the road (the median of many points, so a shadow, a
// rock or a button there does not count): without its road the car drives on that ground. The
// ground is sampled from just past the kerbs outwards: a watched run is filmed by the crash
// camera from far behind with a long lens, whose picture holds little beside the road.
RoadSamples SampleRoad(const engine::render::Image& shot, vg::Vehicle& car) {
    RoadSamples s;
    engine::render::Camera* camera = engine::render::Camera::Main();
    engine::Rigidbody* body = car.rBody.Get();
    if (!camera || !body) return s;
    const glm::vec3 at = body->Position();
    auto pixel = [&](glm::vec3 world, engine::Color& c) {
        glm::vec3 p = camera->WorldToScreenPoint(world);
        int x = static_cast<int>(p.x), y = kHeight - 1 - static_cast<int>(p.y);
        if (p.z <= 0 || x < 0 || y < 0 || x >= kWidth || y >= kHeight) return false;
        c = shot.GetPixel(x, y);
        return true;
    };
    const std::vector<float> depths{8, 10, 12, 14, 16};
    std::vector<float> r, g, b;
    for (float dz : depths)
        for (float dx : {-22.0f, -18.0f, -14.0f, -11.0f, -9.5f, -8.0f, 8.0f, 9.5f, 11.0f, 14.0f, 18.0f, 22.0f}) {
            engine::Color c;
            if (!pixel(at + glm::vec3(dx, -0.4f, dz), c)) continue;
            r.push_back(c.r);
            g.push_back(c.g);
            b.push_back(c.b);
        }
    if (r.size() < 8) return s;
    auto median = [](std::vector<float>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const engine::Color ground(median(r), median(g), median(b));
    for (float dz : depths)
        for (float dx : {-1.6f, 1.6f}) {
            engine::Color c;
            if (!pixel(at + glm::vec3(dx, -0.4f, dz), c)) continue;
            ++s.onScreen;
            if (std::abs(c.r - ground.r) + std::abs(c.g - ground.g) + std::abs(c.b - ground.b) > 0.15f) ++s.road;
        }
    return s;
}

// Most of the points show road (a ghost, a shadow or a rock off the road may hide a few); a car
// without its road shows none.
void ExpectRoad(const RoadSamples& s, const char* what) {
    EXPECT_GE(s.onScreen, 8) << what;
    EXPECT_GE(s.road * 4, s.onScreen * 3) << what << ": " << s.road << " of " << s.onScreen << " points show road";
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
