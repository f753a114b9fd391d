#include <gtest/gtest.h>

#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"

// A hitch (the process stalls for seconds) must not leave the fixed steps behind the game time,
// whatever the time scale: the cap applies to the scaled frame time.
TEST(FrameTime, AHitchLeavesNoFixedStepDebtAtAnyTimeScale) {
    for (float scale : {0.25f, 1.0f, 2.0f}) {
        engine::testing::World world;
        engine::Time::timeScale = scale;
        world.Step(10);
        world.Clock().Advance(5.0);
        world.Step();
        EXPECT_LE(engine::Time::deltaTime, engine::Time::maximumDeltaTime) << scale;
        EXPECT_FLOAT_EQ(engine::Time::unscaledDeltaTime, 5.0f + 1.0f / 60.0f) << scale;
        for (int frame = 0; frame < 120; ++frame) {
            double debt = engine::Time::time - engine::Time::fixedTime;
            ASSERT_GE(debt, -1e-6) << "scale " << scale << " frame " << frame;
            ASSERT_LT(debt, engine::Time::fixedDeltaTime + 1e-6) << "scale " << scale << " frame " << frame;
            world.Step();
        }
    }
}
