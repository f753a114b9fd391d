#include "PhysicsScene.h"
#include "engine/physics/Joint.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/scene/SceneManager.h"

namespace physics_test {

namespace {

// Each body's position and rotation, seven numbers a body.
std::vector<float> Poses(const std::vector<SceneObject*>& bodies) {
    std::vector<float> out;
    for (SceneObject* o : bodies) {
        glm::vec3 p = o->GetTransform().Position();
        glm::quat q = o->GetTransform().Rotation();
        out.insert(out.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
    }
    return out;
}

// A pile of boxes and balls knocked over by a heavy ball, 1,000 steps; every body's final pose.
std::vector<float> RunPile() {
    engine::testing::World world(StepOptions());
    world.Step(1);
    SceneObject& ground = world.Create("Ground");
    ground.GetTransform().SetPosition({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>().SetSize({100, 1, 100});
    std::vector<SceneObject*> bodies;
    for (int i = 0; i < 20; ++i) {
        SceneObject& o = world.Create("Body" + std::to_string(i));
        o.GetTransform().SetPosition({(i % 4) * 0.6f - 0.9f, 0.5f + (i / 4) * 1.01f, (i % 3) * 0.05f});
        o.AddComponent<Rigidbody>();
        if (i % 2)
            o.AddComponent<BoxCollider>().SetSize(glm::vec3(0.5f));
        else
            o.AddComponent<SphereCollider>().SetRadius(0.25f);
        bodies.push_back(&o);
    }
    SceneObject& ram = world.Create("Ram");
    ram.GetTransform().SetPosition({-8, 1, 0});
    ram.AddComponent<Rigidbody>().SetMass(50);
    ram.AddComponent<SphereCollider>().SetRadius(0.8f);
    Get<Rigidbody>(ram).SetVelocity({12, 0, 0.3f});
    bodies.push_back(&ram);
    world.Step(1000);
    return Poses(bodies);
}
}  // namespace

TEST(PhysicsReplay, SameStateAndInputsGiveTheSamePoses) {
    std::vector<float> first = RunPile();
    std::vector<float> second = RunPile();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "value " << i;
    float spread = 0;
    for (size_t i = 0; i + 6 < first.size(); i += 7) spread = std::max(spread, std::abs(first[i]));
    EXPECT_GT(spread, 2.0f) << "the pile was knocked over";
}

namespace {
// Before a scene replaces it, the old one runs for `framesBefore` frames of 1/60 s (steps of
// 0.02 s fall between them), `bodiesBefore` of them tumbling on its ground. The new scene drops
// a pile of its own, kicks one body in its 32nd frame (as a frame's logic would), runs 300 frames
// in all and gives every body's final pose.
std::vector<float> PileAfter(int framesBefore, int bodiesBefore) {
    engine::testing::World world;
    SceneObject& oldGround = world.Create("OldGround");
    oldGround.AddComponent<BoxCollider>().SetSize({40, 1, 40});
    for (int i = 0; i < bodiesBefore; ++i) {
        SceneObject& o = world.Create("Old" + std::to_string(i));
        o.GetTransform().SetPosition({(i % 5) * 0.7f, 1.5f + i * 0.6f, (i % 2) * 0.2f});
        o.AddComponent<Rigidbody>();
        o.AddComponent<SphereCollider>().SetRadius(0.3f);
    }
    world.Step(framesBefore);
    engine::SceneManager::SetBuildTable({{"Stage", "Test/Scenes/Stage"}});
    engine::SceneManager::LoadScene("Stage");
    engine::BackgroundJobs::Drain();
    world.Step();
    EXPECT_EQ(engine::SceneObject::FindByName("OldGround"), nullptr) << "the old scene went";
    SceneObject& ground = world.Create("Ground");
    ground.GetTransform().SetPosition({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>().SetSize({100, 1, 100});
    std::vector<SceneObject*> bodies;
    for (int i = 0; i < 12; ++i) {
        SceneObject& o = world.Create("Body" + std::to_string(i));
        o.GetTransform().SetPosition({(i % 3) * 0.55f - 0.5f, 0.5f + (i / 3) * 1.1f, (i % 2) * 0.07f});
        o.AddComponent<Rigidbody>();
        if (i % 2)
            o.AddComponent<BoxCollider>().SetSize(glm::vec3(0.5f));
        else
            o.AddComponent<SphereCollider>().SetRadius(0.25f);
        bodies.push_back(&o);
    }
    world.Step(31);
    Get<Rigidbody>(*bodies[10]).SetVelocity({4, 3, 0.5f});
    world.Step(269);
    return Poses(bodies);
}
}  // namespace

// What a scene's bodies do does not depend on how long the scene before it ran, nor on what Bullet
// had to do there: each scene that replaces the others starts its fixed steps with its first
// frame, on a fresh Bullet world.
TEST(PhysicsReplay, AScenesPhysicsDoesNotDependOnTheScenesBeforeIt) {
    const std::vector<float> first = PileAfter(12, 0);
    float top = 0;
    for (size_t i = 1; i < first.size(); i += 7) top = std::max(top, first[i]);
    EXPECT_LT(top, 4.0f) << "the pile fell from 4.35 m";
    for (auto [frames, bodies] : {std::pair{12, 25}, std::pair{13, 0}, std::pair{29, 0}, std::pair{100, 25}}) {
        std::vector<float> other = PileAfter(frames, bodies);
        ASSERT_EQ(other.size(), first.size());
        bool same = true;
        for (size_t i = 0; i < first.size(); ++i) same &= first[i] == other[i];
        EXPECT_TRUE(same) << "after " << frames << " frames with " << bodies << " bodies before";
    }
}

}  // namespace physics_test
