/*
 * Drives the vehicles at catalogue indexes 0 to 3 along a flat physics track and checks whether
 * they crash, for which cause and at what speed they go on. A test builds a TrackWorld, which
 * launches the car, puts a wall, block or track section in its way, steps the world until a
 * distance, a time limit or a crash, and then reads the car's state. Loops over the vehicles build
 * a new world for each, so a crash stays with its own car. The hard-hit rule is also tested alone,
 * without a world.
 */
#include "TrackFixture.h"

#include "run/CollisionManager.h"

using runtest::TrackWorld;

TEST(Vehicle, EveryVehicleCruisesNearTopSpeedForAKilometreWithoutInput) {
    for (int v = 0; v < 4; ++v) {
        TrackWorld t(v);
        float lo = 1e9f, hi = 0;
        double start = t.Body().Position().z;
        // A kilometre at 25 m/s takes 40 s, so the 60 s limit only matters for a vehicle that
        // slows down or gets stuck. The distance check after the loop fails if either the limit or
        // a crash ended it early.
        while (t.Body().Position().z - start < 1000 && engine::Time::time < 60 && !t.car->crashed) {
            t.world->Step();
            if (engine::Time::time > 1.5) {  // the launch at 25 settles onto the cut-off first
                lo = std::min(lo, t.Speed());
                hi = std::max(hi, t.Speed());
            }
        }
        SCOPED_TRACE(t.car->Owner().Name());
        EXPECT_FALSE(t.car->crashed) << t.car->crashCause;
        EXPECT_GE(t.Body().Position().z - start, 1000);
        EXPECT_GE(lo, 23.5f);
        EXPECT_LE(hi, 25.5f);
    }
}

TEST(Vehicle, FullLockTurnsPastTheYawLimitAndFlips) {
    for (int v = 0; v < 4; ++v) {
        TrackWorld t(v);
        t.world->Step(30);
        // The input is static and not part of the world, hence the return to 0 before the next
        // vehicle.
        vg::InputManager::steeringInputValue = 1;
        t.world->RunFor(5);
        SCOPED_TRACE(t.car->Owner().Name());
        EXPECT_TRUE(t.car->crashed);
        EXPECT_TRUE(t.car->flipped);
        EXPECT_EQ(t.car->crashCause, "flip");
        vg::InputManager::steeringInputValue = 0;
    }
}

TEST(Vehicle, AWallAheadIsAHardHitAndAGrazingContactIsSoft) {
    {
        TrackWorld t;
        // The near face is at z = 59.5, which the car reaches in less than 2.4 s at 25 m/s. Being
        // stopped there changes its velocity by about 25, far over the limit of 8.
        t.Box("Wall", {0, 1.5f, 60}, {20, 3, 1});
        t.world->RunFor(4);
        EXPECT_TRUE(t.car->crashed);
        EXPECT_EQ(t.car->crashCause, "hard hit");
        EXPECT_TRUE(t.car->myDriver->ejected);
    }
    {
        TrackWorld t;
        // The near face is at x = 1.6 - 0.5 = 1.1, and the wall runs from z = 0 to 600, far more
        // than the car covers in 3 s. Losing all of the 2 m/s sideways is a change of only 2.
        t.Box("SideWall", {1.6f, 1.5f, 300}, {1, 3, 600});
        t.world->Step(10);
        t.Body().SetVelocity({2.0f, 0, 24.5f});  // drifting into the wall beside it
        // Kept equal to the body's new velocity, so that the jump made by the test is not left
        // between the two.
        t.car->lastVelocity = t.Body().Velocity();
        t.world->RunFor(3);
        EXPECT_FALSE(t.car->crashed) << t.car->crashCause;
        EXPECT_GT(t.Speed(), 20);
    }
}

TEST(Vehicle, HardHitsAreLargeAndMostlyHorizontalChangesOfVelocity) {
    struct Case { glm::vec3 before, now; bool hard; const char* what; } cases[] = {
        {{0, 0, 24}, {0, 0, 10}, true, "a wall ahead"},
        {{0, 0, 24}, {0, 0, 16}, false, "a change of exactly 8"},
        {{0, 0, 24}, {0, 0, 15.9f}, true, "just above 8"},
        {{0, -12, 24}, {0, 0, 24}, false, "a landing: all vertical"},
        {{0, -4, 24}, {0, 0, 12}, true, "a landing into a wall"},
        {{3, 0, 24}, {0, 0, 24}, false, "a grazing side contact"},
    };
    // What counts is the difference of the two velocities, and 8 itself is not yet hard. The
    // landing into a wall changes by (0, 4, -12), mostly along the ground, so it is hard; the
    // plain landing changes by (0, 12, 0) and is not.
    for (auto [before, now, hard, what] : cases) EXPECT_EQ(vg::CollisionManager::IsHardHit(before, now), hard) << what;
}

TEST(Vehicle, ABlockThatStopsTheVehicleCrashesItByTheLowSpeedRule) {
    // For a launch below 10 the fixture puts the crash check off for an hour. The delay of 1 s set
    // below falls between the two looks, at 0.9 s and 1.4 s. A stop from 6 m/s is a change of 6,
    // too small for a hard hit.
    TrackWorld t(0, 6);
    t.Box("Block", {0, 1, 8}, {6, 2, 1});
    t.car->DelayCrashCheck(1.0f);
    t.world->RunFor(0.9);
    EXPECT_FALSE(t.car->crashed) << "held off while the check is delayed";
    t.world->RunFor(0.5);
    EXPECT_TRUE(t.car->crashed);
    EXPECT_EQ(t.car->crashCause, "low speed");
}

TEST(Vehicle, TheRoofTouchingTheGroundCrashes) {
    TrackWorld t(0, 0);
    t.Body().SetRotation(engine::EulerToQuat({0, 0, 180}));
    t.Body().SetPosition({0, 2.5f, 0});
    t.car->DelayCrashCheck(10);  // not the low-speed rule
    t.world->RunFor(2);
    EXPECT_TRUE(t.car->crashed);
    EXPECT_EQ(t.car->crashCause, "roof");
}

TEST(Vehicle, TheBikeLeansBeforeItTurns) {
    TrackWorld t(3);
    t.world->Step(30);
    vg::InputManager::steeringInputValue = -1;
    t.world->Step(1);
    EXPECT_EQ(t.car->steeringAngle, 0) << "upright on the ground: no turn yet";
    bool turned = false;
    for (int i = 0; i < 120 && !t.car->crashed; ++i) {
        t.world->Step();
        // Lean and turn must be seen in the same step; once seen, the result stays whatever the
        // bike does afterwards.
        turned |= t.car->leanedLeft && t.car->steeringAngle < 0;
    }
    EXPECT_TRUE(turned) << "leaned left, then it turns left";
    vg::InputManager::steeringInputValue = 0;
}

// The jump ramp taken at cruising speed: every vehicle drives up its lip, flies and lands on
// the run-out without crashing, its underbody clear of the ramp's edges.
TEST(Vehicle, EveryVehicleTakesTheJumpRampAndLands) {
    for (int v = 0; v < 4; ++v) {
        TrackWorld t(v);
        auto section = engine::Resources::Load<engine::Template>("Gruvel/Sections/JumpRamp");
        ASSERT_TRUE(section);
        engine::Instantiate(*section, {0, 0.001f, 60}, glm::quat(1, 0, 0, 0));
        bool flew = false;
        // The end is at z = 190, about 7.6 s away at 25 m/s, so 20 s leaves ample room.
        while (t.Body().Position().z < 60 + 70 + 60 && engine::Time::time < 20 && !t.car->crashed) {
            t.world->Step();
            flew |= t.Body().Position().y > 1.5f;
        }
        SCOPED_TRACE(t.car->Owner().Name());
        EXPECT_FALSE(t.car->crashed) << t.car->crashCause;
        EXPECT_TRUE(flew) << "it leaves the ramp";
        EXPECT_GT(t.Speed(), 20) << "and keeps its speed";
    }
}

// Every vehicle driven into the loop at cruise speed is carried over the top upside down, is
// handed back on the exit lane on its wheels and drives on at its speed, never taken as crashed.
TEST(Vehicle, EveryVehicleTakesTheLoopAndLands) {
    for (int v = 0; v < 4; ++v) {
        TrackWorld t(v, 24);
        auto section = engine::Resources::Load<engine::Template>("Gruvel/Sections/Loop");
        ASSERT_TRUE(section);
        engine::Instantiate(*section, {0, 0.001f, 40}, glm::quat(1, 0, 0, 0));
        vg::GameManager::onGameStarted.Raise();  // the rider counts the distance from here
        float top = 0, counted = 0;
        bool upsideDown = false, looped = false;
        while (t.Body().Position().z < 40 + 70 + 40 && engine::Time::time < 20 && !t.car->crashed) {
            t.world->Step();
            EXPECT_GE(vg::GameData::travelledDistance, counted) << "the count holds over the top";
            counted = vg::GameData::travelledDistance;
            top = std::max(top, t.Body().Position().y);
            // An up vector with y below -0.9 is within about 26 degrees of pointing straight down.
            upsideDown |= t.Body().GetTransform().Up().y < -0.9f;
            looped |= t.car->looping;
        }
        SCOPED_TRACE(t.car->Owner().Name());
        EXPECT_FALSE(t.car->crashed) << t.car->crashCause;
        EXPECT_TRUE(looped);
        EXPECT_TRUE(upsideDown) << "over the top";
        EXPECT_GT(top, 11) << "the loop is 13 m high";
        EXPECT_FALSE(t.car->looping);
        EXPECT_FALSE(t.Body().IsKinematic());
        EXPECT_GT(t.Body().GetTransform().Up().y, 0.9f) << "on its wheels";
        // The car comes in at x = 0, so one that passed straight through without changing lanes
        // would fail here.
        EXPECT_NEAR(t.Body().Position().x, 2.3f, 1.0f) << "on the exit lane";
        EXPECT_GT(t.Speed(), 20) << "and keeps its speed";
        EXPECT_GT(counted, 100);
    }
}

// Off the edge of the world, with no ground anywhere below, the vehicle crashes after a second
// of falling instead of falling for ever.
TEST(Vehicle, FallingWithNoGroundBelowCrashesAndTheRunEnds) {
    TrackWorld t(0);
    t.world->RunFor(1);
    EXPECT_FALSE(t.car->crashed);
    t.RemoveTrack();
    // The fall is timed from the removal of the ground. The 5 s limit keeps a car that never
    // crashes from stepping for ever.
    double gone = engine::Time::time;
    while (!t.car->crashed && engine::Time::time - gone < 5) t.world->Step();
    ASSERT_TRUE(t.car->crashed);
    EXPECT_EQ(t.car->crashCause, "fell");
    EXPECT_GT(engine::Time::time - gone, 1);
    EXPECT_LT(engine::Time::time - gone, 2);
}
