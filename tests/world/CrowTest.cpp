#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "world/ObjectPool.h"
#include "world/hazards/Crows.h"

namespace {

// The scene's flock, crow perches along z and a player body that drives past them.
struct Flock {
    engine::testing::World world;
    vg::ObjectPool* pool = nullptr;
    vg::CrowSpawner* spawner = nullptr;
    Flock() {
        vg::Crow::cawIndex = 0;
        auto& flock = world.Create("Crows");
        flock.SetActive(false);
        pool = &flock.AddComponent<vg::ObjectPool>();
        pool->objects = {engine::Resources::Load<engine::Template>("Gruvel/Hazards/Crow")};
        spawner = &flock.AddComponent<vg::CrowSpawner>();
        flock.SetActive(true);
        world.Step();
    }
    void Perch(float z, int points) {
        auto& perch = world.Create("Perch");
        perch.SetActive(false);
        perch.GetTransform().SetPosition({0, 0, z});
        auto& box = perch.AddComponent<engine::BoxCollider>();
        box.SetIsTrigger(true);
        box.SetSize({4, 4, 1});
        auto& mesh = world.Create("Mesh", &perch);
        auto& trigger = perch.AddComponent<vg::CrowTrigger>();
        for (int i = 0; i < points; ++i) trigger.spawnPoints.emplace_back(&world.Create("Spawn", &mesh).GetTransform());
        perch.SetActive(true);
    }
    // Drives a player body at `speed` along z from 0 for `seconds`.
    void Drive(float speed, double seconds) {
        auto& car = world.Create("Car");
        car.SetTag("Player");
        car.GetTransform().SetPosition({0, 1, 0});
        car.AddComponent<engine::BoxCollider>().SetSize({1, 1, 1});
        auto& body = car.AddComponent<engine::Rigidbody>();
        body.SetIsKinematic(true);
        double end = engine::Time::time + seconds;
        while (engine::Time::time < end) {
            world.Step();
            body.MovePosition(car.GetTransform().Position() + glm::vec3(0, 0, speed * engine::Time::deltaTime));
        }
    }
};

}  // namespace

// Two perches with one spawn point each, passed 0.5 s apart, release one crow (rate-limited);
// with two spawn points each, every point releases its crow at once.
TEST(Crows, SinglePointPerchesAreRateLimitedAndFlocksAreNot) {
    {
        Flock f;
        f.Perch(5, 1);
        f.Perch(10, 1);
        f.Drive(10, 1.5);
        EXPECT_EQ(f.pool->CheckoutCount(0), 1);
    }
    {
        Flock f;
        f.Perch(5, 2);
        f.Perch(10, 2);
        f.Drive(10, 1.5);
        EXPECT_EQ(f.pool->CheckoutCount(0), 4);
        // They fly off across and up the road and go back to the flock after their flight.
        f.world.RunFor(6);
        EXPECT_EQ(f.pool->CheckoutCount(0), 0);
    }
}

TEST(Crows, TheCawPitchCycleIsSharedByEveryCrow) {
    Flock f;
    std::vector<float> pitches;
    for (int i = 0; i < 5; ++i) {
        engine::SceneObject* crow = f.spawner->SpawnCrowImmediate({0, 1, float(i)});
        ASSERT_NE(crow, nullptr);
        pitches.push_back(crow->GetComponentInChildren<engine::AudioSource>(true)->pitch);
        glm::vec3 ahead = crow->GetTransform().Forward();
        EXPECT_GT(ahead.z, 0) << "toward the road ahead";
        EXPECT_GE(ahead.y, 0) << "and up";
    }
    EXPECT_EQ(pitches, (std::vector<float>{0.7f, 1.3f, 1.0f, 1.3f, 0.7f}));
}
