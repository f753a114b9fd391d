/*
 * Crashes the car of a launched run and prints how the thrown rider's limbs move until it rests,
 * for a person to read, since only the launch is asserted.
 */
#include "RunFixture.h"

#include <cstdio>

TEST(DriverExplore, Print) {
    runtest::RunWorld run(1, 0);
    ASSERT_TRUE(run.Launch());
    run.world->Step(60);
    run.Car().crashCause = "test";
    run.Car().Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), false, false);
    // Gives up after 900 frames if the rider never rests.
    for (int i = 0; i < 60 * 15 && !run.Rider().rested; ++i) {
        run.world->Step();
        if (i % 20 == 0 || i < 12) {
            float sum = 0;
            float maxv = 0; std::string who;
            // Speeds are compared squared, so the printed maximum is squared too: 3 m/s shows as
            // 9.
            for (auto& l : run.Rider().limbs) { auto v = l->Velocity(); float s = glm::dot(v, v); sum += s; if (s > maxv) { maxv = s; who = l->Owner().Name(); } }
            auto p = run.Rider().mainBody->Position();
            auto cv = run.Rider().mainBody->Velocity(); std::printf("cv %.1f %.1f %.1f kin %d ", cv.x, cv.y, cv.z, run.Rider().mainBody->IsKinematic()); std::printf("t %.2f chest %.2f %.2f %.2f mean v2 %.4f max %s %.3f thrown %.1f h %.1f\n", engine::Time::time, p.x, p.y, p.z,
                        sum / run.Rider().limbs.size(), who.c_str(), maxv, vg::GameData::thrownDistance, vg::GameData::thrownHeight);
        }
    }
    std::printf("rested %d limbs %zu\n", run.Rider().rested, run.Rider().limbs.size());
}
