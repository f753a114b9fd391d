/*
 * Converts between key codes and the text names that settings use, in both directions. Letters,
 * digits, keypad digits and joystick buttons are computed from their numeric ranges, and the
 * remaining keys go through one table that both directions search. Reading a name ignores case and
 * gives nullopt for text it doesn't know, while writing falls back to "none". The arithmetic
 * relies on the numbering in the enum, so the ranges here and the values there must change
 * together.
 */
#include "engine/input/KeyCode.h"

#include <array>
#include <cctype>
#include <charconv>

namespace engine {

namespace {

struct NamedKey {
    std::string_view name;
    KeyCode key;
};

// Searched from the top in both directions, so where a key has two names the first is the one
// KeyCodeName writes: "return" before "enter", "[enter]" before "keypad enter", "print screen"
// before "print". Reordering such a pair changes what gets written, though both names are still
// read. The size must be raised with each added entry, or the initialiser doesn't compile.
constexpr std::array<NamedKey, 62> kNamed{{
    {"backspace", KeyCode::Backspace},   {"tab", KeyCode::Tab},
    {"return", KeyCode::Return},         {"enter", KeyCode::Return},
    {"pause", KeyCode::Pause},           {"escape", KeyCode::Escape},
    {"space", KeyCode::Space},           {"'", KeyCode::Quote},
    {",", KeyCode::Comma},               {"-", KeyCode::Minus},
    {".", KeyCode::Period},              {"/", KeyCode::Slash},
    {";", KeyCode::Semicolon},           {"=", KeyCode::Equals},
    {"[", KeyCode::LeftBracket},         {"\\", KeyCode::Backslash},
    {"]", KeyCode::RightBracket},        {"`", KeyCode::BackQuote},
    {"delete", KeyCode::Delete},         {"[.]", KeyCode::KeypadPeriod},
    {"[/]", KeyCode::KeypadDivide},      {"[*]", KeyCode::KeypadMultiply},
    {"[-]", KeyCode::KeypadMinus},       {"[+]", KeyCode::KeypadPlus},
    {"[enter]", KeyCode::KeypadEnter},   {"keypad enter", KeyCode::KeypadEnter},
    {"[=]", KeyCode::KeypadEquals},      {"up", KeyCode::UpArrow},
    {"down", KeyCode::DownArrow},        {"right", KeyCode::RightArrow},
    {"left", KeyCode::LeftArrow},        {"insert", KeyCode::Insert},
    {"home", KeyCode::Home},             {"end", KeyCode::End},
    {"page up", KeyCode::PageUp},        {"page down", KeyCode::PageDown},
    {"right shift", KeyCode::RightShift}, {"left shift", KeyCode::LeftShift},
    {"right ctrl", KeyCode::RightControl}, {"left ctrl", KeyCode::LeftControl},
    {"right alt", KeyCode::RightAlt},    {"left alt", KeyCode::LeftAlt},
    {"print screen", KeyCode::Print},    {"menu", KeyCode::Menu},
    {"mouse 0", KeyCode::Mouse0},        {"mouse 1", KeyCode::Mouse1},
    {"mouse 2", KeyCode::Mouse2},        {"f1", KeyCode::F1},
    {"f2", KeyCode::F2},                 {"f3", KeyCode::F3},
    {"f4", KeyCode::F4},                 {"f5", KeyCode::F5},
    {"f6", KeyCode::F6},                 {"f7", KeyCode::F7},
    {"f8", KeyCode::F8},                 {"f9", KeyCode::F9},
    {"f10", KeyCode::F10},               {"f11", KeyCode::F11},
    {"f12", KeyCode::F12},               {"none", KeyCode::None},
    {"", KeyCode::None},                 {"print", KeyCode::Print},
}};

// Succeeds when the whole text is one number: "3x", " 3" and "+3" fail, as does a number too large
// for int. A minus sign is accepted, so the callers check the lower bound themselves.
bool ParseInt(std::string_view text, int& out) {
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

}  // namespace

std::optional<KeyCode> KeyCodeFromName(std::string_view raw) {
    std::string name;
    for (char c : raw) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Letters and digits have their ASCII code as their key code, so "a" is 97 without a table
    // entry. Other single characters, such as ",", go on to the table.
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z') return static_cast<KeyCode>(c);
        if (c >= '0' && c <= '9') return static_cast<KeyCode>(c);
    }
    // "[4]" gives 256 + 4 = 260. "[.]" and "[+]" have the same shape but no digit, so the table
    // resolves them.
    if (name.size() == 3 && name[0] == '[' && name[2] == ']' && name[1] >= '0' && name[1] <= '9')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad0) + (name[1] - '0'));
    // "none" matches here and returns KeyCode::None as a value, which callers can tell from the
    // nullopt of an unknown name.
    for (const auto& n : kNamed)
        if (n.name == name) return n.key;
    // Tried before the "joystick " form below, which is a prefix of this one. A number outside 0
    // to 19 ends the search here.
    constexpr std::string_view jb = "joystick button ";
    if (name.starts_with(jb)) {
        int b = 0;
        if (ParseInt(std::string_view(name).substr(jb.size()), b) && b >= 0 && b < kJoystickButtonCount)
            return JoystickButton(b);
        return std::nullopt;
    }
    constexpr std::string_view js = "joystick ";
    if (name.starts_with(js)) {
        std::string_view rest = std::string_view(name).substr(js.size());
        // " button " is 8 characters long, hence the space + 8 below. For "joystick 2 button 3"
        // the rest is "2 button 3", giving j = 2, b = 3 and the code 330 + 2 * 20 + 3 = 373.
        size_t space = rest.find(" button ");
        int j = 0, b = 0;
        if (space != std::string_view::npos && ParseInt(rest.substr(0, space), j) &&
            ParseInt(rest.substr(space + 8), b) && j >= 1 && j <= 4 && b >= 0 && b < kJoystickButtonCount)
            return JoystickButton(j, b);
    }
    return std::nullopt;
}

std::string KeyCodeName(KeyCode key) {
    int k = static_cast<int>(key);
    if ((k >= 'a' && k <= 'z') || (k >= '0' && k <= '9')) return std::string(1, static_cast<char>(k));
    if (k >= static_cast<int>(KeyCode::Keypad0) && k <= static_cast<int>(KeyCode::Keypad9))
        return "[" + std::to_string(k - static_cast<int>(KeyCode::Keypad0)) + "]";
    // These 20 codes stand for a button on any joystick, so the name carries no joystick number.
    if (k >= 330 && k < 350) return "joystick button " + std::to_string(k - 330);
    // Undoes JoystickButton(joystick, button): 373 - 330 = 43, and 43 / 20 = 2 with remainder 3
    // gives "joystick 2 button 3".
    if (k >= 350 && k < static_cast<int>(KeyCode::Last))
        return "joystick " + std::to_string((k - 330) / kJoystickButtonCount) + " button " +
               std::to_string((k - 330) % kJoystickButtonCount);
    for (const auto& n : kNamed)
        if (n.key == key && !n.name.empty()) return std::string(n.name);
    // Reached for codes with no name of their own, so reading such a name back gives KeyCode::None
    // and not the original code.
    return "none";
}

}  // namespace engine
