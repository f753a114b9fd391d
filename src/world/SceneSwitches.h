#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/event/Event.h"
#include "engine/random/SeededRandom.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "run/AudioManager.h"
#include "run/FXManager.h"

namespace engine {
class Animator;
class AudioSource;
class Transform;
}  // namespace engine

namespace vg {

class ObjectPool;

// Small components of road, menu and cutscene templates that switch objects, relay animation
// events to game services and keep objects across scene loads. Everything is set in scene data.

// ---- animation-event relays: their operation is called by an event on a clip ----

// Flies `reward` coins from `blingPos` to the HUD coin counter.
class AE_CoinBling : public engine::Component {
public:
    static void Describe(engine::Fields<AE_CoinBling>& f);
    engine::Ref<engine::Transform> blingPos;
    int reward = 20;
    void BlingCoins();
};

class AE_DisableObject : public engine::Component {
public:
    static void Describe(engine::Fields<AE_DisableObject>& f);
    bool self = true;
    engine::Ref<engine::SceneObject> theObject;
    void DisableObject();
};

class AE_PlayFX : public engine::Component {
public:
    static void Describe(engine::Fields<AE_PlayFX>& f);
    AudioManager::SoundType sound = AudioManager::SoundType::None;
    FXManager::FXType fx = FXManager::FXType::None;
    engine::Ref<engine::Transform> xForm;
    engine::Ref<engine::SceneObject> objectToMessage;
    std::string message;
    void PlayEffect();
};

class AE_PlaySound : public engine::Component {
public:
    static void Describe(engine::Fields<AE_PlaySound>& f);
    AudioManager::SoundType sound = AudioManager::SoundType::None;
    void PlaySound();
};

class AE_SendMessage : public engine::Component {
public:
    static void Describe(engine::Fields<AE_SendMessage>& f);
    engine::Ref<engine::SceneObject> reciever;
    std::string message;
    void Send();
};

// Starts an animator's state at a set or random point, so copies of one prop do not move in step.
class AnimationTimeOffset : public engine::Component {
public:
    static void Describe(engine::Fields<AnimationTimeOffset>& f);
    bool applyOnEnable = true;
    bool randomTime = true;
    float time = 0;  // normalised
    float playbackSpeed = 1;
    int layerIndex = 0;
    std::string stateName;
    engine::Ref<engine::Animator> animator;  // the one on its object when unset
    void Apply();

protected:
    void OnEnable() override;
};

// ---- activation switches ----

// Re-activates its children every time it is enabled, and switches the listed objects off.
class EnableChildrenOnEnable : public engine::Component {
public:
    static void Describe(engine::Fields<EnableChildrenOnEnable>& f);
    std::vector<engine::Ref<engine::SceneObject>> disableList;

protected:
    void Awake() override;
    void OnEnable() override;

private:
    std::vector<engine::Ref<engine::SceneObject>> children;
};

class EnableObjectOnGameStart : public engine::Component {
public:
    static void Describe(engine::Fields<EnableObjectOnGameStart>& f);
    engine::Ref<engine::SceneObject> theObject;
    bool state = true;
    void EnableObject();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Subscription onGameStarted;
};

// Shows one list of objects in portrait and the other in landscape.
class EnableObjectOnOrientation : public engine::Component {
public:
    static void Describe(engine::Fields<EnableObjectOnOrientation>& f);
    std::vector<engine::Ref<engine::SceneObject>> portraitObjects, landscapeObjects;

protected:
    void LateUpdate() override;

private:
    glm::ivec2 lastSize{0, 0};
};

// Blinks its items, every `timePeriod` game seconds, starting at a random point of the period.
class Flash : public engine::Component {
public:
    static void Describe(engine::Fields<Flash>& f);
    std::vector<engine::Ref<engine::SceneObject>> items;
    float timePeriod = 0.25f;

protected:
    void Start() override;
    void Update() override;

private:
    float timer = 0;
};

// Goes back to its pool (or off) `delay` game seconds after each enable.
class TimedDisableOnEnable : public engine::Component {
public:
    static void Describe(engine::Fields<TimedDisableOnEnable>& f);
    float delay = 2;
    engine::Ref<ObjectPool> pool;

protected:
    void OnEnable() override;

private:
    engine::Routine DisableLater();
};

// Makes one of its objects the only active one, drawn from a generator that depends only on the
// world seed, the section's seed and the component's place in its section.
class RandomObjectOnEnable : public engine::Component {
public:
    static void Describe(engine::Fields<RandomObjectOnEnable>& f);
    std::vector<engine::Ref<engine::SceneObject>> objects;
    // The generator seed of the next enable.
    int NextSeed() const;

protected:
    void OnEnable() override;
};

// Switches its own object on or off when the intro cutscene starts, changes shot or ends.
class SetStateOnCutsceneEvent : public engine::Component {
public:
    enum CutsceneEvent { None = 0, Started = 1, CameraChanged = 2, Ended = 3 };
    static void Describe(engine::Fields<SetStateOnCutsceneEvent>& f);
    CutsceneEvent theEvent = None;
    bool isActive = false;
    void SetState();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Subscription subscription;
};

// Raises a scene-bound event when created, enabled, started and disabled.
class MonoEventListener : public engine::Component {
public:
    static void Describe(engine::Fields<MonoEventListener>& f);
    engine::EventList onAwake, onEnable, onStart, onDisable;

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
};

// Objects of a sibling product that shares the scene are switched off, ours on.
class ProjectObjectEnabler : public engine::Component {
public:
    static void Describe(engine::Fields<ProjectObjectEnabler>& f);
    std::vector<engine::Ref<engine::SceneObject>> dunbrikObjects, gruvelObjects;

protected:
    void Start() override;
};

// Lives across scene loads until the bridge scene has loaded.
class LoadingObject : public engine::Component {
public:
    static void Describe(engine::Fields<LoadingObject>& f);

protected:
    void Awake() override;

private:
    engine::Subscription onSceneLoaded;
};

class DontUnload : public engine::Component {
public:
    static void Describe(engine::Fields<DontUnload>& f);

protected:
    void Start() override;
};

// A prop's sound that fades out when the game-over screen shows.
class PropAudioSource : public engine::Component {
public:
    static void Describe(engine::Fields<PropAudioSource>& f);
    static constexpr float MUTE_DURATION = 0.5f;
    void onGameOver() { muted = true; }
    bool Muted() const { return muted; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    engine::Ref<engine::AudioSource> source;
    float startVolume = 1;
    bool muted = false;
    engine::Subscription onDisplayed;
};

// Finds the leg meshes of a rider; kept for the rider templates that carry it.
class SetLegMeshes : public engine::Component {
public:
    static void Describe(engine::Fields<SetLegMeshes>& f);

protected:
    void Awake() override;
};

}  // namespace vg
