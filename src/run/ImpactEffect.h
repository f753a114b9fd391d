#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/Ref.h"
#include "run/AudioManager.h"
#include "run/FXManager.h"

namespace engine {
class Rigidbody;
}

namespace vg {

class Driver;

// Dust, sparks and a thud where a body (a rider's limb, a prop) hits the ground or something
// breakable hard enough: at most once per `maxRate` seconds of game time, recorded into the replay.
class ImpactEffect : public engine::Component {
public:
    static void Describe(engine::Fields<ImpactEffect>& f);

    float impactMagnitude = 1;  // relative speed that must be exceeded
    FXManager::FXType fxType = FXManager::FXType::None;
    AudioManager::SoundType soundType = AudioManager::SoundType::None;
    bool inheritVelocity = false;
    float inheritVelocityScale = 1;
    float maxRate = 0.25f;
    bool inverseNormal = false;
    double nextEmitTime = 0;
    engine::Ref<engine::Rigidbody> rBody;
    engine::Ref<Driver> parentDriver;
    int groundLayer = -1, destuctibleLayer = -1, destuctibleSmallLayer = -1;

    // What the contact handler does, apart from reading the contact (tests call it with contacts of their own).
    bool Impact(int otherLayer, float relativeSpeed, const glm::vec3& point, const glm::vec3& normal);

protected:
    void Awake() override;
    void OnCollisionEnter(const engine::Collision& c) override;
};

// Effects and the grass sound on a scene object (a bush, a fence) when it is entered, left or hit.
class FXTrigger : public engine::Component {
public:
    static void Describe(engine::Fields<FXTrigger>& f);

    std::shared_ptr<ParticleFX> enter, exit, collide;
    engine::EventList onEnter, onExit, onCollide;
    AudioManager::SoundType sound = AudioManager::SoundType::None;
    float maxFXRate = 0.25f;
    double nextFX = 0;
    float maxSoundRate = 0.25f;
    double nextSound = 0;

    void PlaySound(engine::Transform* t);
    // What entering and leaving show: the effect, its rotation and force for a velocity v.
    void Entered(engine::SceneObject& who, glm::vec3 v);
    void Left(engine::SceneObject& who, glm::vec3 v);

protected:
    void OnCollisionEnter(const engine::Collision& c) override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};

}  // namespace vg
