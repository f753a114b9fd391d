#include <gtest/gtest.h>

#include <cstdio>

#include "data/VehicleInfo.h"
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
