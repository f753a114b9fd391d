#include "PhysicsScene.h"

namespace physics_test {

// Along +z from (0, 0.5, -5): a trigger (near face z = 1.5), a Default box (4.5), a Vehicle box
// (7.5); the ground on its own layer below.
class QueryTest : public PhysicsTest {
protected:
    SceneObject* ground = nullptr;
    SceneObject* zone = nullptr;
    SceneObject* crate = nullptr;
    SceneObject* car = nullptr;
    int vehicle = Layers::NameToLayer("Vehicle");
    const glm::vec3 origin{0, 0.5f, -5};

    void SetUp() override {
        Physics::SetGravity({0, 0, 0});
        ground = &Ground(0, "Ground");
        zone = &Trigger("Zone", {0, 0.5f, 2}, glm::vec3(1));
        crate = &Box("Crate", {0, 0.5f, 5}, glm::vec3(1), 1, false);
        car = &Box("Car", {0, 0.5f, 8});
        car->SetLayer(vehicle);
        Steps(1);
    }
};

TEST_F(QueryTest, RaycastFirstHitFollowsMaskAndTriggers) {
    struct Case {
        const char* name;
        uint32_t mask;
        QueryTriggerInteraction triggers;
        const char* expected;  // object name, or "" for no hit
        float distance;
    };
    const uint32_t all = Physics::DefaultRaycastLayers;
    const uint32_t vehicleOnly = 1u << vehicle;
    const Case cases[] = {
        {"triggers hit", all, QueryTriggerInteraction::Collide, "Zone", 6.5f},
        {"triggers ignored", all, QueryTriggerInteraction::Ignore, "Crate", 9.5f},
        {"global setting hits triggers", all, QueryTriggerInteraction::UseGlobal, "Zone", 6.5f},
        {"only vehicles", vehicleOnly, QueryTriggerInteraction::Collide, "Car", 12.5f},
        {"nothing on the mask", 1u << 30, QueryTriggerInteraction::Collide, "", 0},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        bool found = Physics::Raycast(origin, {0, 0, 2}, &hit, Physics::Infinity, c.mask, c.triggers);
        ASSERT_EQ(found, std::string(c.expected) != "") << c.name;
        if (!found) continue;
        EXPECT_EQ(hit.Object()->Name(), c.expected) << c.name;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.name;
        EXPECT_NEAR(hit.point.z, origin.z + c.distance, 1e-3f) << c.name;
        EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f) << c.name;
    }
    EXPECT_FALSE(Physics::Raycast(origin, {0, 0, 1}, nullptr, 6.0f)) << "shorter than the first face";
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(origin, {0, 0, 1}, &hit, 20, 1u << vehicle));
    EXPECT_EQ(hit.rigidbody, &Get<Rigidbody>(*car));
    Physics::SetQueriesHitTriggers(false);
    ASSERT_TRUE(Physics::Raycast(origin, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.Object(), crate);
}

TEST_F(QueryTest, RaycastAllReturnsEveryColliderNearestFirst) {
    auto hits = Physics::RaycastAll(origin, {0, 0, 1}, 100, Physics::AllLayers, QueryTriggerInteraction::Collide);
    std::vector<std::string> names;
    for (auto& h : hits) names.push_back(h.Object()->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Zone", "Crate", "Car"}));
    hits = Physics::RaycastAll({0, 5, 5}, {0, -1, 0}, 100, Physics::AllLayers, QueryTriggerInteraction::Ignore);
    names.clear();
    for (auto& h : hits) names.push_back(h.Object()->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Crate", "Ground"}));
}

TEST_F(QueryTest, LinecastAndSphereCast) {
    EXPECT_FALSE(Physics::Linecast(origin, {0, 0.5f, 3}, nullptr, Physics::DefaultRaycastLayers,
                                   QueryTriggerInteraction::Ignore));
    EXPECT_TRUE(Physics::Linecast(origin, {0, 0.5f, 3}, nullptr, Physics::DefaultRaycastLayers,
                                  QueryTriggerInteraction::Collide));
    RaycastHit hit;
    EXPECT_TRUE(Physics::Linecast(origin, {0, 0.5f, 6}, &hit, Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.Object(), crate);

    // A ray at x = 0.8 passes the crate (half width 0.5); a sphere of 0.4 clips its edge.
    const glm::vec3 beside{0.8f, 0.5f, -5};
    const uint32_t noGround = ~(1u << Layers::NameToLayer("Ground"));
    EXPECT_FALSE(Physics::Raycast(beside, {0, 0, 1}, nullptr, 20, noGround, QueryTriggerInteraction::Ignore));
    ASSERT_TRUE(Physics::SphereCast(beside, 0.4f, {0, 0, 1}, &hit, 20, noGround, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.Object(), crate);
    // Bullet rounds box edges by its collision margin (0.04), so the touch comes a little later.
    float expected = 9.5f - std::sqrt(0.4f * 0.4f - 0.3f * 0.3f);
    EXPECT_NEAR(hit.distance, expected, 0.04f);
}

TEST_F(QueryTest, OverlapSphereIsShapeAccurate) {
    auto names = [](const std::vector<Collider*>& list) {
        std::vector<std::string> out;
        for (Collider* c : list) out.push_back(c->Owner().Name());
        return out;
    };
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0.5f, 5}, 0.6f)), (std::vector<std::string>{"Ground", "Crate"}));
    const uint32_t noGround = ~(1u << Layers::NameToLayer("Ground"));
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0.5f, 5}, 0.6f, noGround)), (std::vector<std::string>{"Crate"}));
    // Inside the crate's bounds' corner region but 0.566 from its corner edge: no overlap.
    EXPECT_TRUE(Physics::OverlapSphere({0.9f, 0.5f, 5.9f}, 0.5f, noGround).empty());
    EXPECT_FALSE(Physics::CheckSphere({0.9f, 0.5f, 5.9f}, 0.5f, noGround));
    EXPECT_TRUE(Physics::CheckSphere({0.9f, 0.5f, 5.9f}, 0.6f, noGround));
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0.5f, 2}, 0.1f, Physics::AllLayers, QueryTriggerInteraction::Collide)),
              (std::vector<std::string>{"Zone"}));
    EXPECT_TRUE(Physics::OverlapSphere({0, 0.5f, 2}, 0.1f, Physics::AllLayers, QueryTriggerInteraction::Ignore).empty());
}

TEST_F(QueryTest, QueriesSeeNewAndDisabledCollidersAtOnce) {
    SceneObject& post = Box("Post", {0, 0.5f, -2}, glm::vec3(1), 1, false);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(origin, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.Object(), &post);
    Get<BoxCollider>(post).SetEnabled(false);
    ASSERT_TRUE(Physics::Raycast(origin, {0, 0, 1}, &hit, 100, Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.Object(), crate);
}

TEST_F(QueryTest, BoundsOfAColliderInTheWorld) {
    Bounds b = Get<BoxCollider>(*crate).GetBounds();
    EXPECT_NEAR(b.Min().x, -0.5f, 1e-3f);
    EXPECT_NEAR(b.Max().z, 5.5f, 1e-3f);
    EXPECT_NEAR(b.Size().y, 1.0f, 1e-3f);
    glm::vec3 p = Get<BoxCollider>(*crate).ClosestPointOnBounds({0, 0.5f, 0});
    EXPECT_NEAR(p.z, 4.5f, 1e-3f);
}

}  // namespace physics_test

#include "engine/physics/PhysicsDebug.h"

namespace physics_test {

TEST_F(QueryTest, TheDebugViewDrawsCollidersAndContacts) {
    std::vector<DebugLine> lines;
    PhysicsDebug::Collect(lines);
    EXPECT_GE(lines.size(), 4u * 12u) << "the wireframes of four boxes";
    bool nearCrate = false;
    for (const DebugLine& l : lines) nearCrate |= glm::length(l.from - glm::vec3(0.5f, 1, 5.5f)) < 1e-3f;
    EXPECT_TRUE(nearCrate) << "a corner of the crate";
}

}  // namespace physics_test
