/*
 * Checks how the controller moves the global engine::Time::timeScale for crash slow motion, slow
 * time, pause, the scrub buttons and photo mode. A test builds a ScaleWorld, starts an effect by a
 * direct call or by raising a game event, runs the world for some unscaled seconds and reads the
 * scale back. The last test goes through a launched run instead, to check that the run manager's
 * photo mode reaches the controller.
 */
#include <gtest/gtest.h>

#include "RunFixture.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "run/GameManager.h"
#include "run/TimeScaleController.h"

using vg::TimeScaleController;

namespace {

struct ScaleWorld {
    // Frames of 0.01 s are short against the ramps: the 0.25 s crash ramp spans 25 of them.
    engine::testing::World world{{.frameTime = 0.01}};
    TimeScaleController* ts = nullptr;
    ScaleWorld() {
        engine::Time::timeScale = 1;
        ts = &world.Create("TimeScale").AddComponent<TimeScaleController>();
    }
    // The scale is static and some tests end with it at 0 or 0.25, which would otherwise carry
    // over into whatever runs next.
    ~ScaleWorld() { engine::Time::timeScale = 1; }
    // Unscaled seconds from now: the effect clocks are real time.
    void RunFor(double seconds) { world.RunFor(seconds); }
};

struct Point {
    double at;  // unscaled seconds since the effect started
    float scale;
    float tolerance;
};

// Times count from the start of the effect, so call this right after starting it, with the points
// in ascending order. Each wait is the gap from the point before: 0.3 - 0.13 = 0.17 s for the
// second crash point.
void ExpectTrace(ScaleWorld& w, std::initializer_list<Point> points, const char* what) {
    double t = 0;
    for (const Point& p : points) {
        w.RunFor(p.at - t);
        t = p.at;
        EXPECT_NEAR(engine::Time::timeScale, p.scale, p.tolerance) << what << " at " << p.at << " s";
    }
}

}  // namespace

TEST(TimeScale, TheCrashEffectRampsHoldsAndRampsBack) {
    ScaleWorld w;
    w.ts->SetTimescale(0.25f, 1.5f);
    EXPECT_DOUBLE_EQ(w.ts->fullDuration, 2.0);
    // The 2 s are the 1.5 s hold and a ramp of 0.25 s on either side. Halfway down, near 0.125 s,
    // the scale is (1 + 0.25) / 2 = 0.625, and it passes there again near 1.875 s.
    ExpectTrace(w, {{0.13, 0.625f, 0.05f}, {0.3, 0.25f, 1e-6f}, {1.0, 0.25f, 1e-6f}, {1.7, 0.25f, 1e-6f},
                    {1.88, 0.625f, 0.06f}, {2.1, 1.0f, 1e-6f}},
                "crash slow motion");
    EXPECT_FALSE(w.ts->timescaling);
}

TEST(TimeScale, SlowTimeHoldsHalfSpeedForItsDurationLessTheRamps) {
    ScaleWorld w;
    w.ts->slowTimeMode = true;
    w.ts->SetTimescale(1, 5);  // what the hourglass does for a 5 s ability
    // 5 s less two ramps of 1 s. The scale passed in is 1, yet 0.5 is held: the mode decides it.
    EXPECT_FLOAT_EQ(w.ts->effectDuration, 3);
    ExpectTrace(w, {{0.5, 0.75f, 0.03f}, {1.1, 0.5f, 1e-6f}, {3.9, 0.5f, 1e-6f}, {4.5, 0.75f, 0.03f}, {5.1, 1.0f, 1e-6f}},
                "slow time");
    EXPECT_FALSE(w.ts->slowTimeMode) << "the effect's end clears the mode";
}

TEST(TimeScale, ACrashDuringSlowTimeClearsTheModeAndEndsAtQuarterSpeed) {
    ScaleWorld w;
    w.ts->slowTimeMode = true;
    w.ts->SetTimescale(1, 5);
    // Past the 1 s ramp, so the crash arrives in the held phase.
    w.RunFor(1.5);
    vg::Vehicle::onVehicleCrashed.Raise();
    EXPECT_FALSE(w.ts->slowTimeMode);
    w.RunFor(0.1);
    EXPECT_NEAR(engine::Time::timeScale, 0.25f, 1e-6f) << "the held phase now holds the crash scale";
}

TEST(TimeScale, PauseFreezesAndUnpauseReturnsToExactlyOne) {
    ScaleWorld w;
    vg::GameManager::onPaused.Raise();
    w.RunFor(0.5);
    EXPECT_EQ(engine::Time::timeScale, 0);
    vg::GameManager::onUnPaused.Raise();
    EXPECT_EQ(engine::Time::timeScale, 1);
    // Unpausing during the crash effect leaves the scale to the effect.
    w.ts->SetTimescale(0.25f, 1.5f);
    w.RunFor(0.5);
    w.ts->Pause();
    // Longer than the whole 2 s effect, so finding 0.25 after unpausing proves that the effect
    // kept its place.
    w.RunFor(3);
    EXPECT_EQ(engine::Time::timeScale, 0) << "the effect's clock does not run while paused";
    w.ts->UnPause();
    EXPECT_EQ(engine::Time::timeScale, 0) << "left to the eased step";
    w.RunFor(0.05);
    EXPECT_NEAR(engine::Time::timeScale, 0.25f, 1e-6f);
}

TEST(TimeScale, ButtonsScrubBetweenTheLimitsAndPhotoModeHoldsZero) {
    ScaleWorld w;
    w.ts->SlowButtonDown();
    w.RunFor(1);
    EXPECT_NEAR(engine::Time::timeScale, 0.25f, 0.021f);
    w.ts->SlowButtonUp();
    w.RunFor(0.02);
    EXPECT_EQ(engine::Time::timeScale, 1);
    w.ts->FastButtonDown();
    w.RunFor(1);
    EXPECT_NEAR(engine::Time::timeScale, 2.0f, 0.021f);
    w.ts->FastButtonUp();
    w.RunFor(0.02);
    // Photo mode: 0 whatever asks, the slow button plays the frozen scene up to quarter speed.
    w.ts->screenshotMode = true;
    // Outside photo mode this effect would have reached 0.25 well before 0.5 s.
    w.ts->SetTimescale(0.25f, 1.5f);
    w.RunFor(0.5);
    EXPECT_EQ(engine::Time::timeScale, 0);
    w.ts->SlowButtonDown();
    w.RunFor(1);
    EXPECT_NEAR(engine::Time::timeScale, 0.25f, 0.021f);
}

TEST(TimeScale, PhotoModeOfTheRunManagerPausesAndLeavingItResumes) {
    runtest::RunWorld run;
    ASSERT_TRUE(run.Launch());
    TimeScaleController* ts = TimeScaleController::instance.Get();
    ASSERT_TRUE(ts);
    // The event carries no argument, so the flag must be set before it is raised, on entering and
    // on leaving.
    run.Manager().screenshotMode = true;
    vg::GameManager::onScreenShotToggled.Raise();
    EXPECT_EQ(engine::Time::timeScale, 0);
    run.world->Step(5);
    EXPECT_EQ(engine::Time::timeScale, 0);
    run.Manager().screenshotMode = false;
    vg::GameManager::onScreenShotToggled.Raise();
    run.world->Step(2);
    EXPECT_EQ(engine::Time::timeScale, 1);
}
