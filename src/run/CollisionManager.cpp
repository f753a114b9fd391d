#include "run/CollisionManager.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/Vehicle.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CollisionManager, "CollisionManager");

void CollisionManager::Awake() {
    rBody = Owner().GetComponent<engine::Rigidbody>();
    myVehicle = Owner().GetComponentInParent<Vehicle>(true);
}

bool CollisionManager::IsHardHit(const glm::vec3& before, const glm::vec3& now) {
    glm::vec3 d = before - now;
    float mean = (std::abs(d.x) + std::abs(d.y) + std::abs(d.z)) / 3;
    return glm::length(d) > Vehicle::crashVelocityLossMin && std::abs(d.y) - mean < 2;
}

void CollisionManager::OnCollisionEnter(const engine::Collision& collision) {
    Vehicle* vehicle = myVehicle.Get();
    engine::Rigidbody* body = rBody.Get();
    if (!vehicle || !body || !vehicle->myDriver || vehicle->crashed) return;
    if (flipping) {
        flipping = false;
        return;
    }
    glm::vec3 point = vehicle->xForm ? vehicle->xForm->Position() : glm::vec3(0);
    glm::quat rotation(1, 0, 0, 0);
    if (!collision.contacts.empty()) {
        point = collision.contacts[0].point;
        rotation = glm::rotation(glm::vec3(0, 1, 0), glm::normalize(collision.contacts[0].normal));
    }
    // Traffic cars come with the world's traffic; every hard hit is the vehicle's crash until then.
    glm::vec3 before = vehicle->lastVelocity;
    if (IsHardHit(before, body->Velocity())) {
        vehicle->crashCause = "hard hit";
        vehicle->Crash(point, rotation, false, false);
    } else {
        body->SetVelocity(before);
    }
}

}  // namespace vg
