/*
 * Turns one wheel collider's physics into drive, a visible mesh, surface particles and a skid
 * trail. Awake resolves layers, effects and the trail emitter; from then on FixedUpdate applies
 * drive and samples the surface, while Update poses the mesh before it runs the particles and
 * trail. The two sides meet in surfaceIndex, activeFX and effectPlaying: the physics step picks
 * the effect for the surface, and the frame decides whether it plays. Both methods do nothing
 * until myVehicle is set.
 */
#include "run/Wheel.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "data/GruvelThemeInfo.h"
#include "engine/core/Log.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/GameManager.h"
#include "run/Trails.h"
#include "run/Vehicle.h"
#include "world/WaterZone.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(Wheel, "Wheel");

void Wheel::Describe(engine::Fields<Wheel>& f) {
    f.Field("driveWheel", &Wheel::driveWheel);
    f.Field("driveWheelRatio", &Wheel::driveWheelRatio);
    f.Field("steeringWheel", &Wheel::steeringWheel);
    f.Field("inverseSteering", &Wheel::inverseSteering);
    f.Field("calculatePosition", &Wheel::calculatePosition);
    f.Field("createTrails", &Wheel::createTrails);
    f.Field("wheelPoseLerpRate", &Wheel::wheelPoseLerpRate);
    f.Field("trailMaterial", &Wheel::trailMaterial);
}

bool Wheel::Grounded() const {
    engine::WheelCollider* w = wheel.Get();
    return w && w->IsActiveAndEnabled() && w->IsGrounded();
}

void Wheel::Awake() {
    wheel = Owner().GetComponent<engine::WheelCollider>();
    if (engine::SceneObject* mesh = Owner().FindChild("Mesh")) wheelMeshxForm = &mesh->GetTransform();
    // A negative result for an unknown name becomes layer 0, which keeps the shifts below defined.
    // If both names are unknown the two layers are equal, a case UpdateTrail checks for.
    groundLayer = std::max(0, engine::Layers::NameToLayer("Ground"));
    waterLayer = std::max(0, engine::Layers::NameToLayer("Water"));
    surfaceMask = (1u << groundLayer) | (1u << waterLayer);
    surfaceIndex = lastSurfaceIndex = groundLayer;
    engine::WheelCollider* w = wheel.Get();
    // The surface ray starts 3 above the mesh (surfaceCastOffset), so this length ends 0.25 below
    // the tyre: a radius of 0.35 gives 3.6, which reaches 0.6 under the hub.
    if (w) groundCheckRayLength = w->radius + 3 + 0.25f;
    CreateSurfaceFX();
    auto theme = std::dynamic_pointer_cast<GruvelThemeInfo>(ThemeInfo::current());
    // The theme's material has to win before the emitter below takes its copy of trailMaterial.
    if (theme && theme->wheelTrail) trailMaterial = theme->wheelTrail;
    engine::Transform* meshT = wheelMeshxForm.Get();
    if (createTrails && meshT) {
        if (auto* r = meshT->Object().GetComponentInChildren<engine::render::Renderer>(true)) {
            auto b = r->WorldBounds();
            // These bounds are aligned to the world, so x is the tyre's width only while the wheel
            // faces along z when it wakes.
            wheelWidth = b.Size().x;
            wheelRadius = b.Size().y * 0.5f;
        }
        engine::SceneObject* t = engine::SceneObject::Create("Trail", &meshT->Object());
        t->GetTransform().SetPosition(meshT->Position() - glm::vec3(0, wheelRadius, 0));
        t->GetTransform().SetRotation(engine::EulerToQuat({0, 0, 90}));
        auto& emitter = t->AddComponent<Trails::TrailEmitter>();
        emitter.roughness = 2;
        emitter.width = wheelWidth;
        emitter.softSourceEnd = true;
        emitter.material = trailMaterial;
        trailEmitter = &emitter;
    }
    wheelRadius -= 0.025f;
    if (w) {
        // With a centre at 0.1 and a travel of 0.2 the limits become 0.2 and 0.0.
        float half = w->suspensionDistance * 0.5f;
        suspensionUpperLimit = w->Center().y + half;
        suspensionLowerLimit = w->Center().y - half;
    }
}

// Without a matching theme all three effect refs stay empty, and the methods that use them then
// skip the particles.
void Wheel::CreateSurfaceFX() {
    auto theme = std::dynamic_pointer_cast<GruvelThemeInfo>(ThemeInfo::current());
    if (!theme) return;
    auto make = [this](const std::string& path, const char* slot) -> engine::render::ParticleSystem* {
        engine::SceneObject* at = Owner().FindChild(slot);
        if (path.empty() || !at) return nullptr;
        engine::SceneObject* copy = engine::Instantiate(path, at);
        if (!copy) {
            engine::LogWarning("wheel \"" + Owner().Name() + "\": no effect template at " + path);
            return nullptr;
        }
        copy->GetTransform().SetLocalPosition(glm::vec3(0));
        copy->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
        engine::render::ParticleSystem* fx = copy->GetComponent<engine::render::ParticleSystem>();
        if (fx) {
            // Ends emission and removes particles already out, so nothing shows until
            // SetActiveFXState plays the effect.
            fx->Stop();
            fx->Clear();
        }
        return fx;
    };
    groundFX = make(theme->wheelGroundFX, "GroundFX");
    waterFX = make(theme->wheelWaterFX, "WaterFX");
    // Matches surfaceIndex, which Awake has just set to the ground layer.
    activeFX = groundFX.Get();
}

void Wheel::Start() {
    if (Trails::TrailEmitter* e = trailEmitter.Get()) {
        e->decayTime = 3;
        e->roughness = 2;
        if (Vehicle* v = myVehicle.Get(); v && v->isBike) e->width *= 0.5f;
    }
}

void Wheel::FixedUpdate() {
    engine::WheelCollider* w = wheel.Get();
    Vehicle* v = myVehicle.Get();
    if (!w || !v) return;
    // The vehicle's brake torque holds the wheel until the run starts; after that the collider
    // gets none.
    w->brakeTorque = GameManager::gameStarted ? 0.0f : v->currentBreakTorque;
    if (v->crashed) {
        w->motorTorque = 0;
        return;
    }
    // Returning here also skips the surface check, so a wheel in the air or without drive keeps
    // its last surfaceIndex.
    if (v->testSteering || !w->IsGrounded() || !driveWheel) return;
    engine::WheelHit hit;
    if (w->GetGroundHit(hit))
        if (engine::Rigidbody* body = parentRigidbody.Get())
            body->AddForceAtPosition(GetTransform().Forward() * (v->currentTorque * driveWheelRatio), hit.point);
    // The same torque that pushes the body also turns the collider, whose Rpm UpdateWheelFX reads.
    // A torque of 1000 at a ratio of 0.5 gives 500 for both.
    w->motorTorque = driveWheelRatio * v->currentTorque;
    UpdateSurfaceLayerIndex();
}

// Casts down from above the wheel and switches the active effect when the layer changes. The first
// call casts at once, then calls 4, 8 and so on counted from zero.
void Wheel::UpdateSurfaceLayerIndex() {
    engine::Transform* meshT = wheelMeshxForm.Get();
    if (!meshT) return;
    // The surface under a wheel changes over metres, not centimetres: every fourth step will do.
    if (surfaceSteps++ % 4 != 0) return;
    engine::RaycastHit hit;
    // A ray that hits nothing counts as ground.
    surfaceIndex = groundLayer;
    engine::SceneObject* surface = nullptr;
    if (engine::Physics::Raycast(meshT->Position() + surfaceCastOffset, {0, -1, 0}, &hit, groundCheckRayLength,
                                 surfaceMask, engine::QueryTriggerInteraction::Collide))
        if ((surface = hit.Object())) surfaceIndex = surface->Layer();
    if (surfaceIndex != lastSurfaceIndex) {
        // Stop the old effect before activeFX moves on, or it would go on emitting with nothing
        // left to stop it.
        if (engine::render::ParticleSystem* fx = activeFX.Get()) fx->Stop();
        if (surfaceIndex == groundLayer) {
            activeFX = groundFX.Get();
        } else if (surfaceIndex == waterLayer) {
            if (WaterZone* zone = surface ? surface->GetComponent<WaterZone>() : nullptr) {
                zone->CreateSplash(*meshT);
                activeFX = waterFX.Get();
            }
        }
        lastSurfaceIndex = surfaceIndex;
        // Makes UpdateWheelFX see a fresh start on the next frame, which plays the newly chosen
        // effect.
        effectPlaying = false;
    }
}

void Wheel::Update() {
    engine::WheelCollider* w = wheel.Get();
    Vehicle* v = myVehicle.Get();
    engine::Transform* meshT = wheelMeshxForm.Get();
    if (!w || !v) return;
    if (steeringWheel) w->steerAngle = inverseSteering ? -v->steeringAngle : v->steeringAngle;
    glm::vec3 pos;
    glm::quat rot;
    w->GetWorldPose(pos, rot);
    float dt = engine::Time::deltaTime;
    if (meshT) {
        // At a rate of 50 and a frame of 0.016 s the mesh covers 0.8 of the gap. From 0.02 s on
        // the clamp makes it snap, where a larger factor would overshoot.
        float k = std::clamp(wheelPoseLerpRate * dt, 0.0f, 1.0f);
        meshT->SetPosition(meshT->Position() + (pos - meshT->Position()) * k);
        // Equal limits, as with zero suspension travel, would divide by zero.
        if (calculatePosition && suspensionUpperLimit != suspensionLowerLimit)
            suspensionPosition = (meshT->LocalPosition().y - suspensionLowerLimit) / (suspensionUpperLimit - suspensionLowerLimit) + 0.5f;
    }
    if (GameManager::introMode) return;
    bool withDriver = v->myDriver.Get() != nullptr;
    if (meshT && (withDriver || v->testSteering)) {
        // In slow motion the rotation eases by the same clamped factor as the position; otherwise
        // the mesh takes the collider's rotation directly.
        if (engine::Time::timeScale < 1) meshT->SetRotation(glm::slerp(meshT->Rotation(), rot, std::clamp(wheelPoseLerpRate * dt, 0.0f, 1.0f)));
        else meshT->SetRotation(rot);
        // Keeps just the rolling angle, so a bike's steered wheel mesh does not turn sideways
        // within its parent.
        if (v->isBike && steeringWheel) {
            glm::vec3 e = meshT->LocalEulerAngles();
            meshT->SetLocalEulerAngles({e.x, 0, 0});
        }
    }
    if (!GameManager::gameStarted || !withDriver) return;
    UpdateWheelFX();
    UpdateTrail();
}

void Wheel::UpdateWheelFX() {
    engine::WheelCollider* w = wheel.Get();
    Vehicle* v = myVehicle.Get();
    const bool was = effectPlaying;
    if (!w || !v || !v->myDriver.Get()) {
        effectPlaying = false;
    } else {
        const float rpm = w->Rpm();
        const bool grounded = Grounded();
        // Starting needs more than 1 rpm and stopping less than 1, so exactly 1 keeps the current
        // state. Negative rpm counts as below 1, so a wheel rolling backwards shows no effect.
        if (effectPlaying && (rpm < 1 || !grounded)) effectPlaying = false;
        else if (!effectPlaying && grounded && rpm > 1) effectPlaying = true;
    }
    if (effectPlaying != was) SetActiveFXState();
}

void Wheel::SetActiveFXState() {
    engine::render::ParticleSystem* fx = activeFX.Get();
    if (!fx) return;
    if (effectPlaying) fx->Play();
    else fx->Stop();
}

// Needs myVehicle to be set, which Update has checked before the call.
void Wheel::UpdateTrail() {
    Trails::TrailEmitter* e = trailEmitter.Get();
    Vehicle* v = myVehicle.Get();
    engine::Transform* meshT = wheelMeshxForm.Get();
    if (!createTrails || !e || !meshT) return;
    // Compares the squared speed, which at a limit of 1 is the same as a speed below 1.
    if (v->SqrSpeed() < 1) {
        e->EndTrail();
        return;
    }
    // If both layers fell back to 0, the ground itself would pass for water and no trail would
    // ever start.
    bool onWater = surfaceIndex == waterLayer && waterLayer != groundLayer;
    bool grounded = Grounded();
    if (grounded && !e->Active() && !onWater) e->NewTrail();
    else if (onWater || (!grounded && e->Active())) e->EndTrail();
    if (!e->Active()) return;
    // The trail lies where the tyre meets the ground: the wheel's own contact of the last step.
    engine::WheelHit contact;
    engine::WheelCollider* w = wheel.Get();
    // Either way the trail lies 0.025 above the tyre's lowest point: the contact adds it here, and
    // the fallback uses a wheelRadius that Awake shortened by that much.
    if (w && w->GetGroundHit(contact))
        e->GetTransform().SetPosition(contact.point + glm::vec3(0, 0.025f, 0));
    else
        e->GetTransform().SetPosition(meshT->Position() - glm::vec3(0, wheelRadius, 0));
}

}  // namespace vg
