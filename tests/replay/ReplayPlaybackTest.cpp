#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "data/GameData.h"
#include "replay/GruvelReplayManager.h"
#include "replay/ReplayFixtures.h"
#include "run/GameManager.h"

using Manager = vg::GruvelReplayManager;

namespace {

// A stand-in for the run's vehicle and rider built from the real physics: a box car driven along
// +z by a seeded steering, and a rider of a pelvis with limbs as its transform children, carried
// on the car until the crash throws it.
struct StandIn {
    engine::SceneObject* car = nullptr;
    engine::SceneObject* pelvis = nullptr;
    std::vector<engine::SceneObject*> limbObjects;
    std::shared_ptr<vg::ReplayTargets> targets = std::make_shared<vg::ReplayTargets>();
    float steering = 0;
    bool crashed = false;
    int crashes = 0, rests = 0, endings = 0;
    std::vector<float> playedSteering;

    StandIn(engine::testing::World& world, const std::string& name, float startX) {
        car = &world.Create(name);
        car->GetTransform().SetPosition({startX, 0.5f, 0});
        auto& body = car->AddComponent<engine::Rigidbody>();
        body.SetMass(1000);
        body.SetUseGravity(false);
        car->AddComponent<engine::BoxCollider>().SetSize({1.8f, 1, 4});
        pelvis = &world.Create(name + "Pelvis");
        pelvis->GetTransform().SetPosition({startX, 1.6f, 0});
        auto& pelvisBody = pelvis->AddComponent<engine::Rigidbody>();
        pelvisBody.SetIsKinematic(true);
        pelvisBody.SetMass(20);
        pelvis->AddComponent<engine::BoxCollider>().SetSize({0.4f, 0.3f, 0.3f});
        for (glm::vec3 offset : {glm::vec3(0, 0.45f, 0), glm::vec3(0.15f, -0.45f, 0), glm::vec3(-0.15f, -0.45f, 0)}) {
            auto* limb = &world.Create(name + "Limb", pelvis);
            limb->GetTransform().SetLocalPosition(offset);
            auto& limbBody = limb->AddComponent<engine::Rigidbody>();
            limbBody.SetIsKinematic(true);
            limbBody.SetMass(5);
            limb->AddComponent<engine::BoxCollider>().SetSize({0.2f, 0.5f, 0.2f});
            limbObjects.push_back(limb);
        }
        targets->body = &body;
        targets->pelvis = &pelvisBody;
        targets->limbs.emplace_back(&pelvisBody);
        for (auto* limb : limbObjects) targets->limbs.emplace_back(limb->GetComponent<engine::Rigidbody>());
        targets->getSteering = [this] { return steering; };
        targets->setSteering = [this](float v) {
            steering = v;
            playedSteering.push_back(v);
        };
        targets->crash = [this] {
            crashed = true;
            ++crashes;
        };
        targets->crashed = [this] { return crashed; };
        targets->driverRested = [this] { ++rests; };
        targets->endDriverGame = [this] { ++endings; };
    }
    engine::Rigidbody& Body() { return *car->GetComponent<engine::Rigidbody>(); }
    engine::Rigidbody& Pelvis() { return *pelvis->GetComponent<engine::Rigidbody>(); }

    // Driving: the rider rides on the car.
    void Drive() {
        auto& body = Body();
        glm::vec3 v = body.Velocity();
        body.SetVelocity({steering * 6.0f, 0, 22.0f});
        (void)v;
        Pelvis().SetPosition(body.Position() + glm::vec3(0, 1.1f, 0));
    }
    // The crash: the car stops dead, the rider flies on.
    void Crash(std::mt19937& rng) {
        crashed = true;
        Body().SetVelocity(glm::vec3(0));
        Body().SetIsKinematic(true);
        Pelvis().SetIsKinematic(false);
        Pelvis().SetUseGravity(true);
        std::uniform_real_distribution<float> up(3, 8), side(-2, 2);
        Pelvis().SetVelocity({side(rng), up(rng), 18.0f});
        for (auto* limb : limbObjects) limb->GetComponent<engine::Rigidbody>()->SetIsKinematic(false);
    }
};

engine::testing::World* MakeWorld() {
    engine::testing::WorldOptions options;
    options.frameTime = 1.0 / 50;
    auto* world = new engine::testing::World(options);
    auto& ground = world->Create("Ground");
    ground.GetTransform().SetPosition({0, -0.5f, 1500});
    ground.AddComponent<engine::BoxCollider>().SetSize({400, 1, 4000});
    world->Step(1);
    return world;
}

struct Recorded {
    std::vector<uint8_t> file;
    float distance = 0;
    float crashTime = -1;
    float restTime = -1;
};

// One scripted run recorded through the manager, as the run calls it.
Recorded RecordRun(engine::testing::World& world, unsigned seed) {
    std::mt19937 rng(seed);
    StandIn player(world, "Player" + std::to_string(seed), 0);
    float startZ = player.Pelvis().Position().z;
    Manager::Hooks::playerVehicle = [&] { return player.targets; };
    Manager::StartRun();
    vg::GameManager::gameStarted = true;
    Manager::NotifyOnGameStart();
    auto replay = Manager::current;
    std::uniform_real_distribution<float> crashAt(3.0f, 7.0f), turn(-1, 1);
    float crashTime = crashAt(rng), t = 0, restFor = 0;
    float target = turn(rng);
    Recorded out;
    for (int frame = 0; frame < 3000; ++frame) {
        if (!player.crashed) {
            if (frame % 25 == 0) target = turn(rng);
            player.steering += (target - player.steering) * 0.2f;
            player.steering = std::clamp(player.steering, -1.0f, 1.0f);
            if (frame == 60) player.steering = 1.0f;  // full lock once
            player.Drive();
            if (t >= crashTime) {
                player.Crash(rng);
                Manager::RecordPlayerCrash();
                out.crashTime = replay->GetReplayTime();
            }
        } else {
            restFor = player.Pelvis().Speed() < 0.2f ? restFor + 0.02f : 0;
            if (restFor > 1.0f) {
                Manager::NotifyOnRested();
                Manager::PlayerStop();
                break;
            }
        }
        // The run statistics: the rider's way along the road.
        vg::GameData::travelledDistance = player.Pelvis().Position().z - startZ;
        world.Step(1);
        t += 0.02f;
    }
    Manager::NotifyOnGameEnd();
    vg::GameManager::gameStarted = false;
    auto recorded = Manager::previousReplay();
    out.distance = recorded->distance;
    out.restTime = recorded->torsoRestedTimestamp;
    out.file = recorded->SaveDataToMemory().value_or(std::vector<uint8_t>{});
    Manager::AbsoluteEnd();
    Manager::Hooks::playerVehicle = {};
    engine::SceneObject::Destroy(player.car);
    engine::SceneObject::Destroy(player.pelvis);
    return out;
}

}  // namespace

// Every seed: the run recorded, saved, loaded from its bytes and watched on a fresh vehicle ends
// where the recording did, with the crash, the rest and the steering at their recorded moments.
TEST(ReplayPlayback, AWatchedRecordingReachesItsDistanceOnFiftySeeds) {
    std::unique_ptr<engine::testing::World> world(MakeWorld());
    Manager::ResetForTests();
    Manager::Create();
    vgtest::PackagedWorldRecord();  // the road's rule texts, whose hashes the recordings carry
    vg::GruvelReplay::savedAtOverride = 1;
    for (unsigned seed = 1; seed <= 50; ++seed) {
        Recorded recorded = RecordRun(*world, seed);
        ASSERT_FALSE(recorded.file.empty()) << "seed " << seed;
        ASSERT_GT(recorded.distance, 50) << "seed " << seed;

        auto loaded = std::make_shared<vg::GruvelReplay>();
        ASSERT_TRUE(loaded->LoadDataFromMemory(recorded.file, false))
            << "seed " << seed << ", error " << static_cast<int>(loaded->GetError());
        StandIn watcher(*world, "Watcher" + std::to_string(seed), 0);
        float startZ = watcher.Pelvis().Position().z;
        Manager::Hooks::playerVehicle = [&] { return watcher.targets; };
        Manager::ViewThisReplayNext(loaded);
        Manager::StartRun();
        ASSERT_EQ(Manager::state, Manager::State::Playing);
        EXPECT_TRUE(watcher.Body().IsKinematic()) << "a watched vehicle replays motion";
        vg::GameManager::gameStarted = true;
        Manager::NotifyOnGameStart();
        float crashSeen = -1, restSeen = -1;
        // Until the drive is over, and a little more: the rest comes with the last frame.
        for (int frame = 0, after = 0; frame < 3000 && after < 100; ++frame) {
            world->Step(1);
            if (watcher.crashes == 1 && crashSeen < 0) crashSeen = loaded->GetReplayTime();
            if (watcher.rests == 1 && restSeen < 0) restSeen = loaded->GetReplayTime();
            if (watcher.endings > 0) ++after;
        }
        float reached = watcher.Pelvis().Position().z - startZ;
        EXPECT_NEAR(reached, recorded.distance, 1.0f) << "seed " << seed;
        EXPECT_EQ(watcher.crashes, 1) << "seed " << seed;
        EXPECT_NEAR(crashSeen, recorded.crashTime, 0.15f) << "seed " << seed;
        EXPECT_EQ(watcher.rests, 1) << "seed " << seed;
        EXPECT_NEAR(restSeen, recorded.restTime, 0.15f) << "seed " << seed;
        EXPECT_EQ(watcher.endings, 1) << "seed " << seed;
        ASSERT_FALSE(watcher.playedSteering.empty()) << "the steering plays, seed " << seed;
        float maxSteer = *std::max_element(watcher.playedSteering.begin(), watcher.playedSteering.end());
        EXPECT_GT(maxSteer, 0.99f) << "full lock plays as full lock, seed " << seed;
        Manager::NotifyOnGameEnd();
        Manager::AbsoluteEnd();
        vg::GameManager::gameStarted = false;
            Manager::Hooks::playerVehicle = {};
        engine::SceneObject::Destroy(watcher.car);
        engine::SceneObject::Destroy(watcher.pelvis);
        world->Step(1);
    }
    vg::GruvelReplay::savedAtOverride = 0;
    Manager::ResetForTests();
    vg::GruvelReplay::Hooks::Reset();
}
