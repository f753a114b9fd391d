/*
 * Checks the light effects of a run, from the arithmetic of a single flash up to components in a
 * stepped world. Flashes made through the static CreateFlash collect in the controller, and a
 * world step sums them onto a base tint that the tests read from applied. The remaining tests
 * cover how a lens flare rig picks up a camera handed over before the rig exists, and how light
 * culling edits a layer mask.
 */
#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "run/HeartBeatLightController.h"
#include "run/TimeScaleController.h"

using vg::HeartBeatLightController;
using Flash = HeartBeatLightController::Flash;

// The level climbs over the first 0.25 of life, holds at 1, and falls over the last 0.25. At life
// 0.875 it is (1 - 0.875) / 0.25 = 0.5, which the intensity of 2 turns into a red of 1.
TEST(HeartBeatFlash, RisesHoldsFallsAndEnds) {
    Flash f;
    f.color = {1, 0.5f, 0, 1};
    f.duration = 1;
    f.fade = 0.25f;
    f.intensity = 2;
    struct Row {
        float life, level;
    } rows[] = {{0, 0}, {0.125f, 0.5f}, {0.25f, 1}, {0.5f, 1}, {0.74f, 1}, {0.875f, 0.5f}, {0.99f, 0.04f}};
    for (auto [life, level] : rows) {
        f.life = life;
        EXPECT_NEAR(f.Current().r, level * 2, 1e-4) << life;
        EXPECT_NEAR(f.Current().a, level * 2, 1e-4) << "alpha takes the level too";
    }
    // The first step reaches 0.95 and the flash goes on; the second reaches the duration of 1 and
    // reports the end.
    f.life = 0.9f;
    EXPECT_TRUE(f.Step(0.05f));
    EXPECT_FALSE(f.Step(0.05f)) << "finished at its duration";
    Flash sharp;
    sharp.fade = 0;
    sharp.life = 0.5f;
    EXPECT_FLOAT_EQ(sharp.Current().a, 1) << "a zero fade divides by nothing";
    Flash held;
    held.fade = 0.5f;
    held.PauseTimer();
    // Ten seconds of steps must leave life near the end of the 0.5 fade-in. The tolerance of 0.11
    // leaves room for one 0.1 step of overshoot.
    for (int i = 0; i < 100; ++i) held.Step(0.1f);
    EXPECT_NEAR(held.life, 0.5f, 0.11f) << "a paused flash fades in, then holds";
}

struct LightScene : ::testing::Test {
    engine::testing::World world;
    HeartBeatLightController* hb = nullptr;
    LightScene() {
        hb = &world.Create("HeartBeat").AddComponent<HeartBeatLightController>();
        world.Step();
    }
};

// Each flash adds 1 * 0.5 to red, giving 1 for the pair, and 0.5 * 0.5 to alpha, giving 1.5 on top
// of the base alpha of 1.
TEST_F(LightScene, TwoEqualFlashesAddUpOnTheBaseTint) {
    HeartBeatLightController::CreateFlash({1, 0, 0, 0.5f}, 0.5f, 1, 0);
    HeartBeatLightController::CreateFlash({1, 0, 0, 0.5f}, 0.5f, 1, 0);
    world.Step();
    EXPECT_NEAR(hb->applied.r, 1, 1e-4);
    EXPECT_NEAR(hb->applied.a, 1.5f, 1e-4) << "one plus the flashes' alpha shares";
    // Just past the one-second life of both flashes, so they must be removed and the bare base
    // tint must return.
    world.RunFor(1.1);
    EXPECT_TRUE(hb->flashes.empty());
    EXPECT_FLOAT_EQ(hb->applied.r, 0);
    EXPECT_FLOAT_EQ(hb->applied.a, 1);
}

TEST_F(LightScene, SlowTimeHoldsTheBlueTintAndItFadesAfter) {
    auto& time = world.Create("Time").AddComponent<vg::TimeScaleController>();
    time.slowTimeMode = true;
    world.RunFor(5);
    // A tint added anew each frame would grow past 0.2 over the five seconds.
    EXPECT_NEAR(hb->applied.b, 0.2f, 1e-3) << "full strength however long slow time lasts";
    time.slowTimeMode = false;
    world.RunFor(0.7);
    EXPECT_NEAR(hb->applied.b, 0, 1e-3);
    EXPECT_TRUE(hb->flashes.empty());
}

TEST(LensflareRigTest, ACameraHandedInEarlyBindsWhenTheRigComesWithinFiveFrames) {
    engine::testing::World world;
    auto& cam = world.Create("Cam").AddComponent<engine::render::Camera>();
    vg::LensflareRig::UpdateDirection({0, -1, 0});  // no rig: nothing
    vg::LensflareRig::SetCamera(&cam);
    world.Step(3);
    engine::SceneObject& rigObject = world.Create("Lensflare");
    engine::SceneObject::Create("Flare", &rigObject);
    auto& rig = rigObject.AddComponent<vg::LensflareRig>();
    // No frame has passed since the rig was added, so the waiting camera must be bound while the
    // component is being added.
    EXPECT_EQ(rig.target.Get(), &cam);
    cam.GetTransform().SetPosition({0, 2, 0});
    vg::LensflareRig::UpdateDirection({0, 0, -2});
    // The flare sits opposite to the direction, 50 units along +z from the camera at height 2.
    EXPECT_EQ(rig.flare->GetTransform().Position(), glm::vec3(0, 2, 50));
    // A zero direction can't be normalised, so the flare must land on the camera itself and not at
    // an invalid position.
    vg::LensflareRig::UpdateDirection({0, 0, 0});
    EXPECT_EQ(rig.flare->GetTransform().Position(), glm::vec3(0, 2, 0));
    vg::LensflareRig::UpdateIntensity(0.5f);
    EXPECT_FLOAT_EQ(rig.Intensity(), 0.5f);
    // The first rig has to be gone, or the next SetCamera would find it at once and have nothing
    // to wait for.
    engine::SceneObject::DestroyImmediate(&rigObject);

    vg::LensflareRig::SetCamera(&cam);
    world.Step(7);
    engine::SceneObject& late = world.Create("Lensflare");
    EXPECT_EQ(late.AddComponent<vg::LensflareRig>().target.Get(), nullptr) << "six attempts and it gave up";
}

TEST(LightCullingTest, ClearsAndSetsTheLayerBit) {
    engine::testing::World world;
    auto& light = world.Create("Sun").AddComponent<engine::render::Light>();
    auto& culling = world.Create("Culling").AddComponent<vg::LightCulling>();
    culling.lights = {&light};
    // True means the light skips the layer, so the bit is cleared; false sets it again.
    culling.SetCulling(9, true);
    EXPECT_FALSE(light.cullingMask.Contains(9));
    EXPECT_TRUE(light.cullingMask.Contains(8));
    // 41 modulo 32 is 9, so this restores the layer removed above.
    culling.SetCulling(41, false);  // modulo 32
    EXPECT_TRUE(light.cullingMask.Contains(9));
    culling.SetCulling("Ground", true);
    EXPECT_FALSE(light.cullingMask.Contains(8));
    // An unknown name only has to return normally; no mask is compared afterwards.
    culling.SetCulling("NoSuchLayer", true);
}
