#include <gtest/gtest.h>

#include <algorithm>

#include "RunFixture.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "run/InputManager.h"
#include "ui/Gamepad.h"

using vg::InputManager;

namespace {

// The joystick axis the controller layer reads for the right stick's x ("3rd axis").
constexpr int kRightStickX = 2;

// An input manager that samples outside a run, on a 1280-wide screen, one physics step a frame.
struct SteeringWorld {
    engine::testing::World world{{.frameTime = 0.02}};
    InputManager* input = nullptr;
    SteeringWorld() {
        engine::Input::Reset();
        vg::Global::ResetCaches();
        InputManager::steeringInputValue = 0;
        auto& o = world.Create("Global");
        o.AddComponent<vg::Global>();
        vg::Gamepad::Create();
        input = &o.AddComponent<InputManager>();
        input->testSteering = true;
        input->screenMid = 640;
        engine::Input::FeedJoystickAdded(7, "Pad");
        UsePad();
    }
    // The controller layer switches to the pad once it is used: a push of the stick, let go.
    void UsePad() {
        world.RunFor(1.5);
        engine::Input::FeedJoystickAxis(7, 0, 1);
        world.RunFor(1.5);
        engine::Input::FeedJoystickAxis(7, 0, 0);
        world.Step(2);
        InputManager::steeringInputValue = 0;
    }
    ~SteeringWorld() {
        engine::Input::Reset();
        vg::Global::ResetCaches();
    }
    void Steps(int n) { world.Step(n); }
    // Input fed now is read from the next frame on: one frame to take it in, then `n` more.
    void Feed(int n) { world.Step(1 + n); }
};

}  // namespace

TEST(SteeringInput, TouchHalvesRampAtTenPerSecondAndOnlyTheFirstTouchCounts) {
    SteeringWorld w;
    struct Case { float x; float sign; } cases[] = {{100, -1}, {639, -1}, {640, 1}, {1200, 1}};
    for (auto [x, sign] : cases) {
        engine::Input::FeedTouchBegan(1, {x, 300});
        w.Feed(0);
        float before = InputManager::steeringInputValue;
        w.Steps(1);
        EXPECT_NEAR(InputManager::steeringInputValue - before, sign * 0.2f, 1e-5f) << "one 0.02 s step at 10/s, touch at x = " << x;
        engine::Input::FeedTouchEnded(1, {x, 300});
        w.Feed(2);
        EXPECT_EQ(InputManager::steeringInputValue, 0) << "the lifted finger leaves the D-pad's 0 behind";
    }
    // Held: full lock after 0.1 s from the centre, and no further.
    engine::Input::FeedTouchBegan(1, {1000, 300});
    engine::Input::FeedTouchBegan(2, {10, 300});  // a second finger on the other half is ignored
    w.Feed(0);
    float start = InputManager::steeringInputValue;
    w.Steps(2);
    EXPECT_NEAR(InputManager::steeringInputValue, std::min(1.0f, start + 0.4f), 1e-5f);
    w.Steps(6);
    EXPECT_EQ(InputManager::steeringInputValue, 1.0f);
    EXPECT_TRUE(InputManager::steering);
}

TEST(SteeringInput, DPadTurnsAtOnceAndTheStickSquaresBeyondItsDeadZone) {
    SteeringWorld w;
    struct Case { int axis; float value; float expected; const char* what; } cases[] = {
        {0, 0.2f, 0.0f, "stick at exactly 0.2 is ignored"},
        {0, -0.5f, -0.25f, "stick -0.5 gives -0.25"},
        {0, 0.9f, 0.81f, "stick 0.9 gives 0.81"},
    };
    for (auto [axis, value, expected, what] : cases) {
        engine::Input::FeedJoystickAxis(7, axis, value);
        w.Feed(3);
        EXPECT_NEAR(InputManager::steeringInputValue, expected, 1e-5f) << what;
        engine::Input::FeedJoystickAxis(7, axis, 0);
        w.Feed(3);
    }
    // The arrow keys press the controller layer's D-pad: full lock at once, 0 when released;
    // A and D do the same.
    engine::Input::FeedKey(engine::KeyCode::LeftArrow, true);
    w.Feed(1);
    EXPECT_EQ(InputManager::steeringInputValue, -1.0f);
    engine::Input::FeedKey(engine::KeyCode::LeftArrow, false);
    w.Feed(1);
    EXPECT_EQ(InputManager::steeringInputValue, 0.0f);
    engine::Input::FeedKey(engine::KeyCode::D, true);
    w.Feed(1);
    EXPECT_EQ(InputManager::steeringInputValue, 1.0f);
    engine::Input::FeedKey(engine::KeyCode::D, false);
    w.Feed(1);
}

TEST(SteeringInput, StraighteningRunsAtOnePerSecondWithoutCrossingZero) {
    SteeringWorld w;
    w.input->steeringInputValue = 0.05f;
    w.input->Straighten();
    EXPECT_NEAR(InputManager::steeringInputValue, 0.03f, 1e-6f);
    w.input->Straighten();
    w.input->Straighten();
    EXPECT_EQ(InputManager::steeringInputValue, 0.0f) << "stops at 0";
    InputManager::steeringInputValue = -0.015f;
    w.input->Straighten();
    EXPECT_EQ(InputManager::steeringInputValue, 0.0f);
}

TEST(SteeringInput, AfterTheCrashOnlyTheTiltSteersTheRider) {
    runtest::RunWorld run;
    ASSERT_TRUE(run.Launch());
    engine::Input::FeedJoystickAdded(7, "Pad");
    run.Car().crashCause = "test";
    run.Car().Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), true, false);
    struct Case { glm::vec3 accel; float stick; float tilt; const char* what; } cases[] = {
        {{0, 0, 0}, 0, 0, "level device, no input"},
        {{0.26f, -0.96f, 0}, 0, 1, "tilted right past 0.25"},
        {{0.24f, -0.97f, 0}, 0, 0, "tilted right below 0.25"},
        {{-0.5f, -0.8f, 0}, 0, -1, "tilted left"},
        {{0.000001f, 0, 0}, 0, 0, "acceleration too short to read"},
    };
    for (auto [accel, stick, tilt, what] : cases) {
        engine::Input::SetAcceleration(accel);
        engine::Input::FeedJoystickAxis(7, kRightStickX, stick);
        run.world->Step(2);
        EXPECT_NEAR(InputManager::tiltInput, tilt, 1e-5f) << what << " (pad in use: " << vg::Gamepad::UsingGamepad() << ", right stick " << vg::Gamepad::GetAxis(vg::Gamepad::Axis::R_JOYSTICK_X) << ")";
        EXPECT_EQ(InputManager::steeringInputValue, 0.0f) << what;
    }
    engine::Input::SetAcceleration({0, 0, 0});
    engine::Input::Reset();
}
