#include <gtest/gtest.h>

#include <glm/gtx/quaternion.hpp>

#include "../run/RunFixture.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Layers.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/CameraManager.h"
#include "run/CollisionManager.h"
#include "run/Vehicle.h"
#include "world/RampTriggers.h"
#include "world/SecretPrize.h"
#include "world/WaterZone.h"
#include "world/hazards/Destructible.h"

namespace {

// A packaged section set down beside the road, and the player's vehicle put at its start at speed.
struct RampRun {
    runtest::RunWorld run;
    engine::SceneObject* section = nullptr;
    glm::vec3 origin{300, 0, 0};

    explicit RampRun(const char* name) {
        if (!run.Launch()) return;
        origin.z = run.Body().Position().z;
        section = engine::Instantiate(std::string("Gruvel/Sections/") + name);
        if (section) section->GetTransform().SetPosition(origin);
        // Road to land on after it.
        if (auto* after = engine::Instantiate("Gruvel/Sections/StraightLong")) after->GetTransform().SetPosition(origin + glm::vec3(0, 0, 60));
        run.world->Step();
    }
    void Drive(float x, float z, float speed) {
        vg::Vehicle& car = run.Car();
        car.MoveVehicle(origin + glm::vec3(x, 0.6f, z), glm::quat(1, 0, 0, 0));
        run.Body().SetVelocity({0, 0, speed});
        run.Body().SetAngularVelocity({0, 0, 0});
    }
};

}  // namespace

TEST(FlipCarTrigger, EntryAngleAdjustsTheTorqueByAFractionOfATurn) {
    glm::vec3 dir{1, 0, 0};
    glm::quat ramp(1, 0, 0, 0);
    glm::quat pitchedUp = glm::angleAxis(glm::radians(36.0f), glm::vec3(1, 0, 0));
    glm::quat pitchedDown = glm::angleAxis(glm::radians(-36.0f), glm::vec3(1, 0, 0));
    glm::vec3 a = vg::FlipCarTrigger::AdjustForceByEntryAngles(dir, pitchedUp, ramp);
    glm::vec3 b = vg::FlipCarTrigger::AdjustForceByEntryAngles(dir, pitchedDown, ramp);
    EXPECT_NEAR(std::max(a.x, b.x), 1.1f, 1e-4f);
    EXPECT_NEAR(std::min(a.x, b.x), 0.9f, 1e-4f);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.z, 0);
    EXPECT_EQ(vg::FlipCarTrigger::AdjustForceByEntryAngles({0, 0, 1}, ramp, ramp), glm::vec3(0, 0, 1)) << "aligned: unchanged";
}

// The player's vehicle driven onto the flip ramp at cruise speed rolls a full turn, is not
// taken as crashed, and comes down on its wheels.
TEST(FlipCarTrigger, TheFlipRampRollsTheVehicleAndLandsIt) {
    RampRun ramp("FlipRamp");
    ASSERT_NE(ramp.section, nullptr);
    ramp.Drive(1.2f, 2, 24);
    float maxRoll = 0;
    bool rolled = false;
    double until = engine::Time::time + 5;
    glm::vec3 up0 = ramp.run.Body().Owner().GetTransform().Up();
    (void)up0;
    while (engine::Time::time < until) {
        ramp.run.world->Step();
        glm::vec3 up = ramp.run.Body().Owner().GetTransform().Up();
        if (up.y < -0.5f) rolled = true;
        maxRoll = std::max(maxRoll, 1 - up.y);
        if (vg::FlipCarTrigger::inRoll) { EXPECT_TRUE(vg::CollisionManager::flipping); }
    }
    EXPECT_TRUE(rolled) << "upside down at some point, max " << maxRoll;
    EXPECT_FALSE(ramp.run.Car().crashed) << ramp.run.Car().crashCause;
    EXPECT_GT(ramp.run.Body().Owner().GetTransform().Up().y, 0.8f) << "on its wheels again";
    EXPECT_FALSE(vg::FlipCarTrigger::inRoll);
}

// At cruise speed the trick-jump ramp carries the vehicle along its path with a full roll to
// the left and hands it back on its wheels at its entry speed, without a hard landing; a second
// pass before the next run start finds the ramp spent.
TEST(JumpTrigger, TheJumpRampCarriesTheVehicleThroughABarrelRoll) {
    RampRun ramp("JumpRamp");
    ASSERT_NE(ramp.section, nullptr);
    auto* jump = ramp.section->GetComponentInChildren<vg::JumpTrigger>();
    ASSERT_NE(jump, nullptr);
    ASSERT_GT(jump->length, 20) << "the path is built";
    ramp.Drive(0, 10, 24);
    bool carried = false, upsideDown = false;
    float peak = -1e9f;
    double until = engine::Time::time + 5;
    while (engine::Time::time < until) {
        ramp.run.world->Step();
        carried |= ramp.run.Car().trickJumping;
        glm::vec3 up = ramp.run.Body().Owner().GetTransform().Up();
        if (ramp.run.Car().trickJumping && up.y < -0.7f) upsideDown = true;
        peak = std::max(peak, ramp.run.Body().Position().y - ramp.origin.y);
    }
    EXPECT_TRUE(carried);
    EXPECT_TRUE(upsideDown) << "rolled over on the way";
    EXPECT_GT(peak, 5) << "over the top of the path";
    EXPECT_FALSE(ramp.run.Car().trickJumping);
    EXPECT_FALSE(ramp.run.Car().crashed) << ramp.run.Car().crashCause;
    EXPECT_GT(ramp.run.Body().Owner().GetTransform().Up().y, 0.8f);
    EXPECT_GT(ramp.run.Body().Position().z - ramp.origin.z, 80) << "drove on";
    EXPECT_FALSE(jump->triggered) << "the jump ended";

    // Too slow: refused, and the ramp is spent until re-armed.
    jump->Refresh();
    ramp.Drive(0, 10, 12);
    ramp.run.Car().lastVelocity = {0, 0, 12};
    ramp.run.world->RunFor(1.5);
    EXPECT_FALSE(ramp.run.Car().trickJumping);
}

// Wherever on the road it comes, the vehicle is carried round the loop: onto the entry lane,
// slower over the top as a car rolling round it would be, and handed back on the exit lane at its
// entry speed, never taken as flipped or crashed.
TEST(LoopTrigger, CarriesTheVehicleRoundFromAnywhereAcrossTheRoad) {
    for (float x : {-3.0f, 0.0f, 3.0f}) {
        SCOPED_TRACE(x);
        RampRun ramp("Loop");
        ASSERT_NE(ramp.section, nullptr);
        auto* loop = ramp.section->GetComponentInChildren<vg::LoopTrigger>();
        ASSERT_NE(loop, nullptr);
        ramp.Drive(x, 8, 24);
        bool carried = false, upsideDown = false;
        float topSpeed = 1e9f, handedBackX = 1e9f;
        double until = engine::Time::time + 5;
        while (engine::Time::time < until && !ramp.run.Car().crashed) {
            ramp.run.world->Step();
            bool looping = ramp.run.Car().looping;
            if (carried && !looping && handedBackX > 1e8f) handedBackX = ramp.run.Body().Position().x - ramp.origin.x;
            carried |= looping;
            if (looping && ramp.run.Body().Owner().GetTransform().Up().y < -0.95f) {
                upsideDown = true;
                topSpeed = std::min(topSpeed, ramp.run.Speed());
            }
        }
        EXPECT_TRUE(carried);
        EXPECT_TRUE(upsideDown);
        EXPECT_FALSE(ramp.run.Car().crashed) << ramp.run.Car().crashCause;
        EXPECT_FALSE(ramp.run.Car().flipped);
        EXPECT_NEAR(handedBackX, loop->laneOffset, 0.05f) << "on the exit lane";
        EXPECT_LT(topSpeed, 20) << "slower over the top";
        EXPECT_GT(ramp.run.Speed(), 21) << "its speed back after";
        EXPECT_GT(ramp.run.Body().Owner().GetTransform().Up().y, 0.9f);
        EXPECT_FALSE(ramp.run.Body().IsKinematic());
    }
}

// A vehicle that crashes in the loop, or whose loop is recycled under it, is handed back to
// physics at once and the loop is armed again.
TEST(LoopTrigger, LetsGoOfACrashedOrRecycledVehicle) {
    RampRun ramp("Loop");
    ASSERT_NE(ramp.section, nullptr);
    auto* loop = ramp.section->GetComponentInChildren<vg::LoopTrigger>();
    ASSERT_NE(loop, nullptr);
    auto* trigger = loop->GetComponent<engine::Collider>();
    ASSERT_NE(trigger, nullptr);
    auto carryUp = [&](float height) {
        ramp.Drive(0, 8, 24);
        double until = engine::Time::time + 3;
        while (engine::Time::time < until && ramp.run.Body().Position().y - ramp.origin.y < height) ramp.run.world->Step();
    };
    carryUp(6);
    ASSERT_TRUE(ramp.run.Car().looping);
    EXPECT_FALSE(trigger->Enabled()) << "one vehicle at a time";
    ramp.section->SetActive(false);
    EXPECT_FALSE(ramp.run.Car().looping);
    EXPECT_FALSE(ramp.run.Body().IsKinematic());
    ramp.section->SetActive(true);
    EXPECT_TRUE(trigger->Enabled());

    carryUp(6);
    ASSERT_TRUE(ramp.run.Car().looping);
    ramp.run.Car().crashCause = "test";
    ramp.run.Car().Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), false, false);
    ramp.run.world->Step();
    EXPECT_FALSE(ramp.run.Car().looping);
    EXPECT_FALSE(ramp.run.Body().IsKinematic()) << "it falls as it is";
    EXPECT_TRUE(trigger->Enabled());
}

// The rider's replay ghost is never carried: its recording already holds the loop.
TEST(LoopTrigger, AGhostIsNotCarried) {
    RampRun ramp("Loop");
    ASSERT_NE(ramp.section, nullptr);
    ramp.run.Car().bGhost = true;
    ramp.Drive(0, 8, 24);
    bool carried = false;
    double until = engine::Time::time + 1.5;
    while (engine::Time::time < until) {
        ramp.run.world->Step();
        carried |= ramp.run.Car().looping;
    }
    ramp.run.Car().bGhost = false;
    EXPECT_FALSE(carried);
}

// The loop's rail lights come on by night only and are drawn as they are, outside the section's
// bake, so the inside of the loop reads against the dark.
TEST(LoopTrigger, TheRailLightsShowByNightOnly) {
    runtest::RunWorld run;
    ASSERT_TRUE(run.Launch());
    for (bool day : {true, false}) {
        SCOPED_TRACE(day);
        run.Manager().day = day;
        engine::SceneObject* section = engine::Instantiate("Gruvel/Sections/Loop");
        ASSERT_NE(section, nullptr);
        section->GetTransform().SetPosition({300, 0, run.Body().Position().z});
        run.world->Step();
        run.world->Step();
        engine::SceneObject* lights = section->Find("Road/LoopLights");
        ASSERT_NE(lights, nullptr);
        EXPECT_EQ(lights->ActiveInHierarchy(), !day);
        auto* renderer = lights->GetComponent<engine::render::MeshRenderer>();
        ASSERT_NE(renderer, nullptr);
        EXPECT_TRUE(renderer->Enabled()) << "not taken into the bake";
        engine::SceneObject::Destroy(section);
        run.world->Step();
    }
}

// Driving through the ford splashes: the scene's ripples are used, and not faster than the
// zone's delay.
TEST(WaterZone, TheVehicleSplashesThroughTheFord) {
    RampRun ford("Ford");
    ASSERT_NE(ford.section, nullptr);
    auto* pool = vg::WaterRipplePool::instance.Get();
    ASSERT_NE(pool, nullptr) << "the game scene's ripple pool";
    auto* zone = ford.section->GetComponentInChildren<vg::WaterZone>();
    ASSERT_NE(zone, nullptr);
    int before = pool->RippleIndex();
    ford.Drive(0, 5, 22);
    ford.run.world->RunFor(2);
    EXPECT_NE(pool->RippleIndex(), before) << "a splash";
    EXPECT_GT(zone->NextSplash(), 0);
    EXPECT_FALSE(ford.run.Car().crashed) << ford.run.Car().crashCause;
}

// The ford's secret prize is a breakable prop: the vehicle driving into it breaks it, the prize
// counts as found and the vehicle blows up.
TEST(SpecialPrize, TheFordsPrizeBreaksUnderTheVehicle) {
    struct Reset {
        ~Reset() { vg::SpecialPrize::ResetForTests(); }
    } reset;
    RampRun ford("Ford");
    ASSERT_NE(ford.section, nullptr);
    engine::SceneObject* prize = ford.section->FindChild("SecretPrize");
    ASSERT_TRUE(prize);
    ASSERT_TRUE(prize->GetComponent<vg::SpecialPrize>());
    ASSERT_TRUE(prize->GetComponent<vg::DestructibleProp>());
    EXPECT_FALSE(vg::SpecialPrize::GetCollectedPrize());
    const glm::vec3 at = prize->GetTransform().Position();
    vg::Vehicle& car = ford.run.Car();
    car.MoveVehicle(at + glm::vec3(0, 1.2f, -7), glm::quat(1, 0, 0, 0));
    ford.run.Body().SetVelocity({0, 0, 14});
    ford.run.Body().SetAngularVelocity({0, 0, 0});
    ford.run.RunWhile(3, [&] { return !vg::SpecialPrize::GetCollectedPrize(); });
    EXPECT_TRUE(vg::SpecialPrize::GetCollectedPrize());
    EXPECT_TRUE(car.exploded);
}

// Round the loop the chase camera keeps the vehicle in sight: from the entry to a second after
// the exit the track never hides the whole vehicle from it (its middle and the four corners of
// its roof), whichever place across the road it comes from.
TEST(LoopTrigger, TheChaseCameraKeepsTheVehicleInSightRoundTheLoop) {
    for (float x : {-3.0f, 0.0f, 3.0f}) {
        SCOPED_TRACE(x);
        RampRun ramp("Loop");
        ASSERT_NE(ramp.section, nullptr);
        auto* rig = vg::CameraManager::instance.Get();
        ASSERT_NE(rig, nullptr);
        ramp.Drive(x, 8, 24);
        // The rig where it follows from on a straight road.
        glm::vec3 car = ramp.run.Body().Position();
        rig->GetTransform().SetPosition(car + glm::vec3(0, rig->height, -rig->distance));
        const uint32_t ground = engine::Layers::GetMask({"Ground"});
        int hidden = 0, carried = 0;
        std::string where;
        double until = engine::Time::time + 5, after = -1;
        while (engine::Time::time < until && !ramp.run.Car().crashed) {
            ramp.run.world->Step();
            bool looping = ramp.run.Car().looping;
            if (looping) ++carried;
            if (!looping && carried > 0 && after < 0) after = engine::Time::time + 1;
            if (!looping && (carried == 0 || engine::Time::time > after)) continue;
            engine::render::Camera* cam = vg::CameraManager::activeCamera.Get();
            ASSERT_NE(cam, nullptr);
            const glm::vec3 eye = cam->GetTransform().Position();
            engine::Transform& body = ramp.run.Body().Owner().GetTransform();
            // The body's origin is on its underbody; its middle and roof stand above it.
            const glm::vec3 middle = body.Position() + body.Up() * 0.8f;
            const glm::vec3 points[] = {middle, middle + body.Up() * 0.5f + body.Right() * 0.7f + body.Forward() * 1.5f,
                                        middle + body.Up() * 0.5f - body.Right() * 0.7f + body.Forward() * 1.5f,
                                        middle + body.Up() * 0.5f + body.Right() * 0.7f - body.Forward() * 1.5f,
                                        middle + body.Up() * 0.5f - body.Right() * 0.7f - body.Forward() * 1.5f};
            bool seen = false;
            for (const glm::vec3& p : points) {
                glm::vec3 toward = p - eye;
                float length = glm::length(toward);
                // Short of the point: the body rides on the track.
                if (length <= 1 || !engine::Physics::Raycast(eye, toward / length, nullptr, length - 1, ground,
                                                              engine::QueryTriggerInteraction::Ignore))
                    seen = true;
            }
            if (!seen && where.empty()) {
                glm::vec3 e = eye - ramp.origin, c = middle - ramp.origin;
                where = "first hidden " + std::to_string(carried) + " frames into the carry: camera at " + std::to_string(e.x) + " " +
                        std::to_string(e.y) + " " + std::to_string(e.z) + ", vehicle at " + std::to_string(c.x) + " " +
                        std::to_string(c.y) + " " + std::to_string(c.z);
            }
            if (!seen) ++hidden;
        }
        EXPECT_GT(carried, 30);
        EXPECT_EQ(hidden, 0) << where;
    }
}
