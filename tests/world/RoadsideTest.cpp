#include <gtest/gtest.h>

#include <vector>

#include "../run/RunFixture.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "run/GameManager.h"
#include "world/RespawnPoint.h"
#include "world/SecretPrize.h"
#include "data/ThemeMapDatabase.h"
#include "world/WaterZone.h"

// The revive point is the last enabled point behind the vehicle, whatever the order the points
// were enabled in; with none behind it, the nearest ahead.
TEST(RespawnPoint, ChoosesTheLastPointBehindTheVehicle) {
    struct Case {
        std::vector<float> points;  // z, in enabling order
        float vehicle;
        float expected;  // -1: none
    } cases[] = {
        {{10, 50, 90}, 60, 50},
        {{90}, 60, 90},
        {{90, 10, 50}, 60, 50},  // a first point ahead of the vehicle does not win
        {{90, 70}, 60, 70},      // none behind: the nearest ahead
        {{50, 50.5f, 61}, 60, 50.5f},
        {{}, 60, -1},
    };
    for (const Case& c : cases) {
        engine::testing::World world;
        std::vector<engine::SceneObject*> objects;
        for (float z : c.points) {
            auto& o = world.Create("Point");
            o.GetTransform().SetPosition({0, 0, z});
            o.AddComponent<vg::RespawnPoint>();
            objects.push_back(&o);
        }
        engine::Transform* chosen = vg::RespawnPoint::GetLastRespawnPoint(c.vehicle);
        if (c.expected < 0) {
            EXPECT_EQ(chosen, nullptr);
        } else {
            ASSERT_NE(chosen, nullptr) << "vehicle at " << c.vehicle;
            EXPECT_FLOAT_EQ(chosen->Position().z, c.expected) << "vehicle at " << c.vehicle;
        }
        // A disabled point leaves the list.
        if (!objects.empty()) {
            for (auto* o : objects) o->SetActive(false);
            EXPECT_EQ(vg::RespawnPoint::GetLastRespawnPoint(c.vehicle), nullptr);
        }
    }
}

// The packaged sections' revive points are found while a run is on the road.
TEST(RespawnPoint, EverySectionOnTheRoadOffersPoints) {
    runtest::RunWorld run;
    ASSERT_TRUE(run.Launch());
    run.world->RunFor(3);
    float z = run.Body().Position().z;
    engine::Transform* point = vg::RespawnPoint::GetLastRespawnPoint();
    ASSERT_NE(point, nullptr);
    EXPECT_LT(point->Position().z, z);
    EXPECT_GT(point->Position().z, z - 80) << "a point of a section near the vehicle";
}

namespace {

// A water box on the ground with its surface point and a scene ripple pool of `ripples` copies.
struct Water {
    engine::testing::World world;
    vg::WaterZone* zone = nullptr;
    vg::WaterRipplePool* pool = nullptr;
    explicit Water(int ripples) {
        auto& poolObject = world.Create("RipplePool");
        poolObject.SetActive(false);
        pool = &poolObject.AddComponent<vg::WaterRipplePool>();
        pool->ripple = engine::Resources::Load<engine::Template>("Gruvel/Effects/WaterRipple");
        pool->numRipples = ripples;
        poolObject.SetActive(true);
        auto& water = world.Create("Ford");
        water.SetActive(false);
        auto& surface = world.Create("SurfacePoint", &water);
        surface.GetTransform().SetLocalPosition({0, 0.3f, 0});
        auto& box = water.AddComponent<engine::BoxCollider>();
        box.SetIsTrigger(true);
        box.SetSize({10, 1, 10});
        zone = &water.AddComponent<vg::WaterZone>();
        water.SetActive(true);
    }
};

}  // namespace

TEST(WaterZone, SplashesAreRateLimitedAndRipplesReuseTheOldest) {
    Water water(2);
    ASSERT_TRUE(water.pool->ripple) << "the ripple template";
    ASSERT_EQ(water.pool->Ripples().size(), 2u);
    EXPECT_NEAR(water.zone->surfacePoint->Position().y, 0.35f, 1e-5f) << "raised by the offset";
    water.world.RunFor(0.5);
    auto& rider = water.world.Create("Rider");
    rider.GetTransform().SetPosition({1, 2, 3});
    water.zone->CreateSplash(rider.GetTransform());
    float first = water.zone->NextSplash();
    EXPECT_NEAR(first, engine::Time::time + 0.1, 1e-4);
    glm::vec3 ripple = water.pool->Ripples()[0]->GetTransform().Position();
    EXPECT_NEAR(ripple.x, 1, 1e-5f);
    EXPECT_NEAR(ripple.y, 0.35f, 1e-5f) << "on the surface, not at the rider";
    EXPECT_NEAR(ripple.z, 3, 1e-5f);

    // A bullet hitting the water moves the surface point under it.
    water.zone->CreateSplash(glm::vec3(4, 9, 5));
    water.zone->CreateSplash(glm::vec3(6, 9, 7));
    EXPECT_EQ(water.pool->RippleIndex(), 1) << "three ripples on a ring of two";
    EXPECT_NEAR(water.pool->Ripples()[0]->GetTransform().Position().x, 6, 1e-5f) << "the oldest one reused";
    EXPECT_NEAR(water.zone->surfacePoint->Position().z, 7, 1e-5f);
}

// Bodies falling into the water splash once per entry, and not again within 0.1 s.
TEST(WaterZone, EntriesCloserThanTheDelaySplashOnce) {
    Water water(4);
    int vehicleLayer = engine::Layers::NameToLayer("Vehicle");
    ASSERT_GE(vehicleLayer, 0);
    auto drop = [&](float x) {
        auto& ball = water.world.Create("Ball");
        ball.SetLayer(vehicleLayer);
        ball.GetTransform().SetPosition({x, 1.0f, 0});
        ball.AddComponent<engine::SphereCollider>().SetRadius(0.2f);
        ball.AddComponent<engine::Rigidbody>();
    };
    water.world.RunFor(0.2);
    drop(-2);
    drop(2);  // enters in the same step
    water.world.RunFor(0.5);
    EXPECT_EQ(water.pool->RippleIndex(), 1) << "one splash for two entries in the same instant";
    drop(0);
    water.world.RunFor(0.5);
    EXPECT_EQ(water.pool->RippleIndex(), 2) << "a later entry splashes again";
}

TEST(SpecialPrize, FoundPrizeBlowsUpTheVehicleAndARevivedRunOffersNoOther) {
    struct Reset {
        ~Reset() { vg::SpecialPrize::ResetForTests(); }
    } reset;
    runtest::RunWorld run;
    ASSERT_TRUE(run.Launch());
    vg::SpecialPrize::Hooks::themeEligibleForSecretPrize = [](int) { return true; };
    vg::SpecialPrize::Hooks::secretUnlockChance = [](int) { return 1.0; };
    vg::SpecialPrize::ResetForRun();
    EXPECT_TRUE(vg::SpecialPrize::CalculateEligibleSpecialPrize());
    auto& prize = run.world->Create("Prize").AddComponent<vg::SpecialPrize>();
    prize.OnShot();
    EXPECT_TRUE(vg::SpecialPrize::GetCollectedPrize());
    EXPECT_TRUE(run.Car().exploded);
    EXPECT_FALSE(vg::SpecialPrize::CalculateEligibleSpecialPrize());

    vg::GameManager::revive = std::make_unique<vg::GameManager::ReviveData>();
    vg::SpecialPrize::ResetForRun();
    EXPECT_FALSE(vg::SpecialPrize::GetCollectedPrize());
    EXPECT_FALSE(vg::SpecialPrize::CalculateEligibleSpecialPrize()) << "found before the revive";
    vg::GameManager::revive.reset();
    vg::SpecialPrize::ResetForRun();
    EXPECT_TRUE(vg::SpecialPrize::CalculateEligibleSpecialPrize()) << "a new run";
}

// Each run's start reads the map database again (ResetForRun): the game scene's prizes keep it
// loaded through the start screen's unload, so the run's first frame does not parse it anew.
TEST(SpecialPrize, TheGameScenesPrizesKeepTheMapLoadedThroughTheStartScreensUnload) {
    struct Reset {
        ~Reset() { vg::SpecialPrize::ResetForTests(); }
    } reset;
    vg::SpecialPrize::ResetForTests();
    runtest::RunWorld run;
    ASSERT_TRUE(run.Launch());
    std::weak_ptr<vg::ThemeMapDatabase> map = vg::ThemeMapDatabase::instance();
    ASSERT_FALSE(map.expired());
    auto op = engine::Resources::UnloadUnusedAssetsInBackground(0);
    for (int i = 0; i < 10 && !op->IsDone(); ++i) {
        run.world->Step();
        engine::BackgroundJobs::DrainUnwaited();
    }
    ASSERT_TRUE(op->IsDone());
    EXPECT_FALSE(map.expired());
    vg::SpecialPrize::ResetForRun();
    EXPECT_EQ(vg::ThemeMapDatabase::instance(), map.lock()) << "the same map, not parsed again";
}
