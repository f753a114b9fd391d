#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>
#include <string>

#include "engine/anim/AnimationCurve.h"
#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "run/AudioManager.h"
#include "run/Vehicle.h"
#include "world/ObjectPool.h"
#include "world/PickupManager.h"

namespace engine {
class Collider;
class Rigidbody;
class SceneObject;
class Transform;
}  // namespace engine

namespace vg {

class WorldSection;

// A pickup on the road: collected when the player's vehicle, driver or hamster ball enters its
// trigger; returns itself to the pickup pool once the player is 25 past it.
class Pickup : public engine::Component {
public:
    static void Describe(engine::Fields<Pickup>& f);

    Vehicle::Ability abilityType = Vehicle::None;
    AudioManager::SoundType soundEffect = AudioManager::SoundType::CoinPickup;
    uint32_t collectLayers = 0;  // layer mask; 0 in data means Driver, HamsterBall and Vehicle
    int driverLayer = -1, hamsterBallLayer = -1, vehicleLayer = -1;
    int index = 0;
    engine::Ref<engine::Rigidbody> playerBody;

    PickupManager::PickupType type() const { return PickupManager::IndexToPickupType(index); }
    virtual void OnCollected(engine::Collider& collider);

protected:
    void Awake() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;
    // Whether the collider belongs to a ghost (its vehicle, driver or ball).
    bool IsGhostCollider(engine::Collider& collider) const;
    // Sound, ability, replay record, back to the pool.
    void BaseCollection();
};

class CoinPickup : public Pickup {
public:
    static void Describe(engine::Fields<CoinPickup>& f);
    static inline engine::Event<> onCoinCollected;
    void OnCollected(engine::Collider& collider) override;
};

// A pickup that cycles through the crash effects (a new one every `selectionDuration` game
// seconds, pulsing in between) and gives the one on show to the driver. The fourth effect is
// never rested on while cycling; the start index comes from the replay hook when one is set.
class CrashEffectPickup : public Pickup {
public:
    static void Describe(engine::Fields<CrashEffectPickup>& f);
    // The effect names of the children of "Base", in value order.
    static constexpr std::array<const char*, 4> kEffectNames{"HamsterBall", "LowGravity", "RocketPack", "BombBoost"};

    engine::Ref<engine::Transform> effectRoot;
    std::vector<engine::Ref<engine::SceneObject>> effects;
    int selectionIndex = 0;
    float selectionTimestamp = 0;  // game time of the last change
    float selectionDuration = 2;
    engine::AnimationCurve effectPulse = engine::AnimationCurve::Constant(0, 1, 1);

    // Replay hooks: the start index for `count` effects, the recorded effect (-1 none), the
    // effect handed out while recording.
    static inline std::function<void(int& index, int count)> onHandleGetSeedForCrashEffectPickup;
    static inline std::function<int()> onHandleGetReplayCrashEffect;
    static inline std::function<void(int index)> onHandleSetReplayCrashEffect;

    void OnCollected(engine::Collider& collider) override;
    // Hides the effect on show, moves to the next (passing over the fourth) and shows it.
    void Cycle();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void Show(int index, bool shown);
};

// The game scene's pool of pickup instances, one template per kind in kind order.
class PickupPool : public ObjectPool {
public:
    static void Describe(engine::Fields<PickupPool>& f);
    static constexpr float pickupDespawnDistance = 25;
    static constexpr const char* PATH_TO_PICKUP_REPLACEMENTS = "Common/Pickups/";
    static inline engine::Ref<PickupPool> instance;

    engine::SceneObject* SpawnPickup(engine::Transform& location, int index, bool parent);
    void ReleasePickup(Pickup& pickup);
    int FindPickupIndex(std::string_view name) const { return GetObjectIndex(name); }

    // Template 0 is replaced by the current theme's coin, when it names one that loads.
    static void ApplyThemeCoin(TemplateList& templates);
protected:
    void Awake() override;
    void OnDestroy() override;
};

// A spawn point in a section template: once per placement of its section, after the run has
// started, asks the pickup manager for a pickup here. Takes no draws from the section's generator.
class PickupSpawn : public engine::Component {
public:
    static void Describe(engine::Fields<PickupSpawn>& f);
    int allowedSpawns = -1;
    bool parentToObject = false;
    engine::Ref<WorldSection> section;
    bool waiting = false;  // generated, waiting for the run to start

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
};

}  // namespace vg
