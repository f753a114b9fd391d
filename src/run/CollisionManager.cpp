/*
 * Decides what a contact does to the vehicle: nothing, a restored speed or a crash. Awake finds
 * the body and the vehicle above it; OnCollisionEnter then weighs the vehicle's lastVelocity
 * against the body's velocity after the contact, with IsHardHit as the test. A traffic car is
 * handled first, because a hit the player can absorb never reaches that test.
 */
#include "run/CollisionManager.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "world/hazards/Traffic.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CollisionManager, "CollisionManager");

void CollisionManager::Awake() {
    rBody = Owner().GetComponent<engine::Rigidbody>();
    myVehicle = Owner().GetComponentInParent<Vehicle>(true);
}

// Sets the vertical change against the mean of all three axes, so a plain landing passes: (0, 9,
// 0) has mean 3, and 9 - 3 = 6 is not below 2. A frontal stop of (0, 0, 12) gives 0 - 4 and counts
// as hard.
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
        // Turns the up axis onto the contact normal, so the crash is oriented to the surface that
        // was hit.
        rotation = glm::rotation(glm::vec3(0, 1, 0), glm::normalize(collision.contacts[0].normal));
    }
    // A traffic car explodes against a vehicle that absorbs the hit (shield or armour); a hard
    // hit it cannot absorb crashes both, the car honking.
    VehicleTraffic* traffic = collision.gameObject ? collision.gameObject->GetComponentInParent<VehicleTraffic>(true) : nullptr;
    GameManager* manager = GameManager::instance.Get();
    Vehicle* player = manager ? manager->playerVehicle.Get() : nullptr;
    bool absorbs = traffic && player && player->CouldSurviveHit();
    glm::vec3 before = vehicle->lastVelocity;
    if (absorbs) {
        traffic->Crash(true);
        // Gives back the speed the contact took, so an absorbed hit does not slow the vehicle.
        body->SetVelocity(before);
        player->TakeHit();
    } else if (IsHardHit(before, body->Velocity())) {
        if (traffic) traffic->Crash(false);
        vehicle->crashCause = traffic ? "traffic" : "hard hit";
        vehicle->Crash(point, rotation, false, false);
    } else {
        body->SetVelocity(before);
    }
}

}  // namespace vg
