#pragma once

#include <glm/vec3.hpp>
#include <memory>

#include "engine/physics/Bounds.h"
#include "engine/physics/PhysicMaterial.h"
#include "engine/scene/Component.h"

namespace engine {

class Rigidbody;
namespace physics_detail {
struct ColliderState;
struct ShapeDesc;
class PhysicsWorld;
}  // namespace physics_detail

// A shape in the physics world. Colliders on a Rigidbody's object and its descendants (down to
// the next Rigidbody) form that body's compound shape; the others are static. A trigger
// collider reports overlaps to OnTrigger* and never pushes anything.
class Collider : public Component {
public:
    Collider();
    ~Collider() override;
    static void Describe(Fields<Collider>& f);

    bool IsTrigger() const { return isTrigger; }
    void SetIsTrigger(bool trigger);
    const glm::vec3& Center() const { return center; }  // in the object's local space
    void SetCenter(const glm::vec3& c);
    const PhysicMaterial& Material() const { return material; }
    void SetMaterial(const PhysicMaterial& m);

    // The body this collider belongs to (the nearest enabled Rigidbody on this object or a
    // parent), or nothing for a static collider.
    Rigidbody* AttachedRigidbody() const;
    // World bounds; empty (zero extents at the object's position) while not in the world.
    Bounds GetBounds() const;
    glm::vec3 ClosestPointOnBounds(const glm::vec3& point) const;
    bool InWorld() const;

    physics_detail::ColliderState& State() const { return *state; }

protected:
    friend class physics_detail::PhysicsWorld;
    void OnEnable() override;
    void OnDisable() override;
    // Size changed: the shape is rebuilt at the next step.
    void MarkShapeDirty();
    // The shape for the world, at the given world scale. False: no shape (wheels).
    virtual bool FillShape(physics_detail::ShapeDesc& desc) const = 0;
    // True when FillShape would now give exactly these triangle-mesh points and indices: a
    // collider switched on again keeps the tree it had without copying its mesh out first.
    virtual bool GivesTriangleMesh(const std::vector<glm::vec3>&, const std::vector<int>&) const { return false; }

    bool isTrigger = false;
    glm::vec3 center{0};
    PhysicMaterial material;

private:
    std::unique_ptr<physics_detail::ColliderState> state;
};

}  // namespace engine
