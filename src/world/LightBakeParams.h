#pragma once

#include <array>
#include <cstdint>

#include "engine/scene/Fields.h"

namespace vg {

// Parameters of the vertex-lighting bake. For now only the lighting model that the theme
// catalogue names; the bake's own parameters come with the bake.
struct LightBakeParams {
    enum class LightingModel : int32_t { Standard = 0, Gooch = 1 };  // Gooch: warm/cool shading
};

}  // namespace vg

template <>
struct engine::EnumNames<vg::LightBakeParams::LightingModel> {
    static constexpr std::array names{"Standard", "Gooch"};
};
