#include <gtest/gtest.h>

#include "engine/math/Color.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "run/Trails.h"

namespace {

// A skid trail held for a whole run: the strip keeps its shape (pairs of sides, a quad between
// each pair and the one before), its newest segments stay where the source passed, and what has
// faded away is gone, so its size follows its visible length and not the run's.
TEST(SkidTrail, AStripHeldForMinutesKeepsItsVisiblePartAndDropsTheFadedTail) {
    for (bool softSource : {false, true}) {
        engine::testing::World world;
        engine::SceneObject& parent = world.Create("TrailsParent");
        engine::SceneObject& source = world.Create("Wheel");
        const int roughness = 2;
        const float decay = 1.0f, dt = 1.0f / 60.0f;
        Trails::Trail trail(&parent.GetTransform(), &source.GetTransform(), nullptr, decay, roughness, softSource, 0.3f);
        size_t largest = 0;
        for (int frame = 0; frame < 60 * 180; ++frame) {
            source.GetTransform().SetPosition({0, 0, static_cast<float>(frame) * 0.4f});
            trail.Update(dt);
            largest = std::max(largest, trail.verts.size());
            ASSERT_EQ(trail.verts.size(), trail.cols.size());
            ASSERT_EQ(trail.verts.size(), trail.uvs.size());
            ASSERT_EQ(trail.verts.size() % 2, 0u);
            if (trail.verts.size() >= 4) {
                ASSERT_EQ(trail.tris.size(), (trail.verts.size() / 2 - 1) * 6) << "frame " << frame;
                ASSERT_LT(trail.tris.back(), trail.verts.size());
            }
        }
        // A segment every third frame, visible for a second: about forty vertices of strip.
        EXPECT_LE(largest, 60u) << "soft " << softSource;
        // The newest pair sits at the source's last position, the pair of the sides alternating
        // every segment as laid.
        const glm::vec3 last = source.GetTransform().Position();
        const size_t n = trail.verts.size();
        EXPECT_NEAR(trail.verts[n - 1].z, last.z, 0.41f * (roughness + 1));
        EXPECT_NEAR(std::abs(trail.verts[n - 1].y - trail.verts[n - 2].y), 0.3f, 1e-4f);
        // Quads join consecutive pairs, in order.
        for (size_t q = 0; q + 6 <= trail.tris.size(); q += 6) {
            const uint32_t base = static_cast<uint32_t>(q / 6 * 2);
            EXPECT_EQ(trail.tris[q], base);
            EXPECT_EQ(trail.tris[q + 5], base + 3);
        }
        // The oldest pair left is faded, what is visible is recent.
        EXPECT_LE(trail.cols[0].a, 0.0f);
        int visible = 0;
        for (const engine::Color& c : trail.cols) visible += c.a > 0;
        EXPECT_GT(visible, 20);
    }
}

}  // namespace
