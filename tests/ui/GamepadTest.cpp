#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "core/Global.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/input/SdlInput.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiTestKit.h"
#include "platform/Settings.h"
#include "ui/Gamepad.h"
#include "ui/TavrelStandaloneInputModule.h"

using engine::Input;
using engine::KeyCode;
using vg::Gamepad;
using Button = vg::Gamepad::Button;
using Axis = vg::Gamepad::Axis;

namespace {

// A controller made by SDL itself: its button and axis changes come back through SDL's event
// queue and our bridge, as a real pad's would.
class VirtualPad {
public:
    explicit VirtualPad(const char* name) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = name;
        int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        instance = SDL_JoystickInstanceID(joystick);
    }
    ~VirtualPad() {
        SDL_JoystickClose(joystick);
        SDL_JoystickDetachVirtual(IndexOf(instance));
        engine::sdlinput::PumpEvents();
    }
    void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0); }
    void Axis(SDL_GameControllerAxis a, float v) {
        SDL_JoystickSetVirtualAxis(joystick, a, static_cast<Sint16>(v * 32767.0f));
    }

private:
    static int IndexOf(SDL_JoystickID id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
        return -1;
    }
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID instance = -1;
};

// A headless world with the app root, the controller layer and an event system with our module.
class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        Input::Reset();
        engine::Screen::Reset();
        vg::Global::ResetCaches();
        world.Create("Global").AddComponent<vg::Global>();
        Gamepad::Create();
        ASSERT_NE(Gamepad::instance, nullptr);
        es = &world.Create("EventSystem");
        es->AddComponent<engine::ui::EventSystem>();
        module = &es->AddComponent<vg::TavrelStandaloneInputModule>();
    }
    void TearDown() override {
        engine::sdlinput::Shutdown();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        platform::Settings::Override({{"android", {{"tv", false}}}});
        engine::Screen::SetTvMode(false);
        vg::Global::ResetCaches();
    }
    // One frame with SDL's queue read first.
    void Frame(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            engine::sdlinput::PumpEvents();
            world.Step();
        }
    }

    engine::testing::World world;
    engine::SceneObject* es = nullptr;
    vg::TavrelStandaloneInputModule* module = nullptr;
};

TEST_F(GamepadTest, VirtualControllerBecomesCurrentByButtonOrAxisPastHalf) {
    VirtualPad pad("Test Pad One");
    Frame(2);
    ASSERT_EQ(Input::GetJoystickNames().size(), 1u);
    EXPECT_FALSE(Gamepad::UsingGamepad());
    EXPECT_FALSE(Gamepad::GetButtonDown(Button::ACTION));  // the default table binds no action

    // A stick short of half way does not make the pad current; past half way it does.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0.45f);
    Frame();
    EXPECT_FALSE(Gamepad::UsingGamepad());
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0.8f);
    Frame();
    EXPECT_TRUE(Gamepad::UsingGamepad());  // controllers count as a gamepad
    EXPECT_EQ(Gamepad::DeviceName(), "test pad one");
    EXPECT_NEAR(Gamepad::GetAxis(Axis::L_JOYSTICK_X), 0.8f, 1e-3f);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    // Sticks read up as positive through the table's inversion flags.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -1.0f);
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 0.6f);
    Frame();
    EXPECT_NEAR(Gamepad::GetAxis(Axis::L_JOYSTICK_Y), 1.0f, 1e-3f);
    EXPECT_NEAR(Gamepad::GetAxis(Axis::R_JOYSTICK_X), 0.6f, 1e-3f);
    EXPECT_TRUE(Gamepad::GetAxisInversion(Axis::L_JOYSTICK_Y));
    EXPECT_FALSE(Gamepad::GetAxisInversion(Axis::L_JOYSTICK_X));
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);

    // D-pad presses read as the D-pad axes, up positive.
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    Frame();
    EXPECT_FLOAT_EQ(Gamepad::GetAxis(Axis::D_PAD_X), -1.0f);
    EXPECT_FLOAT_EQ(Gamepad::GetAxis(Axis::D_PAD_Y), 1.0f);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);

    // Buttons: A is ACTION, B is BACK, X is SCREENSHOT, Y is CAMERA; down, held and up by frame.
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    pad.Button(SDL_CONTROLLER_BUTTON_Y, true);
    Frame();
    EXPECT_TRUE(Gamepad::GetButtonDown(Button::ACTION));
    EXPECT_TRUE(Gamepad::GetButton(Button::CAMERA));
    EXPECT_FALSE(Gamepad::GetButton(Button::BACK));
    EXPECT_FALSE(Gamepad::GetButton(Button::UP));  // unbound on a controller
    Frame();
    EXPECT_TRUE(Gamepad::GetButton(Button::ACTION));
    EXPECT_FALSE(Gamepad::GetButtonDown(Button::ACTION));
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    Frame();
    EXPECT_TRUE(Gamepad::GetButtonUp(Button::ACTION));
    EXPECT_EQ(Gamepad::instance->GetKeyCodeFromButton(Button::SCREENSHOT), engine::JoystickButton(2));
}

TEST_F(GamepadTest, LastDeviceUsedWinsAndTouchOrEscapeReturnsToDefault) {
    VirtualPad first("First Pad");
    VirtualPad second("Second Pad");
    Frame(2);
    ASSERT_EQ(Input::GetJoystickNames().size(), 2u);
    // Active in one frame: the later in the list wins (the keyboard comes before joysticks).
    first.Button(SDL_CONTROLLER_BUTTON_A, true);
    second.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 0.9f);
    Input::FeedKey(KeyCode::UpArrow, true);
    Frame();
    EXPECT_EQ(Gamepad::DeviceName(), "second pad");
    first.Button(SDL_CONTROLLER_BUTTON_A, false);
    second.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
    Frame();
    // The arrow is still held: the keyboard is the only active device now.
    EXPECT_EQ(Gamepad::DeviceName(), "keyboard");
    Input::FeedKey(KeyCode::UpArrow, false);
    Frame();
    EXPECT_EQ(Gamepad::DeviceName(), "keyboard");  // the last one used stays current

    // A touch in the same frame as a press leaves the default table in force.
    second.Button(SDL_CONTROLLER_BUTTON_A, true);
    Input::FeedTouchBegan(3, {100, 100});
    Frame();
    EXPECT_FALSE(Gamepad::DeviceName().has_value());
    EXPECT_FALSE(Gamepad::UsingGamepad());
    EXPECT_FALSE(Gamepad::GetButton(Button::ACTION));
    EXPECT_EQ(Gamepad::instance->GetKeyCodeFromButton(Button::BACK), KeyCode::Escape);
    Input::FeedTouchEnded(3, {100, 100});
    Frame(2);
    EXPECT_EQ(Gamepad::DeviceName(), "second pad");  // held again once the finger is gone
    second.Button(SDL_CONTROLLER_BUTTON_A, false);
    Frame();

    // Escape held returns to the default table too.
    Input::FeedKey(KeyCode::Escape, true);
    Frame();
    EXPECT_FALSE(Gamepad::UsingGamepadOrKeyboard());
    Input::FeedKey(KeyCode::Escape, false);
    Frame();
    EXPECT_FALSE(Gamepad::UsingVirtualMouse());
}

// Escape is BACK as on a phone's back key: from a player's first press (mouse only before), on
// every press after it, and after a controller or the keyboard was current; nothing else of the
// default table answers.
TEST_F(GamepadTest, EscapeIsBackOnEveryPressWhateverDeviceWasCurrent) {
    auto pressEscape = [&] {
        Input::FeedKey(KeyCode::Escape, true);
        Frame();
        bool down = Gamepad::GetButtonDown(Button::BACK);
        bool action = Gamepad::GetButton(Button::ACTION);
        Input::FeedKey(KeyCode::Escape, false);
        Frame();
        EXPECT_FALSE(Gamepad::GetButtonDown(Button::BACK)) << "once per press";
        EXPECT_FALSE(action);
        return down;
    };
    EXPECT_FALSE(Gamepad::DeviceName().has_value());
    EXPECT_TRUE(pressEscape()) << "the first press, no device used before";
    EXPECT_TRUE(pressEscape()) << "the second press (resume after pause)";
    // After the keyboard steered, and after a controller was current.
    Input::FeedKey(KeyCode::LeftArrow, true);
    Frame();
    Input::FeedKey(KeyCode::LeftArrow, false);
    Frame();
    EXPECT_TRUE(pressEscape());
    EXPECT_TRUE(pressEscape());
    VirtualPad pad("Back Pad");
    Frame(2);
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    Frame();
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    Frame();
    ASSERT_TRUE(Gamepad::UsingGamepad());
    EXPECT_TRUE(pressEscape());
    // The menu key is MENU in the default table; the arrows are nothing there.
    Input::FeedKey(KeyCode::Menu, true);
    Frame();
    EXPECT_TRUE(Gamepad::GetButtonDown(Button::MENU));
    Input::FeedKey(KeyCode::Menu, false);
    Input::FeedTouchBegan(1, {10, 10});
    Input::FeedKey(KeyCode::UpArrow, true);
    Frame();
    EXPECT_FALSE(Gamepad::GetButton(Button::UP)) << "a touch keeps the default table, which binds no arrows";
    Input::FeedKey(KeyCode::UpArrow, false);
    Input::FeedTouchEnded(1, {10, 10});
    Frame();
}

TEST_F(GamepadTest, KeyboardRemoteNamesAndTvMode) {
    // Our desktop keyboard: arrows steer and navigate like a remote's.
    Input::FeedKey(KeyCode::LeftArrow, true);
    Frame();
    EXPECT_TRUE(Gamepad::UsingKeyboard());
    EXPECT_FALSE(Gamepad::UsingGamepad());
    EXPECT_TRUE(Gamepad::UsingGamepadOrKeyboard());
    EXPECT_FLOAT_EQ(Gamepad::GetAxis(Axis::D_PAD_X), -1);
    Input::FeedKey(KeyCode::RightArrow, true);
    Frame();
    EXPECT_FLOAT_EQ(Gamepad::GetAxis(Axis::D_PAD_X), 0);  // both held
    Input::FeedKey(KeyCode::LeftArrow, false);
    Frame();
    EXPECT_FLOAT_EQ(Gamepad::GetAxis(Axis::D_PAD_X), 1);
    EXPECT_FLOAT_EQ(Gamepad::GetAxis(Axis::L_JOYSTICK_X), 0);  // no axes without names
    Input::FeedKey(KeyCode::RightArrow, false);

    // A joystick with a remote's name gets the remote table and counts as a gamepad.
    Input::FeedJoystickAdded(900, "NVIDIA android tv remote v2");
    Input::FeedKey(KeyCode::KeypadEnter, true);
    Frame();
    EXPECT_EQ(Gamepad::DeviceName(), "nvidia android tv remote v2");
    EXPECT_TRUE(Gamepad::UsingGamepad());
    EXPECT_TRUE(Gamepad::GetButtonDown(Button::ACTION));
    EXPECT_FALSE(Gamepad::instance->GetAxisNameFromMapping(Axis::L_JOYSTICK_X).has_value());
    Input::FeedKey(KeyCode::KeypadEnter, false);
    Input::FeedJoystickRemoved(900);
    Frame();

    // TV mode lists the remote first, named "remote", and no keyboard.
    platform::Settings::Override({{"android", {{"tv", true}}}});
    vg::Global::ResetCaches();
    Input::FeedKey(KeyCode::UpArrow, true);
    Frame();
    ASSERT_FALSE(Gamepad::instance->mInputDevices.empty());
    EXPECT_EQ(Gamepad::instance->mInputDevices.front().name, "remote");
    EXPECT_EQ(Gamepad::DeviceName(), "remote");
    EXPECT_TRUE(Gamepad::UsingGamepad());
    EXPECT_FLOAT_EQ(Gamepad::GetAxis(Axis::D_PAD_Y), 1);
    Input::FeedKey(KeyCode::UpArrow, false);
    Frame();

    // The player's --tv stand-in is a TV box too.
    platform::Settings::Override({{"android", {{"tv", false}}}});
    vg::Global::ResetCaches();
    engine::Screen::SetTvMode(true);
    Frame();
    EXPECT_EQ(Gamepad::instance->mInputDevices.front().name, "remote");
    engine::Screen::SetTvMode(false);
    vg::Global::ResetCaches();
    Frame();
    EXPECT_EQ(Gamepad::instance->mInputDevices.front().name, "keyboard");
}

TEST_F(GamepadTest, WritesTheDeviceIntoTheModuleAndClearsItAfterwards) {
    VirtualPad pad("Module Pad");
    Frame(2);
    world.RunFor(1.2);  // the module look-up runs once the poll time has passed
    ASSERT_EQ(Gamepad::instance->inputModule.Get(), module);
    EXPECT_TRUE(module->m_HorizontalAxis.empty());  // cleared when found
    EXPECT_FLOAT_EQ(module->DEADZONE, 0.25f);

    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    Frame();
    EXPECT_EQ(module->m_HorizontalAxis, "X axis");
    EXPECT_EQ(module->m_VerticalAxis, "Y axis");
    EXPECT_EQ(module->m_HorizontalAxis2, "5th axis");
    EXPECT_EQ(module->m_VerticalAxis2, "6th axis");
    EXPECT_TRUE(module->verticalAxisInvert);
    EXPECT_TRUE(module->verticalAxis2Invert);
    EXPECT_FALSE(module->m_navigationPad.has_value());  // a controller's D-pad is axes
    EXPECT_TRUE(module->m_SubmitButton.empty());
    EXPECT_EQ(module->m_SubmitButton_KC, engine::JoystickButton(0));
    EXPECT_TRUE(module->bMouseDisabled);
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);

    // The keyboard's arrows are a navigation pad.
    Input::FeedKey(KeyCode::DownArrow, true);
    Frame();
    ASSERT_TRUE(module->m_navigationPad.has_value());
    EXPECT_EQ((*module->m_navigationPad)[1], KeyCode::DownArrow);
    EXPECT_EQ(module->m_SubmitButton_KC, KeyCode::Return);
    EXPECT_FALSE(module->verticalAxisInvert);
    Input::FeedKey(KeyCode::DownArrow, false);

    // Back to touch: the controller settings go.
    Input::FeedTouchBegan(1, {5, 5});
    Frame();
    EXPECT_TRUE(module->m_HorizontalAxis.empty());
    EXPECT_FALSE(module->m_navigationPad.has_value());
    Input::FeedTouchEnded(1, {5, 5});
    Frame();
}

TEST_F(GamepadTest, NavigationSelectsTheFirstButtonAndReselectsWhenLost) {
    engine::ui::UiTestKit kit(world);
    // The kit adds its own event system: take ours away so that one system runs.
    es->SetActive(false);
    auto* kitModule = &kit.Events().Owner().AddComponent<vg::TavrelStandaloneInputModule>();
    kit.Events().Owner().GetComponent<engine::ui::StandaloneInputModule>()->SetEnabled(false);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& play = kit.CreateButton("Play", canvas, {-200, 0}, {160, 60});
    auto& shop = kit.CreateButton("Shop", canvas, {0, 0}, {160, 60});
    auto& quit = kit.CreateButton("Quit", canvas, {200, 0}, {160, 60});
    world.RunFor(1.2);
    ASSERT_EQ(Gamepad::instance->inputModule.Get(), kitModule);

    // Without a controller the first button is remembered but not selected.
    Gamepad::SetFirstButtonForNavigation(&play);
    world.Step();
    EXPECT_EQ(Gamepad::GetCurrentlySelected(), nullptr);
    EXPECT_EQ(Gamepad::GetFirstButtonForNavigation(), nullptr);

    Input::FeedKey(KeyCode::RightArrow, true);
    world.Step();
    EXPECT_EQ(Gamepad::GetCurrentlySelected(), &play.Owner());
    EXPECT_EQ(Gamepad::GetFirstButtonForNavigation(), &play);
    Input::FeedKey(KeyCode::RightArrow, false);
    world.RunFor(0.2);  // past the module's repeat time of that first press

    // The arrows move the selection through the module's navigation pad.
    Input::FeedKey(KeyCode::RightArrow, true);
    world.Step();
    ASSERT_NE(Gamepad::GetCurrentlySelected(), nullptr);
    EXPECT_EQ(Gamepad::GetCurrentlySelected()->Name(), "Shop");
    Input::FeedKey(KeyCode::RightArrow, false);
    world.Step();

    // Selection lost (the selected button hidden): the first button is selected again.
    shop.Owner().SetActive(false);
    world.Step();
    EXPECT_EQ(Gamepad::GetCurrentlySelected(), &play.Owner());

    // A popup pushes its own first button and pops back; an unmatched pop is harmless.
    Gamepad::PushFirstButtonForNavigation(&quit);
    EXPECT_EQ(Gamepad::GetCurrentlySelected(), &quit.Owner());
    Gamepad::PopFirstButtonForNavigation();
    EXPECT_EQ(Gamepad::GetFirstButtonForNavigation(), &play);
    Gamepad::PopFirstButtonForNavigation();
    Gamepad::PopFirstButtonForNavigation();
    EXPECT_EQ(Gamepad::GetFirstButtonForNavigation(), nullptr);
    world.Step();
}

TEST_F(GamepadTest, LinkButtonsHorizontallyOrdersByXAndSkipsTies) {
    engine::ui::UiTestKit kit(world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& c = kit.CreateButton("C", canvas, {300, 0}, {50, 50});
    auto& a = kit.CreateButton("A", canvas, {-300, 0}, {50, 50});
    auto& b = kit.CreateButton("B", canvas, {0, 0}, {50, 50});
    auto& tie = kit.CreateButton("Tie", canvas, {0, 100}, {50, 50});
    auto& hidden = kit.CreateButton("Hidden", canvas, {100, 0}, {50, 50});
    hidden.Owner().SetActive(false);
    engine::ui::Navigation keep = tie.GetNavigation();
    auto up = a.GetNavigation();
    up.selectOnUp = engine::Ref<engine::ui::Selectable>(&tie);
    a.SetNavigation(up);
    world.Step();
    Gamepad::LinkButtonsHorizontally({&c, &a, &b, &tie, &hidden});
    EXPECT_EQ(a.GetNavigation().mode, engine::ui::Navigation::Mode::Explicit);
    EXPECT_EQ(a.GetNavigation().selectOnRight.Get(), &b);
    EXPECT_EQ(a.GetNavigation().selectOnUp.Get(), &tie);  // up and down stay
    EXPECT_EQ(a.GetNavigation().selectOnLeft.Get(), nullptr);
    EXPECT_EQ(b.GetNavigation().selectOnLeft.Get(), &a);
    EXPECT_EQ(b.GetNavigation().selectOnRight.Get(), &c);
    EXPECT_EQ(c.GetNavigation().selectOnLeft.Get(), &b);
    EXPECT_EQ(tie.GetNavigation().mode, keep.mode);  // same x as B: left alone
}

TEST_F(GamepadTest, HiddenDirectionCodeNeedsEachDirectionReleasedInTurn) {
    int entered = 0;
    auto sub = Gamepad::OnTavrelSecretCodeCode.Subscribe([&] { ++entered; });
    Gamepad::bListenForTavrelSecretCode = true;
    auto tap = [&](KeyCode k) {
        Input::FeedKey(k, true);
        Frame();
        Input::FeedKey(k, false);
        Frame();
    };
    const KeyCode code[] = {KeyCode::UpArrow,   KeyCode::UpArrow,    KeyCode::DownArrow, KeyCode::DownArrow,
                            KeyCode::LeftArrow, KeyCode::RightArrow, KeyCode::LeftArrow, KeyCode::RightArrow};
    for (KeyCode k : code) tap(k);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(Gamepad::instance->TavrelSecretCodeInputArrayNum, 0);
    // A wrong direction on the way starts again from the first.
    tap(KeyCode::UpArrow);
    tap(KeyCode::UpArrow);
    tap(KeyCode::LeftArrow);
    EXPECT_EQ(Gamepad::instance->TavrelSecretCodeInputArrayNum, 0);
    for (KeyCode k : code) tap(k);
    EXPECT_EQ(entered, 2);
    Gamepad::bListenForTavrelSecretCode = false;
}

TEST(GamepadWithoutInstance, QueriesAnswerNothing) {
    ASSERT_EQ(Gamepad::instance, nullptr);
    EXPECT_FALSE(Gamepad::UsingGamepad());
    EXPECT_FALSE(Gamepad::UsingKeyboard());
    EXPECT_FALSE(Gamepad::GetButton(Button::BACK));
    EXPECT_FLOAT_EQ(Gamepad::GetAxis(Axis::D_PAD_X), 0);
    EXPECT_FALSE(Gamepad::DeviceName().has_value());
    Gamepad::SetFirstButtonForNavigation(nullptr);
    Gamepad::PopFirstButtonForNavigation();
    EXPECT_EQ(Gamepad::GetFirstButtonForNavigation(), nullptr);
}

TEST(GamepadDeviceMaps, PackagedFileMatchesTheBuiltInTablesAndBadFilesAreRefused) {
    engine::testing::World world;
    auto text = engine::Resources::Load<engine::TextAsset>("Common/Input/DeviceMaps");
    ASSERT_NE(text, nullptr);
    Gamepad::DeviceMaps maps;
    std::string error;
    ASSERT_TRUE(Gamepad::ParseDeviceMaps(text->Text(), maps, error)) << error;
    const auto& built = Gamepad::BuiltInMaps();
    EXPECT_EQ(maps.defaultKeys, built.defaultKeys);
    EXPECT_EQ(maps.remoteKeys, built.remoteKeys);
    EXPECT_EQ(maps.controllerKeys, built.controllerKeys);
    EXPECT_EQ(maps.controllerAxes, built.controllerAxes);
    EXPECT_EQ(maps.controllerInversion, built.controllerInversion);
    EXPECT_EQ(maps.keyboardKeys, built.keyboardKeys);
    EXPECT_EQ(maps.remoteNames, built.remoteNames);

    struct Case {
        const char* json;
        const char* error;
    };
    for (const Case& c : {Case{"[1]", "not a JSON object"},
                          Case{R"({"remote": {"JUMP": "space"}})", "remote: unknown button \"JUMP\""},
                          Case{R"({"keyboard": {"UP": "hyperspace"}})", "keyboard.UP: unknown key \"hyperspace\""},
                          Case{R"({"controller": {"axes": ["X axis"]}})", "controller.axes: expected 6 axis names"},
                          Case{R"({"controller": {"invert": [true, 1, false]}})",
                               "controller.invert: expected 3 flags (left stick y, right stick y, D-pad y)"},
                          Case{R"({"remoteNames": "Android TV Remote"})", "remoteNames: expected a list of names"},
                          Case{R"({"joysticks": []})", "unknown field \"joysticks\""}}) {
        Gamepad::DeviceMaps out = built;
        std::string why;
        EXPECT_FALSE(Gamepad::ParseDeviceMaps(c.json, out, why)) << c.json;
        EXPECT_EQ(why, c.error);
        EXPECT_EQ(out.remoteKeys, built.remoteKeys);  // nothing half-applied
    }
}

}  // namespace
