#include "world/WorldHooks.h"

#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/scene/SceneObject.h"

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

}  // namespace vg
