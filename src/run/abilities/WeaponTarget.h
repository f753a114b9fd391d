#pragma once

#include <glm/vec3.hpp>

#include "engine/scene/Component.h"

namespace engine {
class Collider;
class SceneObject;
}  // namespace engine

namespace vg {

// What a weapon does to the things it hits. Breakable props (on the "DestructibleTrigger" and
// "DestructibleSmall" layers) and the explosion triggers of traffic cars (on "Vehicle_Traffic")
// derive from it (traffic cars may carry the world's ExplosionTrigger instead, which the weapons
// call first); the machine guns, missiles and the bomb boost call it.
class WeaponTarget : public engine::Component {
public:
    // A bullet from `direction` (unit vector) with `force`.
    virtual void Shot(const glm::vec3& /*direction*/, float /*force*/) {}
    // A blast (missile, bomb) breaks the prop; `hitter` is the weapon's collider.
    virtual void Destruct(engine::Collider* /*hitter*/, bool /*blasted*/) {}
    // A traffic car's explosion trigger goes off.
    virtual void Explode() {}

    // The target on `object` itself (bullets, traffic).
    static WeaponTarget* On(engine::SceneObject* object);
    // The first target on `object`'s parent or below it (blasts), else on `object` and above.
    static WeaponTarget* Near(engine::SceneObject* object);
};

}  // namespace vg
