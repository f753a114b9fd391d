#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vg {

// Malformed number text.
class ParseError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Ordinal string tests (unit by unit, never culture-aware) and number parsing in the fixed
// culture "en-AU", for ids, keys and rule files. Safe from any thread.
class TavrelString {
public:
    static bool Compare(std::string_view a, std::string_view b) { return a == b; }
    // True for an empty `sub`; false when `sub` is longer.
    static bool StartsWith(std::string_view str, std::string_view sub) { return str.starts_with(sub); }
    static bool EndsWith(std::string_view str, std::string_view sub) { return str.ends_with(sub); }
    // False when `input` is empty or shorter than `text`.
    static bool Contains(std::string_view input, std::string_view text) {
        if (input.empty() || input.size() < text.size()) return false;
        return input.find(text) != std::string_view::npos;
    }
    static std::string Replace(std::string_view input, char letterToReplace, char letterToReplaceWith);

    // Optional white space around, a sign, digits with "," groups, a "." fraction and an exponent.
    static float ParseFloat(std::string_view value);
    // Optional white space around, a sign and digits.
    static int ParseInt(std::string_view value);
};

// The device locale's country ("AU"), empty when the locale names none.
class TavrelLocale {
public:
    static std::string GetCountryCode();
};

}  // namespace vg
