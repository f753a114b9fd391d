// Turning the screen in the real scenes: the garage scene's canvas and the game scene's HUD carry
// the orientation watcher, so the garage camera glides to its portrait framing and back, and the
// HUD announces the turn to its margins.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "e2e/RunLoop.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "screens/menu/CustomizationManager.h"
#include "ui/DeviceMargin.h"

namespace {

using vg::DeviceOrientation;
using vg::ScreenOrientation;

// Screen size and orientation are static state that outlives a test, so both are put back before
// and after each one. SetUp stops short of loading a scene; each test loads its own.
class Rotation : public ::testing::Test {
protected:
    void SetUp() override {
        loop = std::make_unique<e2e::RunLoop>(e2e::RunLoop::Options{});
        // Held in static state too, hence the Reset in TearDown.
        vg::StartScreenServices::identitySelected = [] { return true; };
        DeviceOrientation::ResetForTests();
        engine::Screen::SetSize(1280, 720);
        loop->MakeAppRoot();
        engine::SceneManager::LoadBuildTable();
    }
    void TearDown() override {
        engine::Screen::SetSize(1280, 720);
        vg::StartScreenServices::Reset();
        loop.reset();
        DeviceOrientation::ResetForTests();
    }
    // Runs whole frames until the unscaled clock has moved on by `s`, so a changed time scale does
    // not alter the wait. It can overshoot by part of a frame.
    void Seconds(double s) {
        const double until = engine::Time::unscaledTime + s;
        while (engine::Time::unscaledTime < until) loop->Frame();
    }
    // Either landscape side passes, since a 1280x720 size does not tell which way the device was
    // turned.
    static bool Wide(ScreenOrientation o) { return o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight; }
    std::unique_ptr<e2e::RunLoop> loop;
};

TEST_F(Rotation, TheGarageCameraFollowsTheScreenTurningToPortraitAndBack) {
    engine::SceneManager::LoadScene("Customization");
    Seconds(3);
    ASSERT_NE(vg::CustomizationManager::instance.Get(), nullptr);
    EXPECT_TRUE(Wide(DeviceOrientation::GetCurrentOrientation()));
    engine::render::Camera* camera = engine::render::Camera::Main();
    ASSERT_NE(camera, nullptr);
    // A copy taken after the camera has had time to settle; both later distances are measured from
    // it.
    const glm::vec3 landscape = camera->GetTransform().Position();

    engine::Screen::SetSize(720, 1280);
    Seconds(3);
    EXPECT_EQ(DeviceOrientation::GetCurrentOrientation(), ScreenOrientation::Portrait);
    const glm::vec3 portrait = camera->GetTransform().Position();
    EXPECT_GT(glm::distance(landscape, portrait), 0.1f) << "the camera glided to its portrait framing";

    engine::Screen::SetSize(1280, 720);
    Seconds(3);
    EXPECT_TRUE(Wide(DeviceOrientation::GetCurrentOrientation()));
    // Tighter than the 0.1 above, so a camera still at its portrait place would fail here.
    EXPECT_LT(glm::distance(landscape, camera->GetTransform().Position()), 0.05f) << "and back";
}

TEST_F(Rotation, TheGameSceneHudAnnouncesTheTurn) {
    int turns = 0;
    // A start value that neither expectation accepts, so Portrait can only come from an
    // announcement.
    ScreenOrientation seen = ScreenOrientation::AutoRotation;
    auto sub = DeviceOrientation::onOrientationChanged.Subscribe([&](ScreenOrientation o) {
        ++turns;
        seen = o;
    });
    loop->LoadGameScene();
    Seconds(3);
    EXPECT_TRUE(Wide(DeviceOrientation::GetCurrentOrientation()));
    // Turns announced during loading are set aside: with 1 before, exactly 2 must follow, and a
    // repeated announcement fails.
    const int before = turns;
    engine::Screen::SetSize(720, 1280);
    Seconds(1);
    EXPECT_EQ(turns, before + 1);
    EXPECT_EQ(seen, ScreenOrientation::Portrait);
}

}  // namespace
