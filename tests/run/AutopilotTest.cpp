// The autopilot's reading of the road ahead: the middle of the strip under a row of rays.
#include <gtest/gtest.h>

#include <string>

#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "run/Autopilot.h"

namespace {

using namespace engine;

// What the row's 19 rays report, each cast on its own: the middle of the outermost rays that
// meet the strip first.
bool CentreRayByRay(float z, float aroundX, float topY, float& centre) {
    const uint32_t mask = 1u << Layers::NameToLayer("Ground");
    float lo = 1e9f, hi = -1e9f;
    for (float dx = -9; dx <= 9; dx += 1.0f) {
        glm::vec3 origin{aroundX + dx, topY + 30, z};
        RaycastHit hit;
        if (!Physics::Raycast(origin, {0, -1, 0}, &hit, 80, mask, QueryTriggerInteraction::Ignore)) continue;
        if (!hit.Object() || hit.Object()->Name() != "Strip") continue;
        lo = std::min(lo, origin.x);
        hi = std::max(hi, origin.x);
    }
    if (lo > hi) return false;
    centre = (lo + hi) * 0.5f;
    return true;
}

TEST(Autopilot, TheRoadsMiddleIsWhatEveryRayOfTheRowOnItsOwnWouldGive) {
    engine::testing::WorldOptions options;
    options.frameTime = 0.02;
    engine::testing::World world{options};
    world.Step(1);
    const int ground = Layers::NameToLayer("Ground");
    auto block = [&](const std::string& name, const glm::vec3& centre, const glm::vec3& size, int layer) {
        SceneObject& o = world.Create(name);
        o.SetLayer(layer);
        o.GetTransform().SetPosition(centre);
        o.AddComponent<BoxCollider>().SetSize(size);
    };
    // A strip 7 m wide from x = -2.5 to 4.5 on the ground's layer, verges either side, a sign
    // gantry over its left part (on the ground's layer, met first there), a wall on another
    // layer over its right part (not looked at), and a second strip further on.
    block("Strip", {1, -0.5f, 0}, {7, 1, 40}, ground);
    block("Verge", {-12, -0.6f, 0}, {19, 1, 40}, ground);
    block("Verge", {14, -0.6f, 0}, {19, 1, 40}, ground);
    block("Gantry", {-2, 6, 5}, {2.2f, 0.5f, 1}, ground);
    block("Wall", {4, 3, 5}, {1.5f, 6, 1}, 0);
    block("Strip", {30, -0.5f, 60}, {3, 1, 4}, ground);
    world.Step(1);
    struct Case {
        float z, aroundX, topY;
    };
    const Case cases[] = {
        {0, 0, 0},    {0, 3.3f, 1},  {0, -6.5f, 0}, {0, 12.4f, -2}, {0, -10.5f, 0}, {0, 13.6f, 0},
        {5, 0, 0},    {5, 2.2f, 0},  {5, -1.7f, 3}, {60, 30, 0},    {60, 21, 0},    {60, 40.1f, 0},
        {100, 0, 0},  {-19.9f, 1, 0}, {0, 1.0f, 0},
    };
    int onRoad = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("z " + std::to_string(c.z) + " around " + std::to_string(c.aroundX));
        float expected = -1, got = -2;
        const bool want = CentreRayByRay(c.z, c.aroundX, c.topY, expected);
        ASSERT_EQ(vg::Autopilot::RoadCentreAt(c.z, c.aroundX, c.topY, got), want);
        if (!want) continue;
        ++onRoad;
        EXPECT_EQ(got, expected);
    }
    EXPECT_GE(onRoad, 10) << "most rows find the strip";
    float centre = 0;
    ASSERT_TRUE(vg::Autopilot::RoadCentreAt(0, 0, 0, centre));
    EXPECT_FLOAT_EQ(centre, 1.0f) << "rays at -2 .. 4 meet the strip";
    ASSERT_TRUE(vg::Autopilot::RoadCentreAt(5, 0, 0, centre));
    EXPECT_FLOAT_EQ(centre, 2.0f) << "under the gantry the rays at -2 .. -1 meet it, not the strip";
}

}  // namespace
