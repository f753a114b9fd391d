/*
 * Turns physics contacts into particle effects and sounds. ImpactEffect filters a collision by
 * layer, time and speed in Impact, then spawns the effect, records it for the replay and makes the
 * parent driver wince. FXTrigger handles being entered, left or hit: it invokes its event list
 * first, then creates the effect for that case, then plays the sound. Both classes limit their
 * rate by storing the earliest game time for the next emission.
 */
#include "run/ImpactEffect.h"

#include <glm/geometric.hpp>

#include "engine/math/Maths.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "replay/GruvelReplayManager.h"
#include "run/Driver.h"
#include "run/looks/DriverLooks.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ImpactEffect, "ImpactEffect");
ENGINE_REGISTER_COMPONENT(FXTrigger, "FXTrigger");

void ImpactEffect::Describe(engine::Fields<ImpactEffect>& f) {
    f.Field("impactMagnitude", &ImpactEffect::impactMagnitude);
    f.Field("fxType", &ImpactEffect::fxType);
    f.Field("soundType", &ImpactEffect::soundType);
    f.Field("inheritVelocity", &ImpactEffect::inheritVelocity);
    f.Field("inheritVelocityScale", &ImpactEffect::inheritVelocityScale);
    f.Field("maxRate", &ImpactEffect::maxRate);
    f.Field("inverseNormal", &ImpactEffect::inverseNormal);
}

void ImpactEffect::Awake() {
    rBody = Owner().GetComponent<engine::Rigidbody>();
    parentDriver = Owner().GetComponentInParent<Driver>();
    groundLayer = engine::Layers::NameToLayer("Ground");
    destuctibleLayer = engine::Layers::NameToLayer("Destructible");
    destuctibleSmallLayer = engine::Layers::NameToLayer("DestructibleSmall");
}

void ImpactEffect::OnCollisionEnter(const engine::Collision& c) {
    // Impact needs a layer and a contact point, and reading contacts[0] requires at least one
    // contact. Further contacts of the same collision are ignored.
    if (!c.gameObject || c.contacts.empty()) return;
    Impact(c.gameObject->Layer(), glm::length(c.relativeVelocity), c.contacts[0].point, c.contacts[0].normal);
}

// Returns true when the hit passed the filters, even if fxType and soundType are both None; the
// rate limit and the wince still apply then.
bool ImpactEffect::Impact(int otherLayer, float relativeSpeed, const glm::vec3& point, const glm::vec3& normal) {
    // The negative test matters because the layer fields start at -1 and would otherwise match an
    // otherLayer of -1.
    if (otherLayer < 0 || (otherLayer != groundLayer && otherLayer != destuctibleLayer && otherLayer != destuctibleSmallLayer))
        return false;
    // Both limits are strict. With maxRate 0.25, a hit accepted at 10.0 blocks others up to and
    // including 10.25, and a speed equal to impactMagnitude does not count. A rejected hit leaves
    // nextEmitTime alone, so weak contacts do not delay a strong one.
    if (engine::Time::time <= nextEmitTime || relativeSpeed <= impactMagnitude) return false;
    // The effect is rotated so that this axis points along the contact normal; inverseNormal makes
    // its local down face that way instead.
    const glm::vec3 up = inverseNormal ? glm::vec3(0, -1, 0) : glm::vec3(0, 1, 0);
    const glm::quat rot = engine::Maths::FromToRotation(up, normal);
    if (fxType != FXManager::FXType::None) {
        engine::render::ParticleSystem* ps = FXManager::CreateFX(fxType, point, rot);
        const int type = static_cast<int>(fxType);
        if (inheritVelocity) {
            // Without a rigidbody the inherited velocity is zero. The same v goes to the live
            // effect and to the replay, which keeps the two alike.
            const glm::vec3 v = (rBody ? rBody->Velocity() : glm::vec3(0)) * inheritVelocityScale;
            FXManager::ApplyInheritedVelocityToParticleSystem(ps, v);
            GruvelReplayManager::SpawnFx(type, point, rot, v);
        } else {
            GruvelReplayManager::SpawnFx(type, point, rot);
        }
    }
    if (soundType != AudioManager::SoundType::None) AudioManager::PlaySoundEffect(soundType, true, false, &GetTransform());
    nextEmitTime = engine::Time::time + maxRate;
    if (Driver* rider = parentDriver.Get()) rider->ChangeExpression(DriverHead::Wince);
    return true;
}

void FXTrigger::Describe(engine::Fields<FXTrigger>& f) {
    f.Field("enter", &FXTrigger::enter);
    f.Field("exit", &FXTrigger::exit);
    f.Field("collide", &FXTrigger::collide);
    f.Field("onEnter", &FXTrigger::onEnter);
    f.Field("onExit", &FXTrigger::onExit);
    f.Field("onCollide", &FXTrigger::onCollide);
    f.Field("sound", &FXTrigger::sound);
    f.Field("maxFXRate", &FXTrigger::maxFXRate);
    f.Field("maxSoundRate", &FXTrigger::maxSoundRate);
}

void FXTrigger::PlaySound(engine::Transform* t) {
    // Sound has its own timer, shared by entering, leaving and hitting, so a sound soon after
    // another is skipped while the effect can still appear. The sound field acts as a switch in
    // the callers; the clip played here is fixed.
    if (engine::Time::time <= nextSound) return;
    AudioManager::PlaySoundEffect(AudioManager::SoundType::GrassHit, true, false, t);
    nextSound = engine::Time::time + maxSoundRate;
}

void FXTrigger::OnCollisionEnter(const engine::Collision& c) {
    onCollide.Invoke();
    // Only the hit effect is limited by nextFX. The onCollide event above fires for each
    // collision.
    if (collide && !c.contacts.empty() && engine::Time::time > nextFX) {
        const glm::vec3 v = -c.relativeVelocity;
        // Normalizing a zero vector would give NaN, so a hit without relative speed uses the
        // identity rotation.
        const glm::quat rot = glm::length(v) > 0 ? engine::Maths::LookRotation(glm::normalize(v)) : glm::quat(1, 0, 0, 0);
        FXManager::CreateFX(collide.get(), c.contacts[0].point, rot, v, true);
        nextFX = engine::Time::time + maxFXRate;
    }
    if (sound != AudioManager::SoundType::None && c.gameObject) PlaySound(&c.gameObject->GetTransform());
}

namespace {
glm::vec3 VelocityOf(engine::Collider& other) {
    engine::Rigidbody* body = other.AttachedRigidbody();
    // Only a body on the collider's own object counts. A collider attached to a body on another
    // object is treated as standing still.
    if (body && &body->Owner() == &other.Owner()) return body->Velocity();
    return glm::vec3(0);
}
}  // namespace

void FXTrigger::Entered(engine::SceneObject& who, glm::vec3 v) {
    onEnter.Invoke();
    if (enter) {
        // The replacement is also passed on as the velocity, so an object entering at rest still
        // gets an effect with speed 1. Left differs: it keeps zero velocity and uses the identity
        // rotation.
        if (glm::length(v) == 0) v = glm::vec3(0, 0, 1);  // world forward
        FXManager::CreateFX(enter.get(), who.GetTransform().Position(), engine::Maths::LookRotation(glm::normalize(v)), v, true);
    }
    if (sound != AudioManager::SoundType::None) PlaySound(&who.GetTransform());
}

void FXTrigger::Left(engine::SceneObject& who, glm::vec3 v) {
    onExit.Invoke();
    if (exit) {
        const glm::quat rot = glm::length(v) > 0 ? engine::Maths::LookRotation(glm::normalize(v)) : glm::quat(1, 0, 0, 0);
        FXManager::CreateFX(exit.get(), who.GetTransform().Position(), rot, v, true);
    }
    if (sound != AudioManager::SoundType::None) PlaySound(&who.GetTransform());
}

void FXTrigger::OnTriggerEnter(engine::Collider& other) { Entered(other.Owner(), VelocityOf(other)); }
void FXTrigger::OnTriggerExit(engine::Collider& other) { Left(other.Owner(), VelocityOf(other)); }

}  // namespace vg
