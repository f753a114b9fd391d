#pragma once

#include <glm/vec3.hpp>
#include <vector>

namespace engine {

class Collider;
class Rigidbody;
class SceneObject;

// One point of contact, seen from the receiving collider.
struct ContactPoint {
    glm::vec3 point{0};
    glm::vec3 normal{0};  // out of the other collider's surface, towards the receiver
    float separation = 0;  // negative when the shapes overlap
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What a collision callback hears. The pointers are valid for the duration of the callback;
// keep a Ref to anything needed later.
struct Collision {
    Collider* collider = nullptr;       // the other collider
    Rigidbody* rigidbody = nullptr;     // the body that owns the other collider, if any
    SceneObject* gameObject = nullptr;  // the other collider's object
    Collider* thisCollider = nullptr;
    // The other side's velocity at the contact minus ours, taken before the step that made the
    // contact (a box falling on the ground at 5 m/s hears (0, 5, 0)).
    glm::vec3 relativeVelocity{0};
    glm::vec3 impulse{0};  // total impulse the solver applied to the receiver in the step (N s)
    std::vector<ContactPoint> contacts;
};

}  // namespace engine
