// Cost of one fixed step of the physics world with a four-wheel car, an eleven-body ragdoll,
// 60 static road boxes and 40 dynamic props (one frame of the headless loop, one step in it).
#include <benchmark/benchmark.h>

#include "engine/physics/Colliders.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"

namespace {

using namespace engine;

void BuildCar(testing::World& world) {
    SceneObject& car = world.Create("Car");
    car.GetTransform().SetPosition({0, 0.6f, -100});
    car.AddComponent<Rigidbody>().SetMass(1200);
    SceneObject& shell = world.Create("Collision", &car);
    shell.GetTransform().SetLocalPosition({0, 0.6f, 0});
    shell.AddComponent<BoxCollider>().SetSize({1.9f, 0.6f, 4.3f});
    for (int i = 0; i < 4; ++i) {
        SceneObject& w = world.Create("Wheel" + std::to_string(i), &car);
        w.GetTransform().SetLocalPosition({i % 2 ? 0.8f : -0.8f, 0, i < 2 ? 1.4f : -1.4f});
        auto& wheel = w.AddComponent<WheelCollider>();
        if (i >= 2) wheel.motorTorque = 300;
    }
}

void BuildRagdoll(testing::World& world) {
    SceneObject& pelvis = world.Create("Pelvis");
    pelvis.GetTransform().SetPosition({6, 3, -100});
    pelvis.AddComponent<Rigidbody>().SetMass(12);
    pelvis.AddComponent<BoxCollider>().SetSize({0.35f, 0.2f, 0.2f});
    SceneObject* parent = &pelvis;
    for (int i = 0; i < 10; ++i) {
        SceneObject& limb = world.Create("Limb" + std::to_string(i), i % 3 == 0 ? &pelvis : parent);
        limb.GetTransform().SetLocalPosition({(i % 2 ? 0.15f : -0.15f), 0.3f, 0});
        limb.AddComponent<Rigidbody>().SetMass(4);
        auto& c = limb.AddComponent<CapsuleCollider>();
        c.SetRadius(0.06f);
        c.SetHeight(0.3f);
        auto& j = limb.AddComponent<CharacterJoint>();
        j.connectedBody = limb.Parent()->GetComponent<Rigidbody>();
        j.anchor = {0, -0.15f, 0};
        parent = &limb;
    }
}

void PhysicsStep(benchmark::State& state) {
    testing::WorldOptions options;
    options.frameTime = 0.02;
    testing::World world(options);
    for (int i = 0; i < 60; ++i) {
        SceneObject& road = world.Create("Road" + std::to_string(i));
        road.GetTransform().SetPosition({0, -0.5f, -200 + i * 20.0f});
        road.AddComponent<BoxCollider>().SetSize({14, 1, 20});
    }
    BuildCar(world);
    BuildRagdoll(world);
    for (int i = 0; i < 40; ++i) {
        SceneObject& prop = world.Create("Prop" + std::to_string(i));
        prop.GetTransform().SetPosition({-5.0f + (i % 5) * 1.2f, 0.5f + (i / 20) * 1.1f, -60.0f + (i / 5 % 4) * 3});
        prop.AddComponent<Rigidbody>().SetMass(20);
        if (i % 2)
            prop.AddComponent<BoxCollider>();
        else
            prop.AddComponent<SphereCollider>();
    }
    world.Step(10);
    for (auto _ : state) world.Step(1);
}
BENCHMARK(PhysicsStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
