#include "PhysicsScene.h"
#include "engine/physics/Joint.h"

namespace physics_test {

namespace {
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
    std::vector<float> out;
    for (SceneObject* o : bodies) {
        glm::vec3 p = o->GetTransform().Position();
        glm::quat q = o->GetTransform().Rotation();
        out.insert(out.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
    }
    return out;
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

}  // namespace physics_test
