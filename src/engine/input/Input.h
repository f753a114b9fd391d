#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/KeyCode.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };
enum class TouchType { Direct, Indirect, Stylus };

// One finger on the screen, in pixels with the origin at the bottom left.
struct Touch {
    int fingerId = 0;
    glm::vec2 position{0};
    glm::vec2 rawPosition{0};
    glm::vec2 deltaPosition{0};
    float deltaTime = 0;
    int tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
    TouchType type = TouchType::Direct;
};

// A named virtual axis from the input settings ("Horizontal", "Submit", "X axis"...). Several
// entries may share a name: the axis reads the one with the largest magnitude.
struct InputAxis {
    enum class Kind { Keys, Mouse, Joystick };
    std::string name;
    Kind kind = Kind::Keys;
    KeyCode negative = KeyCode::None, positive = KeyCode::None;
    KeyCode altNegative = KeyCode::None, altPositive = KeyCode::None;
    float gravity = 3;       // units per second back to 0 when no key is held
    float sensitivity = 3;   // units per second towards the held direction
    float dead = 0.001f;     // analogue values below this read 0
    bool snap = true;        // jump to 0 when the opposite key is pressed
    bool invert = false;
    int axis = 0;            // joystick axis index (0 = x), or mouse 0 x, 1 y, 2 wheel
    int joystick = 0;        // 0: any joystick, else 1-based
    // engine state
    float value = 0;
};

// Per-frame input state. A back end (the SDL window, a test) feeds events through the Feed...
// calls at any time; they take effect in order at the start of the next frame that reads input, so
// a press and a release fed together are seen as "down" in one frame and "up" in the next.
// Queries are valid during the whole frame.
class Input {
public:
    // ---- touches (the mouse acts as finger 0 unless a touch device fed a touch) ----
    static int TouchCount();
    static const Touch& GetTouch(int index);
    static const std::vector<Touch>& Touches();
    static bool TouchSupported();
    static bool MouseActsAsTouch();
    static void SetMouseActsAsTouch(bool value);  // default: true until a real touch arrives

    // ---- mouse ----
    static bool MousePresent();
    static glm::vec2 MousePosition();
    static glm::vec2 MouseScrollDelta();
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);

    // ---- keys ----
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool AnyKey();
    static bool AnyKeyDown();

    // ---- named axes ----
    static float GetAxis(std::string_view name);     // keys smoothed by gravity and sensitivity
    static float GetAxisRaw(std::string_view name);  // keys -1, 0 or 1; analogue values past the dead zone
    static bool GetButton(std::string_view name);
    // For key entries: one of its keys went down (up) this frame; for analogue entries: the value
    // crossed 0.5 in magnitude away from (back towards) rest this frame.
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    static bool HasAxis(std::string_view name);
    // Replaces the axes with the settings file's (JSON text, see assets/ProjectSettings/input.json).
    static bool LoadAxes(std::string_view json, std::string& error);
    static void SetAxes(std::vector<InputAxis> axes);
    static const std::vector<InputAxis>& Axes();

    // ---- joysticks and game controllers ----
    // Names in connection order; a disconnected slot keeps an empty name.
    static std::vector<std::string> GetJoystickNames();
    // The same into a list the caller keeps (its storage reused from frame to frame).
    static void GetJoystickNames(std::vector<std::string>& names);
    static float GetJoystickAxis(int joystick, int axis);  // 1-based joystick, 0 = any

    // ---- accelerometer: in g, (0, 0, 0) on a desktop; tilt keys add +-0.5 on x ----
    static glm::vec3 Acceleration();
    static void SetAcceleration(const glm::vec3& value);
    static void SetTiltKeys(KeyCode left, KeyCode right);

    // ---- focus ----
    static bool ApplicationFocused();

    // ---- feeding (back ends and tests) ----
    static void FeedKey(KeyCode key, bool down);
    static void FeedMouseMove(glm::vec2 position);
    static void FeedMouseButton(int button, bool down);
    static void FeedMouseScroll(glm::vec2 delta);
    static void FeedMousePresent(bool present);
    // A real touch device: the mouse stops acting as a finger.
    static void FeedTouchBegan(int fingerId, glm::vec2 position, TouchType type = TouchType::Direct);
    static void FeedTouchMoved(int fingerId, glm::vec2 position);
    static void FeedTouchEnded(int fingerId, glm::vec2 position, bool cancelled = false);
    static void FeedJoystickAdded(int instanceId, std::string name);
    static void FeedJoystickRemoved(int instanceId);
    // Buttons also press the key codes "joystick button N" and "joystick K button N".
    static void FeedJoystickButton(int instanceId, int button, bool down);
    static void FeedJoystickAxis(int instanceId, int axis, float value);  // -1..1
    static void FeedFocus(bool focused);

    // Clears every state and queued event (a new engine session does this by itself).
    static void Reset();
    // Engine use: applies queued events for the current frame (queries call it themselves).
    static void Sync();
};

}  // namespace engine
