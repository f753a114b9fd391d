#include "engine/text/Case.h"

#include "engine/text/Utf8.h"

namespace engine {

namespace {

// Ranges where upper and lower case alternate: an even (or odd) code point is the capital.
bool InAlternating(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

struct Alternating {
    char32_t first, last;  // inclusive; `first` is a capital
};

constexpr Alternating kAlternating[] = {
    {0x0100, 0x012F}, {0x0132, 0x0137}, {0x0139, 0x0148}, {0x014A, 0x0177}, {0x0179, 0x017E},
    {0x01A0, 0x01A5}, {0x01AF, 0x01B0}, {0x01CD, 0x01DC}, {0x01DE, 0x01EF}, {0x01F8, 0x021F},
    {0x0460, 0x0481}, {0x048A, 0x04BF}, {0x04C1, 0x04CE}, {0x04D0, 0x052F},
    {0x1E00, 0x1E95}, {0x1EA0, 0x1EFF},
};

char32_t Upper(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c == 0xB5) return 0x39C;
    if (c == 0x131) return 'I';
    if (c == 0x17F) return 'S';
    for (const auto& r : kAlternating) {
        if (InAlternating(c, r.first, r.last)) {
            return ((c - r.first) % 2 == 1) ? c - 1 : c;
        }
    }
    // Greek
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    if (c == 0x3C2) return 0x3A3;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 37;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 63;
    if (c == 0x3CA || c == 0x3CB) return c - 32;
    // Cyrillic
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if (c == 0x4CF) return 0x4C0;
    // Fullwidth Latin
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;
    return c;
}

char32_t Lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    if (c == 0x130) return 'i';
    for (const auto& r : kAlternating) {
        if (InAlternating(c, r.first, r.last)) {
            return ((c - r.first) % 2 == 0) ? c + 1 : c;
        }
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c == 0x3AA || c == 0x3AB) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c == 0x4C0) return 0x4CF;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
    return c;
}

template <typename Map>
std::string MapText(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        char32_t cp;
        if (utf8::Decode(text, pos, cp)) {
            utf8::Append(out, map(cp));
        } else {
            out.append(text.substr(start, pos - start));  // keep invalid bytes as they are
        }
    }
    return out;
}

}  // namespace

char32_t ToUpper(char32_t codePoint) { return Upper(codePoint); }
char32_t ToLower(char32_t codePoint) { return Lower(codePoint); }
std::string ToUpper(std::string_view utf8) { return MapText(utf8, Upper); }
std::string ToLower(std::string_view utf8) { return MapText(utf8, Lower); }

}  // namespace engine
