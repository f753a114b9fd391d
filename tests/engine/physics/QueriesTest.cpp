#include "PhysicsScene.h"

#include <cmath>
#include <functional>
#include <memory>

#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Mesh.h"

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

// Colliders whose faces meet a ray at the same distance: the nearest hit is the one registered
// first, whatever order the broadphase meets them in, and it is the first of the full list.
TEST_F(QueryTest, TheNearestHitOfColliderFacesAtOneDistanceIsTheFirstRegistered) {
    struct Case {
        const char* name;
        glm::vec3 from, dir;
    };
    // Three boxes side by side across x, their near faces at z = 19.5; a ray along their shared
    // edges meets two or three faces at once.
    std::vector<SceneObject*> made;
    for (float x : {1.0f, 0.0f, -1.0f}) made.push_back(&Box("Tie", {x, 0.5f, 20}, glm::vec3(1), 1, false));
    made[0]->SetName("Right");
    made[1]->SetName("Middle");
    made[2]->SetName("Left");
    Steps(1);
    const Case cases[] = {
        {"the middle face alone", {0, 0.5f, 12}, {0, 0, 1}},
        {"the edge of right and middle", {0.5f, 0.5f, 12}, {0, 0, 1}},
        {"the edge of middle and left", {-0.5f, 0.5f, 12}, {0, 0, 1}},
        {"down the middle box's edge", {0.5f, 5, 19.5f}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        RaycastHit first;
        ASSERT_TRUE(Physics::Raycast(c.from, c.dir, &first, 100, Physics::AllLayers, QueryTriggerInteraction::Ignore))
            << c.name;
        auto all = Physics::RaycastAll(c.from, c.dir, 100, Physics::AllLayers, QueryTriggerInteraction::Ignore);
        ASSERT_FALSE(all.empty()) << c.name;
        EXPECT_EQ(first.collider, all.front().collider) << c.name;
        EXPECT_FLOAT_EQ(first.distance, all.front().distance) << c.name;
        EXPECT_EQ(first.point, all.front().point) << c.name;
        EXPECT_EQ(first.normal, all.front().normal) << c.name;
        // The first registered of those at the nearest distance.
        for (const RaycastHit& h : all) {
            if (h.distance == first.distance) {
                EXPECT_LE(first.collider->State().serial, h.collider->State().serial) << c.name;
            }
        }
        RaycastHit line;
        ASSERT_TRUE(Physics::Linecast(c.from, c.from + c.dir * 100.0f, &line, Physics::AllLayers,
                                      QueryTriggerInteraction::Ignore))
            << c.name;
        EXPECT_EQ(line.collider, first.collider) << c.name;
    }
    RaycastHit edge;
    ASSERT_TRUE(Physics::Raycast({0.5f, 0.5f, 12}, {0, 0, 1}, &edge, 100, Physics::AllLayers, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(edge.Object()->Name(), "Right") << "registered before the middle box";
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

namespace physics_test {

// A bumpy 8 x 8 m triangle-mesh patch, as a road section's collision mesh.
void BumpyPatch(MeshCollider& mesh, float lift = 0) {
    std::vector<glm::vec3> points;
    std::vector<int> triangles;
    constexpr int n = 9;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            points.push_back({x - 4.0f, lift + 0.3f * std::sin(x * 1.3f) * std::cos(z * 0.7f), z - 4.0f});
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            int a = z * n + x, b = a + 1, c = a + n, d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    mesh.SetMesh(std::move(points), std::move(triangles));
}

class PooledMeshTest : public PhysicsTest {
protected:
    // Where rays straight down meet the patch, and where a ball dropped on it is, step by step.
    std::vector<glm::vec3> Probe() {
        std::vector<glm::vec3> seen;
        for (float x = -3.5f; x <= 3.5f; x += 0.7f) {
            RaycastHit hit;
            EXPECT_TRUE(Physics::Raycast({x, 5, 0.35f * x}, {0, -1, 0}, &hit));
            seen.push_back(hit.point);
            seen.push_back(hit.normal);
        }
        SceneObject& ball = Ball("Ball", {0.4f, 1.5f, -0.9f}, 0.25f);
        for (int i = 0; i < 90; ++i) {
            Steps(1);
            seen.push_back(ball.GetTransform().Position());
        }
        SceneObject::DestroyImmediate(&ball);
        Steps(1);
        return seen;
    }
    static void ExpectSame(const std::vector<glm::vec3>& a, const std::vector<glm::vec3>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[i][k], b[i][k], 1e-5f) << "sample " << i;
    }
};

// A pooled section goes away and comes back with the same mesh: its triangle tree is kept, and
// it collides exactly as a freshly built one. A changed mesh or scale is built anew.
TEST_F(PooledMeshTest, AReusedSectionKeepsItsTreeAndCollidesAsAFreshOne) {
    SceneObject& section = world.Create("Section");
    auto& mesh = section.AddComponent<MeshCollider>();
    BumpyPatch(mesh);
    Steps(1);
    const void* built = mesh.State().shape.get();
    ASSERT_NE(built, nullptr);
    const std::vector<glm::vec3> fresh = Probe();

    section.SetActive(false);  // back into the pool
    Steps(2);
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}));
    section.SetActive(true);  // placed again
    Steps(1);
    EXPECT_EQ(static_cast<const void*>(mesh.State().shape.get()), built) << "the kept tree";
    ExpectSame(Probe(), fresh);

    // Another mesh, then another scale: the shape follows each.
    BumpyPatch(mesh, 1.0f);
    Steps(1);
    const float bump = 0.3f * std::sin(4 * 1.3f) * std::cos(4 * 0.7f);  // the patch's middle vertex
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, &hit));
    EXPECT_NEAR(hit.point.y, 1.0f + bump, 1e-4f);
    section.GetTransform().SetLocalScale({1, 2, 1});
    Steps(1);
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, &hit));
    EXPECT_NEAR(hit.point.y, 2 * (1.0f + bump), 1e-4f);

    // Back to the first mesh at the first scale, on a brand-new section: the same collisions.
    SceneObject::DestroyImmediate(&section);
    SceneObject& again = world.Create("Section");
    BumpyPatch(again.AddComponent<MeshCollider>());
    Steps(1);
    ExpectSame(Probe(), fresh);
}

// A section's collider made from its render mesh, switched off and on again: the tree stands
// while the mesh gives the same triangles, and is built anew when the mesh changed meanwhile,
// whether its points moved, a triangle turned or another mesh took its place.
TEST_F(PooledMeshTest, ARenderMeshSwitchedOnAgainKeepsItsTreeOnlyWhileItGivesTheSameTriangles) {
    auto patch = [](float lift) {
        auto mesh = std::make_shared<render::Mesh>("patch");
        mesh->vertices = {{-4, lift, -4}, {4, lift, -4}, {-4, lift, 4}, {4, lift, 4}};
        mesh->subMeshes.push_back({{0, 2, 1, 1, 2, 3}, render::Topology::Triangles});
        mesh->subMeshes.push_back({{0, 1}, render::Topology::Lines});  // not part of the shape
        return mesh;
    };
    auto heightAt = [](float x, float z) {
        RaycastHit hit;
        return Physics::Raycast({x, 5, z}, {0, -1, 0}, &hit) ? hit.point.y : -100.0f;
    };
    struct Change {
        const char* what;
        std::function<void(MeshCollider&)> apply;
        bool kept;
        float heightAtFarCorner;  // at (3, 3) once switched on again
    };
    const std::vector<Change> changes = {
        {"nothing", [](MeshCollider&) {}, true, 0.5f},
        {"a point moved", [](MeshCollider& c) { c.mesh->vertices[3].y = 2.5f; }, false, 2.0f},
        {"a triangle turned", [](MeshCollider& c) { c.mesh->subMeshes[0].indices = {0, 2, 1}; }, false, -100.0f},
        {"another mesh", [&](MeshCollider& c) { c.mesh = patch(1.5f); }, false, 1.5f},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        SceneObject& section = world.Create("Section");
        auto& collider = section.AddComponent<MeshCollider>();
        collider.mesh = patch(0.5f);
        Steps(1);
        const void* built = collider.State().shape.get();
        ASSERT_NE(built, nullptr);
        ASSERT_FLOAT_EQ(heightAt(3, 3), 0.5f);
        section.SetActive(false);
        change.apply(collider);
        section.SetActive(true);
        Steps(1);
        EXPECT_EQ(collider.State().shape.get() == built, change.kept);
        EXPECT_NEAR(heightAt(3, 3), change.heightAtFarCorner, 1e-4f);
        EXPECT_NEAR(heightAt(-3, -3), change.what == std::string("another mesh") ? 1.5f : 0.5f, 1e-4f);
        SceneObject::DestroyImmediate(&section);
        Steps(1);
    }
}

// Copies of one section (the pool holds several, and a fresh one can be made at any time) share
// one tree. A pooled copy gets it while it waits switched off, so placing it builds nothing, and
// it collides exactly as the section whose tree it shares.
TEST_F(PooledMeshTest, CopiesOfOneMeshShareOneTreeReadyBeforeTheyAreSwitchedOn) {
    SceneObject& first = world.Create("Section");
    BumpyPatch(first.AddComponent<MeshCollider>(), 0.25f);
    Steps(1);
    const std::vector<glm::vec3> fresh = Probe();
    const auto* tree = first.GetComponent<MeshCollider>()->State().shape.get();
    first.SetActive(false);

    SceneObject& waiting = world.Create("Section");
    waiting.SetActive(false);
    auto& copy = waiting.AddComponent<MeshCollider>();
    BumpyPatch(copy, 0.25f);
    EXPECT_EQ(copy.State().shape, nullptr) << "nothing is built for a switched-off collider by itself";
    Physics::PrepareShapes(waiting);
    EXPECT_EQ(copy.State().shape.get(), tree) << "the pooled copy took the shared tree while it waited";
    waiting.SetActive(true);
    Steps(1);
    EXPECT_EQ(copy.State().shape.get(), tree) << "placing it built nothing";
    ExpectSame(Probe(), fresh);

    // Both placed at once, one beside the other: each collides on its own.
    first.SetActive(true);
    first.GetTransform().SetPosition({20, 0, 0});
    Steps(1);
    EXPECT_EQ(first.GetComponent<MeshCollider>()->State().shape.get(), tree);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({20, 5, 0}, {0, -1, 0}, &hit));
    EXPECT_EQ(hit.collider, first.GetComponent<MeshCollider>());
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, &hit));
    EXPECT_EQ(hit.collider, &copy);
    first.GetTransform().SetPosition({0, 0, 0});
    first.SetActive(false);
    Steps(1);
    ExpectSame(Probe(), fresh);
    SceneObject::DestroyImmediate(&first);
    SceneObject::DestroyImmediate(&waiting);
}

// A pool filled in one go prepares all its copies together: the trees they lack are built side by
// side, and each collider ends with the tree it would have taken prepared on its own, shared the
// same way (one mesh at one scale, one tree; a tree kept from before is taken again).
TEST_F(PooledMeshTest, CopiesPreparedTogetherTakeTheTreesEachWouldTakeOnItsOwn) {
    auto& physics = physics_detail::PhysicsWorld::Get();
    // A section built and thrown away earlier: its tree is kept.
    SceneObject& earlier = world.Create("Earlier");
    BumpyPatch(earlier.AddComponent<MeshCollider>(), 0.4f);
    Steps(1);
    const void* keptTree = earlier.GetComponent<MeshCollider>()->State().shape.get();
    ASSERT_NE(keptTree, nullptr);
    SceneObject::DestroyImmediate(&earlier);
    Steps(1);

    struct Copy {
        const char* name;
        float lift;
        glm::vec3 scale;
        float childLift;  // a second mesh on a child; < 0 for none
    };
    const Copy copies[] = {{"A", 0.1f, glm::vec3(1), -1}, {"B", 0.1f, glm::vec3(1), -1}, {"C", 0.2f, glm::vec3(1), -1},
                           {"D", 0.1f, {1, 2, 1}, -1},    {"E", 0.3f, glm::vec3(1), 0.2f}, {"F", 0.4f, glm::vec3(1), -1}};
    auto make = [&](const char* suffix) {
        std::vector<SceneObject*> made;
        std::vector<MeshCollider*> meshes;
        for (const Copy& c : copies) {
            SceneObject& o = world.Create(std::string(c.name) + suffix);
            o.SetActive(false);
            o.GetTransform().SetLocalScale(c.scale);
            auto& mesh = o.AddComponent<MeshCollider>();
            BumpyPatch(mesh, c.lift);
            meshes.push_back(&mesh);
            if (c.childLift >= 0) {
                SceneObject& child = world.Create("Child", &o);
                auto& second = child.AddComponent<MeshCollider>();
                BumpyPatch(second, c.childLift);
                meshes.push_back(&second);
            }
            made.push_back(&o);
        }
        return std::pair{made, meshes};
    };
    auto trees = [](const std::vector<MeshCollider*>& meshes) {
        std::vector<const void*> out;
        for (MeshCollider* m : meshes) out.push_back(m->State().shape.get());
        return out;
    };

    const size_t keptBefore = physics.TriangleMeshesKept();
    auto [together, togetherMeshes] = make("1");
    Physics::PrepareShapes(together);
    const std::vector<const void*> shared = trees(togetherMeshes);
    // A, B, C, D, E, E's child, F
    ASSERT_EQ(shared.size(), 7u);
    for (const void* t : shared) EXPECT_NE(t, nullptr);
    EXPECT_EQ(shared[0], shared[1]) << "copies of one mesh share one tree";
    EXPECT_NE(shared[0], shared[2]);
    EXPECT_NE(shared[0], shared[3]) << "another scale is another tree";
    EXPECT_NE(shared[4], shared[0]);
    EXPECT_EQ(shared[5], shared[2]) << "a child's mesh is found among the others";
    EXPECT_EQ(shared[6], keptTree) << "the tree kept from before is taken again";
    EXPECT_EQ(physics.TriangleMeshesKept(), keptBefore + 4) << "one new tree for each new mesh and scale";

    // The same copies prepared one at a time take exactly these trees and build none.
    auto [alone, aloneMeshes] = make("2");
    for (SceneObject* o : alone) Physics::PrepareShapes(*o);
    EXPECT_EQ(trees(aloneMeshes), shared);
    EXPECT_EQ(physics.TriangleMeshesKept(), keptBefore + 4);
    for (SceneObject* o : alone) SceneObject::DestroyImmediate(o);

    // Switched on one at a time, each collides where its patch lies: rays meet the vertices.
    for (size_t i = 0; i < together.size(); ++i) {
        const Copy& c = copies[i];
        together[i]->SetActive(true);
        Steps(1);
        EXPECT_EQ(together[i]->GetComponent<MeshCollider>()->State().shape.get(), shared[i < 5 ? i : i + 1])
            << c.name << ": placing it built nothing";
        for (int z = 0; z < 9; z += 2)
            for (int x = 0; x < 9; x += 2) {
                const float height = c.lift + 0.3f * std::sin(x * 1.3f) * std::cos(z * 0.7f);
                const float top = c.childLift >= 0 ? std::max(height, c.childLift + 0.3f * std::sin(x * 1.3f) * std::cos(z * 0.7f))
                                                   : height;
                RaycastHit hit;
                ASSERT_TRUE(Physics::Raycast({x - 4.0f, 10, z - 4.0f}, {0, -1, 0}, &hit)) << c.name;
                EXPECT_NEAR(hit.point.y, top * c.scale.y, 1e-4f) << c.name << " at " << x << ", " << z;
            }
        together[i]->SetActive(false);
        Steps(1);
    }
    for (SceneObject* o : together) SceneObject::DestroyImmediate(o);
}

// A long session places and throws away copies of the same sections again and again: the shared
// trees stay as many as the meshes, and meshes nothing uses any more are dropped past a budget.
TEST_F(PooledMeshTest, SharedTreesStayBoundedOverALongSession) {
    auto& physics = physics_detail::PhysicsWorld::Get();
    const size_t keptBefore = physics.TriangleMeshesKept();
    for (int i = 0; i < 40; ++i) {
        SceneObject& section = world.Create("Section");
        BumpyPatch(section.AddComponent<MeshCollider>(), 0.5f);
        Steps(1);
        SceneObject::DestroyImmediate(&section);
    }
    EXPECT_LE(physics.TriangleMeshesKept(), keptBefore + 1) << "one tree for one mesh";

    // Forty different large meshes, each used once: the unused ones do not pile up without end,
    // while one still in use is kept whatever its age.
    SceneObject& held = world.Create("Held");
    BumpyPatch(held.AddComponent<MeshCollider>(), 7.0f);
    Steps(1);
    const auto* heldTree = held.GetComponent<MeshCollider>()->State().shape.get();
    for (int i = 0; i < 40; ++i) {
        SceneObject& section = world.Create("Section");
        std::vector<glm::vec3> points;
        std::vector<int> triangles;
        constexpr int n = 101;  // 20,000 triangles
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) points.push_back({x * 0.1f - 5, 0.01f * static_cast<float>(i) + 0.1f * std::sin(x * 0.3f + z), z * 0.1f - 5});
        for (int z = 0; z + 1 < n; ++z)
            for (int x = 0; x + 1 < n; ++x) {
                int a = z * n + x, b = a + 1, c = a + n, d = c + 1;
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
        section.AddComponent<MeshCollider>().SetMesh(std::move(points), std::move(triangles));
        Steps(1);
        SceneObject::DestroyImmediate(&section);
    }
    EXPECT_LT(physics.TriangleMeshesUnused(), 40u);
    EXPECT_GT(physics.TriangleMeshesUnused(), 0u) << "recently used meshes are kept for the next copy";
    EXPECT_EQ(held.GetComponent<MeshCollider>()->State().shape.get(), heldTree);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, &hit));
    EXPECT_EQ(hit.collider, held.GetComponent<MeshCollider>());
    SceneObject::DestroyImmediate(&held);
}

}  // namespace physics_test

namespace physics_test {

// Rows of parallel rays answer, ray by ray, exactly what one Raycast from each origin answers:
// the same collider, point, normal and distance, whatever the rows' directions, masks and
// trigger setting, including rays that graze a box's face or edge.
TEST_F(QueryTest, ParallelRaysAnswerEachAsItsOwnRaycast) {
    SceneObject& body = world.Create("Limbs");
    body.GetTransform().SetPosition({1.5f, 0.5f, 3});
    body.AddComponent<Rigidbody>().SetIsKinematic(true);
    body.AddComponent<SphereCollider>().SetRadius(0.5f);
    SceneObject& arm = world.Create("Arm", &body);
    arm.GetTransform().SetLocalPosition({0, 1, 0});
    arm.AddComponent<CapsuleCollider>();
    Steps(1);
    const uint32_t noGround = ~(1u << Layers::NameToLayer("Ground"));
    struct Row {
        glm::vec3 first, step, direction;
        int count;
        float length;
        uint32_t mask;
        QueryTriggerInteraction triggers;
    };
    const Row rows[] = {
        {{-3, 0.5f, -5}, {0.25f, 0, 0}, {0, 0, 1}, 25, 30, Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore},
        {{-3, 0.5f, -5}, {0.25f, 0, 0}, {0, 0, 1}, 25, 30, noGround, QueryTriggerInteraction::Collide},
        {{-2, 20, 5}, {0.5f, 0, 0}, {0, -1, 0}, 9, 80, Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore},
        {{-2, 20, 5}, {0.5f, 0, 0}, {0, -1, 0}, 9, 80, 1u << Layers::NameToLayer("Ground"), QueryTriggerInteraction::Ignore},
        {{0.5f, 4, -1}, {0, 0, 0.5f}, {0, -1, 0}, 20, 10, Physics::AllLayers, QueryTriggerInteraction::Collide},
        {{-0.5f, 0, -5}, {0, 0.25f, 0}, {0, 0, 1}, 5, 20, noGround, QueryTriggerInteraction::Ignore},
        {{-4, 3, 0}, {0, 0, 1}, {1, -0.5f, 0.1f}, 10, 12, Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal},
        {{-4, 0.5f, 8}, {0, 0, 0.5f}, {1, 0, 0}, 3, 0.5f, Physics::AllLayers, QueryTriggerInteraction::Ignore},
    };
    int hits = 0;
    for (const Row& row : rows) {
        std::vector<glm::vec3> origins;
        for (int i = 0; i < row.count; ++i) origins.push_back(row.first + row.step * float(i));
        std::vector<RaycastHit> together(origins.size());
        Physics::RaycastParallel(origins, row.direction, together, row.length, row.mask, row.triggers);
        for (size_t i = 0; i < origins.size(); ++i) {
            SCOPED_TRACE("row from " + std::to_string(row.first.x) + "," + std::to_string(row.first.y) + " ray " + std::to_string(i));
            RaycastHit alone;
            bool hit = Physics::Raycast(origins[i], row.direction, &alone, row.length, row.mask, row.triggers);
            ASSERT_EQ(together[i].collider != nullptr, hit);
            if (!hit) continue;
            ++hits;
            EXPECT_EQ(together[i].collider, alone.collider);
            EXPECT_EQ(together[i].rigidbody, alone.rigidbody);
            EXPECT_EQ(together[i].point, alone.point);
            EXPECT_EQ(together[i].normal, alone.normal);
            EXPECT_EQ(together[i].distance, alone.distance);
        }
    }
    EXPECT_GT(hits, 40) << "the rows meet the scene";
    // Asked before each ray, in order, with the earlier answers already in place: the rays it
    // turns down report no hit, the others what they would alone.
    std::vector<glm::vec3> row;
    std::vector<Collider*> alone;
    for (int i = 0; i < 8; ++i) {
        row.push_back({-1.75f + 0.5f * float(i), 0.5f, -5});
        RaycastHit h;
        alone.push_back(Physics::Raycast(row.back(), {0, 0, 1}, &h, 30, noGround, QueryTriggerInteraction::Ignore) ? h.collider
                                                                                                              : nullptr);
    }
    auto expected = [&](size_t i) { return i % 4 == 2 ? nullptr : alone[i]; };
    std::vector<RaycastHit> some(row.size());
    std::vector<size_t> asked;
    Physics::RaycastParallel(row, {0, 0, 1}, some, 30, noGround, QueryTriggerInteraction::Ignore, [&](size_t i) {
        asked.push_back(i);
        if (i > 0) {
            EXPECT_EQ(some[i - 1].collider, expected(i - 1)) << i;
        }
        return i % 4 != 2;
    });
    EXPECT_EQ(asked, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(some[i].collider, expected(i)) << i;
    EXPECT_NE(alone[6], nullptr) << "a ray turned down would have met the limbs";
    EXPECT_NE(alone[3], nullptr) << "and one cast meets the crate";
    std::vector<RaycastHit> none(2);
    Physics::RaycastParallel(std::vector<glm::vec3>{origin, origin}, {0, 0, 0}, none);
    EXPECT_EQ(none[0].collider, nullptr) << "no direction: no hit";
}

// A ray cast while a group of rays is open, inside the group's box or reaching out of it, meets
// what it meets with no group open.
TEST_F(QueryTest, ARayInAnOpenGroupMeetsWhatItMeetsAlone) {
    auto& physics = physics_detail::PhysicsWorld::Get();
    physics_detail::PhysicsWorld::QueryFilter all;
    const glm::vec3 froms[] = {{0, 0.5f, -5}, {0.5f, 3, 5}, {-0.5f, 3, 4.5f}, {0, 0.5f, 1.5f}, {3, 0.2f, 0}, {0, 0.5f, 5.8f}};
    const glm::vec3 tos[] = {{0, 0.5f, 12}, {0.5f, -1, 5}, {-0.5f, -1, 5.5f}, {0, 0.5f, 2.5f}, {3, -1, 30}, {0, 0.5f, 12}};
    std::vector<std::pair<bool, RaycastHit>> alone;
    for (size_t i = 0; i < std::size(froms); ++i) {
        RaycastHit h;
        bool hit = physics.RayFirst(froms[i], tos[i], all, h);
        alone.emplace_back(hit, h);
    }
    physics.OpenRayGroup({-1, -1, -5}, {1, 3, 6}, Physics::AllLayers);
    ASSERT_TRUE(physics.RayGroupOpen());
    for (size_t i = 0; i < std::size(froms); ++i) {
        SCOPED_TRACE("ray " + std::to_string(i));
        RaycastHit h;
        ASSERT_EQ(physics.RayFirst(froms[i], tos[i], all, h), alone[i].first);
        EXPECT_EQ(h.collider, alone[i].second.collider);
        EXPECT_EQ(h.distance, alone[i].second.distance);
        EXPECT_EQ(h.point, alone[i].second.point);
    }
    physics.CloseRayGroup();
    EXPECT_TRUE(alone[0].first && alone[0].second.Object() == zone) << "the first ray meets the zone";
    EXPECT_TRUE(alone[4].first && alone[4].second.Object() == ground) << "this one meets the ground beyond the box";
    EXPECT_TRUE(alone[5].first && alone[5].second.Object() == car) << "the last leaves the box for the car";
}

// A sweep passes over a body none of whose colliders it takes (a rider's limbs on their own
// layer) and meets what lies behind; a body with one collider it takes is met at that one.
TEST_F(QueryTest, ASphereCastPassesOverABodyWhoseCollidersItDoesNotTake) {
    SceneObject& rider = world.Create("Rider");
    rider.GetTransform().SetPosition({0, 0.5f, 0});
    rider.AddComponent<Rigidbody>().SetIsKinematic(true);
    rider.AddComponent<SphereCollider>().SetRadius(0.5f);
    rider.SetLayer(vehicle);
    SceneObject& leg = world.Create("Leg", &rider);
    leg.SetLayer(vehicle);
    leg.GetTransform().SetLocalPosition({0, 0, 1});
    leg.AddComponent<BoxCollider>();
    Steps(1);
    const uint32_t mask = ~((1u << Layers::NameToLayer("Ground")) | (1u << vehicle));
    RaycastHit hit;
    ASSERT_TRUE(Physics::SphereCast(origin, 0.3f, {0, 0, 1}, &hit, 20, mask, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.Object(), crate);
    leg.SetLayer(0);
    Steps(1);
    ASSERT_TRUE(Physics::SphereCast(origin, 0.3f, {0, 0, 1}, &hit, 20, mask, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.Object(), &leg);
    EXPECT_EQ(hit.rigidbody, &Get<Rigidbody>(rider));
    EXPECT_NEAR(hit.distance, 5.5f - 0.3f, 0.06f);
}

}  // namespace physics_test

namespace physics_test {

// An overlap query over a static mesh answers as the distance to its nearest triangle says: a
// sphere reaching well past the mesh, one just reaching it, one just short of it, and one whose
// bounds cover a corner of the mesh while no triangle comes within its radius. The mesh is a flat
// 8 x 8 m patch, turned and moved, so that its triangles are read in its own frame.
TEST_F(PhysicsTest, AnOverlapOverAMeshAnswersByItsNearestTriangle) {
    SceneObject& patch = world.Create("Patch");
    std::vector<glm::vec3> points;
    std::vector<int> triangles;
    constexpr int n = 9;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) points.push_back({x - 4.0f, 0, z - 4.0f});
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            int a = z * n + x, b = a + 1, c = a + n, d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    patch.AddComponent<MeshCollider>().SetMesh(std::move(points), std::move(triangles));
    const glm::quat turn = glm::angleAxis(glm::radians(30.0f), glm::normalize(glm::vec3(1, 2, 0.5f)));
    // Placed so that the world's origin is the centre of the cases 5 m above the face: read in
    // the world's frame instead of the patch's, that centre would sit on the face.
    const glm::vec3 at = -(turn * glm::vec3(1, 5, -1));
    patch.GetTransform().SetPositionAndRotation(at, turn);
    Box("Crate", at + turn * glm::vec3(0, 25, 0), glm::vec3(1), 1, false);
    Steps(1);

    // Points in the patch's own frame: y above its face, x and z across it (the face spans -4..4).
    struct Case {
        const char* name;
        glm::vec3 local;
        float radius;
        std::vector<std::string> expected;
    };
    const float d = 14.5f;  // beyond a corner on both sides: 20.5 m from the corner
    const Case cases[] = {
        {"far past the face, reaching the crate too", {0.5f, 12, 0.3f}, 20, {"Patch", "Crate"}},
        {"just reaching the face", {1, 5, -1}, 5.02f, {"Patch"}},
        {"just short of the face", {1, 5, -1}, 4.98f, {}},
        {"beyond an edge, reaching it", {7, 0, 0}, 3.02f, {"Patch"}},
        {"beyond an edge, short of it", {7, 0, 0}, 2.98f, {}},
        {"bounds over a corner, no triangle within", {4 + d, 0, 4 + d}, 20, {}},
        {"over a corner, reaching it", {4 + d, 0, 4 + d}, 20.6f, {"Patch"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (Collider* found : Physics::OverlapSphere(at + turn * c.local, c.radius))
            names.push_back(found->Owner().Name());
        EXPECT_EQ(names, c.expected) << c.name;
    }
}

}  // namespace physics_test
