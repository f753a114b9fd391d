#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "../run/RunFixture.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "run/VehicleAbilityManager.h"
#include "world/hazards/Thrower.h"

namespace {

// The packaged snowman beside the road ahead of the launched vehicle, past the first 200 m of the
// run (it idles behind world z -1800, where runs begin).
struct Roadside {
    runtest::RunWorld run;
    vg::ThrowingHazardProp* thrower = nullptr;
    int bursts = 0, onVehicle = 0;
    bool pushed = false;

    explicit Roadside(float ahead = 55, float side = -8) {
        EXPECT_TRUE(run.Launch());
        // Past the start stretch first, where a thrower idles.
        run.RunWhile(20, [&] { return run.Body().Position().z < -1780 && !run.Car().crashed; });
        glm::vec3 p = run.Body().Position();
        engine::SceneObject* t = engine::Instantiate("Gruvel/Hazards/Thrower");
        EXPECT_NE(t, nullptr);
        // On the ground there, wherever the road has gone.
        glm::vec3 at{p.x + side, p.y + 40, p.z + ahead};
        engine::RaycastHit ground;
        EXPECT_TRUE(engine::Physics::Raycast(at, {0, -1, 0}, &ground, 100, 1u << engine::Layers::NameToLayer("Ground"),
                                             engine::QueryTriggerInteraction::Ignore));
        t->GetTransform().SetPosition(ground.point);
        thrower = t->GetComponent<vg::ThrowingHazardProp>();
    }
    // Drives on until the vehicle is `distance` short of the snowman.
    void Approach(float distance) {
        float z = thrower->GetTransform().Position().z - distance;
        run.RunWhile(20, [&] { return run.Body().Position().z < z && !run.Car().crashed; });
    }
    // Steps `seconds`, counting bursts of its snowballs and sideways pushes of the vehicle.
    void Run(double seconds, bool untilCrash = false) {
        double end = engine::Time::time + seconds;
        vg::ThrowingHazardPropProjectile* watched = nullptr;
        int seen = 0;
        while (engine::Time::time < end && !(untilCrash && run.Car().crashed)) {
            glm::vec3 v0 = run.Body().Velocity();
            run.world->Step();
            if (thrower->lastProjectile) {
                auto* p = thrower->lastProjectile->GetComponent<vg::ThrowingHazardPropProjectile>();
                if (p != watched) watched = p, seen = p->bursts;
            }
            if (watched && watched->bursts != seen) {
                bursts += watched->bursts - seen;
                seen = watched->bursts;
                if (watched->lastBurstLayer == engine::Layers::NameToLayer("Vehicle")) {
                    ++onVehicle;
                    if (glm::length(run.Body().Velocity() - v0) > 0.5f) pushed = true;
                }
            }
        }
    }
};

}  // namespace

// The snowman turns to the coming vehicle, throws at where it will be, and the snowball bursts on
// the unprotected vehicle and pushes it.
TEST(Thrower, ThrowsAtTheComingVehicleAndPushesIt) {
    Roadside r;
    ASSERT_NE(r.thrower, nullptr);
    glm::vec3 facing = r.thrower->GetTransform().Forward();
    r.Approach(40);
    EXPECT_EQ(r.thrower->lastThrow, 0) << "out of range until now";
    r.Run(3);
    EXPECT_GT(r.thrower->lastThrow, 0) << "it threw";
    EXPECT_GT(std::abs(glm::dot(facing, r.thrower->GetTransform().Forward()) - 1), 1e-3f) << "it turned";
    EXPECT_GE(r.onVehicle, 1);
    EXPECT_TRUE(r.pushed);
}

// Under a shield the snowball still bursts on the vehicle but pushes nothing.
TEST(Thrower, AShieldedVehicleIsNotPushed) {
    Roadside r;
    r.Approach(40);
    vg::VehicleAbilityManager::instance->ActivateAbility(vg::Vehicle::Shield, 0);
    r.Run(3);
    EXPECT_GE(r.onVehicle, 1);
    EXPECT_FALSE(r.pushed);
}

// A wall between the snowman and the road: it never throws.
TEST(Thrower, NeverThrowsPastAnObstruction) {
    Roadside r;
    glm::vec3 at = r.thrower->GetTransform().Position();
    auto& wall = r.run.world->Create("Wall");
    wall.SetLayer(engine::Layers::NameToLayer("Prop"));
    wall.GetTransform().SetPosition(at + glm::vec3(3, 2, -10));
    wall.AddComponent<engine::BoxCollider>().SetSize({0.5f, 6, 40});
    r.Approach(40);
    r.Run(3);
    EXPECT_EQ(r.thrower->lastThrow, 0);
}

// After the crash it keeps aiming and throwing, now at the flying driver.
TEST(Thrower, AfterTheCrashItThrowsAtTheDriver) {
    Roadside r(70, -7);
    r.Approach(45);
    r.run.Car().Crash(r.run.Body().Position(), glm::quat(1, 0, 0, 0), false, false);
    double crashedAt = engine::Time::time;
    r.Run(3);
    EXPECT_TRUE(r.thrower->vehicleCrashed);
    EXPECT_EQ(r.thrower->targetXForm.Get(), &r.run.Rider().mainBody->GetTransform());
    EXPECT_GT(r.thrower->lastThrow, crashedAt);
}
