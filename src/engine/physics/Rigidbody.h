#pragma once

#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>

#include "engine/scene/Component.h"

namespace engine {

namespace physics_detail {
struct BodyState;
class PhysicsWorld;
}  // namespace physics_detail

// Force: newtons over the step (F dt / m). Acceleration: m/s^2 over the step, mass-independent.
// Impulse: newton-seconds, at once (J / m). VelocityChange: m/s, at once, mass-independent.
// Forces and accelerations accumulate until the next step and are cleared after it.
enum class ForceMode { Force = 0, Acceleration = 1, Impulse = 2, VelocityChange = 3 };

enum class RigidbodyInterpolation { None = 0, Interpolate = 1 };

// Discrete steps, or continuous detection for fast bodies (all the continuous modes sweep).
enum class CollisionDetectionMode { Discrete = 0, Continuous = 1, ContinuousDynamic = 2, ContinuousSpeculative = 3 };

// Axes a body may not move along or turn about, in world axes; bits can be combined.
namespace RigidbodyConstraints {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t FreezePositionX = 1u << 1;
inline constexpr uint32_t FreezePositionY = 1u << 2;
inline constexpr uint32_t FreezePositionZ = 1u << 3;
inline constexpr uint32_t FreezeRotationX = 1u << 4;
inline constexpr uint32_t FreezeRotationY = 1u << 5;
inline constexpr uint32_t FreezeRotationZ = 1u << 6;
inline constexpr uint32_t FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ;
inline constexpr uint32_t FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ;
inline constexpr uint32_t FreezeAll = FreezePosition | FreezeRotation;
}  // namespace RigidbodyConstraints

// A simulated body. Its object's transform follows the simulation (dynamic) or drives it
// (kinematic); moving the transform from game code teleports a dynamic body at the next step
// and keeps its velocity. Drag works per step: v <- v * max(0, 1 - drag * dt), and the same for
// angular drag and the angular velocity, which is then limited to maxAngularVelocity.
class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;
    static void Describe(Fields<Rigidbody>& f);

    float Mass() const { return mass; }
    void SetMass(float kg);
    float Drag() const { return drag; }
    void SetDrag(float d) { drag = d; }
    float AngularDrag() const { return angularDrag; }
    void SetAngularDrag(float d) { angularDrag = d; }
    float MaxAngularVelocity() const { return maxAngularVelocity; }
    void SetMaxAngularVelocity(float radiansPerSecond) { maxAngularVelocity = radiansPerSecond; }
    bool UseGravity() const { return useGravity; }
    void SetUseGravity(bool use);
    bool IsKinematic() const { return isKinematic; }
    void SetIsKinematic(bool kinematic);
    // Off: no contacts and no trigger overlaps for any of its colliders (queries still see it).
    bool DetectCollisions() const { return detectCollisions; }
    void SetDetectCollisions(bool detect);
    CollisionDetectionMode CollisionDetection() const { return collisionDetection; }
    void SetCollisionDetection(CollisionDetectionMode mode);
    RigidbodyInterpolation Interpolation() const { return interpolation; }
    void SetInterpolation(RigidbodyInterpolation mode);
    uint32_t Constraints() const { return constraints; }
    void SetConstraints(uint32_t freeze);

    // The centre of mass in the object's local frame (unscaled); automatic is the volume-weighted
    // centre of the solid colliders.
    glm::vec3 CenterOfMass() const;
    void SetCenterOfMass(const glm::vec3& local);
    void ResetCenterOfMass();
    glm::vec3 WorldCenterOfMass() const;
    glm::vec3 InertiaTensor() const;  // diagonal, about the centre of mass

    glm::vec3 Velocity() const;
    void SetVelocity(const glm::vec3& v);
    glm::vec3 AngularVelocity() const;  // radians per second, world axes
    void SetAngularVelocity(const glm::vec3& w);
    float Speed() const;
    glm::vec3 GetPointVelocity(const glm::vec3& worldPoint) const;

    // The body's pose (the object's world pose). Setting it moves body and transform at once.
    glm::vec3 Position() const;
    glm::quat Rotation() const;
    void SetPosition(const glm::vec3& p);
    void SetRotation(const glm::quat& r);
    // Kinematic: moves there during the next step, pushing dynamic bodies on the way.
    // Dynamic: a teleport at the next step.
    void MovePosition(const glm::vec3& p);
    void MoveRotation(const glm::quat& r);

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode = ForceMode::Force);
    // Zero beyond `radius` from the nearest point of the body's colliders, falling linearly to
    // zero at the radius; pushes away from `position` lowered by `upwardsModifier`, applied at
    // that nearest point.
    void AddExplosionForce(float force, const glm::vec3& position, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);
    glm::vec3 ClosestPointOnBounds(const glm::vec3& point) const;

    bool InWorld() const;
    physics_detail::BodyState& State() const { return *state; }

protected:
    friend class physics_detail::PhysicsWorld;
    void OnEnable() override;
    void OnDisable() override;

    float mass = 1;
    float drag = 0;
    float angularDrag = 0.05f;
    float maxAngularVelocity = 7;
    bool useGravity = true;
    bool isKinematic = false;
    bool detectCollisions = true;
    CollisionDetectionMode collisionDetection = CollisionDetectionMode::Discrete;
    RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
    uint32_t constraints = RigidbodyConstraints::None;
    bool automaticCenterOfMass = true;
    glm::vec3 centerOfMass{0};
    glm::vec3 velocity{0};         // until the body is in the world
    glm::vec3 angularVelocity{0};  // until the body is in the world

private:
    std::unique_ptr<physics_detail::BodyState> state;
};

}  // namespace engine
