#pragma once

#include <memory>

#include <glm/vec3.hpp>

#include "engine/physics/Physics.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Rigidbody;
class SceneObject;
class Transform;
class WheelCollider;
namespace render {
class Material;
class ParticleSystem;
}
}  // namespace engine

namespace Trails {
class TrailEmitter;
}

namespace vg {

class Vehicle;

// One wheel of a vehicle beside its wheel collider: drive force at the contact, steering, the
// visible wheel following the collider's pose, the suspension travel for a bike fork, the dust
// or spray of the theme while it rolls, and the skid trail it lays on the ground.
class Wheel : public engine::Component {
public:
    // The wheel's visible mesh (the menu loop spins it).
    engine::Transform* MeshTransform() const { return wheelMeshxForm.Get(); }
    static void Describe(engine::Fields<Wheel>& f);

    bool driveWheel = false;
    float driveWheelRatio = 1;
    bool steeringWheel = false;
    bool inverseSteering = false;
    bool calculatePosition = true;
    bool createTrails = true;
    float wheelPoseLerpRate = 50;
    // The skid-trail material when the theme names none of its own.
    std::shared_ptr<engine::render::Material> trailMaterial;

    engine::Ref<Vehicle> myVehicle;
    engine::Ref<engine::Rigidbody> parentRigidbody;

    float suspensionPosition = 0;  // 0 fully extended .. 1 fully compressed
    float wheelWidth = 0, wheelRadius = 0;
    float suspensionUpperLimit = 0, suspensionLowerLimit = 0;
    int surfaceIndex = 0, lastSurfaceIndex = 0;
    unsigned surfaceSteps = 0;
    bool effectPlaying = false;

    bool Grounded() const;
    engine::WheelCollider* Collider() const { return wheel.Get(); }
    Trails::TrailEmitter* Emitter() const { return trailEmitter.Get(); }
    // The theme's surface effects made under "GroundFX" and "WaterFX", and the one in use.
    engine::render::ParticleSystem* GroundFX() const { return groundFX.Get(); }
    engine::render::ParticleSystem* WaterFX() const { return waterFX.Get(); }
    engine::render::ParticleSystem* ActiveFX() const { return activeFX.Get(); }

    static constexpr int executionOrder = -40;  // after the vehicle's input, before the cameras

protected:
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;

private:
    void CreateSurfaceFX();
    void UpdateSurfaceLayerIndex();
    void UpdateWheelFX();
    void SetActiveFXState();
    void UpdateTrail();

    engine::Ref<engine::WheelCollider> wheel;
    engine::Ref<engine::Transform> wheelMeshxForm;
    engine::Ref<Trails::TrailEmitter> trailEmitter;
    engine::Ref<engine::render::ParticleSystem> groundFX, waterFX, activeFX;
    int groundLayer = 0, waterLayer = 0;
    uint32_t surfaceMask = 0;
    glm::vec3 surfaceCastOffset{0, 3, 0};
    float groundCheckRayLength = 3.25f;
};

}  // namespace vg
