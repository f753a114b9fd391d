#pragma once

#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Collider;
class Rigidbody;
class SceneObject;
class Transform;
}  // namespace engine

namespace vg {

class ObjectPool;
class Vehicle;

// A thrower beside the road: it turns toward the player's vehicle and lobs pooled projectiles
// (snowballs) at where the vehicle will be; after the crash it aims at the flying driver. Idle
// with no run, no vehicle, or far behind the start (world z below -1800).
class ThrowingHazardProp : public engine::Component {
public:
    static void Describe(engine::Fields<ThrowingHazardProp>& f);

    float throwRange = 40;
    float throwForce = 22;  // units/s
    float throwRate = 1.2f;  // game seconds between throws
    uint32_t throwObstructionMask = 0;  // 0 in data means "Prop" and "Destructible" (the verge's ground rises and falls)
    float playerPredictionScale = 0.6f;
    float facingSpeed = 180;  // degrees/s
    float throwAngleMax = 50;  // degrees

    engine::Ref<Vehicle> vehicle;
    engine::Ref<engine::Transform> targetXForm;
    bool vehicleCrashed = false;
    double lastThrow = 0;
    glm::vec3 playerPredictionPoint{0};

    void LookAt(const glm::vec3& point);
    // The projectile thrown now, if any (for tests).
    engine::SceneObject* lastProjectile = nullptr;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    void Throw();
    engine::Ref<engine::SceneObject> fx;
    engine::Ref<engine::Transform> throwPoint;
    engine::Ref<ObjectPool> pool;
    glm::quat startRotation{1, 0, 0, 0};
};

// One thrown projectile: bursts on what its burst mask names, pushes an unprotected vehicle,
// breaks small props and goes back to its thrower's pool (at the latest after 5 s).
class ThrowingHazardPropProjectile : public engine::Component {
public:
    static void Describe(engine::Fields<ThrowingHazardPropProjectile>& f);
    uint32_t burstMask = 0;  // 0 in data means "Vehicle", "Ground", "DestructibleSmall" and "Destructible"
    float hitForce = 900;
    engine::Ref<ObjectPool> pool;
    double startTime = 0;
    int bursts = 0;           // for tests
    int lastBurstLayer = -1;  // the layer of what it burst on
    glm::vec3 lastBurstPoint{0};

    void Release();

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    engine::Ref<engine::Rigidbody> body;
    int vehicleLayer = -1, destructibleSmallLayer = -1;
};

}  // namespace vg
