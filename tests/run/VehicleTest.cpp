#include "RunFixture.h"

#include <cstdio>

using runtest::RunWorld;

TEST(VehicleExplore, Print) {
    RunWorld run(1, 0);
    ASSERT_TRUE(run.Launch());
    for (int i = 0; i < 60 * 20 && !run.Car().crashed; ++i) {
        run.world->Step();
        if (i % 30 == 0) {
            auto p = run.Body().Position();
            auto e = run.Body().GetTransform().EulerAngles();
            std::printf("t %.2f z %.1f y %.2f x %.2f speed %.2f yaw %.1f pitch %.1f roll %.1f air %d\n", engine::Time::time, p.z, p.y, p.x,
                        run.Speed(), e.y, e.x, e.z, run.Car().Airborne());
        }
    }
    std::printf("inworld %d kin %d sleeping %d\n", run.Body().InWorld(), run.Body().IsKinematic(), run.Body().IsSleeping());
    std::printf("crashed %d cause %s dist %.1f\n", run.Car().crashed, run.Car().crashCause.c_str(), vg::GameData::travelledDistance);
}
TEST(VehicleExplore, Debug) {
    RunWorld run(1, 0);
    ASSERT_TRUE(run.Launch());
    for (int i = 0; i < 5; ++i) {
        run.world->Step();
        std::printf("root z %.3f body z %.3f vz %.2f driver %d\n", run.Car().GetTransform().Position().z, run.Body().Position().z,
                    run.Body().Velocity().z, run.Car().myDriver.Get() != nullptr);
    }
}
