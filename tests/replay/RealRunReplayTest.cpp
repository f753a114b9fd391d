#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "data/ThemeInfo.h"
#include "data/ThemeMapDatabase.h"
#include "data/VehicleInfo.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "replay/GruvelReplayManager.h"
#include "run/Autopilot.h"
#include "run/RunFixture.h"
#include "world/SecretPrize.h"

using Manager = vg::GruvelReplayManager;
using runtest::RunWorld;

namespace {

// The run driven to its end: the drive, the crash and the rider's rest.
void DriveToRest(RunWorld& run, double seconds = 120) {
    run.RunWhile(seconds, [&] { return !run.Rider().starsCreated; });
}

}  // namespace

// A run of the real game recorded by the manager, saved to its file, loaded, and watched in a
// new game scene on the same road: the watched rider comes to rest where the recorded one did.
TEST(RealRunReplay, ARecordedRunWatchedAgainReachesItsDistance) {
    std::vector<uint8_t> file;
    float recordedDistance = 0, recordedRest = 0;
    {
        Manager::ResetForTests();
        RunWorld run(3, 0);
        ASSERT_TRUE(run.Launch());
        ASSERT_EQ(Manager::state, Manager::State::Recording);
        // A hard right for a second and a half sends the car off the road.
        run.RunWhile(1.5, [&] {
            vg::InputManager::steeringInputValue = 1;
            return true;
        });
        vg::InputManager::steeringInputValue = 0;
        DriveToRest(run);
        ASSERT_TRUE(run.Rider().starsCreated) << "the run ended: crashed " << run.Car().crashed << " (" << run.Car().crashCause
                                              << "), rested " << run.Rider().rested << ", distance "
                                              << vg::GameData::travelledDistance << ", time " << engine::Time::time;
        recordedDistance = vg::GameData::travelledDistance;
        Manager::NotifyOnGameEnd();
        auto recorded = Manager::previousReplay();
        ASSERT_NE(recorded, nullptr);
        EXPECT_NEAR(recorded->distance, recordedDistance, 0.5f);
        recordedRest = recorded->torsoRestedTimestamp;
        EXPECT_GT(recordedRest, 0);
        EXPECT_FALSE(recorded->ragdollRecorder->startStopFrames.empty()) << "the rider's flight is recorded";
        EXPECT_EQ(recorded->ragdollRecorder->LimbCount(), static_cast<int>(run.Rider().limbs.size()));
        file = recorded->SaveDataToMemory().value_or(std::vector<uint8_t>{});
        ASSERT_FALSE(file.empty());
        std::printf("recorded %.1f m over %d frames (%.1f s): %zu bytes\n", recordedDistance, recorded->frameCount,
                    recorded->frameTimestamps.back(), file.size());
        Manager::AbsoluteEnd();
    }
    {
        auto watched = std::make_shared<vg::GruvelReplay>();
        ASSERT_TRUE(watched->LoadDataFromMemory(file, false));
        Manager::ViewThisReplayNext(watched);
        RunWorld run(99, 2);  // another seed and vehicle: road and vehicle come from the replay
        ASSERT_TRUE(run.Launch());
        ASSERT_EQ(Manager::state, Manager::State::Playing);
        EXPECT_TRUE(run.Car().bGhost) << "the watched vehicle replays motion";
        ASSERT_NE(run.Car().vehicleInfo, nullptr);
        EXPECT_EQ(run.Car().vehicleInfo->index, 0) << "the recorded vehicle";
        EXPECT_TRUE(run.Body().IsKinematic());
        DriveToRest(run);
        EXPECT_TRUE(run.Rider().starsCreated) << "the watched drive ends";
        for (int i = 0; i < 100; ++i) run.world->Step();
        float reached = run.Rider().mainBody->GetTransform().Position().z - run.Rider().startingPosition.z;
        EXPECT_NEAR(reached, recordedDistance, 1.0f);
        std::printf("watched: reached %.1f m of %.1f m\n", reached, recordedDistance);
        Manager::NotifyOnGameEnd();
        Manager::AbsoluteEnd();
    }
    Manager::ResetForTests();
}

// The same recording raced: the ghost is the vehicle's ghost template with the ghost rider, it
// plays ahead of the player under the catch-up clock, and none of its colliders meets the
// player's.
TEST(RealRunReplay, ARecordedRunRacedAsAGhost) {
    std::vector<uint8_t> file;
    {
        Manager::ResetForTests();
        RunWorld run(3, 0);
        ASSERT_TRUE(run.Launch());
        run.RunWhile(1.5, [&] {
            vg::InputManager::steeringInputValue = 1;
            return true;
        });
        vg::InputManager::steeringInputValue = 0;
        DriveToRest(run);
        Manager::NotifyOnGameEnd();
        file = Manager::previousReplay()->SaveDataToMemory().value_or(std::vector<uint8_t>{});
        Manager::AbsoluteEnd();
    }
    ASSERT_FALSE(file.empty());
    auto raced = std::make_shared<vg::GruvelReplay>();
    ASSERT_TRUE(raced->LoadDataFromMemory(file, false));
    Manager::ChallengeThisReplayNext(raced);
    RunWorld run(3, 0);
    ASSERT_TRUE(run.Launch());
    ASSERT_EQ(Manager::state, Manager::State::Challenging);
    ASSERT_NE(raced->ghostVehicle, nullptr);
    engine::Rigidbody* ghostBody = raced->ghostVehicle->body.Get();
    ASSERT_NE(ghostBody, nullptr);
    vg::Vehicle* ghostCar = ghostBody->Owner().GetComponentInParent<vg::Vehicle>();
    ASSERT_NE(ghostCar, nullptr);
    EXPECT_TRUE(ghostCar->bGhost);
    EXPECT_TRUE(ghostBody->IsKinematic());
    ASSERT_NE(ghostCar->myDriver.Get(), nullptr);
    EXPECT_TRUE(ghostCar->myDriver->isGhost);
    EXPECT_EQ(ghostCar->myDriver->Owner().Name().rfind("GhostBlue_M", 0), 0u) << ghostCar->myDriver->Owner().Name();
    // Every ghost collider is switched off or ignores every collider of the player's vehicle.
    int live = 0;
    for (auto* own : ghostCar->Owner().GetComponentsInChildren<engine::Collider>(true)) {
        if (!own->IsActiveAndEnabled()) continue;
        ++live;
        for (auto* other : run.Car().Owner().GetComponentsInChildren<engine::Collider>(true))
            ASSERT_TRUE(engine::Physics::GetIgnoreCollision(*own, *other)) << own->Owner().Name() << " / " << other->Owner().Name();
    }
    EXPECT_GT(live, 0) << "its wheels still touch the road";
    // The player drives on straight; the ghost plays its run ahead until it crashes.
    float minLead = 1e9f, maxLead = -1e9f;
    run.RunWhile(12, [&] {
        if (engine::Time::time > 4 && !ghostCar->crashed && !run.Car().crashed) {
            float lead = ghostBody->Position().z - run.Body().Position().z;
            minLead = std::min(minLead, lead);
            maxLead = std::max(maxLead, lead);
        }
        return true;
    });
    EXPECT_GE(minLead, 5.0f);
    EXPECT_LE(maxLead, 50.0f);
    Manager::NotifyOnGameEnd();
    Manager::AbsoluteEnd();
    Manager::ResetForTests();
}

// The traffic of a recorded run: every spawner the run passes draws its seed and the recording
// keeps it; watching the run hands each spawner the recorded seed again, in order, and records
// nothing. The secret prize's eligibility travels the same way.
TEST(RealRunReplay, AWatchedRunMeetsTheRecordedTraffic) {
    std::vector<uint8_t> file;
    std::vector<int> recordedSeeds;
    int seed = 1;
    for (; seed < 40 && recordedSeeds.empty(); ++seed) {
        Manager::ResetForTests();
        RunWorld run(seed, 0);
        auto& session = run.world->Create("RunSession");
        session.AddComponent<vg::Autopilot>();
        ASSERT_TRUE(run.Launch());
        ASSERT_EQ(Manager::state, Manager::State::Recording);
        ASSERT_TRUE(vg::SpecialPrize::onSetEligibility) << "the replay manager fills the prize's slots";
        vg::SpecialPrize::onSetEligibility(true);
        vg::SpecialPrize::onSetEligibility(false);
        EXPECT_EQ(vg::SpecialPrize::onGetEligibility(), -1) << "a recording run draws its own";
        // The map's location of the run's theme, which offers no secret prize.
        const int location = vg::SpecialPrize::Hooks::mapIndex();
        EXPECT_GE(location, 0);
        EXPECT_EQ(location, vg::ThemeMapDatabase::instance()->GetMapIndexForTheme(vg::ThemeInfo::currentIndex()));
        EXPECT_FALSE(vg::SpecialPrize::bUsingSpecialPrizes);
        EXPECT_FALSE(vg::SpecialPrize::CalculateEligibleSpecialPrize());
        run.RunWhile(90, [&] { return !run.Car().crashed; });
        // The rider comes down and the run ends.
        DriveToRest(run, 30);
        Manager::NotifyOnGameEnd();
        auto recorded = Manager::previousReplay();
        ASSERT_NE(recorded, nullptr);
        EXPECT_EQ(recorded->specialPrizeEligibilities, (std::vector<bool>{true, false}));
        recordedSeeds = recorded->trafficSeeds;
        if (!recordedSeeds.empty()) file = recorded->SaveDataToMemory().value_or(std::vector<uint8_t>{});
        Manager::AbsoluteEnd();
    }
    ASSERT_FALSE(recordedSeeds.empty()) << "no run from seed 1 to 39 passed a traffic spawner";
    ASSERT_FALSE(file.empty());
    std::printf("seed %d: %zu traffic seeds recorded\n", seed - 1, recordedSeeds.size());
    for (int s : recordedSeeds) EXPECT_GE(s, 0);

    auto watched = std::make_shared<vg::GruvelReplay>();
    ASSERT_TRUE(watched->LoadDataFromMemory(file, false));
    EXPECT_EQ(watched->trafficSeeds, recordedSeeds) << "the seeds are kept in the replay's file";
    Manager::ViewThisReplayNext(watched);
    RunWorld run(99, 2);
    ASSERT_TRUE(run.Launch());
    ASSERT_EQ(Manager::state, Manager::State::Playing);
    EXPECT_EQ(vg::SpecialPrize::onGetEligibility(), 1);
    EXPECT_EQ(vg::SpecialPrize::onGetEligibility(), 0);
    EXPECT_EQ(vg::SpecialPrize::onGetEligibility(), -1) << "used up";
    DriveToRest(run);
    EXPECT_EQ(watched->trafficSeedCurrent, static_cast<int>(recordedSeeds.size()))
        << "every spawner of the watched run took its recorded seed";
    EXPECT_EQ(watched->trafficSeeds, recordedSeeds) << "watching records nothing";
    Manager::NotifyOnGameEnd();
    Manager::AbsoluteEnd();
    Manager::ResetForTests();
}
