#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/render/Mesh.h"

namespace engine::render {

// Builds a mesh from our JSON recipe (see docs/render.md): parts that are primitives (box,
// wedge, cylinder, cone, sphere, plane, capsule), extrusions of a profile along a path or
// heightfield strips, each with a transform, colours and a sub-mesh. On a bad recipe: nothing,
// and `error` names the source, the JSON location and what is wrong.
std::shared_ptr<Mesh> BuildMeshFromJson(const nlohmann::ordered_json& recipe, const std::string& source,
                                        std::string& error);
std::shared_ptr<Mesh> BuildMeshFromText(const std::string& text, const std::string& source, std::string& error);

}  // namespace engine::render
