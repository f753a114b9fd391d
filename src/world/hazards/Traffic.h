#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/event/Event.h"
#include "engine/random/SeededRandom.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "world/look/ThemeObjects.h"

namespace engine {
class AudioSource;
class Collider;
class Rigidbody;
class SceneObject;
class Template;
class Transform;
class WheelCollider;
}  // namespace engine

namespace vg {

class ExplosionTrigger;
class TrafficSpawner;
class VehicleTraffic;

// Road traffic: spawners on some sections send light cars across the road (a straight run from a
// side start position to its end marker) or along a path of nodes. Each spawner draws every
// choice from its own generator, seeded through the replay hooks, so a replayed or challenged run
// meets the same traffic. The player's collision handling decides what a hit does and calls
// VehicleTraffic::Crash: an exploding car under a shield or armour, a honking one otherwise.

// One node of a car path: the speed and torque a car heading for it drives with.
class PathNode : public engine::Component {
public:
    static void Describe(engine::Fields<PathNode>& f);
    float targetVelocity = 5;  // units per second
    float motorTorque = 10;
    bool disableSpawn = false;  // never a start node of a pre-populated car
    bool occupied = false;      // already taken by a pre-populated car
    engine::Ref<engine::Transform> xForm;

protected:
    void Awake() override;
};

// The nodes among its children, in hierarchy order.
class TrafficNodePath : public engine::Component {
public:
    static void Describe(engine::Fields<TrafficNodePath>& f);
    std::vector<engine::Ref<PathNode>> path;
    void RefreshPath();
    void ClearNodeStates();

protected:
    void Awake() override;
};

// Sends the cars of its pool that reach it back to the pool.
class TrafficEndTrigger : public engine::Component {
public:
    static void Describe(engine::Fields<TrafficEndTrigger>& f);
    engine::Ref<TrafficSpawner> mySpawner;

protected:
    void OnTriggerEnter(engine::Collider& other) override;
};

class TrafficSpawner : public engine::Component {
public:
    using TemplateList = std::vector<std::shared_ptr<engine::Template>>;
    static void Describe(engine::Fields<TrafficSpawner>& f);

    // ---- settings ----
    int maxActiveVehicles = 1;
    float minSpawnDelay = 1, maxSpawnDelay = 2;  // game seconds between spawns
    std::vector<engine::Ref<TrafficNodePath>> paths;
    ThemeObjectSelector<TemplateList> vehicleTemplates;  // the car templates of each theme
    bool bNoReplayRecording = false;

    // The replay system's seed per enable: -1 when none is recorded (a fresh one is then drawn and
    // reported through onSetSeed). GruvelReplayManager::Create fills both; with no onGetSeed the
    // spawner draws from an unseeded generator and nothing is recorded.
    static inline std::function<int()> onGetSeed;
    static inline std::function<void(int)> onSetSeed;

    // ---- state ----
    TemplateList templates;
    std::vector<engine::Ref<engine::SceneObject>> vehicles;  // one per template, in template order
    int lastTheme = -1;
    int activeVehicles = 0;
    engine::Ref<engine::Transform> leftSidePos, rightSidePos, vehiclesParent;
    glm::vec3 leftSideEndPoint{0}, rightSideEndPoint{0};
    bool justEnabled = false, spawning = false, prePopulate = false;
    bool leftSide = true;  // the last straight car went to the left side
    int pathIndex = 0;

    void EndTriggerReached(engine::SceneObject& vehicle);
    void StopSpawning();
    void ResetNodeStates();
    std::vector<engine::Ref<PathNode>> GetNextPath();
    void CreatePool();
    // The spawner's generator (for tests: the draws are the replay's record).
    engine::SeededRandom& Rng() { return *rng; }
    // The car of this spawner's pool that `object` belongs to, when it is active.
    VehicleTraffic* OwnActiveCar(engine::SceneObject& object) const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Routine EnableRoutine();
    engine::Routine Spawn();
    engine::Routine SpawnOne();
    void Place(VehicleTraffic& car);

    std::optional<engine::SeededRandom> rng;
    engine::RoutineHandle enableRoutine, spawnRoutine;
    engine::Subscription gameOver;
};

// Steers a path car from node to node through its look-ahead point ("Body/LookAhead").
class VehicleTrafficPathController : public engine::Component {
public:
    static void Describe(engine::Fields<VehicleTrafficPathController>& f);
    std::vector<engine::Ref<PathNode>> pathNodes;
    float minNodeDistance = 1;
    engine::Ref<PathNode> currentNode;
    int currentNodeIndex = 1;
    bool startNodePreset = false;
    engine::Ref<VehicleTraffic> myVehicle;
    engine::Ref<engine::Transform> xForm;
    bool endOfPath = false;

    // A free spawn node from a drawn start, marked occupied; -1 when none is free. Always draws once.
    int GetEmptyNode(engine::SeededRandom& generator);
    void Steer();

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
};

// A light car of the traffic (not the player's vehicle type).
class VehicleTraffic : public engine::Component {
public:
    static void Describe(engine::Fields<VehicleTraffic>& f);

    // ---- settings ----
    float vehicleSpeedScale = 1;
    float motorTorque = 100, brakeTorque = 100;
    float startVelocity = 25;  // units per second
    std::shared_ptr<engine::AudioClip> hornSound;
    float hornDuration = 7;  // game seconds

    // ---- parts ----
    engine::Ref<engine::Rigidbody> rBody;
    engine::Ref<engine::Transform> xForm;
    engine::Ref<engine::SceneObject> colliderRoot, mesh;
    engine::Ref<ExplosionTrigger> explosion;
    engine::Ref<engine::AudioSource> mySound;
    std::shared_ptr<engine::AudioClip> engineSound;
    std::vector<engine::Ref<class WheelTraffic>> wheels;

    // ---- state ----
    bool crashed = false;
    engine::Ref<TrafficSpawner> mySpawner;
    glm::vec3 endPoint{0};
    engine::Ref<engine::Transform> endPointXForm;
    float steeringAngle = 0;  // degrees
    bool usingPath = false;
    engine::Ref<VehicleTrafficPathController> pathController;
    bool spawnedLeftSide = false;

    void Crash(bool explode);
    void EndLife();
    void Reset();
    void CheckEndPoint();
    // The car's explosion ran (by its crash, a missile or a bullet): its colliders go.
    void OnExploded();

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    engine::Routine HonkHorn();
    glm::vec3 bodyLocalPosition{0};
    glm::quat bodyLocalRotation{1, 0, 0, 0};
    engine::RoutineHandle horn;
};

// One wheel of a traffic car: its collider drives, brakes and steers; its mesh follows smoothly.
class WheelTraffic : public engine::Component {
public:
    static void Describe(engine::Fields<WheelTraffic>& f);
    bool steeringWheel = false;
    float wheelPoseLerpRate = 30;
    engine::Ref<engine::Transform> wheelMeshxForm;  // the child "Mesh"
    engine::Ref<engine::WheelCollider> wheel;
    engine::Ref<engine::Rigidbody> parentRigidbody;
    engine::Ref<VehicleTraffic> myVehicle;

protected:
    void Awake() override;
    void Update() override;
    void FixedUpdate() override;
};

}  // namespace vg
