/*
 * Finds the renderers to merge into a bake, turns each into a merge entry with a depth key, and
 * creates the object that shows a baked mesh. Entries from CollectBakeSources are the input of
 * KeyByDepth; neither function sorts or merges. Nothing is kept between calls, and the entries
 * carry raw renderer pointers, so the scene objects must outlive them.
 */
#include "world/look/BakeSources.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/text/TextUtil.h"
#include "world/RuleProp.h"
#include "world/look/VertexBakeConfig.h"

namespace vg {

using engine::render::MeshFilter;
using engine::render::MeshRenderer;

// Only the beginning counts, so "Roadside" passes just as "Road" does.
bool IsBakedChild(const std::string& name) {
    return engine::StartsWith(name, "Meshes") || engine::StartsWith(name, "Bumps") || engine::StartsWith(name, "Road") ||
           engine::StartsWith(name, "Animated");
}

std::vector<BakeSourceRenderer> CollectBakeSources(engine::SceneObject& root, const VertexBakeConfig& config,
                                                   bool includeInactive) {
    std::vector<BakeSourceRenderer> out;
    engine::Transform& xf = root.GetTransform();
    // Names are tested on direct children only; below an accepted child, renderers count whatever
    // their objects are called.
    for (size_t c = 0; c < xf.ChildCount(); ++c) {
        engine::SceneObject& child = xf.GetChild(c)->Owner();
        if (!IsBakedChild(child.Name())) continue;
        // Marks inactive props too, whatever includeInactive says, and before any material is
        // checked.
        for (RuleProp* prop : child.GetComponentsInChildren<RuleProp>(true)) prop->isBaked = true;
        for (MeshRenderer* r : child.GetComponentsInChildren<MeshRenderer>(includeInactive)) {
            int32_t g = -1, s = -1;
            // The group stays -1 unless the config sets it, and a negative group drops the
            // renderer.
            config.GetBakeSource(r->SharedMaterial().get(), g, s);
            if (g >= 0) out.push_back({r, g, s});
        }
    }
    return out;
}

std::optional<DepthKeyedInstance> KeyByDepth(const glm::mat4& toLocal, const BakeSourceRenderer& source,
                                             const std::string& owner) {
    auto* filter = source.renderer->Owner().GetComponent<MeshFilter>();
    if (!filter || !filter->mesh) {
        engine::LogError("\"" + owner + "\": renderer \"" + source.renderer->Owner().Name() + "\" has no mesh filter to bake");
        return std::nullopt;
    }
    glm::mat4 m = toLocal * filter->Owner().GetTransform().LocalToWorldMatrix();
    const auto& bounds = filter->mesh->GetBounds();
    // With w = 1 the centre is translated; with w = 0 the extents are not. An unrotated, unscaled
    // mesh centred at z 10 with z extent 2 gets the key 10 + 2 = 12.
    float centreZ = (m * glm::vec4(bounds.center, 1)).z;
    float extentZ = std::abs((m * glm::vec4(bounds.extents, 0)).z);
    return DepthKeyedInstance{{filter->mesh.get(), m, source.source}, centreZ + extentZ, source.renderer};
}

engine::SceneObject* AddBakedRenderer(engine::SceneObject& parent, std::shared_ptr<engine::render::Mesh> mesh,
                                      std::shared_ptr<engine::render::Material> material, bool castShadows,
                                      const std::string& name) {
    engine::SceneObject* object = engine::SceneObject::Create(name, &parent);
    object->SetLayer(parent.Layer());
    object->GetTransform().SetLocalPosition(glm::vec3(0));
    object->AddComponent<MeshFilter>().mesh = std::move(mesh);
    auto& renderer = object->AddComponent<MeshRenderer>();
    renderer.materials = {std::move(material)};
    renderer.castShadows = castShadows;
    renderer.lightProbes = false;
    renderer.reflectionProbes = false;
    return object;
}

}  // namespace vg
