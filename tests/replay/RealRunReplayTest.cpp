#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "data/VehicleInfo.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "replay/GruvelReplayManager.h"
#include "run/RunFixture.h"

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
