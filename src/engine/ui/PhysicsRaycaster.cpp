/*
 * Turns a pointer position into a ray through the camera on the same object and reports the
 * colliders it meets. Positions outside the camera's pixels end early, and each remaining hit
 * becomes a result whose depth encodes its distance for the later sort.
 */
#include "engine/ui/PhysicsRaycaster.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <limits>

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(PhysicsRaycaster, "PhysicsRaycaster");

void PhysicsRaycaster::Describe(Fields<PhysicsRaycaster>& f) { f.Field("eventMask", &PhysicsRaycaster::eventMask); }

// The lowest int there is, so no canvas can rank below it.
int PhysicsRaycaster::SortOrderPriority() const { return std::numeric_limits<int>::min(); }

void PhysicsRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) {
    auto* camera = GetComponent<render::Camera>();
    // A camera drawing into a texture has no place on the screen to compare the pointer with.
    if (!camera || !camera->IsActiveAndEnabled() || camera->targetTexture) return;
    glm::vec4 rect = camera->PixelRect();
    const glm::vec2 p = data.position;
    // The right and top edges are excluded, so a point on the border of two adjoining views
    // belongs to one of them.
    if (p.x < rect.x || p.y < rect.y || p.x >= rect.x + rect.z || p.y >= rect.y + rect.w) return;
    render::Ray ray = camera->ScreenPointToRay(p);
    // The far clip plane is measured along the view axis; along a slanted ray it lies further.
    glm::vec3 forward = glm::normalize(camera->GetTransform().TransformDirection({0, 0, 1}));
    float along = std::abs(glm::dot(glm::normalize(ray.direction), forward));
    // With clip planes 100 apart and along at 0.5, the reach is 200. A ray almost square to the
    // axis would divide by nearly zero, so it falls back to farClip.
    float reach = along > 1e-4f ? (camera->farClip - camera->nearClip) / along : camera->farClip;
    // A layer has to be in all three masks to be hit.
    uint32_t mask = eventMask.bits & camera->cullingMask.bits & Physics::DefaultRaycastLayers;
    for (const RaycastHit& hit : Physics::RaycastAll(ray.origin, ray.direction, reach, mask)) {
        SceneObject* object = hit.Object();
        if (!object) continue;
        RaycastResult r;
        r.gameObject = Ref<SceneObject>(object);
        r.module = this;
        // Nearest first among the colliders: the sort puts the larger depth first.
        r.depth = -static_cast<int>(std::lround(hit.distance * 1000.0f));
        r.screenPosition = p;
        r.worldPosition = hit.point;
        results.push_back(r);
    }
}

}  // namespace engine::ui
