// The packaged cliff section: a vehicle driven over its edge falls into the cliff zone, which marks
// the vehicle and its rider; the vehicle explodes once its cliff time is over, and the crash
// camera's zone over the drop holds the camera at the cliff top.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "run/CrashCam.h"
#include "world/RespawnPoint.h"
#include "RunFixture.h"

namespace {

TEST(Cliff, AVehicleOverTheEdgeIsMarkedWithItsRiderAndExplodesWhenItsTimeIsUp) {
    runtest::RunWorld run(5);
    ASSERT_TRUE(run.Launch());
    auto tmpl = engine::Resources::Load<engine::Template>("Gruvel/Sections/CliffEdge");
    ASSERT_TRUE(tmpl) << "the cliff section is packaged";
    // Far beside the run's own road, so nothing else is near.
    const glm::vec3 at{700, 0, run.Body().Position().z};
    engine::SceneObject* section = engine::Instantiate(*tmpl, at, glm::quat(1, 0, 0, 0));
    ASSERT_NE(section, nullptr);
    ASSERT_NE(section->Find("Cliff/CliffZone")->GetComponent<vg::CliffCamZone>(), nullptr);
    run.world->Step();

    // Halfway along the section, heading out over the right-hand verge.
    const glm::quat heading = glm::angleAxis(glm::radians(55.0f), glm::vec3(0, 1, 0));
    run.Car().MoveVehicle(at + glm::vec3(0, 0.6f, 42), heading);
    run.Body().SetVelocity(heading * glm::vec3(0, 0, 22));
    run.RunWhile(6, [&] { return !run.Car().cliffed; });
    ASSERT_TRUE(run.Car().cliffed) << "over the edge and into the cliff zone; y " << run.Body().Position().y;
    const double cliffedAt = engine::Time::time;
    EXPECT_LT(run.Body().Position().y, -5.0f) << "below the road";

    run.RunWhile(10, [&] { return !run.Car().exploded; });
    EXPECT_TRUE(run.Car().exploded);
    EXPECT_NEAR(engine::Time::time - cliffedAt, run.Car().cliffedTimeDisable, 0.1);
    EXPECT_TRUE(run.Rider().cliffed) << "the rider went over with the vehicle";
}

}  // namespace
