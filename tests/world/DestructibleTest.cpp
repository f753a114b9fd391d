#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../run/RunFixture.h"
#include "data/GameData.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/LODGroup.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "missions/GruvelMissions.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "run/VehicleAbilityManager.h"
#include "run/abilities/Weapons.h"
#include "world/BaseProp.h"
#include "world/hazards/Destructible.h"

namespace {

// Records which parts broke, in order.
struct Tally {
    std::vector<std::string> broken;
    engine::Subscription sub = vg::DestructibleProp::onDestructibleCounted.Subscribe(
        [this](engine::Transform& t) { broken.push_back(t.Owner().Name()); });
};

vg::DestructibleProp& Part(engine::testing::World& world, const std::string& name, engine::SceneObject* parent) {
    auto& o = world.Create(name, parent);
    return o.AddComponent<vg::DestructibleProp>();
}

}  // namespace

// A fence (outer unit) with a gate (inner unit): breaking the fence breaks the gate first, then the
// fence's own parts, and both hide; breaking the gate alone leaves the fence standing.
TEST(Destructible, InnerUnitsBreakFirstAndAloneLeaveTheOuterStanding) {
    engine::testing::World world;
    auto build = [&] {
        auto& fence = world.Create("Fence");
        fence.AddComponent<vg::DestructibleRoot>();
        Part(world, "Rail", &fence);
        auto& gate = world.Create("Gate", &fence);
        gate.AddComponent<vg::DestructibleRoot>();
        Part(world, "GatePanel", &gate);
        return std::pair<engine::SceneObject*, engine::SceneObject*>(&fence, &gate);
    };
    {
        Tally tally;
        auto [fence, gate] = build();
        fence->GetComponentInChildren<vg::DestructibleProp>()->Destruct(nullptr, false);
        EXPECT_EQ(tally.broken, (std::vector<std::string>{"GatePanel", "Rail"}));
        EXPECT_FALSE(fence->ActiveSelf());
        EXPECT_FALSE(gate->ActiveSelf());
    }
    {
        Tally tally;
        auto [fence, gate] = build();
        gate->GetComponentInChildren<vg::DestructibleProp>()->Destruct(nullptr, false);
        EXPECT_EQ(tally.broken, (std::vector<std::string>{"GatePanel"}));
        EXPECT_TRUE(fence->ActiveSelf());
        EXPECT_FALSE(gate->ActiveSelf());
        // Re-enabled by its pool, the gate hangs under the fence again.
        gate->SetActive(true);
        fence->GetComponent<vg::DestructibleProp>();
        fence->GetTransform().Find("Rail")->Owner().GetComponent<vg::DestructibleProp>()->Shot({1, 0, 0}, 2);
        EXPECT_EQ(tally.broken, (std::vector<std::string>{"GatePanel", "GatePanel", "Rail"}));
    }
}

// The velocity the break effects inherit: a blast pushes away from the source (at least a tenth of
// its force), a hit throws the pieces with the hitter's velocity and up; a hitter without a body
// still throws them up.
TEST(Destructible, BreakEffectsInheritTheHittersVelocity) {
    engine::testing::World world;
    auto& car = world.Create("Car");
    auto& carCollider = world.Create("Collision", &car).AddComponent<engine::BoxCollider>();
    auto& body = car.AddComponent<engine::Rigidbody>();
    body.SetIsKinematic(true);
    body.SetVelocity({0, 0, 20});
    world.Step();
    glm::vec3 hit = vg::DestructibleProp::InheritedVelocity(&carCollider, {0, 0, 2}, false);
    EXPECT_NEAR(hit.y, body.Velocity().y + 3, 1e-4f);
    EXPECT_NEAR(hit.z, body.Velocity().z, 1e-4f);

    auto& post = world.Create("Post").AddComponent<engine::BoxCollider>();
    EXPECT_EQ(vg::DestructibleProp::InheritedVelocity(&post, {5, 0, 0}, false), glm::vec3(0, 3, 0)) << "no body above the hitter";

    float R = vg::Missile::explosionRadius, F = vg::Missile::explosionForce;
    struct Case { float distance, factor; } cases[] = {{0.5f * R, 0.5f}, {0.95f * R, 0.1f}, {3 * R, 0.1f}};
    for (const Case& c : cases) {
        glm::vec3 v = vg::DestructibleProp::InheritedVelocity(&post, {c.distance, 0, 0}, true);
        EXPECT_NEAR(v.x, c.factor * F, 1e-2f) << c.distance;
        EXPECT_NEAR(v.y, c.factor * F * 0.5f, 1e-2f) << c.distance;
        EXPECT_NEAR(v.z, 0, 1e-4f);
    }
}

// Parts destroyed before their root leave no handler behind: the root breaks cleanly afterwards.
TEST(Destructible, PartsDestroyedBeforeTheirRootLeaveNoHandlers) {
    engine::testing::World world;
    Tally tally;
    auto& crate = world.Create("Crate");
    auto& root = crate.AddComponent<vg::DestructibleRoot>();
    auto& lid = Part(world, "Lid", &crate);
    Part(world, "Side", &crate);
    auto& inner = world.Create("Inner", &crate);
    inner.AddComponent<vg::DestructibleRoot>();
    Part(world, "Nail", &inner);
    engine::SceneObject::DestroyImmediate(&lid.Owner());
    engine::SceneObject::DestroyImmediate(&inner);
    root.OnDestruct(nullptr, false);
    EXPECT_EQ(tally.broken, (std::vector<std::string>{"Side"}));
    EXPECT_FALSE(crate.ActiveSelf());
}

// A part without a root of its own gets one on the top of its hierarchy; `disableSelf` gives it
// its own, so it alone hides.
TEST(Destructible, PartsFindOrMakeTheirRoot) {
    engine::testing::World world;
    auto& tree = world.Create("Tree");
    auto& trunk = world.Create("Trunk", &tree);
    auto& leaves = world.Create("Leaves", &trunk);
    auto& part = leaves.AddComponent<vg::DestructibleProp>();
    EXPECT_EQ(part.destructibleRoot.Get(), tree.GetComponent<vg::DestructibleRoot>());
    auto& sign = world.Create("Sign");
    auto& board = world.Create("Board", &sign);
    board.SetActive(false);
    auto& boardPart = board.AddComponent<vg::DestructibleProp>();
    boardPart.disableSelf = true;
    board.SetActive(true);
    EXPECT_EQ(boardPart.destructibleRoot.Get(), board.GetComponent<vg::DestructibleRoot>());
    boardPart.Destruct(nullptr, false);
    EXPECT_FALSE(board.ActiveSelf());
    EXPECT_TRUE(sign.ActiveSelf());
}

// The packaged fence breaks when a body on the vehicle layer drives into it, hiding only itself.
TEST(Destructible, APackagedFenceBreaksWhenDrivenInto) {
    engine::testing::World world;
    Tally tally;
    auto& road = world.Create("Section");
    engine::SceneObject* fence = engine::Instantiate("Gruvel/Props/Fence_Wood", &road);
    ASSERT_NE(fence, nullptr);
    auto& car = world.Create("Car");
    car.SetLayer(engine::Layers::NameToLayer("Vehicle"));
    car.GetTransform().SetPosition({0, 0.6f, -4});
    car.AddComponent<engine::BoxCollider>().SetSize({1.6f, 1, 3});
    auto& body = car.AddComponent<engine::Rigidbody>();
    body.SetUseGravity(false);
    body.SetVelocity({0, 0, 10});
    world.RunFor(1);
    EXPECT_FALSE(fence->ActiveSelf()) << "broken";
    EXPECT_TRUE(road.ActiveSelf()) << "the section stays";
    EXPECT_EQ(tally.broken.size(), 1u);
}

// The missions count each broken prop once, by the category of its template: a fence broken and
// then shot counts one fence; a prop at the top of its hierarchy, or of no category, counts none.
TEST(Destructible, BrokenPropsCountOncePerPropByCategory) {
    engine::testing::World world;
    auto map = engine::Resources::Load<engine::TextAsset>("Gruvel/destructibles_map");
    ASSERT_TRUE(map);
    vg::GruvelMissions::destructablesMapping = vg::GruvelMissions::ReadDestructiblesMapping(map->Text());
    // The missions component listens for counted parts; here the tally is called as it would be.
    engine::Subscription counting = vg::DestructibleProp::onDestructibleCounted.Subscribe(
        [](engine::Transform& hit) { vg::GruvelMissions::AddDestructible(hit); });
    vg::GruvelMissions::destructablesRunningScore.clear();
    auto& section = world.Create("Section");
    auto place = [&](const char* templateName) -> engine::SceneObject& {
        auto& prop = world.Create("Prop", &section);
        prop.AddComponent<vg::BaseProp>();
        engine::SceneObject* copy = engine::Instantiate(std::string("Gruvel/Props/") + templateName, &prop);
        EXPECT_NE(copy, nullptr);
        copy->SetName(templateName);  // as the prop pool names its copies
        return *copy;
    };
    engine::SceneObject& fence = place("Fence_Wood");
    engine::SceneObject& sign = place("Sign_Warning");
    engine::SceneObject& birch = place("Tree_Birch");
    world.Step();
    fence.GetComponentInChildren<vg::DestructibleProp>()->Destruct(nullptr, false);
    fence.SetActive(true);
    fence.GetComponentInChildren<vg::DestructibleProp>()->Shot({0, 0, 1}, 2);
    sign.GetComponentInChildren<vg::DestructibleProp>()->Shot({0, 0, 1}, 2);
    birch.GetComponentInChildren<vg::DestructibleProp>(true)->Destruct(nullptr, false);
    EXPECT_EQ(vg::GruvelMissions::destructablesRunningScore, (std::map<std::string, int32_t>{{"fence", 1}, {"sign", 1}}))
        << "the tree has no category of its own: trees count as tree hits";

    // A breakable prop standing alone at the top of the scene is no placed prop.
    engine::SceneObject* loose = engine::Instantiate("Gruvel/Props/Fence_Wood");
    ASSERT_NE(loose, nullptr);
    loose->GetComponent<vg::DestructibleProp>()->Destruct(nullptr, false);
    EXPECT_EQ(vg::GruvelMissions::destructablesRunningScore["fence"], 1);
    vg::GruvelMissions::destructablesRunningScore.clear();
}

// With the real vehicle: an oak in the lane stops an unprotected car (the car crashes on its trunk,
// the tree stands and counts one tree hit); under a shield the car drives through and the oak
// breaks.
TEST(Destructible, AnOakStopsTheCarUnlessAShieldTakesTheHit) {
    for (bool shielded : {false, true}) {
        runtest::RunWorld run(4);
        ASSERT_TRUE(run.Launch());
        if (shielded) vg::VehicleAbilityManager::instance->ActivateAbility(vg::Vehicle::Shield, 0);
        vg::GameData::lastTreeHit = -1;  // each world starts its clock again
        int treesBefore = vg::GameData::treesHit;
        glm::vec3 p = run.Body().Position();
        engine::SceneObject* oak = engine::Instantiate("Gruvel/Props/Tree_Oak");
        ASSERT_NE(oak, nullptr);
        oak->GetTransform().SetPosition({p.x, p.y - 0.4f, p.z + 25});
        run.RunWhile(3, [&] { return !run.Car().crashed && run.Body().Position().z < p.z + 35; });
        EXPECT_EQ(run.Car().crashed, !shielded) << shielded;
        EXPECT_EQ(oak->ActiveSelf(), !shielded) << shielded;
        EXPECT_EQ(vg::GameData::treesHit - treesBefore, 1) << shielded;
    }
}

// A tree the car breaks goes with all its levels of detail: a birch giving way to the car and an
// oak broken under a shield leave no lower-detail mesh standing where they stood.
TEST(Destructible, ABrokenTreeTakesEveryLevelOfDetailWithIt) {
    for (const char* name : {"Tree_Birch", "Tree_Oak"}) {
        SCOPED_TRACE(name);
        runtest::RunWorld run(4);
        ASSERT_TRUE(run.Launch());
        const bool shielded = std::string(name) == "Tree_Oak";
        if (shielded) vg::VehicleAbilityManager::instance->ActivateAbility(vg::Vehicle::Shield, 0);
        glm::vec3 p = run.Body().Position();
        engine::SceneObject* tree = engine::Instantiate(std::string("Gruvel/Props/") + name);
        ASSERT_NE(tree, nullptr);
        tree->GetTransform().SetPosition({p.x, p.y - 0.4f, p.z + 25});
        run.world->Step();
        auto* group = tree->GetComponent<engine::render::LODGroup>();
        ASSERT_TRUE(group);
        ASSERT_EQ(group->levels.size(), 3u);
        std::vector<engine::render::Renderer*> levels;
        for (const auto& lod : group->levels)
            for (const auto& r : lod.renderers) levels.push_back(r.Get());
        ASSERT_EQ(levels.size(), 3u);
        for (auto* r : levels) ASSERT_TRUE(r && r->IsActiveAndEnabled()) << "standing, every level is there to show";
        run.RunWhile(3, [&] { return !run.Car().crashed && run.Body().Position().z < p.z + 35; });
        EXPECT_FALSE(run.Car().crashed);
        EXPECT_FALSE(tree->ActiveSelf()) << "broken";
        for (auto* r : levels) EXPECT_FALSE(r->IsActiveAndEnabled()) << r->Owner().Name() << " still shows";
        for (auto* r : tree->GetComponentsInChildren<engine::render::MeshRenderer>(true))
            EXPECT_FALSE(r->IsActiveAndEnabled()) << r->Owner().Name() << " still shows";
        const auto& all = engine::render::LODGroup::All();
        EXPECT_EQ(std::find(all.begin(), all.end(), group), all.end()) << "the group chooses no level any more";
    }
}

// The pickup's cargo rides along in its bed and flies off, free and forward, when the truck crashes.
TEST(Destructible, ThePickupsCargoFliesOffInACrash) {
    runtest::RunWorld run(4, 1);
    ASSERT_TRUE(run.Launch());
    auto* cargo = run.Car().Owner().GetComponentInChildren<vg::PropEjector>(true);
    ASSERT_NE(cargo, nullptr) << "the pickup carries cargo";
    auto bodies = cargo->Owner().GetComponentsInChildren<engine::Rigidbody>(true);
    ASSERT_EQ(bodies.size(), 3u);
    run.RunWhile(1, [] { return true; });
    EXPECT_FALSE(run.Car().crashed) << "the cargo does not disturb the drive";
    for (auto* b : bodies) EXPECT_TRUE(b->IsKinematic());
    glm::vec3 v = run.Car().lastVelocity;
    run.Car().Crash(run.Body().Position(), glm::quat(1, 0, 0, 0), false, false);
    for (auto* b : bodies) {
        EXPECT_EQ(b->GetTransform().Parent(), nullptr) << "thrown loose";
        EXPECT_FALSE(b->IsKinematic());
        EXPECT_GT(b->Velocity().z, 0.5f * v.z) << "with the truck's speed";
        EXPECT_GT(b->Velocity().y, 0.0f);
    }
    run.RunWhile(4, [] { return true; });
    for (auto* b : bodies) EXPECT_GT(b->Position().y, run.Body().Position().y - 3) << "it lands on the road, not through it";
}
