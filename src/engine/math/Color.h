#pragma once

#include <glm/vec4.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// An RGBA colour with float channels in [0, 1], stored as written (sRGB unless a caller converts).
struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }

    // "#rrggbb" or "#rrggbbaa"; nothing for any other text.
    static std::optional<Color> FromHex(std::string_view text);
    // "#rrggbb" when opaque, else "#rrggbbaa".
    std::string ToHex() const;

    glm::vec4 ToVec4() const { return {r, g, b, a}; }
    static Color FromVec4(const glm::vec4& v) { return {v.x, v.y, v.z, v.w}; }

    // sRGB transfer function on r, g and b (alpha is linear already).
    Color Linear() const;  // sRGB -> linear
    Color Gamma() const;   // linear -> sRGB
    // Hue, saturation and value all in [0, 1]; hue 1 wraps to red.
    static Color HSVToRGB(float h, float s, float v, float a = 1.0f);
    static void RGBToHSV(const Color& c, float& h, float& s, float& v);
    static Color Lerp(const Color& a, const Color& b, float t);  // t clamped to [0, 1]

    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace engine
