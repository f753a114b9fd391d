/*
 * Converts colours between hex text, sRGB and linear light, and RGB and HSV, and blends them. Hex
 * text passes through bytes, so it keeps 8 bits a channel, while the other conversions stay in
 * floats. Nothing here tracks which space a colour is in; the caller has to.
 */
#include "engine/math/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<Color> Color::FromHex(std::string_view text) {
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    if (text[0] != '#') return std::nullopt;
    float channels[4] = {0, 0, 0, 1};
    // Runs three or four times by text length; with three, alpha keeps its preset 1. "80" gives
    // 128 / 255, about 0.502.
    for (size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        int hi = HexDigit(text[1 + i * 2]);
        int lo = HexDigit(text[2 + i * 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

std::string Color::ToHex() const {
    auto byte = [](float v) {
        v = v < 0 ? 0 : (v > 1 ? 1 : v);
        return static_cast<unsigned>(std::lround(v * 255.0f));
    };
    // Nine characters at most, plus the terminator.
    char buffer[10];
    // Compares the rounded byte, so an alpha of 0.999 also counts as opaque.
    if (byte(a) == 255) {
        std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", byte(r), byte(g), byte(b));
    } else {
        std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x%02x", byte(r), byte(g), byte(b), byte(a));
    }
    return buffer;
}

namespace {
float ToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float ToGamma(float c) {
    if (c <= 0.0f) return 0.0f;
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}
}  // namespace

Color Color::Linear() const { return {ToLinear(r), ToLinear(g), ToLinear(b), a}; }
Color Color::Gamma() const { return {ToGamma(r), ToGamma(g), ToGamma(b), a}; }

Color Color::HSVToRGB(float h, float s, float v, float alpha) {
    // Wraps negative hues too: -0.25 becomes 0.75.
    h = h - std::floor(h);
    float c = v * s;
    float sector = h * 6.0f;
    // x is the channel that ramps within a sector. Hue 0.25 with s = v = 1 gives sector 1.5 and x
    // = 0.5, so case 1 yields (0.5, 1, 0).
    float x = c * (1.0f - std::fabs(std::fmod(sector, 2.0f) - 1.0f));
    float m = v - c;
    float rr = 0, gg = 0, bb = 0;
    switch (static_cast<int>(sector) % 6) {
        case 0: rr = c, gg = x; break;
        case 1: rr = x, gg = c; break;
        case 2: gg = c, bb = x; break;
        case 3: gg = x, bb = c; break;
        case 4: rr = x, bb = c; break;
        default: rr = c, bb = x; break;
    }
    return {rr + m, gg + m, bb + m, alpha};
}

void Color::RGBToHSV(const Color& c, float& h, float& s, float& v) {
    float max = std::max({c.r, c.g, c.b});
    float min = std::min({c.r, c.g, c.b});
    float d = max - min;
    v = max;
    s = max > 0 ? d / max : 0.0f;
    // A grey has no hue, and dividing by d would fail.
    if (d <= 0) {
        h = 0;
        return;
    }
    if (max == c.r) h = (c.g - c.b) / d;
    else if (max == c.g) h = 2.0f + (c.b - c.r) / d;
    else h = 4.0f + (c.r - c.g) / d;
    h /= 6.0f;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.083, which becomes 0.917.
    if (h < 0) h += 1.0f;
}

Color Color::Lerp(const Color& x, const Color& y, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

}  // namespace engine
