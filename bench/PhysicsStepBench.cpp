// Cost of one fixed step of the physics world with the shared benchmark scene (PhysicsBenchScene.h),
// per step over a fixed number of steps. PhysicsRawBulletBench runs the same scene on Bullet alone.
#include <benchmark/benchmark.h>

#include "PhysicsBenchScene.h"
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
using namespace physics_bench;

// The root holds the only Rigidbody made here. The shell and the four wheels are child objects
// with colliders but no body of their own, so their offsets are local to the car.
SceneObject& BuildCar(testing::World& world) {
    SceneObject& car = world.Create("Car");
    car.GetTransform().SetPosition(kCarStart);
    car.AddComponent<Rigidbody>().SetMass(kCarMass);
    SceneObject& shell = world.Create("Collision", &car);
    shell.GetTransform().SetLocalPosition(kCarShellOffset);
    shell.AddComponent<BoxCollider>().SetSize(kCarShellSize);
    for (int i = 0; i < 4; ++i) {
        SceneObject& w = world.Create("Wheel" + std::to_string(i), &car);
        w.GetTransform().SetLocalPosition(WheelOffset(i));
        auto& wheel = w.AddComponent<WheelCollider>();
        // Wheels 0 and 1 keep the default torque; only 2 and 3 are driven.
        if (i >= 2) wheel.motorTorque = kRearMotorTorque;
    }
    return car;
}

void BuildRagdoll(testing::World& world) {
    SceneObject& pelvis = world.Create("Pelvis");
    pelvis.GetTransform().SetPosition(kPelvisStart);
    pelvis.AddComponent<Rigidbody>().SetMass(kPelvisMass);
    pelvis.AddComponent<BoxCollider>().SetSize(kPelvisSize);
    SceneObject* limbs[10] = {};
    for (int i = 0; i < 10; ++i) {
        const Limb& l = kLimbs[i];
        // A negative parent index hangs the limb on the pelvis. Any other index must be lower than
        // i, because limbs[] is filled in order and a later entry is still null when it is
        // dereferenced below.
        SceneObject* parent = l.parent < 0 ? &pelvis : limbs[l.parent];
        SceneObject& limb = world.Create("Limb" + std::to_string(i), parent);
        limb.GetTransform().SetLocalPosition(l.offset);
        limb.AddComponent<Rigidbody>().SetMass(l.mass);
        auto& c = limb.AddComponent<CapsuleCollider>();
        c.SetRadius(l.radius);
        c.SetHeight(l.height);
        auto& j = limb.AddComponent<CharacterJoint>();
        // The parent's Rigidbody already exists: the pelvis gets one before the loop, and each
        // limb gets its own before a later limb can refer to it.
        j.connectedBody = parent->GetComponent<Rigidbody>();
        j.anchor = kLimbJointAnchor;
        limbs[i] = &limb;
    }
}

void PhysicsStep(benchmark::State& state) {
    testing::WorldOptions options;
    // One frame lasts kStep, so that Step(1) in the timed loop stands for one physics step.
    options.frameTime = kStep;
    testing::World world(options);
    for (int i = 0; i < kRoadBoxes; ++i) {
        SceneObject& road = world.Create("Road" + std::to_string(i));
        road.GetTransform().SetPosition(RoadBoxPosition(i));
        road.AddComponent<BoxCollider>().SetSize(kRoadBoxSize);
    }
    SceneObject& car = BuildCar(world);
    BuildRagdoll(world);
    for (int i = 0; i < kProps; ++i) {
        SceneObject& prop = world.Create("Prop" + std::to_string(i));
        prop.GetTransform().SetPosition(PropPosition(i));
        prop.AddComponent<Rigidbody>().SetMass(kPropMass);
        // Odd props are boxes and even ones spheres, all with the collider's default size.
        if (i % 2)
            prop.AddComponent<BoxCollider>();
        else
            prop.AddComponent<SphereCollider>();
    }
    // The warm-up runs before the timed loop and before the start position is read, so neither the
    // timing nor car_m includes it.
    world.Step(kWarmUpSteps);
    const glm::vec3 start = car.GetTransform().Position();
    for (auto _ : state) world.Step(1);
    const glm::vec3 end = car.GetTransform().Position();
    state.counters["car_m"] = end.z - start.z;
    state.counters["car_y"] = end.y;
    state.counters["car_x"] = end.x;
    // Only the final position is checked: a height below 0 or more than 3 sideways from x = 0
    // turns the result into an error.
    if (end.y < 0 || std::abs(end.x) > 3) state.SkipWithError("the car left the road: the scene is not stable");
}
// The scene keeps evolving from step to step, so a fixed iteration count makes every run time the
// same stretch of it and keeps car_m comparable.
BENCHMARK(PhysicsStep)->Unit(benchmark::kMicrosecond)->Iterations(kMeasuredSteps);

}  // namespace

BENCHMARK_MAIN();
