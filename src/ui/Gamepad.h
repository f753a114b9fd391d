#pragma once

#include <array>
#include <map>
#include <optional>
#include <stack>
#include <string>
#include <string_view>
#include <vector>

#include "engine/event/Event.h"
#include "engine/input/KeyCode.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "ui/TavrelStandaloneInputModule.h"

namespace engine::ui {
class Selectable;
}

namespace vg {

// The controller layer: one current input device (the one that last sent input) among the TV
// remote, the desktop keyboard and every connected game controller, mapped to logical buttons and
// axes; the touch screen (or a held Escape) returns to the default table. It also drives the UI's
// controller navigation: the first button each screen selects, a stack of them for popups, and
// re-highlighting a selection made from code.
//
// Device classes: the remote and every listed joystick count as a gamepad, our desktop keyboard
// device as a keyboard. Axes answer while either is current, so arrow keys steer and navigate
// like a remote's; buttons answer from the current table always (the default table binds only
// Escape as BACK and the menu key as MENU, as on a phone).
//
// The tables come from "Common/Input/DeviceMaps" when it exists (the built-in ones otherwise):
// the default, remote, controller and keyboard tables and the device-name rules that pick one.
class Gamepad : public engine::Component {
public:
    static void Describe(engine::Fields<Gamepad>& f);

    enum class Button : int32_t { UP = 0, DOWN, LEFT, RIGHT, ACTION, BACK, CAMERA, MENU, SCREENSHOT, COUNT };
    enum class Axis : int32_t { L_JOYSTICK_X = 0, L_JOYSTICK_Y, R_JOYSTICK_X, R_JOYSTICK_Y, D_PAD_X, D_PAD_Y, COUNT };
    enum class TavrelSecretCodeInput : int32_t { UP = 0, DOWN, LEFT, RIGHT };

    static constexpr engine::KeyCode BUTTON_NOT_BOUND = engine::KeyCode::Print;
    static constexpr float GAMEPAD_POLL_TIME = 1.0f;
    static constexpr size_t kButtons = static_cast<size_t>(Button::COUNT);
    static constexpr size_t kAxes = static_cast<size_t>(Axis::COUNT);

    using KeyTable = std::array<engine::KeyCode, kButtons>;
    using AxisTable = std::array<std::string, kAxes>;  // an empty name is unbound
    using InversionTable = std::array<bool, 3>;         // L_JOYSTICK_Y, R_JOYSTICK_Y, D_PAD_Y

    // Classes of devices, as `currentDeviceReadableName` holds them.
    static constexpr std::string_view kGamepadClass = "gamepad";
    static constexpr std::string_view kKeyboardClass = "keyboard";

    struct InputDevice {
        std::string name;
        std::optional<AxisTable> axisMapping;
        std::optional<InversionTable> axisInversionMapping;
        std::optional<KeyTable> keyMapping;
        TavrelStandaloneInputModule::CustomDirectionLogic axisLogic1, axisLogic2;
        std::string readableName;  // "gamepad" or "keyboard"
    };

    // The tables in use: the built-in ones, or those of the device-maps file.
    struct DeviceMaps {
        KeyTable defaultKeys;
        KeyTable remoteKeys;
        KeyTable controllerKeys;
        AxisTable controllerAxes;
        InversionTable controllerInversion;
        KeyTable keyboardKeys;
        std::vector<std::string> remoteNames;  // substrings, compared without case
        bool keyboardDevice = true;             // list our desktop keyboard as a device
    };
    static const DeviceMaps& BuiltInMaps();
    // Reads a device-maps file (JSON); false and a reason when it is malformed.
    static bool ParseDeviceMaps(std::string_view json, DeviceMaps& out, std::string& error);
    static DeviceMaps& Maps();

    static inline engine::Ref<Gamepad> instance;  // reads empty once the layer is destroyed
    static inline bool bAlreadyDisabledInputModule = false;
    static inline engine::Event<const std::string&> onDeviceSwitch;
    static inline bool bListenForTavrelSecretCode = false;
    static inline engine::Event<> OnTavrelSecretCodeCode;

    engine::Ref<TavrelStandaloneInputModule> inputModule;
    float nextGamepadCheck = 0;
    std::vector<InputDevice> mInputDevices;
    std::map<std::string, InputDevice> previousDevices;
    std::vector<std::string> joystickNames;  // MapDevices's list, kept from frame to frame
    std::optional<std::string> currentDeviceName;
    std::optional<std::string> currentDeviceReadableName;
    KeyTable currentKeyMapping{};
    std::optional<AxisTable> currentAxisMapping;
    std::optional<InversionTable> currentAxisInversionMapping;
    TavrelStandaloneInputModule::CustomDirectionLogic axisLogic1, axisLogic2;
    engine::Ref<engine::ui::Selectable> firstSelectedButtonForNavigation;
    std::vector<engine::Ref<engine::ui::Selectable>> firstSelectedButtonForNavigationStack;
    bool bHighlightSelected = false;
    std::array<TavrelSecretCodeInput, 8> TavrelSecretCodeInputArray{
        TavrelSecretCodeInput::UP,   TavrelSecretCodeInput::UP,    TavrelSecretCodeInput::DOWN,
        TavrelSecretCodeInput::DOWN, TavrelSecretCodeInput::LEFT,  TavrelSecretCodeInput::RIGHT,
        TavrelSecretCodeInput::LEFT, TavrelSecretCodeInput::RIGHT};
    int TavrelSecretCodeInputArrayNum = 0;
    bool bBlockTavrelSecretCodeInput = false;

    Gamepad();
    ~Gamepad() override;

    // Adds the layer to the app root's object (once) and loads the device maps.
    static void Create();

    static bool UsingGamepad();
    static bool UsingKeyboard();
    static bool UsingGamepadOrKeyboard();
    static bool UsingVirtualMouse() { return false; }
    static std::optional<std::string> DeviceName();

    static bool GetButton(Button b);
    static bool GetButtonDown(Button b);
    static bool GetButtonUp(Button b);
    static float GetAxis(Axis a);
    static bool GetAxisInversion(Axis a);
    engine::KeyCode GetKeyCodeFromButton(Button b) const;
    std::optional<std::string> GetAxisNameFromMapping(Axis a) const;

    static void SetFirstButtonForNavigation(engine::ui::Selectable* button);
    static void PushFirstButtonForNavigation(engine::ui::Selectable* button);
    static void PopFirstButtonForNavigation();
    static engine::ui::Selectable* GetFirstButtonForNavigation();
    static engine::SceneObject* GetCurrentlySelected();
    static void SetCurrentlySelected(engine::ui::Selectable* button);
    static void LinkButtonsHorizontally(const std::vector<engine::ui::Selectable*>& buttons);

    // ---- the per-frame routine's steps ----
    void MapDevices();
    void SwitchToDevice(const InputDevice& d);
    void CheckForReturnToDefault();
    void UpdateUIInputMappings(const std::optional<std::string>& previousInputDevice);
    void DisableInputModule(bool first_on);
    void ListenForTavrelSecretCode();
    static bool IsSecretCodeButtonDown(TavrelSecretCodeInput dir);
    static void MapRemote(InputDevice& d);
    static void MapController(InputDevice& d);
    static void MapKeyboard(InputDevice& d);
    static void ClearMappings(InputDevice& d);
    static bool DirectionPadIsButtons(const KeyTable& keys);

    // The whole routine (the after-updates phase runs it; tests may call it).
    void Tick();

protected:
    void LateUpdate() override { Tick(); }

private:
    static bool Held(engine::KeyCode key);
    bool ModuleLive() const;
    int64_t tickedFrame = -1;
};

}  // namespace vg
