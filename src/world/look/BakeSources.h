#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "world/look/VertexFilter.h"

namespace engine {
class SceneObject;
}
namespace engine::render {
class Material;
class Mesh;
class MeshRenderer;
}  // namespace engine::render

namespace vg {

class VertexBakeConfig;

// What the section bake and the map diorama share: finding the renderers a bake merges, keying
// them by depth, and the renderer that shows a baked mesh.

// The children whose content is baked: names beginning "Meshes", "Bumps", "Road" or "Animated".
bool IsBakedChild(const std::string& name);

struct BakeSourceRenderer {
    engine::render::MeshRenderer* renderer;
    int32_t group, source;
};
// Every renderer below `root`'s baked children whose material is a bake source, by group; the
// rule props below those children are marked baked.
std::vector<BakeSourceRenderer> CollectBakeSources(engine::SceneObject& root, const VertexBakeConfig& config,
                                                   bool includeInactive);

// A merge entry in the space `toLocal` maps to, with its far depth along z (the sort key).
struct DepthKeyedInstance {
    BakeInstance instance;
    float depth;
    engine::render::MeshRenderer* renderer;
};
// None (logged, naming `owner`) when the renderer has no mesh to bake.
std::optional<DepthKeyedInstance> KeyByDepth(const glm::mat4& toLocal, const BakeSourceRenderer& source,
                                             const std::string& owner);

// A child of `parent` at its local origin drawing `mesh` with `material`, without probes.
engine::SceneObject* AddBakedRenderer(engine::SceneObject& parent, std::shared_ptr<engine::render::Mesh> mesh,
                                      std::shared_ptr<engine::render::Material> material, bool castShadows,
                                      const std::string& name);

}  // namespace vg
