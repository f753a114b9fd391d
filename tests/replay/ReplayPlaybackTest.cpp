/*
 * Records scripted runs with real physics through the manager, saves them to bytes, loads them
 * back and plays them on fresh vehicles. RecordRun is the source for both tests: one watches fifty
 * seeded runs to their end, the other races a single recording as a ghost against a slower player.
 * The manager reaches the vehicles through hooks that return a StandIn's targets, and those
 * targets count the events that playback fires. A run needs the order StartRun, gameStarted,
 * NotifyOnGameStart, stepping, NotifyOnGameEnd, AbsoluteEnd. Both tests keep one world throughout,
 * so used vehicles must be destroyed before the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/physics/Collider.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "replay/GruvelReplayManager.h"
#include "replay/ReplayFixtures.h"
#include "run/GameManager.h"
#include "ReplayStandIn.h"

using Manager = vg::GruvelReplayManager;

namespace {

// The player's text for a key.
std::string T(const char* key) { return vg::Translation::Get(key); }

using vgtest::StandIn;

// Builds a world at 50 frames per second, which matches the 0.02 s that the scripted run adds per
// frame. The ground box is 1 high and centred at -0.5, so its top lies at height 0, and it reaches
// from z = -500 to 3500. The caller owns the returned world.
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

// What one run leaves for comparison. The times are on the replay's clock, and -1 in crashTime
// means that the run ended without a crash.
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
    // The crash falls between 3 and 7 s. At 22 m/s even the earliest one comes after about 66 m,
    // which is why the test may demand more than 50 m from each seed.
    std::uniform_real_distribution<float> crashAt(3.0f, 7.0f), turn(-1, 1);
    float crashTime = crashAt(rng), t = 0, restFor = 0;
    float target = turn(rng);
    Recorded out;
    // The limit of 3000 frames is 60 s, a way out in case the thrown rider does not settle.
    for (int frame = 0; frame < 3000; ++frame) {
        if (!player.crashed) {
            // A new steering target is drawn each half second, and the steering closes a fifth of
            // the gap per frame, which gives smooth turns that depend on the seed alone.
            if (frame % 25 == 0) target = turn(rng);
            player.steering += (target - player.steering) * 0.2f;
            player.steering = std::clamp(player.steering, -1.0f, 1.0f);
            // Frame 60 is 1.2 s into the run, before the earliest crash. The peak lasts a single
            // frame, since the next one moves back toward the target: with a target of 0 it falls
            // to 0.8.
            if (frame == 60) player.steering = 1.0f;  // full lock once
            player.Drive();
            if (t >= crashTime) {
                player.Crash(rng);
                Manager::RecordPlayerCrash();
                out.crashTime = replay->GetReplayTime();
            }
        } else {
            // The time below 0.2 m/s has to be unbroken; one faster frame starts it again from 0.
            // So a bounce with a slow moment at its top does not count as rest.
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
    // Ending the run makes the recording the previous replay. Its values must be copied out before
    // AbsoluteEnd, which clears the previous replay.
    Manager::NotifyOnGameEnd();
    vg::GameManager::gameStarted = false;
    auto recorded = Manager::previousReplay();
    out.distance = recorded->distance;
    out.restTime = recorded->torsoRestedTimestamp;
    // A failed save becomes an empty file, which the caller asserts against.
    out.file = recorded->SaveDataToMemory().value_or(std::vector<uint8_t>{});
    Manager::AbsoluteEnd();
    // The hook refers to the local player and would dangle after the return. The vehicles go too,
    // because the next ones are created at the same starting place.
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
        // The watcher starts at the same place as the recorded player, but nothing calls Drive on
        // it; its motion comes from the replay.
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
            // The events are polled once per frame and stamped on their first sighting. The
            // tolerance of 0.15 s used below is seven and a half frames.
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
        // Looks for the one-frame peak that RecordRun forced, which a recording that smoothed or
        // missed short peaks would lose.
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

// A race: the ghost is created for the replay, plays its recording ahead of the player under
// the catch-up clock, fires none of the watched run's events, and the feedback texts come once.
TEST(ReplayPlayback, TheGhostRacesAheadOfThePlayerAndTheFeedbackComesOnce) {
    std::unique_ptr<engine::testing::World> world(MakeWorld());
    Manager::ResetForTests();
    Manager::Create();
    vgtest::PackagedWorldRecord();
    Recorded recorded = RecordRun(*world, 7);
    auto raced = std::make_shared<vg::GruvelReplay>();
    ASSERT_TRUE(raced->LoadDataFromMemory(recorded.file, false));
    // Added after loading, so it is in the raced replay and not in the recorded bytes. The
    // lighting counter further down must stay at 0 despite it.
    raced->dayNightRecorder->AddItem(1.0f, true);  // a switch the ghost must not play

    StandIn player(*world, "Racer", 0);
    player.speed = 16;  // slower than the ghost's run: the catch-up holds it back
    // The StandIn lives on the heap because its targets hold its address. The hook fills this
    // pointer, and the test reads the ghost through it after StartRun.
    std::unique_ptr<StandIn> ghost;
    vg::GruvelReplay::Hooks::createGhost = [&](const vg::GruvelReplay&) {
        ghost = std::make_unique<StandIn>(*world, "Ghost", 0);
        return ghost->targets;
    };
    int lightingChanges = 0;
    vg::GruvelReplay::Hooks::changeLighting = [&](bool) { ++lightingChanges; };
    std::vector<std::string> feedback;
    auto sub = Manager::onDisplayFeedbackText.Subscribe([&](const std::string& text) { feedback.push_back(text); });
    Manager::Hooks::playerVehicle = [&] { return player.targets; };
    float startZ = player.Pelvis().Position().z;

    Manager::ChallengeThisReplayNext(raced);
    Manager::StartRun();
    ASSERT_EQ(Manager::state, Manager::State::Challenging);
    ASSERT_TRUE(ghost);
    EXPECT_TRUE(ghost->Body().IsKinematic());
    EXPECT_FALSE(ghost->Pelvis().Owner().GetComponent<engine::Collider>()->Enabled()) << "the riding ghost touches nothing";
    vg::GameManager::gameStarted = true;
    Manager::NotifyOnGameStart();
    float minLead = 1e9f, maxLead = -1e9f;
    // 1500 frames are 30 s. At 16 m/s the player covers about 480 m, far enough to pass a
    // recording whose crash comes after 7 s at the latest.
    for (int frame = 0; frame < 50 * 30; ++frame) {
        player.Drive();
        vg::GameData::travelledDistance = player.Pelvis().Position().z - startZ;
        world->Step(1);
        float lead = ghost->Body().Position().z - player.Body().Position().z;
        // The first three seconds are left out: both cars start at the same spot, and the clock
        // needs time to open the gap. After the crash the ghost's car stands still, so the lead no
        // longer says anything about catching up. The limits of 10 and 45 leave some room around
        // the 15 to 40 that GhostTarget aims for.
        if (frame > 150 && !ghost->crashed) {
            minLead = std::min(minLead, lead);
            maxLead = std::max(maxLead, lead);
        }
    }
    EXPECT_GE(minLead, 10.0f) << "the ghost stays ahead";
    EXPECT_LE(maxLead, 45.0f) << "but not out of sight";
    EXPECT_EQ(ghost->crashes, 1) << "its rider is thrown at the recorded moment";
    EXPECT_EQ(ghost->rests, 0) << "a ghost ends no run";
    EXPECT_EQ(lightingChanges, 0) << "nor switches the player's lighting";
    for (auto* collider : player.car->GetComponentsInChildren<engine::Collider>(true))
        for (auto* own : ghost->car->GetComponentsInChildren<engine::Collider>(true))
            EXPECT_TRUE(engine::Physics::GetIgnoreCollision(*own, *collider)) << "its collisions ignore the player";
    for (auto* collider : player.car->GetComponentsInChildren<engine::Collider>(true))
        for (auto* own : ghost->pelvis->GetComponentsInChildren<engine::Collider>(true))
            EXPECT_TRUE(engine::Physics::GetIgnoreCollision(*own, *collider)) << "nor does its rider";
    EXPECT_EQ(feedback, (std::vector<std::string>{T("ghosts.yourghost.start"), T("ghosts.yourghost.defeated")}));
    EXPECT_GT(vg::GameData::travelledDistance, recorded.distance);

    // Still before the resets, because the previous and ghost replays compared here are manager
    // state that ResetForTests clears.
    Manager::NotifyOnGameEnd();
    EXPECT_EQ(Manager::previousGhostReplay(), raced);
    EXPECT_EQ(Manager::previousBestReplay(), Manager::previousReplay()) << "the player drove further";
    vg::GameManager::gameStarted = false;
    vg::GameData::travelledDistance = 0;
    Manager::ResetForTests();
    vg::GruvelReplay::Hooks::Reset();
}
