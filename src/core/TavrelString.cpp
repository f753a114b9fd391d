/*
 * Wraps the engine's number parsers so that bad text throws ParseError instead of giving an empty
 * result, and adds a character replacement and a country lookup through the Android bridge.
 */
#include "core/TavrelString.h"

#include "platform/Services.h"
#include "platform/android/AndroidBridge.h"
#include "engine/text/Numbers.h"

namespace vg {

std::string TavrelString::Replace(std::string_view input, char letterToReplace, char letterToReplaceWith) {
    std::string out(input);
    for (char& c : out) {
        if (c == letterToReplace) c = letterToReplaceWith;
    }
    return out;
}

float TavrelString::ParseFloat(std::string_view value) {
    auto parsed = engine::ParseFloat(value);
    // The message quotes at most 64 characters, which keeps long input out of logs.
    if (!parsed) throw ParseError("not a number: \"" + std::string(value.substr(0, 64)) + "\"");
    return *parsed;
}

// A comma anywhere refuses the text before the engine parses it, so "1,234" throws.
int TavrelString::ParseInt(std::string_view value) {
    // Integers take no group separators.
    auto parsed = value.find(',') == std::string_view::npos ? engine::ParseInt(value) : std::nullopt;
    if (!parsed) throw ParseError("not an integer: \"" + std::string(value.substr(0, 64)) + "\"");
    return *parsed;
}

std::string TavrelLocale::GetCountryCode() { return platform::Services::Get<platform::AndroidBridge>().LocaleCountry(); }

}  // namespace vg
