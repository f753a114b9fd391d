/*
 * Steps the real game scene through RunWorld and checks what comes out: the body and limb
 * positions, the flags, screens and time scale around launch and crash, the camera's path, the
 * counted collision switch and the run templates. Tests that use the car, body or rider launch
 * first, since those accessors dereference the manager's vehicle. Game state is mostly static, so
 * a RunWorld is built per run and resets that state both when it is made and when it goes.
 */
#include "RunFixture.h"

#include <cstring>

#include "engine/physics/Physics.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Camera.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"
#include "run/CameraManager.h"

using runtest::RunWorld;

namespace {
// Every body and limb pose of a run, frame by frame, as raw bits.
std::vector<uint32_t> Trace(int seed, int frames) {
    // Being local, this world is torn down on return, so a second trace starts from reset statics.
    // The launch is checked with EXPECT because gtest's ASSERT cannot be used in a function that
    // returns a value.
    RunWorld run(seed, 0);
    EXPECT_TRUE(run.Launch());
    std::vector<uint32_t> bits;
    auto put = [&](const glm::vec3& v) {
        for (float f : {v.x, v.y, v.z}) {
            uint32_t b;
            // Comparing bits is stricter than comparing floats: 0 and -0 differ, and a NaN equals
            // an identical NaN.
            std::memcpy(&b, &f, 4);
            bits.push_back(b);
        }
    };
    // The sine repeats after 2π / 0.05, about 126 frames, so the first 300 frames hold a little
    // over two weaves. The input is set before the step that is to use it.
    for (int i = 0; i < frames; ++i) {
        // Scripted steering: a gentle weave, then a hard turn that ends in a crash.
        vg::InputManager::steeringInputValue = i < 300 ? 0.3f * std::sin(i * 0.05f) : 1.0f;
        run.world->Step();
        put(run.Body().Position());
        for (auto& limb : run.Rider().limbs) put(limb->Position());
    }
    return bits;
}
}  // namespace

TEST(RunManager, TheSameSeedAndInputGiveTheSameRunBitForBit) {
    auto a = Trace(5, 600);
    auto b = Trace(5, 600);
    ASSERT_EQ(a.size(), b.size());
    // Stops at the first difference, since later values would mostly fail with it. A frame adds 3
    // values for the body and 3 per limb, so the index leads back to the frame.
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "value " << i;
    auto c = Trace(6, 600);
    EXPECT_NE(a, c) << "another road gives another run";
}

TEST(RunManager, TheLaunchBuildsTheRigRaisesTheStartOnceAndSetsTheFlags) {
    RunWorld run;
    int starts = 0;
    // Subscribed before the first step, so a start raised too early would be counted as well.
    auto counting = vg::GameManager::onGameStarted.Subscribe([&] { ++starts; });
    run.world->Step();
    EXPECT_TRUE(vg::GameManager::introMode) << "the scene is in its pre-run state";
    EXPECT_EQ(starts, 0);
    ASSERT_TRUE(run.Launch());
    // Thirty more frames give a second start the chance to show up in the count.
    run.world->Step(30);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(vg::GameManager::introMode);
    EXPECT_TRUE(vg::WorldBuilder::instance->shouldZeroSections) << "world shifts armed";
    EXPECT_EQ(run.Manager().currentConfig, vg::GameManager::GameConfig{}) << "consumed by the run";
    EXPECT_EQ(vg::HUDManager::CurrentScreen(), vg::HUDManager::Game);
    ASSERT_TRUE(vg::CameraManager::instance);
    // The fallback of -1 tells a preference that was never written from a stored 0.
    EXPECT_EQ(engine::Prefs::GetInt("CockpitView", -1), 0) << "the first rig writes the preference";
    // The chase camera sits behind and above the vehicle, looking at it.
    engine::Transform& rig = vg::CameraManager::instance->GetTransform();
    glm::vec3 car = run.Body().Position();
    EXPECT_LT(rig.Position().z, car.z - 4);
    EXPECT_GT(rig.Position().y, car.y + 1.5f);
    EXPECT_GT(glm::dot(rig.Forward(), glm::normalize(car - rig.Position())), 0.95f);
    // The crash hands over: the crash state, the shield's slow motion, the screen.
    run.Car().crashCause = "test";
    // State and screen are checked before another step, so they have to change within this call;
    // the slow motion gets 20 frames.
    run.Car().Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), false, false);
    EXPECT_EQ(vg::CameraManager::instance->currentState, vg::CameraManager::Crashed);
    EXPECT_EQ(vg::HUDManager::CurrentScreen(), vg::HUDManager::Crashed);
    EXPECT_FALSE(vg::WorldBuilder::instance->shouldZeroSections) << "no world shift after the crash";
    run.world->Step(20);
    EXPECT_LT(engine::Time::timeScale, 1) << "crash slow motion";
}

TEST(RunManager, TheChaseCameraFollowsWithoutJumps) {
    RunWorld run;
    ASSERT_TRUE(run.Launch());
    run.world->Step(5);
    engine::Transform& rig = vg::CameraManager::instance->GetTransform();
    glm::vec3 last = rig.Position();
    float worst = 0;
    for (int i = 0; i < 600 && !run.Car().crashed; ++i) {
        run.world->Step();
        glm::vec3 offset = run.Body().Position() - rig.Position();
        EXPECT_GT(offset.z, 3) << "frame " << i;
        EXPECT_LT(glm::length(offset), 20) << "frame " << i;
        worst = std::max(worst, glm::length(rig.Position() - last));
        last = rig.Position();
    }
    // 25 / 60 is about 0.417 a frame, and the factor 1.6 raises the limit to about 0.667.
    EXPECT_LT(worst, 25.0f / 60 * 1.6f) << "no frame moves the camera much further than the car";
}

TEST(RunManager, PropCollisionRequestsAreCountedAndNeverGoBelowZero) {
    RunWorld run;
    ASSERT_TRUE(run.Launch());
    int v = engine::Layers::NameToLayer("Vehicle"), d = engine::Layers::NameToLayer("Destructible");
    // The expected count runs 1, 2, 1, 0, 0, 1, 0. The fifth step enables once too often: if that
    // took the count to -1, the next disable would only bring it back to 0 and collisions would
    // stay on.
    struct Step { bool enable; bool ignored; } steps[] = {
        {false, true}, {false, true}, {true, true}, {true, false}, {true, false}, {false, true}, {true, false},
    };
    int i = 0;
    for (auto [enable, ignored] : steps) {
        vg::GameManager::SetPropCollisionsEnabled(enable);
        EXPECT_EQ(engine::Physics::GetIgnoreLayerCollision(v, d), ignored) << "step " << i;
        EXPECT_GE(vg::GameManager::collisionDisableCount, 0);
        ++i;
    }
}

TEST(RunManager, EveryRunTemplateInstantiatesWithoutErrors) {
    RunWorld run;
    std::vector<std::string> errors;
    // Installed after the world is built, so messages from loading the scene are not collected.
    engine::SetLogSink([&](engine::LogLevel level, std::string_view m) {
        if (level != engine::LogLevel::Info) errors.emplace_back(m);
    });
    int made = 0;
    for (const char* folder : {"Gruvel/Vehicles", "Gruvel/Ghosts", "Gruvel/Drivers", "Gruvel/Effects"}) {
        for (const std::string& path : engine::Resources::PathsUnder(folder)) {
            auto t = engine::Resources::Load<engine::Template>(path);
            ASSERT_TRUE(t) << path;
            engine::SceneObject* o = engine::Instantiate(*t, {0, 50, 0}, glm::quat(1, 0, 0, 0));
            ASSERT_TRUE(o) << path;
            ++made;
            engine::SceneObject::DestroyImmediate(o);
        }
    }
    auto rig = engine::Resources::Load<engine::Template>("Gruvel/Scenes/CameraRig");
    ASSERT_TRUE(rig);
    engine::SceneObject::DestroyImmediate(engine::Instantiate(*rig));
    engine::SetLogSink({});
    // Without this floor, folders that list no templates would pass unnoticed.
    EXPECT_GE(made, 12);
    for (const auto& e : errors) ADD_FAILURE() << e;
}
