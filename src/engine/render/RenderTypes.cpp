/*
 * Reads layer masks, number ranges and colour ranges from JSON, trying the single-value forms
 * before the array form. Each reader builds its result in locals and writes `out` only once the
 * whole value is accepted, so a failed read returns false and leaves `out` as it was.
 */
#include "engine/render/RenderTypes.h"

#include "engine/scene/Layers.h"
#include "engine/io/JsonRead.h"

namespace engine {

bool FieldCodec<render::LayerMask>::Read(const Json& v, render::LayerMask& out, FieldReader& r) {
    if (v.is_number_integer() || v.is_number_unsigned()) {
        // The cast keeps the low 32 bits, so -1 sets all of them.
        out.bits = static_cast<uint32_t>(v.get<int64_t>());
        return true;
    }
    if (v.is_string() && (v == "everything" || v == "nothing")) {
        out.bits = v == "everything" ? 0xffffffffu : 0;
        return true;
    }
    if (!v.is_array()) {
        r.Error("expected a layer mask: a number or a list of layer names");
        return false;
    }
    uint32_t bits = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        // An entry that is not a string becomes -1 and fails like an unknown name.
        int layer = v[i].is_string() ? Layers::NameToLayer(v[i].get<std::string>()) : -1;
        if (layer < 0) {
            r.Push(std::to_string(i));
            r.Error("unknown layer name");
            r.Pop();
            return false;
        }
        // Layers 0 and 5 give 0x21. A repeated name changes nothing, and an empty list gives 0,
        // the same as "nothing".
        bits |= 1u << layer;
    }
    out.bits = bits;
    return true;
}

bool FieldCodec<render::FloatRange>::Read(const Json& v, render::FloatRange& out, FieldReader& r) {
    float a = 0, b = 0;
    if (JsonTo(v, a)) {
        out = render::FloatRange(a);
        return true;
    }
    if (v.is_array() && v.size() == 2 && JsonTo(v[0], a) && JsonTo(v[1], b)) {
        // The order is kept as written: [5, 1] gives min 5 and max 1.
        out = render::FloatRange(a, b);
        return true;
    }
    r.Error("expected a number or [min, max]");
    return false;
}

bool FieldCodec<render::ColorRange>::Read(const Json& v, render::ColorRange& out, FieldReader& r) {
    Color a, b;
    if (v.is_string()) {
        if (!FieldCodec<Color>::Read(v, a, r)) return false;
        out = render::ColorRange(a);
        return true;
    }
    if (v.is_array() && v.size() == 2) {
        if (!FieldCodec<Color>::Read(v[0], a, r) || !FieldCodec<Color>::Read(v[1], b, r)) return false;
        out = render::ColorRange(a, b);
        return true;
    }
    r.Error("expected a colour or [colour, colour]");
    return false;
}

}  // namespace engine
