#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Key numbers as the game's data and code use them. The values are stable: they are written in
// settings files and controller tables, so never renumber one.
enum class KeyCode : int {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Pause = 19,
    Escape = 27,  // also the back key of phones and TV remotes
    Space = 32,
    Quote = 39,
    Comma = 44,
    Minus = 45,
    Period = 46,
    Slash = 47,
    Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Semicolon = 59,
    Equals = 61,
    LeftBracket = 91,
    Backslash = 92,
    RightBracket = 93,
    BackQuote = 96,
    A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Delete = 127,
    Keypad0 = 256, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadPeriod = 266,
    KeypadDivide = 267,
    KeypadMultiply = 268,
    KeypadMinus = 269,
    KeypadPlus = 270,
    KeypadEnter = 271,
    KeypadEquals = 272,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    Insert = 277,
    Home = 278,
    End = 279,
    PageUp = 280,
    PageDown = 281,
    F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    RightShift = 303,
    LeftShift = 304,
    RightControl = 305,
    LeftControl = 306,
    RightAlt = 307,
    LeftAlt = 308,
    Print = 316,
    Menu = 319,
    Mouse0 = 323, Mouse1, Mouse2,
    // Buttons of any joystick, then of joystick 1..4 (20 buttons each).
    JoystickButton0 = 330,
    Joystick1Button0 = 350,
    Joystick2Button0 = 370,
    Joystick3Button0 = 390,
    Joystick4Button0 = 410,
    Last = 430,
};

constexpr int kJoystickButtonCount = 20;
constexpr int kKeyCodeCount = static_cast<int>(KeyCode::Last);

inline KeyCode JoystickButton(int button) { return static_cast<KeyCode>(330 + button); }
// `joystick` counts from 1, as the key names do.
inline KeyCode JoystickButton(int joystick, int button) {
    return static_cast<KeyCode>(330 + joystick * kJoystickButtonCount + button);
}

// Names as the input settings write them: "a", "1", "escape", "up", "left shift", "[4]",
// "joystick button 0", "joystick 2 button 3", "mouse 0".
std::optional<KeyCode> KeyCodeFromName(std::string_view name);
std::string KeyCodeName(KeyCode key);

}  // namespace engine
