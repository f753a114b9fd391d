#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/event/Event.h"
#include "engine/render/RenderTypes.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "run/AudioManager.h"
#include "run/FXManager.h"
#include "run/abilities/WeaponTarget.h"

namespace engine {
class Collider;
class Rigidbody;
class Transform;
namespace render {
class Material;
}
}  // namespace engine

namespace vg {

class ParticleFX;

// Props on the road that break: trees, fences, crates and signs. Breakable parts report to a
// destruction root; roots can hang under other roots, and a root that breaks takes its sub-roots
// with it (depth first), lets its parts play their effects and hides.
//
// The missions' destructible tally by category hears `DestructibleProp::onDestructibleCounted`
// (raised with the part's transform; GruvelMissions subscribes when it wakes).

class DestructibleRoot : public engine::Component {
public:
    static void Describe(engine::Fields<DestructibleRoot>& f);

    engine::Event<engine::Collider*, bool> preDestruct, postDestruct;
    engine::Event<glm::vec3, float> preShot, postShot;
    engine::Ref<DestructibleRoot> destructibleParent;

    void OnDestruct(engine::Collider* other, bool blasted);
    void OnShot(const glm::vec3& fromDirection, float force);
    DestructibleRoot* FindDestuctibleParent() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Subscription parentDestruct, parentShot;
};

// One effect of a breaking part.
struct EffectsSet {
    static void Describe(engine::Fields<EffectsSet>& f);
    FXManager::FXType effect = FXManager::FXType::None;
    std::shared_ptr<ParticleFX> effect_alt;
    engine::Color particleTint{1, 1, 1, 1};
    std::shared_ptr<engine::render::Material> material;
    AudioManager::SoundType sound = AudioManager::SoundType::None;
    engine::Ref<engine::Transform> location;
    bool useTransformRotation = false;
};

class DestructibleProp : public WeaponTarget {
public:
    static void Describe(engine::Fields<DestructibleProp>& f);

    bool isTree = false, canStopCar = false, disableSelf = false;
    std::vector<EffectsSet> effects;
    engine::Ref<DestructibleRoot> destructibleRoot;
    std::function<void()> onDestructCallback, onShotCallback;

    // The missions count each broken part by its transform (category by name).
    static inline engine::Event<engine::Transform&> onDestructibleCounted;

    void Destruct(engine::Collider* other, bool blasted) override;
    void Shot(const glm::vec3& fromDirection, float force) override;
    static float CalculateExplosionValue(const glm::vec3& source, const glm::vec3& target, float range);
    // The velocity an effect at `at` inherits from a break by `other`.
    static glm::vec3 InheritedVelocity(engine::Collider* other, const glm::vec3& at, bool blasted);

    // Effects of the unit's break and of a shot (the root's post events).
    void OnDestruct(engine::Collider* other, bool blasted);
    void OnShot(const glm::vec3& fromDirection, float force);

protected:
    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    engine::Subscription rootDestruct, rootShot;  // end with this part
    int driverLayer = -1, vehicleLayer = -1, projectileLayer = -1, hamsterBallLayer = -1, destructibleLayer = -1;
};

// Throws the loose cargo off the player's vehicle when it crashes.
class PropEjector : public engine::Component {
public:
    static void Describe(engine::Fields<PropEjector>& f);
    float ejectForce = 1, scatterForce = 5;
    void Eject(const glm::vec3& velocity);

protected:
    void Awake() override;

private:
    std::vector<engine::Ref<engine::Rigidbody>> bodies;
};

}  // namespace vg
