/*
 * Feeds raw key, touch, mouse, joystick and screen events into the engine and checks the state a
 * game would read from them. A Feed call only queues a change; world.Step() runs a frame, and the
 * getters are read after it, so the usual order is feed, step, expect. Edges such as GetKeyDown
 * hold for a single frame, which is why tests step again to see them end. Input and Screen are
 * static and shared by the whole process, so the fixture resets both before each of its tests.
 */
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/input/Screen.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"

using namespace engine;

namespace {

// Gives each test its own world with cleared input. The world is a member, so it is built before
// SetUp runs and the resets come after its construction.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Input::Reset();
        Screen::Reset();
        world.Step();  // the first frame has no length; smoothing needs time to pass
    }
    engine::testing::World world;
};

TEST_F(InputTest, KeyEdgesLastExactlyOneFrame) {
    Input::FeedKey(KeyCode::Period, true);
    world.Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Period));
    EXPECT_TRUE(Input::GetKey(KeyCode::Period));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Period));
    world.Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Period));
    EXPECT_TRUE(Input::GetKey(KeyCode::Period));
    Input::FeedKey(KeyCode::Period, false);
    world.Step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Period));
    EXPECT_FALSE(Input::GetKey(KeyCode::Period));
    world.Step();
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Period));
}

TEST_F(InputTest, PressAndReleaseFedTogetherAreSeenInTwoFrames) {
    Input::FeedKey(KeyCode::Comma, true);
    Input::FeedKey(KeyCode::Comma, false);
    // Only the press is taken in this frame and the release is held for the next one. Applied
    // together they would cancel out, and a quick tap would never be seen.
    world.Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Comma));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Comma));
    world.Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Comma));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Comma));
    EXPECT_FALSE(Input::GetKey(KeyCode::Comma));
}

TEST_F(InputTest, RepeatedDownWithoutUpIsOneEdge) {
    Input::FeedKey(KeyCode::A, true);
    world.Step();
    Input::FeedKey(KeyCode::A, true);  // auto-repeat from a back end
    world.Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::A));
    EXPECT_TRUE(Input::GetKey(KeyCode::A));
}

// Ties each key to its number and its name, in both directions, so that a stored number or a name
// in the settings keeps its meaning. Joystick numbers follow a pattern: button 3 of no particular
// joystick is 330 + 3 = 333, and button 1 of joystick 2 is 371, which fits 330 + 2 * 20 + 1.
TEST(KeyCodeTest, StableNumbersAndNames) {
    struct Case {
        KeyCode key;
        int number;
        const char* name;
    };
    const Case cases[] = {
        {KeyCode::Escape, 27, "escape"},         {KeyCode::KeypadEnter, 271, "[enter]"},
        {KeyCode::UpArrow, 273, "up"},           {KeyCode::DownArrow, 274, "down"},
        {KeyCode::RightArrow, 275, "right"},     {KeyCode::LeftArrow, 276, "left"},
        {KeyCode::Print, 316, "print screen"},   {KeyCode::Menu, 319, "menu"},
        {KeyCode::JoystickButton0, 330, "joystick button 0"},
        {JoystickButton(3), 333, "joystick button 3"},
        {JoystickButton(2, 1), 371, "joystick 2 button 1"},
        {KeyCode::A, 97, "a"},                   {KeyCode::Alpha5, 53, "5"},
        {KeyCode::Keypad4, 260, "[4]"},          {KeyCode::Period, 46, "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.key), c.number) << c.name;
        EXPECT_EQ(KeyCodeName(c.key), c.name);
        auto parsed = KeyCodeFromName(c.name);
        ASSERT_TRUE(parsed.has_value()) << c.name;
        EXPECT_EQ(*parsed, c.key) << c.name;
    }
    // A name with the right shape still fails when its joystick or button number is out of range.
    EXPECT_FALSE(KeyCodeFromName("joystick 9 button 1").has_value());
    EXPECT_FALSE(KeyCodeFromName("joystick button 99").has_value());
    EXPECT_FALSE(KeyCodeFromName("nonsense").has_value());
    // The lookup accepts capitals, though the names in the table above are lower case.
    EXPECT_EQ(KeyCodeFromName("Left Shift"), KeyCode::LeftShift);
}

TEST_F(InputTest, TouchPhasesAcrossFrames) {
    Input::FeedTouchBegan(3, {10, 20});
    world.Step();
    // This must stop the test on failure, because GetTouch throws for an index with no touch
    // behind it.
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, glm::vec2(10, 20));
    world.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    Input::FeedTouchMoved(3, {15, 18});
    world.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    // The delta is the new position less the last one: 15 - 10 = 5 and 18 - 20 = -2.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(5, -2));
    Input::FeedTouchEnded(3, {15, 18});
    world.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    // An ended touch is reported for one frame, so that a reader can see the Ended phase, and is
    // then dropped from the list.
    world.Step();
    EXPECT_EQ(Input::TouchCount(), 0);
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
}

TEST_F(InputTest, TapWithinOneFeedStillBeginsThenEnds) {
    Input::FeedTouchBegan(1, {5, 5});
    Input::FeedTouchEnded(1, {5, 5});
    // As with keys, the end waits a frame. The touch must still be counted in the second frame, or
    // its end would go unseen.
    world.Step();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    world.Step();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

TEST_F(InputTest, MouseActsAsOneFingerUntilARealTouchArrives) {
    // The pointer is moved before the button goes down, so the simulated finger begins at 100, 50.
    Input::FeedMouseMove({100, 50});
    Input::FeedMouseButton(0, true);
    world.Step();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).position, glm::vec2(100, 50));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    Input::FeedMouseMove({110, 50});
    world.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    Input::FeedMouseButton(0, false);
    world.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    world.Step();
    // A touch screen speaks: the mouse is only a mouse from now on.
    Input::FeedTouchBegan(7, {1, 1});
    // Button and finger go down in the same frame. The count stays at one because the button no
    // longer makes a touch, yet it still reads as a mouse button.
    Input::FeedMouseButton(0, true);
    world.Step();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 7);
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::MouseActsAsTouch());
}

TEST_F(InputTest, KeyAxesSmoothAndSnap) {
    ASSERT_TRUE(Input::HasAxis("Horizontal"));  // from assets/ProjectSettings/input.json
    Input::FeedKey(KeyCode::RightArrow, true);
    world.Step();
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), 1);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 3.0f / 60.0f, 1e-4f);  // sensitivity 3 per second
    EXPECT_TRUE(Input::GetButtonDown("Horizontal"));
    // At 3 / 60 = 0.05 a frame the axis needs 20 frames to reach 1, so 30 more steps also show
    // that it stops at the limit.
    world.Step(30);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1);
    EXPECT_FALSE(Input::GetButtonDown("Horizontal"));
    // Opposite key: snap through zero.
    Input::FeedKey(KeyCode::RightArrow, false);
    Input::FeedKey(KeyCode::LeftArrow, true);
    // Without the snap a single frame would only bring the axis from 1 down to about 0.95, so a
    // negative value now proves that it jumped to zero first.
    world.Step();
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), -1);
    EXPECT_LT(Input::GetAxis("Horizontal"), 0);
    Input::FeedKey(KeyCode::LeftArrow, false);
    world.Step(60);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0);  // gravity brought it back
}

TEST_F(InputTest, ControllerAxesButtonsAndNames) {
    Input::FeedJoystickAdded(11, "Pad One");
    // The numbers 11 and 12 are device ids, while the key codes count slots in the order of
    // arrival. The remote therefore becomes joystick 2.
    Input::FeedJoystickAdded(12, "Android TV Remote");
    Input::FeedJoystickAxis(11, 0, 0.1f);  // inside the dead zone
    Input::FeedJoystickButton(12, 0, true);
    world.Step();
    EXPECT_EQ(Input::GetJoystickNames(), (std::vector<std::string>{"Pad One", "Android TV Remote"}));
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("X axis"), 0);
    // One press sets two keys, the one for any joystick and the one for joystick 2. Joystick 1's
    // own key stays up.
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::JoystickButton0));
    EXPECT_TRUE(Input::GetKeyDown(JoystickButton(2, 0)));
    EXPECT_FALSE(Input::GetKeyDown(JoystickButton(1, 0)));
    EXPECT_TRUE(Input::GetButtonDown("Submit"));
    Input::FeedJoystickAxis(11, 0, 0.8f);
    Input::FeedJoystickAxis(11, 1, 0.7f);  // stick down
    world.Step();
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("X axis"), 0.8f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.8f);  // analogue: not smoothed
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), -0.7f);  // inverted: up is positive
    // An analogue axis can be read as a button too: leaving the dead zone is the press, and
    // holding the stick there in the next frame is not a new one.
    EXPECT_TRUE(Input::GetButtonDown("X axis"));
    world.Step();
    EXPECT_FALSE(Input::GetButtonDown("X axis"));
    // Unplugging releases its buttons and leaves an empty name in its slot.
    Input::FeedJoystickRemoved(12);
    world.Step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::JoystickButton0));
    EXPECT_EQ(Input::GetJoystickNames(), (std::vector<std::string>{"Pad One", ""}));
}

TEST_F(InputTest, BadAxisSettingsAreRejectedAndKeepTheOldOnes) {
    std::string error;
    ASSERT_TRUE(Input::HasAxis("Vertical"));
    // Each text breaks one thing: the JSON itself, the type of the list, a missing name, an
    // unknown key, an unknown axis type, and a joystick axis number out of range.
    const char* bad[] = {"not json", R"({"axes": 3})", R"({"axes": [{"type": "keys"}]})",
                         R"({"axes": [{"name": "X", "positive": "no such key"}]})",
                         R"({"axes": [{"name": "X", "type": "wheel"}]})",
                         R"({"axes": [{"name": "X", "type": "joystick", "axis": 99}]})"};
    for (const char* text : bad) {
        // Cleared for each text, so that an earlier message cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(Input::LoadAxes(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    EXPECT_TRUE(Input::HasAxis("Vertical"));
}

TEST_F(InputTest, AccelerometerFromTestsAndTiltKeys) {
    EXPECT_EQ(Input::Acceleration(), glm::vec3(0));
    Input::SetAcceleration({0.3f, -0.1f, -0.9f});
    EXPECT_EQ(Input::Acceleration(), glm::vec3(0.3f, -0.1f, -0.9f));
    // Set back to zero so that the -0.5 below comes from the tilt key alone.
    Input::SetAcceleration({0, 0, 0});
    Input::SetTiltKeys(KeyCode::Keypad4, KeyCode::Keypad6);
    Input::FeedKey(KeyCode::Keypad4, true);
    world.Step();
    EXPECT_FLOAT_EQ(Input::Acceleration().x, -0.5f);
}

TEST_F(InputTest, ScreenArgumentsSimulateANotchedPortraitPhone) {
    std::string error;
    int changes = 0;
    auto sub = Screen::onChanged.Subscribe([&] { ++changes; });
    ASSERT_TRUE(Screen::ApplyArguments({"--screen", "1080x2340", "--dpi", "440", "--safe-area", "0,90,1080,2160",
                                        "--orientation", "portrait", "--tv"},
                                       error))
        << error;
    EXPECT_EQ(Screen::Width(), 1080);
    EXPECT_EQ(Screen::Height(), 2340);
    EXPECT_FLOAT_EQ(Screen::Dpi(), 440);
    // The safe area leaves 90 rows free at each end of the screen: 90 + 2160 = 2250, and 2340 -
    // 2250 = 90.
    EXPECT_EQ(Screen::SafeArea(), (Rect{0, 90, 1080, 2160}));
    EXPECT_EQ(Screen::Orientation(), ScreenOrientation::Portrait);
    EXPECT_EQ(static_cast<int>(Screen::Orientation()), 1);
    EXPECT_TRUE(Screen::TvMode());
    EXPECT_GE(changes, 3);
    // In turn: a size that is not two numbers, an option with no value, a negative density, three
    // numbers where a rectangle needs four, and an unknown orientation.
    for (auto args : std::vector<std::vector<std::string>>{{"--screen", "wide"}, {"--screen"}, {"--dpi", "-3"},
                                                           {"--safe-area", "1,2,3"}, {"--orientation", "sideways"}}) {
        error.clear();
        EXPECT_FALSE(Screen::ApplyArguments(args, error));
        EXPECT_FALSE(error.empty());
    }
    // An empty rectangle removes the override, and the safe area is the whole screen again. The
    // size is still 1080 by 2340, so the rejected arguments above did not disturb it.
    Screen::SetSafeArea({});
    EXPECT_EQ(Screen::SafeArea(), (Rect{0, 0, 1080, 2340}));
}

}  // namespace
