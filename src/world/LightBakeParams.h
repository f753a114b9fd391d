#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/scene/Fields.h"

namespace engine::render {
class Light;
}

namespace vg {

// The lights a vertex bake multiplies into vertex colours: a three-colour gradient ambient (sky,
// horizon, ground) and up to two directional lights, lit with the standard model or the
// warm/cool ("Gooch") one. Colours are RGBA vectors; light colours already hold their intensity.
struct LightBakeParams {
    enum class LightingModel : int32_t { Standard = 0, Gooch = 1 };  // Gooch: warm/cool shading

    glm::vec4 ambientTop{0}, ambientMid{0}, ambientBot{0};
    glm::vec4 lightColor{0}, lightColor1{0};
    glm::vec3 lightDir{0}, lightDir1{0};  // from the surface towards the light
    glm::vec4 goochWarm{1, 1, 1, 1};
    glm::vec4 goochCool{0, 0, 0, 1};
    LightingModel lightingModel = LightingModel::Standard;

    // The active scene's gradient ambient, converted from gamma to linear (alpha kept).
    void UseCurrentAmbient();
    void Set(const engine::render::Light& light);
    void Set(const glm::vec3& direction, const glm::vec4& color);
    // The first two lights, in order; further ones are ignored.
    void Set(const std::vector<const engine::render::Light*>& lights);

    // The standard model's light at a vertex of normal `n` (the bake multiplies the colour by it).
    glm::vec4 CalcLighting(const glm::vec3& n) const;
    // The warm/cool model's lit colour (replaces the colour).
    glm::vec4 CalcGoochLighting(const glm::vec4& c, const glm::vec3& n) const;
    // The ramp C0 (v < 0) .. a (v = 0.5) .. b (v = 1), not clamped above 1.
    static glm::vec4 CalculateGooch(float v, const glm::vec4& a, const glm::vec4& b, const glm::vec4& c);
};

}  // namespace vg

template <>
struct engine::EnumNames<vg::LightBakeParams::LightingModel> {
    static constexpr std::array names{"Standard", "Gooch"};
};
