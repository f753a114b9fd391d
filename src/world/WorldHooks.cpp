/*
 * Default answers for the hook slots that ask about physics and section colours, backed by the
 * engine's physics world and the vertex filters. A missed ray or an object without a box collider
 * gives an empty optional, not a zeroed result.
 */
#include "world/WorldHooks.h"

#include "engine/physics/Colliders.h"
#include "engine/render/Renderer.h"
#include "engine/physics/Physics.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/text/TextUtil.h"
#include "world/WorldSection.h"
#include "world/look/VertexFilter.h"

namespace vg {

std::optional<WorldHooks::RayHit> WorldHooks::PhysicsRaycast(const glm::vec3& origin, const glm::vec3& direction,
                                                             float length, uint32_t layerMask) {
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(origin, direction, &hit, length, layerMask, engine::QueryTriggerInteraction::Ignore))
        return std::nullopt;
    return RayHit{hit.point, hit.normal};
}

void WorldHooks::PhysicsTakeInPlacedSection() { engine::Physics::SyncTransforms(); }

std::optional<WorldHooks::Bounds> WorldHooks::ColliderBoxBounds(engine::SceneObject& object) {
    auto* box = object.GetComponent<engine::BoxCollider>();
    if (!box) return std::nullopt;
    engine::Bounds b = box->GetBounds();
    return Bounds{b.Min(), b.Size()};
}

void WorldHooks::RebakeSectionColours(WorldSection& section) {
    // The theme's labels are reduced to filter bits; zero means no filter applies, so the meshes
    // are left untouched.
    const int32_t state = VertexFilter::GetFlags(ThemeStateFlags());
    if (state == 0) return;
    engine::Transform& root = section.GetTransform();
    // Only direct children are tested by name prefix: "Road" or "Meshes_2" qualifies, "OldRoad"
    // does not. Below a match, mesh filters are rebaked whatever their own name, switched-off ones
    // included.
    for (size_t i = 0; i < root.ChildCount(); ++i) {
        engine::SceneObject& child = root.GetChild(i)->Owner();
        const std::string& name = child.Name();
        if (!engine::StartsWith(name, "Meshes") && !engine::StartsWith(name, "Bumps") && !engine::StartsWith(name, "Road")) continue;
        for (auto* filter : child.GetComponentsInChildren<engine::render::MeshFilter>(true)) VertexFilter::RebakeMesh(*filter, state);
    }
}

}  // namespace vg
