#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class AudioSource;
class Collider;
class SceneObject;
class Transform;
}  // namespace engine

namespace vg {

class ObjectPool;

// The scene's flock: pooled crows that fly up and away across the road as the player passes.
class CrowSpawner : public engine::Component {
public:
    static void Describe(engine::Fields<CrowSpawner>& f);
    static inline engine::Ref<CrowSpawner> instance;

    float minSpawnDelayRate = 1, maxSpawnDelayRate = 5;  // game seconds between rate-limited crows
    float nextCrowTime = 0;
    int crowIndex = -1;  // the template "Crow" in the pool

    // A crow at `position` unless one flew off too recently.
    engine::SceneObject* SpawnCrow(const glm::vec3& position);
    engine::SceneObject* SpawnCrowImmediate(const glm::vec3& position);
    void ReleaseCrow(engine::SceneObject& crow);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Ref<ObjectPool> crowPool;
};

// One flying crow: heads up and across the road, cawing, and goes back to the flock after a while.
class Crow : public engine::Component {
public:
    static void Describe(engine::Fields<Crow>& f);
    float flightSpeed = 3, flightHeight = 5, zOffset = 15, flightTime = 5;
    std::vector<float> cawPitches{0.7f, 1.3f, 1.0f, 1.3f};
    static inline int cawIndex = 0;  // shared by every crow

    glm::vec3 targetVector{0};
    float disableTime = 0;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    glm::vec3 localStartPosition{0};
    bool hasParent = false;
    engine::Ref<engine::AudioSource> voice;
};

// A roadside perch: the resting crow is hidden and its crows take off when the player passes.
class CrowTrigger : public engine::Component {
public:
    static void Describe(engine::Fields<CrowTrigger>& f);
    std::vector<engine::Ref<engine::Transform>> spawnPoints;
    engine::Ref<engine::SceneObject> crowMesh;  // the child "Mesh"
    bool spawned = false;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace vg
