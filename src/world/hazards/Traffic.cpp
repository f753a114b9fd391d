/*
 * Fills the road with pooled cars and drives them until they leave it. A spawner builds one
 * inactive car per template, waits for the run to start, then switches cars on one at a time up to
 * its limit, placing each on a node path or at alternating sides of the road. On a path the
 * controller turns the current node into torque and steering angle, which the car holds and its
 * wheels read; other cars drive straight to an end point. Both kinds finish through EndLife, which
 * gives the car back and lowers the spawner's count. Placement must come before activation,
 * because the car's enable code reads it.
 */
#include "world/hazards/Traffic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/random/Random.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/GameManager.h"
#include "screens/run/GameOverScreen.h"
#include "world/RoadTriggers.h"
#include "world/WorldBuilder.h"
#include "world/WorldHooks.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::PathNode, "PathNode");
ENGINE_REGISTER_COMPONENT(vg::TrafficNodePath, "TrafficNodePath");
ENGINE_REGISTER_COMPONENT(vg::TrafficEndTrigger, "TrafficEndTrigger");
ENGINE_REGISTER_COMPONENT(vg::TrafficSpawner, "TrafficSpawner");
ENGINE_REGISTER_COMPONENT(vg::VehicleTrafficPathController, "VehicleTrafficPathController");
ENGINE_REGISTER_COMPONENT(vg::VehicleTraffic, "VehicleTraffic");
ENGINE_REGISTER_COMPONENT(vg::WheelTraffic, "WheelTraffic");

namespace {

// Whatever explodes a car (its crash, a missile, a bullet) runs through its explosion trigger;
// the car then switches its colliders off.
const bool explodedHook = [] {
    // The hook is installed during static initialisation and shared by all triggers, so it looks
    // up the hierarchy for a car and ignores triggers that have none.
    ExplosionTrigger::onExploded = [](ExplosionTrigger& trigger) {
        if (auto* car = trigger.Owner().GetComponentInParent<VehicleTraffic>(true)) car->OnExploded();
    };
    return true;
}();

// Fresh traffic seeds come from a generator of their own, restarted from the road's seed at each
// run start: other users of the engine's generator draw at moments that follow real time (lights
// switching, effects), so a seeded session would not meet the same traffic twice otherwise.
std::optional<engine::SeededRandom> freshSeeds;

// The subscription is made on first use, which may be after the first run's start event was
// raised; the check below then seeds the generator directly. Later runs restart it through the
// event.
engine::SeededRandom& FreshSeeds() {
    static bool listening = false;
    if (!listening) {
        listening = true;
        GameManager::onGameStarted.SubscribeForever([] { freshSeeds.emplace(WorldBuilder::rngSeed); });
    }
    if (!freshSeeds) freshSeeds.emplace(WorldBuilder::rngSeed);
    return *freshSeeds;
}

engine::Transform* ChildTransform(engine::SceneObject& object, const char* path) {
    engine::SceneObject* child = object.Find(path);
    return child ? &child->GetTransform() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- PathNode, TrafficNodePath

void PathNode::Describe(engine::Fields<PathNode>& f) {
    f.Field("targetVelocity", &PathNode::targetVelocity);
    f.Field("motorTorque", &PathNode::motorTorque);
    f.Field("disableSpawn", &PathNode::disableSpawn);
}

void PathNode::Awake() { xForm = &GetTransform(); }

void TrafficNodePath::Describe(engine::Fields<TrafficNodePath>&) {}

void TrafficNodePath::Awake() { RefreshPath(); }

// The order in which the search returns the nodes is the order in which cars drive them.
void TrafficNodePath::RefreshPath() {
    path.clear();
    for (PathNode* node : Owner().GetComponentsInChildren<PathNode>(true)) path.emplace_back(node);
}

void TrafficNodePath::ClearNodeStates() {
    for (auto& node : path)
        if (PathNode* n = node.Get()) n->occupied = false;
}

// ---------------------------------------------------------------- TrafficEndTrigger

void TrafficEndTrigger::Describe(engine::Fields<TrafficEndTrigger>& f) { f.Field("mySpawner", &TrafficEndTrigger::mySpawner); }

void TrafficEndTrigger::OnTriggerEnter(engine::Collider& other) {
    // Only this spawner's own active cars: the player, the rider or another spawner's car
    // passing through is none of its business.
    if (TrafficSpawner* spawner = mySpawner.Get())
        if (VehicleTraffic* car = spawner->OwnActiveCar(other.Owner())) car->EndLife();
}

// ---------------------------------------------------------------- TrafficSpawner

void TrafficSpawner::Describe(engine::Fields<TrafficSpawner>& f) {
    f.Field("maxActiveVehicles", &TrafficSpawner::maxActiveVehicles);
    f.Field("minSpawnDelay", &TrafficSpawner::minSpawnDelay);
    f.Field("maxSpawnDelay", &TrafficSpawner::maxSpawnDelay);
    f.Field("paths", &TrafficSpawner::paths);
    f.Field("vehicleTemplates", &TrafficSpawner::vehicleTemplates);
    f.Field("bNoReplayRecording", &TrafficSpawner::bNoReplayRecording);
    f.Operation("StopSpawning", &TrafficSpawner::StopSpawning);
    f.Operation("ResetNodeStates", &TrafficSpawner::ResetNodeStates);
}

void TrafficSpawner::Awake() {
    engine::SceneObject& self = Owner();
    leftSidePos = ChildTransform(self, "LeftSideStartPosition");
    rightSidePos = ChildTransform(self, "RightSideStartPosition");
    vehiclesParent = ChildTransform(self, "Vehicles");
    if (engine::Transform* end = ChildTransform(self, "LeftSideStartPosition/EndPoint")) leftSideEndPoint = end->Position();
    if (engine::Transform* end = ChildTransform(self, "RightSideStartPosition/EndPoint")) rightSideEndPoint = end->Position();
    // Paths found under a "Paths" child replace the list from the data; without that child the
    // data's list stays.
    if (self.FindChild("Paths")) {
        paths.clear();
        for (TrafficNodePath* p : self.GetComponentsInChildren<TrafficNodePath>(true)) paths.emplace_back(p);
    }
    for (auto& p : paths)
        if (TrafficNodePath* path = p.Get()) path->RefreshPath();
    // The cars are built with the spawner (with the pooled section, while the game loads), not on
    // the frame its section is first placed.
    CreatePool();
}

void TrafficSpawner::OnEnable() { enableRoutine = StartRoutine(EnableRoutine()); }

// Both routines are stopped before the cars are switched off and the count is zeroed, so neither
// can activate a car on a disabled spawner. Clearing gameOver also ends the game-over
// subscription.
void TrafficSpawner::OnDisable() {
    spawning = false;
    gameOver = {};
    StopRoutine(spawnRoutine);
    StopRoutine(enableRoutine);
    // Marks of this spawner's nodes would otherwise pile up over the re-enables of a run.
    ResetNodeStates();
    for (auto& v : vehicles)
        if (engine::SceneObject* car = v.Get()) car->SetActive(false);
    activeVehicles = 0;
}

void TrafficSpawner::CreatePool() {
    templates = vehicleTemplates.result();
    lastTheme = WorldHooks::ThemeIndex();
    // The limit may not exceed the pool. With 4 cars and a limit of 6, filling up would never
    // finish: SpawnOne would wait frame after frame for a fifth free car.
    if (static_cast<int>(templates.size()) < maxActiveVehicles) maxActiveVehicles = static_cast<int>(templates.size());
    for (auto& v : vehicles)
        if (engine::SceneObject* car = v.Get()) engine::SceneObject::Destroy(car);
    vehicles.clear();
    engine::SceneObject* parent = vehiclesParent ? &vehiclesParent->Owner() : &Owner();
    for (const auto& t : templates) {
        engine::SceneObject* car = t ? engine::Instantiate(*t, glm::vec3(0), glm::quat(1, 0, 0, 0), parent) : nullptr;
        if (car) {
            // Instantiate received a zero pose; this sets the pose relative to the parent, so the
            // car rests at the parent's origin wherever the section stands.
            car->GetTransform().SetLocalPose(glm::vec3(0), glm::quat(1, 0, 0, 0));
            car->SetActive(false);
            if (auto* traffic = car->GetComponent<VehicleTraffic>()) traffic->mySpawner = this;
        }
        // A template that yields no car still gets an empty entry, keeping indexes in step with
        // `templates`. Loops over the cars must therefore test each one.
        vehicles.emplace_back(car);
    }
}

// Runs once per enable. Everything random comes from `rng` in a fixed order: the side, the first
// path, a start node per car, then the draws in Spawn and SpawnOne. Adding, dropping or reordering
// a draw changes the traffic that a recorded seed reproduces.
engine::Routine TrafficSpawner::EnableRoutine() {
    while (!GameManager::gameStarted) co_await engine::NextFrame{};

    // The seed: the replay's, or a fresh one that the replay records.
    if (!bNoReplayRecording && onGetSeed) {
        int seed = onGetSeed();
        // -1 means that no seed is recorded yet: one is drawn and passed to onSetSeed. Any other
        // value is replayed as it is.
        if (seed == -1) {
            seed = FreshSeeds().Next();
            rng.emplace(seed);
            if (onSetSeed) onSetSeed(seed);
        } else {
            rng.emplace(seed);
        }
    } else {
        rng.emplace();
    }

    leftSide = rng->NextDouble() >= 0.5;
    // The templates depend on the theme, so the pool is rebuilt if the theme has changed since the
    // cars were made.
    if (lastTheme != WorldHooks::ThemeIndex()) CreatePool();
    for (auto& v : vehicles)
        if (engine::SceneObject* car = v.Get()) car->SetActive(false);
    activeVehicles = 0;
    // Makes Spawn put out the first car without a delay. With paths it is cleared below, and
    // prePopulate takes over to fill the road up to the limit.
    justEnabled = true;
    spawning = true;

    if (!paths.empty()) {
        justEnabled = false;
        pathIndex = rng->Next(0, static_cast<int>(paths.size()));
        for (auto& v : vehicles) {
            engine::SceneObject* object = v.Get();
            VehicleTraffic* car = object ? object->GetComponent<VehicleTraffic>() : nullptr;
            if (!car) continue;
            car->usingPath = true;
            car->pathController = object->GetComponent<VehicleTrafficPathController>();
            VehicleTrafficPathController* controller = car->pathController.Get();
            // The path is taken before the controller test, so a car without a controller still
            // uses up its turn in the rotation.
            auto nodes = GetNextPath();
            if (!controller) continue;
            controller->pathNodes = std::move(nodes);
            // Reserves a node, so that cars spread along the path instead of starting on top of
            // each other. The result is -1 if none is free, which Place deals with.
            controller->currentNodeIndex = controller->GetEmptyNode(*rng);
            controller->startNodePreset = true;
            prePopulate = true;
        }
    }
    spawnRoutine = StartRoutine(Spawn());
    gameOver = GameOverScreen::onDisplayed.Subscribe([this] { ResetNodeStates(); });
}

engine::Routine TrafficSpawner::Spawn() {
    co_await engine::NextFrame{};
    while (spawning) {
        // While prePopulate holds, the `continue` below brings the loop straight back here, so
        // cars appear without the random delay until the limit is reached. SpawnOne clears the
        // flag when it fills the last place.
        if (justEnabled || prePopulate) {
            justEnabled = false;
            if (activeVehicles < maxActiveVehicles) {
                co_await SpawnOne();
                continue;
            }
            // Full (or a limit of 0): nothing left to fill, so the spawner waits like any other.
            prePopulate = false;
        }
        // The delay is spread evenly between the limits: with 2 and 6 seconds, d = 0.25 waits 3
        // seconds.
        double d = rng->NextDouble();
        co_await engine::Seconds{minSpawnDelay + (maxSpawnDelay - minSpawnDelay) * d};
        // Spawning may have been stopped during the wait.
        if (!spawning) break;
        if (activeVehicles < maxActiveVehicles) co_await SpawnOne();
    }
}

// Starts at a random car and walks the pool in a ring to the first inactive one: with 5 cars and
// index 3 the order is 3, 4, 0, 1, 2. If all are in use it tries again each frame from the same
// index, and gives up once spawning stops.
engine::Routine TrafficSpawner::SpawnOne() {
    const int count = static_cast<int>(vehicles.size());
    if (count == 0) co_return;
    int index = rng->Next(0, count);
    VehicleTraffic* chosen = nullptr;
    while (!chosen) {
        for (int step = 0; step < count && !chosen; ++step) {
            engine::SceneObject* car = vehicles[static_cast<size_t>((index + step) % count)].Get();
            if (car && !car->ActiveSelf()) chosen = car->GetComponent<VehicleTraffic>();
        }
        if (!chosen) co_await engine::NextFrame{};
        if (!spawning) co_return;
    }
    // Activation runs VehicleTraffic::OnEnable, which reads startVelocity and endPoint, and the
    // controller's OnEnable, which reads the nodes. Swapping these lines would start the car with
    // values from its previous trip.
    Place(*chosen);
    chosen->Owner().SetActive(true);
    activeVehicles += 1;
    if (activeVehicles >= maxActiveVehicles && prePopulate) prePopulate = false;
}

void TrafficSpawner::Place(VehicleTraffic& car) {
    engine::Transform& t = car.GetTransform();
    if (car.usingPath) {
        VehicleTrafficPathController* controller = car.pathController.Get();
        if (!controller) return;
        // During the first fill a car keeps the path on which its node was reserved; afterwards
        // each trip takes the next path in the rotation.
        if (!prePopulate) controller->pathNodes = GetNextPath();
        auto& nodes = controller->pathNodes;
        if (nodes.empty()) return;
        size_t start = 0;
        if (controller->startNodePreset) {
            // A car whose free node is the first one, or that found none free, starts at the
            // first node heading for the second.
            if (controller->currentNodeIndex <= 0) controller->currentNodeIndex = 1;
            // currentNodeIndex is the node to drive toward, so the car stands one before it: index
            // 4 starts on node 3.
            start = static_cast<size_t>(controller->currentNodeIndex - 1);
            // The preset index may have been chosen on a longer path than the one just assigned;
            // such a car starts at the first node.
            if (start >= nodes.size()) start = 0;
        }
        PathNode* node = nodes[start].Get();
        if (!node) return;
        t.SetPositionAndRotation(node->GetTransform().Position(), node->GetTransform().Rotation());
        car.startVelocity = node->targetVelocity;
        return;
    }
    // Sides alternate between spawns, beginning from the random value drawn in EnableRoutine. When
    // the flag was true, the car starts on the right.
    bool wasLeft = leftSide;
    leftSide = !leftSide;
    engine::Transform* start = wasLeft ? rightSidePos.Get() : leftSidePos.Get();
    if (!start) return;
    t.SetPositionAndRotation(start->Position(), start->Rotation());
    car.endPointXForm = start->Find("EndPoint");
    // Sections are moved after creation (placed from the pool, shifted back to the origin): the
    // end marker is read where it is now, not where the spawner was built.
    if (engine::Transform* end = car.endPointXForm.Get()) (wasLeft ? rightSideEndPoint : leftSideEndPoint) = end->Position();
    car.endPoint = wasLeft ? rightSideEndPoint : leftSideEndPoint;
}

VehicleTraffic* TrafficSpawner::OwnActiveCar(engine::SceneObject& object) const {
    VehicleTraffic* car = object.GetComponentInParent<VehicleTraffic>(true);
    if (!car || car->mySpawner.Get() != this || !car->Owner().ActiveSelf()) return nullptr;
    return car;
}

void TrafficSpawner::EndTriggerReached(engine::SceneObject& vehicle) {
    // The count goes down once per car that actually leaves the road: an end test and an end
    // trigger on the same car lower it once.
    engine::Transform* parent = vehicle.GetTransform().Parent();
    // EndLife passes the object holding the rigidbody. Its parent is the pooled car that gets
    // switched off; an object without a parent stands for itself.
    engine::SceneObject* root = parent ? &parent->Owner() : &vehicle;
    if (!root->ActiveSelf()) return;
    root->SetActive(false);
    activeVehicles = std::max(0, activeVehicles - 1);
}

// Cars already on the road drive on; the Spawn loop ends the next time it checks the flag.
void TrafficSpawner::StopSpawning() {
    spawning = false;
    ResetNodeStates();
}

void TrafficSpawner::ResetNodeStates() {
    for (auto& p : paths)
        if (TrafficNodePath* path = p.Get()) path->ClearNodeStates();
}

// Hands out the paths in rotation: with 3 paths, index 2 returns the third and the next call the
// first. A missing path gives an empty list but still moves the index. The caller gets a copy of
// the list, though its references point to the shared nodes.
std::vector<engine::Ref<PathNode>> TrafficSpawner::GetNextPath() {
    if (paths.empty()) return {};
    if (pathIndex < 0 || pathIndex >= static_cast<int>(paths.size())) pathIndex = 0;
    TrafficNodePath* path = paths[static_cast<size_t>(pathIndex)].Get();
    pathIndex = (pathIndex + 1) % static_cast<int>(paths.size());
    return path ? path->path : std::vector<engine::Ref<PathNode>>{};
}

// ---------------------------------------------------------------- VehicleTrafficPathController

void VehicleTrafficPathController::Describe(engine::Fields<VehicleTrafficPathController>& f) {
    f.Field("minNodeDistance", &VehicleTrafficPathController::minNodeDistance);
}

void VehicleTrafficPathController::Awake() {
    myVehicle = GetComponent<VehicleTraffic>();
    xForm = ChildTransform(Owner(), "Body/LookAhead");
    // This fallback needs the car's xForm, which VehicleTraffic::Awake sets, so it finds nothing
    // if that has not run yet.
    if (!xForm)
        if (VehicleTraffic* car = myVehicle.Get(); car && car->xForm) xForm = car->xForm->Find("LookAhead");
}

void VehicleTrafficPathController::OnEnable() {
    if (pathNodes.empty()) return;
    if (VehicleTraffic* car = myVehicle.Get()) car->steeringAngle = 0;
    // The preset applies to one start. Later trips begin at node 0 and head for node 1.
    if (startNodePreset) startNodePreset = false;
    else currentNodeIndex = 1;
    // Covers an index outside the path, including the -1 of a failed reservation; a path with a
    // single node gives min(1, 0) = 0.
    if (currentNodeIndex < 0 || currentNodeIndex >= static_cast<int>(pathNodes.size()))
        currentNodeIndex = std::min(1, static_cast<int>(pathNodes.size()) - 1);
    currentNode = pathNodes[static_cast<size_t>(currentNodeIndex)].Get();
    endOfPath = false;
}

// Searches in a ring from a random node and marks the one it takes as occupied. The mark stays
// until ClearNodeStates, so a node is not handed out twice in between. Returns -1 if every node is
// taken, missing or closed to spawning.
int VehicleTrafficPathController::GetEmptyNode(engine::SeededRandom& generator) {
    const int count = static_cast<int>(pathNodes.size());
    int start = generator.Next(0, count);
    for (int step = 0; step < count; ++step) {
        int index = (start + step) % count;
        PathNode* node = pathNodes[static_cast<size_t>(index)].Get();
        if (node && !node->disableSpawn && !node->occupied) {
            node->occupied = true;
            return index;
        }
    }
    return -1;
}

void VehicleTrafficPathController::Update() {
    if (pathNodes.empty()) {
        SetEnabled(false);
        return;
    }
    VehicleTraffic* car = myVehicle.Get();
    if (!car || !car->usingPath) return;
    PathNode* node = currentNode.Get();
    engine::Rigidbody* body = car->rBody.Get();
    // The motor is either on or off around the scaled target: with a target of 20 and a scale of
    // 0.8 it pulls below 16 and gets no torque from 16 up. The wheels pick the value up in
    // FixedUpdate.
    if (node && body)
        car->motorTorque = body->Speed() < node->targetVelocity * car->vehicleSpeedScale
                               ? car->vehicleSpeedScale * node->motorTorque
                               : 0;
    if (!endOfPath && !car->crashed) Steer();
}

void VehicleTrafficPathController::Steer() {
    VehicleTraffic* car = myVehicle.Get();
    engine::Transform* look = xForm.Get();
    PathNode* node = currentNode.Get();
    if (!car || !look || !node) return;
    // Distance is measured from the look-ahead point, so the controller moves on to the next node
    // before the car itself arrives. At most one node is passed per frame.
    if (glm::distance(look->Position(), node->GetTransform().Position()) < minNodeDistance) {
        currentNodeIndex += 1;
        if (currentNodeIndex >= static_cast<int>(pathNodes.size())) {
            endOfPath = true;
            car->EndLife();
            return;
        }
        currentNode = node = pathNodes[static_cast<size_t>(currentNodeIndex)].Get();
        if (!node) return;
    }
    glm::vec3 forward = look->Forward();
    glm::vec3 to = node->GetTransform().Position() - look->Position();
    float angle = 0;
    if (glm::length(forward) > 0 && glm::length(to) > 0) {
        float c = std::clamp(glm::dot(glm::normalize(forward), glm::normalize(to)), -1.0f, 1.0f);
        angle = glm::degrees(std::acos(c));
    }
    // acos gives an angle without a side; the node's x in the look-ahead point's own space
    // supplies it. A node 3 units ahead and 3 to the left gives -45.
    if (look->InverseTransformPoint(node->GetTransform().Position()).x < 0) angle = -angle;
    car->steeringAngle = angle;
}

// ---------------------------------------------------------------- VehicleTraffic

void VehicleTraffic::Describe(engine::Fields<VehicleTraffic>& f) {
    f.Field("vehicleSpeedScale", &VehicleTraffic::vehicleSpeedScale);
    f.Field("motorTorque", &VehicleTraffic::motorTorque);
    f.Field("brakeTorque", &VehicleTraffic::brakeTorque);
    f.Field("startVelocity", &VehicleTraffic::startVelocity);
    f.Field("hornSound", &VehicleTraffic::hornSound);
    f.Field("hornDuration", &VehicleTraffic::hornDuration);
    f.Operation("EndLife", &VehicleTraffic::EndLife);
}

void VehicleTraffic::Awake() {
    rBody = Owner().GetComponentInChildren<engine::Rigidbody>(true);
    engine::Rigidbody* body = rBody.Get();
    if (body) {
        xForm = &body->GetTransform();
        // A "COM" object below the body takes precedence over "Body/COM" below the car. Its local
        // position is used, so it must be a direct child of the body to be right.
        if (engine::SceneObject* com = body->Owner().Find("COM")) body->SetCenterOfMass(com->GetTransform().LocalPosition());
        else if (engine::SceneObject* c = Owner().Find("Body/COM")) body->SetCenterOfMass(c->GetTransform().LocalPosition());
        colliderRoot = body->Owner().FindChild("Collision");
        // The body moves away from the car's root while driving; Reset uses this pose to bring it
        // back.
        bodyLocalPosition = body->GetTransform().LocalPosition();
        bodyLocalRotation = body->GetTransform().LocalRotation();
    }
    explosion = Owner().GetComponentInChildren<ExplosionTrigger>(true);
    mesh = Owner().Find("Body/Mesh");
    mySound = Owner().GetComponentInChildren<engine::AudioSource>(true);
    // The horn replaces the source's clip, so the engine's own is kept for Reset to restore.
    if (engine::AudioSource* s = mySound.Get()) engineSound = s->clip;
    for (WheelTraffic* w : Owner().GetComponentsInChildren<WheelTraffic>(true)) {
        w->parentRigidbody = body;
        w->myVehicle = this;
        wheels.emplace_back(w);
    }
}

void VehicleTraffic::OnEnable() {
    Reset();
    // Depends on Place having set endPoint before activation. It selects the direction in which
    // CheckEndPoint compares x.
    spawnedLeftSide = endPoint.x < 0;
    if (usingPath && !pathController) pathController = GetComponent<VehicleTrafficPathController>();
}

// Undoes a crash, an explosion and the last drive, because the same car object serves many trips.
void VehicleTraffic::Reset() {
    crashed = false;
    StopRoutine(horn);
    if (engine::AudioSource* s = mySound.Get()) {
        if (s->clip != engineSound) s->clip = engineSound;
        if (engineSound && s->loop && !s->IsPlaying()) s->Play();
    }
    if (engine::SceneObject* m = mesh.Get()) m->SetActive(true);
    if (engine::SceneObject* c = colliderRoot.Get()) c->SetActive(true);
    steeringAngle = 0;
    engine::Rigidbody* body = rBody.Get();
    if (!body) return;
    // Place moved the root, so restoring the local pose brings the body to the new start. The
    // physics pose is then set from the resulting world pose, and the velocity uses the new
    // forward direction, so this must come first.
    body->GetTransform().SetLocalPose(bodyLocalPosition, bodyLocalRotation);
    body->SetIsKinematic(false);
    body->SetDetectCollisions(true);
    body->SetPosition(body->GetTransform().Position());
    body->SetRotation(body->GetTransform().Rotation());
    body->SetAngularVelocity(glm::vec3(0));
    body->SetVelocity(body->GetTransform().Forward() * (GameManager::gameStarted ? startVelocity : 44.0f));
}

void VehicleTraffic::Update() {
    // Cars on a path end in Steer when they reach their last node.
    if (!usingPath) CheckEndPoint();
}

void VehicleTraffic::CheckEndPoint() {
    engine::Transform* t = xForm.Get();
    if (!t || !Owner().ActiveSelf()) return;
    glm::vec3 p = t->Position();
    if (GameManager::gameStarted) {
        // The end is passed moving outward: with endPoint.x = -60 the car ends below -60, with 60
        // it ends above 60.
        if (spawnedLeftSide ? p.x < endPoint.x : p.x > endPoint.x) EndLife();
        return;
    }
    engine::Transform* marker = endPointXForm.Get();
    engine::Transform* space = marker ? marker->Parent() : nullptr;
    // Outside a run progress is measured along z in the space of the marker's parent, where the
    // marker's local position is also expressed, so the test holds however the section is placed
    // or turned.
    if (marker && space && space->InverseTransformPoint(p).z >= marker->LocalPosition().z) EndLife();
}

// A car with a spawner must leave through it, or activeVehicles would stay too high and block
// later spawns. A car without one, or without a body, just switches itself off.
void VehicleTraffic::EndLife() {
    if (TrafficSpawner* spawner = mySpawner.Get(); spawner && rBody)
        spawner->EndTriggerReached(rBody->Owner());
    else
        Owner().SetActive(false);
}

void VehicleTraffic::Crash(bool explode) {
    if (explode) {
        if (ExplosionTrigger* e = explosion.Get()) e->Explode();
        else OnExploded();
    } else if (!crashed) {
        StopRoutine(horn);
        horn = StartRoutine(HonkHorn());
    }
    // Set last because the branch above reads the earlier value: a second crash without an
    // explosion does not restart the horn.
    crashed = true;
}

// Reached through the trigger's hook, or directly from Crash if the car has no trigger. The object
// stays active, with its parts hidden and silent, until the car ends its life; Reset brings them
// back.
void VehicleTraffic::OnExploded() {
    crashed = true;
    if (engine::SceneObject* c = colliderRoot.Get()) c->SetActive(false);
    if (engine::SceneObject* m = mesh.Get()) m->SetActive(false);
    if (engine::AudioSource* s = mySound.Get()) s->Stop();
}

engine::Routine VehicleTraffic::HonkHorn() {
    if (engine::AudioSource* s = mySound.Get()) {
        s->clip = hornSound;
        if (hornSound) s->Play();
    }
    co_await engine::Seconds{hornDuration};
    // The source is fetched again, since the reference may have gone empty during the wait.
    if (engine::AudioSource* s = mySound.Get()) s->Stop();
}

// ---------------------------------------------------------------- WheelTraffic

void WheelTraffic::Describe(engine::Fields<WheelTraffic>& f) {
    f.Field("steeringWheel", &WheelTraffic::steeringWheel);
    f.Field("wheelPoseLerpRate", &WheelTraffic::wheelPoseLerpRate);
}

void WheelTraffic::Awake() {
    wheel = GetComponent<engine::WheelCollider>();
    wheelMeshxForm = ChildTransform(Owner(), "Mesh");
}

void WheelTraffic::Update() {
    engine::WheelCollider* w = wheel.Get();
    VehicleTraffic* car = myVehicle.Get();
    if (!w) return;
    if (steeringWheel && car) w->steerAngle = car->steeringAngle;
    if (engine::Transform* m = wheelMeshxForm.Get()) {
        glm::vec3 position;
        glm::quat rotation;
        w->GetWorldPose(position, rotation);
        // Eases the visible wheel toward the simulated pose: a rate of 10 at 0.02 s covers a fifth
        // of the gap. The clamp keeps a long frame from overshooting it.
        float k = std::clamp(wheelPoseLerpRate * static_cast<float>(engine::Time::deltaTime), 0.0f, 1.0f);
        m->SetPositionAndRotation(glm::mix(m->Position(), position, k), glm::slerp(m->Rotation(), rotation, k));
    }
}

void WheelTraffic::FixedUpdate() {
    engine::WheelCollider* w = wheel.Get();
    VehicleTraffic* car = myVehicle.Get();
    engine::Rigidbody* body = parentRigidbody.Get();
    if (!w || !car) return;
    // A crashed car brakes on every wheel before the ground test, so this holds for wheels in the
    // air too.
    if (car->crashed) {
        w->brakeTorque = car->brakeTorque;
        w->motorTorque = 0;
        return;
    }
    w->brakeTorque = 0;
    engine::WheelHit hit;
    if (!w->GetGroundHit(hit)) return;
    if (car->usingPath) {
        // The speed limit is already in this value: the controller sets it to 0 at the node's
        // target speed.
        w->motorTorque = car->motorTorque;
    } else if (body && body->Speed() < car->startVelocity) {
        // Besides the wheel torque, the same number is applied as a force at the contact point.
        // Each grounded wheel adds its own, so the total push grows with the wheels on the ground.
        body->AddForceAtPosition(w->GetTransform().Forward() * car->motorTorque, hit.point);
        w->motorTorque = car->motorTorque;
    }
}

}  // namespace vg
