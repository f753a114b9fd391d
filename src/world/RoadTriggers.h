#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "run/FXManager.h"
#include "run/abilities/WeaponTarget.h"

namespace engine {
class AudioSource;
class Collider;
class Rigidbody;
class Transform;
struct Collision;
}  // namespace engine

namespace vg {

// Trigger and collision components of road sections and props: zones with scene-bound events and
// by-name messages, explosive objects, fog changes, teleports, enable and message triggers,
// impact sounds and collider switches. All are configured in scene data.
//
// Fog triggers set `GameManager::fogScaleTarget` and the run manager smooths toward it; traffic
// sets `ExplosionTrigger::onExploded` (an exploded car switches its colliders off).

// Counts the bodies inside it (an entity: the collider's body, or the collider's object) and
// raises its calls when the first enters (occupied), each entity enters and leaves, and the last
// leaves (vacant). With `detectOnlyOnce` each call is raised once until the zone is disabled.
class TriggerZone : public engine::Component {
public:
    static void Describe(engine::Fields<TriggerZone>& f);

    uint32_t detectionLayer = ~0u;
    bool detectOnlyOnce = false;
    float delay = 0;  // game seconds before the calls run
    engine::EventList onEnter, onExit, onOccupied, onVacant, onReset;
    std::vector<std::string> onEnterMessages, onExitMessages, onOccupiedMessages, onVacantMessages;

    bool isOccupied() const { return !detectedEntities.empty(); }
    int CountOf(const engine::SceneObject& entity) const;
    void Fire(std::function<void()> callback);
    static void BroadcastMessage(engine::SceneObject* target, const std::vector<std::string>& messages);
    void Reset() { onReset.Invoke(); }

protected:
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnDisable() override;

private:
    engine::Routine FireLater(std::function<void()> callback);
    static engine::SceneObject* EntityOf(engine::Collider& collider);

    std::map<engine::SceneObject*, int> detectedEntities;
    std::map<engine::SceneObject*, engine::Ref<engine::SceneObject>> entityRefs;
    bool m_onEnterOnce = false, m_onExitOnce = false, m_onOccupiedOnce = false, m_onVacantOnce = false;
};

// An object that blows up when the shielded vehicle or a hamster ball hits it, or when a traffic
// car crashes or a weapon hits it (the weapons call it as their target).
class ExplosionTrigger : public WeaponTarget {
public:
    static void Describe(engine::Fields<ExplosionTrigger>& f);

    engine::Ref<engine::SceneObject> FX;          // hidden while armed
    engine::Ref<engine::SceneObject> meshToHide;
    bool disableSelf = false;
    // The object above that carries the explosion (a traffic car switches its colliders off).
    static inline std::function<void(ExplosionTrigger&)> onExploded;

    bool Armed() const;
    void Explode() override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    engine::Ref<engine::Rigidbody> rbody;
    int vehicleLayer = -1, hamsterBallLayer = -1;
};

// The first vehicle through it sets the run's fog scale target; re-armed on every run start.
class FogTrigger : public engine::Component {
public:
    static void Describe(engine::Fields<FogTrigger>& f);
    float fogScaler = 1;
    void Rearm();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    engine::Subscription onGameStarted;
    int vehicleLayer = -1;
};

// Moves whatever tagged "Player" enters (its collider's parent) to a reference point.
class Teleport : public engine::Component {
public:
    static void Describe(engine::Fields<Teleport>& f);
    engine::Ref<engine::Transform> refPoint;

protected:
    void OnTriggerEnter(engine::Collider& other) override;
};

class TriggerEnable : public engine::Component {
public:
    static void Describe(engine::Fields<TriggerEnable>& f);
    std::string triggeredByTag = "Player";
    std::vector<engine::Ref<engine::SceneObject>> objectsToEnable;
    bool setEnabled = true;
    bool disableOnStart = false;

protected:
    void OnEnable() override;
    void OnTriggerEnter(engine::Collider& other) override;
};

class MessageTrigger : public engine::Component {
public:
    static void Describe(engine::Fields<MessageTrigger>& f);
    std::string triggeredByTag = "Player";
    std::string message;
    bool messageOther = false;
    std::vector<engine::Ref<engine::SceneObject>> targets;
    std::string defaultRecieverName;

protected:
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    engine::Ref<engine::SceneObject> defaultReceiver;
};

// Plays its sound on every collision of its body, louder the harder the hit.
class CollisionSound : public engine::Component {
public:
    static void Describe(engine::Fields<CollisionSound>& f);
    FXManager::FXType fx = FXManager::FXType::None;
    float lowPitchRange = 0.5f, highPitchRange = 1, velToVol = 0.2f, impactFXMag = 1;

protected:
    void Awake() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

private:
    engine::Ref<engine::AudioSource> source;
};

// Switches its solid colliders off while the vehicle drives through props (armour, shield,
// hamster ball), and back on when disabled.
class DisableCollidersOnShieldActive : public engine::Component {
public:
    static void Describe(engine::Fields<DisableCollidersOnShieldActive>& f);
    void DisableColliders();
    void EnableColliders();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Collect();
    std::vector<engine::Ref<engine::Collider>> colliders;
    bool collected = false, disabled = false;
};

// Once the player touches it, the player's first collider passes through it from then on.
class DisableCollisionWithOther : public engine::Component {
public:
    static void Describe(engine::Fields<DisableCollisionWithOther>& f);
    bool startAsleep = true;

protected:
    void Awake() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
};

}  // namespace vg
