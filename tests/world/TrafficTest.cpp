#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "../run/RunFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"
#include "engine/random/SeededRandom.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "run/VehicleAbilityManager.h"
#include "run/abilities/Weapons.h"
#include "world/RoadTriggers.h"
#include "world/WorldHooks.h"
#include "world/hazards/Traffic.h"

namespace {

std::shared_ptr<engine::Template> CarTemplate(const char* name) {
    return engine::Resources::Load<engine::Template>(std::string("Gruvel/Traffic/") + name);
}

glm::quat Yaw(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)); }

// A crossing on flat ground with the packaged cars: a spawner whose two side start positions face
// each other across x = 0, each end marker 96 m ahead of its start; or, with `nodes`, a spawner
// with one path of that many nodes along +z.
class Traffic : public ::testing::Test {
protected:
    engine::testing::World world;
    engine::SceneObject* root = nullptr;
    vg::TrafficSpawner* spawner = nullptr;
    std::vector<vg::PathNode*> nodes;
    int seedsAsked = 0;
    std::vector<int> seedsReported;
    int recordedSeed = -1;

    void SetUp() override {
        vg::GameManager::gameStarted = true;
        vg::TrafficSpawner::onGetSeed = [this] {
            ++seedsAsked;
            return recordedSeed;
        };
        vg::TrafficSpawner::onSetSeed = [this](int seed) { seedsReported.push_back(seed); };
        auto& ground = world.Create("Ground");
        ground.SetLayer(engine::Layers::NameToLayer("Ground"));
        ground.GetTransform().SetPosition({0, -0.5f, 0});
        ground.AddComponent<engine::BoxCollider>().SetSize({400, 1, 400});
    }
    void TearDown() override {
        vg::GameManager::gameStarted = false;
        vg::TrafficSpawner::onGetSeed = {};
        vg::TrafficSpawner::onSetSeed = {};
        vg::WorldHooks::Reset();
    }

    void Build(int maxActive, std::vector<const char*> cars, int pathNodes = 0) {
        root = &world.Create("TrafficSpawner");
        root->SetActive(false);
        auto side = [&](const char* name, float x, float z, float yaw) {
            auto& start = world.Create(name, root);
            start.GetTransform().SetPositionAndRotation({x, 0.3f, z}, Yaw(yaw));
            world.Create("EndPoint", &start).GetTransform().SetLocalPosition({0, 0, 96});
        };
        side("LeftSideStartPosition", -48, -2, 90);
        side("RightSideStartPosition", 48, 2, -90);
        world.Create("Vehicles", root);
        if (pathNodes > 0) {
            auto& paths = world.Create("Paths", root);
            auto& path = world.Create("Lane", &paths);
            for (int i = 0; i < pathNodes; ++i) {
                auto& n = world.Create("Node" + std::to_string(i), &path);
                n.GetTransform().SetPositionAndRotation({2, 0.35f, 10.0f + 12.0f * i}, Yaw(0));
                nodes.push_back(&n.AddComponent<vg::PathNode>());
                nodes.back()->targetVelocity = 9;
                nodes.back()->motorTorque = 600;
            }
            path.AddComponent<vg::TrafficNodePath>();
        }
        spawner = &root->AddComponent<vg::TrafficSpawner>();
        spawner->maxActiveVehicles = maxActive;
        for (const char* c : cars) spawner->vehicleTemplates.vornyFields.push_back(CarTemplate(c));
    }
    void Start() {
        root->SetActive(true);
        world.Step();
    }
    std::vector<vg::VehicleTraffic*> ActiveCars() const {
        std::vector<vg::VehicleTraffic*> cars;
        for (auto& v : spawner->vehicles)
            if (v && v->ActiveSelf()) cars.push_back(v->GetComponent<vg::VehicleTraffic>());
        return cars;
    }
    // One line per car sent out: when, which template, from where.
    struct Spawned {
        int frame;
        std::string car;
        int side;
        bool operator==(const Spawned&) const = default;
    };
    std::vector<Spawned> Watch(double seconds) {
        std::vector<Spawned> seen;
        std::vector<bool> was(spawner->vehicles.size(), false);
        // A fixed count of frames, so two watches of the same traffic line up exactly.
        const int frames = static_cast<int>(seconds * 60);
        for (int frame = 1; frame <= frames; ++frame) {
            world.Step();
            EXPECT_LE(spawner->activeVehicles, spawner->maxActiveVehicles);
            EXPECT_EQ(static_cast<int>(ActiveCars().size()), spawner->activeVehicles);
            for (size_t i = 0; i < spawner->vehicles.size(); ++i) {
                bool on = spawner->vehicles[i]->ActiveSelf();
                if (on && !was[i])
                    seen.push_back({frame, spawner->vehicles[i]->Name(),
                                    spawner->vehicles[i]->GetComponent<vg::VehicleTraffic>()->xForm->Position().x > 0 ? 1 : -1});
                was[i] = on;
            }
        }
        return seen;
    }
};

}  // namespace

// The first draw picks the side: at least 0.5 sends the first car from the right, and straight
// cars alternate sides after that. The spawner never has more than its limit out, its count
// matches the cars on the road, and cars leave at their end markers.
TEST_F(Traffic, StraightCarsAlternateSidesAndKeepToTheLimit) {
    recordedSeed = 20240;
    bool right = engine::SeededRandom(recordedSeed).NextDouble() >= 0.5;
    Build(2, {"Car", "Van", "Truck"});
    Start();
    world.Step();
    ASSERT_EQ(ActiveCars().size(), 1u) << "the first car goes at once";
    EXPECT_EQ(ActiveCars()[0]->xForm->Position().x > 0, right);
    auto seen = Watch(40);
    ASSERT_GE(seen.size(), 4u) << "cars keep coming as others leave";
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].side, (i % 2 == 0) == right ? 1 : -1) << i;
    EXPECT_TRUE(seedsReported.empty()) << "a recorded seed is not reported again";
    EXPECT_EQ(seedsAsked, 1);
}

// The same seed gives the same cars, sides and moments; a recorded seed reproduces a fresh one.
TEST_F(Traffic, TheSameSeedGivesTheSameTraffic) {
    Build(2, {"Car", "Van", "Truck", "Tractor"});
    Start();
    auto first = Watch(30);
    ASSERT_EQ(seedsReported.size(), 1u) << "one fresh seed per enable";
    // A replay meets the traffic again in a new scene: a new spawner with the recorded seed.
    engine::SceneObject::DestroyImmediate(root);
    world.Step();
    recordedSeed = seedsReported[0];
    Build(2, {"Car", "Van", "Truck", "Tractor"});
    Start();
    auto again = Watch(30);
    // The first watch began one frame after the start: the same lead-in for the second.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, again);
    EXPECT_EQ(seedsReported.size(), 1u);
    EXPECT_EQ(seedsAsked, 2) << "one seed per enable";
}

// Each enable asks once and reports its fresh seed once; a spawner kept out of replays never
// calls either hook.
TEST_F(Traffic, SeedsPerEnableAndNoRecording) {
    Build(1, {"Car"});
    Start();
    root->SetActive(false);
    root->SetActive(true);
    world.Step();
    EXPECT_EQ(seedsAsked, 2);
    EXPECT_EQ(seedsReported.size(), 2u);

    root->SetActive(false);
    spawner->bNoReplayRecording = true;
    root->SetActive(true);
    world.Step();
    world.Step();
    EXPECT_EQ(seedsAsked, 2);
    EXPECT_EQ(seedsReported.size(), 2u);
    EXPECT_EQ(ActiveCars().size(), 1u) << "it still spawns";
}

// A limit above the number of templates drops to it for good, also after a theme change; a
// spawner with no templates or a limit of 0 spawns nothing and never stalls a frame.
TEST_F(Traffic, LimitsFollowTheTemplates) {
    Build(3, {"Car", "Van"});
    Start();
    world.Step();
    EXPECT_EQ(spawner->maxActiveVehicles, 2);
    EXPECT_EQ(spawner->vehicles.size(), 2u);
    int theme = 2;
    vg::WorldHooks::themeIndex = [&theme] { return theme; };
    root->SetActive(false);
    root->SetActive(true);
    world.Step();
    EXPECT_EQ(spawner->lastTheme, 2) << "the pool was rebuilt for the new theme";
    EXPECT_EQ(spawner->maxActiveVehicles, 2);
    Watch(10);
}

TEST_F(Traffic, AnEmptyOrZeroLimitSpawnerWaitsWithoutStalling) {
    Build(2, {}, 4);
    Start();
    for (int i = 0; i < 120; ++i) world.Step();
    EXPECT_EQ(spawner->maxActiveVehicles, 0);
    EXPECT_TRUE(ActiveCars().empty());
    root->SetActive(false);

    auto& other = world.Create("Other");
    other.SetActive(false);
    root = &other;
    world.Create("Vehicles", root);
    auto& paths = world.Create("Paths", root);
    auto& path = world.Create("Lane", &paths);
    world.Create("Node0", &path).AddComponent<vg::PathNode>();
    world.Create("Node1", &path).AddComponent<vg::PathNode>();
    path.AddComponent<vg::TrafficNodePath>();
    spawner = &other.AddComponent<vg::TrafficSpawner>();
    spawner->maxActiveVehicles = 0;
    spawner->vehicleTemplates.vornyFields = {CarTemplate("Car")};
    Start();
    for (int i = 0; i < 120; ++i) world.Step();  // a filling loop that never yields would hang here
    EXPECT_TRUE(ActiveCars().empty());
    EXPECT_FALSE(spawner->prePopulate);
}

// End triggers act on their own spawner's active cars only, and the count drops once per car
// even when the end test and the trigger both end it.
TEST_F(Traffic, EndTriggersActOnlyOnTheirOwnCarsOnce) {
    Build(1, {"Car"});
    Start();
    world.Step();
    ASSERT_EQ(ActiveCars().size(), 1u);
    vg::VehicleTraffic* car = ActiveCars()[0];

    auto& gate = world.Create("EndGate");
    gate.GetTransform().SetPosition({0, 1, 0});
    auto& box = gate.AddComponent<engine::BoxCollider>();
    box.SetIsTrigger(true);
    box.SetSize({2, 4, 30});
    auto& trigger = gate.AddComponent<vg::TrafficEndTrigger>();
    trigger.mySpawner = spawner;

    // The player's body (a parent with a body below it) drives through: nothing happens to it.
    auto& player = world.Create("Player");
    auto& playerBody = world.Create("Body", &player);
    playerBody.GetTransform().SetPosition({0, 1, 40});
    playerBody.AddComponent<engine::BoxCollider>().SetSize({1.8f, 1.2f, 4});
    auto& rb = playerBody.AddComponent<engine::Rigidbody>();
    rb.SetIsKinematic(true);
    for (int i = 0; i < 40; ++i) {
        rb.MovePosition(playerBody.GetTransform().Position() + glm::vec3(0, 0, -2));
        world.Step();
    }
    EXPECT_TRUE(player.ActiveSelf());
    EXPECT_EQ(spawner->activeVehicles, 1);

    // The car crosses the gate: it leaves, once.
    double end = engine::Time::time + 5;
    while (car->Owner().ActiveSelf() && engine::Time::time < end) world.Step();
    EXPECT_FALSE(car->Owner().ActiveSelf());
    EXPECT_EQ(spawner->activeVehicles, 0);
    car->EndLife();
    spawner->EndTriggerReached(car->rBody->Owner());
    EXPECT_EQ(spawner->activeVehicles, 0);
}

// Three cars and three templates: all three are out one frame after the run starts, each one
// node before a distinct free node; a car whose free node is the first, or that finds none
// free, starts at the first node heading for the second.
TEST_F(Traffic, PathCarsStartOnValidNodes) {
    Build(3, {"Car", "Van", "Tractor"}, 8);
    nodes[3]->disableSpawn = true;
    Start();
    world.Step();
    auto cars = ActiveCars();
    ASSERT_EQ(cars.size(), 3u);
    std::vector<int> heading;
    for (vg::VehicleTraffic* car : cars) {
        ASSERT_TRUE(car->usingPath);
        auto* controller = car->pathController.Get();
        ASSERT_NE(controller, nullptr);
        int index = controller->currentNodeIndex;
        ASSERT_GE(index, 1);
        ASSERT_LT(index, 8);
        heading.push_back(index);
        glm::vec3 start = nodes[static_cast<size_t>(index - 1)]->GetTransform().Position();
        EXPECT_LT(glm::distance(car->xForm->Position(), start), 3.0f) << index;
    }
    std::sort(heading.begin(), heading.end());
    EXPECT_EQ(std::unique(heading.begin(), heading.end()), heading.end()) << "distinct free nodes";

    // The lane fills up again on each enable: the marks of the last enable are gone.
    root->SetActive(false);
    for (vg::PathNode* n : nodes) EXPECT_FALSE(n->occupied);
    for (size_t i = 1; i < nodes.size(); ++i) nodes[i]->disableSpawn = true;
    root->SetActive(true);
    world.Step();
    world.Step();
    cars = ActiveCars();
    ASSERT_EQ(cars.size(), 3u);
    for (vg::VehicleTraffic* car : cars) {
        EXPECT_EQ(car->pathController->currentNodeIndex, 1) << "node 0 or none free: from the first node to the second";
        EXPECT_LT(glm::distance(car->xForm->Position(), nodes[0]->GetTransform().Position()), 3.0f);
    }
}

// A path car drives to its last node and leaves, freeing its slot; the next car comes from the
// first node after the running delay.
TEST_F(Traffic, APathCarLeavesAtItsLastNode) {
    Build(1, {"Car"}, 4);
    spawner->minSpawnDelay = spawner->maxSpawnDelay = 0.5f;
    Start();
    world.Step();
    ASSERT_EQ(ActiveCars().size(), 1u);
    vg::VehicleTraffic* car = ActiveCars()[0];
    double end = engine::Time::time + 20;
    while (car->Owner().ActiveSelf() && engine::Time::time < end) world.Step();
    ASSERT_FALSE(car->Owner().ActiveSelf()) << "it reached the end of its path";
    EXPECT_TRUE(car->pathController->endOfPath);
    EXPECT_GT(car->xForm->Position().z, 36.0f) << "it drove along the lane";
    EXPECT_LT(std::abs(car->xForm->Position().x - 2), 1.5f) << "and kept to it";
    EXPECT_EQ(spawner->activeVehicles, 0);
    end = engine::Time::time + 2;
    while (ActiveCars().empty() && engine::Time::time < end) world.Step();
    ASSERT_EQ(ActiveCars().size(), 1u);
    EXPECT_LT(glm::distance(ActiveCars()[0]->xForm->Position(), nodes[0]->GetTransform().Position()), 3.0f);
}

// ---- with the player's vehicle and the real physics ----

namespace {

// A packaged car parked across the lane ahead of the launched vehicle.
vg::VehicleTraffic& ParkAhead(runtest::RunWorld& run, const char* name, float ahead) {
    auto& holder = run.world->Create("Parked");
    holder.SetActive(false);
    glm::vec3 p = run.Body().Position();
    holder.GetTransform().SetPositionAndRotation({p.x, p.y - 0.2f, p.z + ahead}, Yaw(90));
    engine::SceneObject* car = engine::Instantiate(*CarTemplate(name), &holder);
    auto* traffic = car->GetComponent<vg::VehicleTraffic>();
    traffic->startVelocity = 0;
    traffic->endPoint = {1000, 0, 0};  // it stays where it is parked
    holder.SetActive(true);
    return *traffic;
}

}  // namespace

TEST(TrafficRun, AHardHitCrashesThePlayerAndTheCarHonks) {
    runtest::RunWorld run(4);
    ASSERT_TRUE(run.Launch());
    vg::VehicleTraffic& car = ParkAhead(run, "Van", 30);
    run.RunWhile(5, [&] { return !run.Car().crashed; });
    EXPECT_TRUE(run.Car().crashed);
    EXPECT_EQ(run.Car().crashCause, "traffic");
    EXPECT_TRUE(car.crashed);
    EXPECT_TRUE(car.mesh->ActiveSelf()) << "it honks instead of exploding";
    EXPECT_EQ(car.mySound->clip, car.hornSound);
}

TEST(TrafficRun, UnderAShieldTheCarExplodesAndThePlayerDrivesOn) {
    runtest::RunWorld run(4);
    ASSERT_TRUE(run.Launch());
    vg::VehicleAbilityManager::instance->ActivateAbility(vg::Vehicle::Shield, 0);
    vg::VehicleTraffic& car = ParkAhead(run, "Car", 30);
    float startZ = run.Body().Position().z;
    run.RunWhile(4, [&] { return !car.crashed; });
    ASSERT_TRUE(car.crashed);
    EXPECT_FALSE(car.mesh->ActiveSelf());
    EXPECT_TRUE(car.explosion->FX->ActiveSelf()) << "the burning wreck shows";
    EXPECT_FALSE(car.colliderRoot->ActiveSelf());
    run.RunWhile(1, [] { return true; });
    EXPECT_FALSE(run.Car().crashed);
    EXPECT_GT(run.Body().Position().z, startZ + 35) << "through the car's place";
    EXPECT_GT(run.Speed(), 12.0f);
}

TEST(TrafficRun, AMissileExplodesACarAhead) {
    runtest::RunWorld run(4);
    ASSERT_TRUE(run.Launch());
    run.world->Step();
    vg::VehicleTraffic& car = ParkAhead(run, "Truck", 26);
    car.GetTransform().SetPosition(car.GetTransform().Position() + glm::vec3(-5.0f, 0, 0));
    car.Reset();
    vg::VehicleAbilityManager::instance->ActivateAbility(vg::Vehicle::Missiles, 0);
    run.RunWhile(4, [&] { return !car.crashed; });
    EXPECT_TRUE(car.crashed);
    EXPECT_FALSE(car.mesh->ActiveSelf());
}
