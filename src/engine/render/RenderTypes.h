#pragma once

#include <cstdint>

#include "engine/math/Color.h"
#include "engine/scene/Fields.h"

namespace engine::render {

// Layer bits; in data a number or a list of layer names (["Default", "UI"]); "everything" / "nothing".
struct LayerMask {
    uint32_t bits = 0xffffffffu;
    bool Contains(int layer) const { return layer >= 0 && layer < 32 && (bits >> layer) & 1u; }
};

// A constant or a random value between two; in data a number or [min, max].
struct FloatRange {
    float min = 0, max = 0;
    FloatRange() = default;
    FloatRange(float v) : min(v), max(v) {}
    FloatRange(float a, float b) : min(a), max(b) {}
    float Lerp(float t) const { return min + (max - min) * t; }
};

// A constant colour or a random one between two; in data "#rrggbb" or ["#a", "#b"].
struct ColorRange {
    Color min = Color::White(), max = Color::White();
    ColorRange() = default;
    ColorRange(Color c) : min(c), max(c) {}
    ColorRange(Color a, Color b) : min(a), max(b) {}
    Color Lerp(float t) const {
        return {min.r + (max.r - min.r) * t, min.g + (max.g - min.g) * t, min.b + (max.b - min.b) * t,
                min.a + (max.a - min.a) * t};
    }
};

}  // namespace engine::render

namespace engine {

template <>
struct FieldCodec<render::LayerMask> {
    static bool Read(const Json& v, render::LayerMask& out, FieldReader& r);
    static Json Write(const render::LayerMask& v, FieldWriter&) { return v.bits; }
};
template <>
struct FieldCodec<render::FloatRange> {
    static bool Read(const Json& v, render::FloatRange& out, FieldReader& r);
    static Json Write(const render::FloatRange& v, FieldWriter&) {
        return v.min == v.max ? Json(v.min) : Json::array({v.min, v.max});
    }
};
template <>
struct FieldCodec<render::ColorRange> {
    static bool Read(const Json& v, render::ColorRange& out, FieldReader& r);
    static Json Write(const render::ColorRange& v, FieldWriter&) {
        return v.min == v.max ? Json(v.min.ToHex()) : Json::array({v.min.ToHex(), v.max.ToHex()});
    }
};

}  // namespace engine
