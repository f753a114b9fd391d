// The hazards and triggers the packaged sections carry, met as the player meets them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../run/RunFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "world/RoadTriggers.h"
#include "world/SceneSwitches.h"
#include "world/WaterZone.h"
#include "world/WorldBuilder.h"
#include "world/hazards/Traffic.h"

namespace {

// A packaged section set down beside the road in a launched run, with road to land on after it.
struct SectionRun {
    runtest::RunWorld run;
    engine::SceneObject* section = nullptr;
    glm::vec3 origin{300, 0, 0};

    // Beside the road by default; `ahead` puts it on the road's own line, far ahead of the vehicle.
    // `after` is the section laid on after it.
    explicit SectionRun(const char* name, float length, float ahead = 0, const char* after = "StraightLong") {
        if (!run.Launch()) return;
        origin.z = run.Body().Position().z + ahead;
        if (ahead > 0) origin.x = 0;
        section = engine::Instantiate(std::string("Gruvel/Sections/") + name);
        if (section) section->GetTransform().SetPosition(origin);
        if (auto* next = engine::Instantiate(std::string("Gruvel/Sections/") + after)) next->GetTransform().SetPosition(origin + glm::vec3(0, 0, length));
        run.world->Step();
    }
    void Drive(float x, float y, float z, float speed) {
        run.Car().MoveVehicle(origin + glm::vec3(x, y + 0.6f, z), glm::quat(1, 0, 0, 0));
        run.Body().SetVelocity({0, 0, speed});
        run.Body().SetAngularVelocity({0, 0, 0});
    }
    float LocalZ() const { return run.Body().Position().z - origin.z; }
};

}  // namespace

// The fog closes in where the road drops into the cutting and lifts where it climbs out.
TEST(FogDip, TheFogClosesInOverTheCuttingAndLiftsAfterIt) {
    SectionRun dip("FogDip", 90);
    ASSERT_NE(dip.section, nullptr);
    auto triggers = dip.section->GetComponentsInChildren<vg::FogTrigger>();
    ASSERT_EQ(triggers.size(), 2u);
    vg::GameManager& manager = dip.run.Manager();
    ASSERT_FLOAT_EQ(manager.fogScaleTarget, 1);
    dip.Drive(0, 0, 2, 24);
    float thickest = 1, targetMid = 1;
    dip.run.RunWhile(6, [&] {
        if (dip.LocalZ() > 40 && dip.LocalZ() < 50) {
            targetMid = manager.fogScaleTarget;
            thickest = std::min(thickest, manager.fogScale);
        }
        return dip.LocalZ() < 100 && !dip.run.Car().crashed;
    });
    EXPECT_FALSE(dip.run.Car().crashed) << dip.run.Car().crashCause;
    EXPECT_LT(targetMid, 0.2f) << "thick fog at the dip's bottom";
    EXPECT_LT(thickest, 0.3f) << "the fog distance follows within the cutting";
    EXPECT_FLOAT_EQ(manager.fogScaleTarget, 1) << "clear again after it";
    for (auto* t : triggers) EXPECT_FALSE(t->GetComponent<engine::Collider>()->Enabled()) << "each fires once";
    vg::GameManager::onGameStarted.Raise();
    for (auto* t : triggers) EXPECT_TRUE(t->GetComponent<engine::Collider>()->Enabled()) << "armed again for the next run";
}

// Whatever falls off the causeway into the lake splashes.
TEST(Bridge, WhatFallsIntoTheLakeSplashes) {
    SectionRun bridge("Bridge", 70);
    ASSERT_NE(bridge.section, nullptr);
    auto* zone = bridge.section->GetComponentInChildren<vg::WaterZone>();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->Owner().Layer(), engine::Layers::NameToLayer("Water"));
    auto* pool = vg::WaterRipplePool::instance.Get();
    ASSERT_NE(pool, nullptr);
    int before = pool->RippleIndex();
    EXPECT_EQ(zone->NextSplash(), 0);
    auto& body = bridge.run.world->Create("Rider");
    body.SetLayer(engine::Layers::NameToLayer("Driver"));
    body.GetTransform().SetPosition(bridge.origin + glm::vec3(22, 1, 35));
    body.AddComponent<engine::SphereCollider>().SetRadius(0.3f);
    body.AddComponent<engine::Rigidbody>();
    bridge.run.world->RunFor(2);
    EXPECT_GT(zone->NextSplash(), 0) << "a splash";
    EXPECT_NE(pool->RippleIndex(), before) << "and its ripple";
    // The deck itself is dry: the vehicle drives across without a splash of its own.
    float splash = zone->NextSplash();
    bridge.Drive(0, 0, 2, 24);
    bridge.run.RunWhile(4, [&] { return bridge.LocalZ() < 75 && !bridge.run.Car().crashed; });
    EXPECT_FALSE(bridge.run.Car().crashed) << bridge.run.Car().crashCause;
    EXPECT_EQ(zone->NextSplash(), splash);
}

// Off the steep downhill's right verge the land drops away: the vehicle goes over the cliff.
TEST(SteepDownhill, OffTheRightVergeTheVehicleGoesOverTheCliff) {
    SectionRun steep("SteepDownhill", 60);
    ASSERT_NE(steep.section, nullptr);
    steep.Drive(16, -7, 30, 5);
    steep.run.RunWhile(4, [&] { return !steep.run.Car().cliffed; });
    EXPECT_TRUE(steep.run.Car().cliffed);
    // Down the road itself nothing of the sort.
    SectionRun road("SteepDownhill", 60);
    road.Drive(0, 0, 2, 24);
    road.run.RunWhile(4, [&] { return road.LocalZ() < 70 && !road.run.Car().crashed; });
    EXPECT_FALSE(road.run.Car().cliffed);
    EXPECT_FALSE(road.run.Car().crashed) << road.run.Car().crashCause;
}

// The crossing's cars end at the far side of their own lane, by the lane's end trigger: their
// fronts reach it a few metres short of the end marker (x 48 either side). The crossing lies on the
// road's line as in a run (a car tells its side by the sign of its end marker's x).
TEST(TrafficCrossing, EachLanesCarsEndAtItsFarSide) {
    // The road after it sends no traffic of its own: the long straight's oncoming lane runs on 32 m
    // back down the crossing's road, and one of its cars hitting a crossing car knocks that car off
    // its lane, past the lane's trigger, to be ended by its end marker instead (as it should be).
    SectionRun crossing("TrafficCrossing", 50, 1500, "Straight");
    ASSERT_NE(crossing.section, nullptr);
    auto ends = crossing.section->GetComponentsInChildren<vg::TrafficEndTrigger>();
    ASSERT_EQ(ends.size(), 2u);
    auto* spawner = crossing.section->GetComponentInChildren<vg::TrafficSpawner>();
    for (auto* e : ends) EXPECT_EQ(e->mySpawner.Get(), spawner);
    std::map<vg::VehicleTraffic*, float> lastX;
    int ended = 0;
    for (int frame = 0; frame < 60 * 14; ++frame) {
        crossing.run.world->Step();
        for (auto* car : crossing.section->GetComponentsInChildren<vg::VehicleTraffic>(true)) {
            bool active = car->Owner().ActiveSelf();
            auto it = lastX.find(car);
            if (active) {
                lastX[car] = car->rBody->Position().x - crossing.origin.x;
            } else if (it != lastX.end()) {
                ++ended;
                EXPECT_GT(std::abs(it->second), 38.0f) << "ended at the far side";
                EXPECT_LT(std::abs(it->second), 47.5f) << "by its lane's trigger, short of the end marker";
                lastX.erase(it);
            }
        }
    }
    EXPECT_GE(ended, 2);
}

// Approaching the crossing, its bell rings from the moment the vehicle enters the approach until
// it has left it, and the warning lights on both verges blink their two lamps in turn.
TEST(TrafficCrossing, TheBellRingsOverTheApproachAndTheLightsBlinkInTurn) {
    SectionRun crossing("TrafficCrossing", 50);
    ASSERT_NE(crossing.section, nullptr);
    engine::audio::Install({.device = engine::audio::DeviceChoice::Null});  // no sound card here
    engine::SceneObject* bell = crossing.section->Find("Signals/Bell");
    ASSERT_NE(bell, nullptr);
    auto* source = bell->GetComponent<engine::AudioSource>();
    ASSERT_NE(source, nullptr);
    std::vector<engine::SceneObject*> lamps;
    for (const char* path : {"Signals/Signal_L/LampA", "Signals/Signal_L/LampB", "Signals/Signal_R/LampA", "Signals/Signal_R/LampB"}) {
        lamps.push_back(crossing.section->Find(path));
        ASSERT_NE(lamps.back(), nullptr) << path;
    }
    EXPECT_FALSE(source->IsPlaying()) << "silent before the vehicle comes";
    crossing.Drive(0, 0, 2, 20);
    bool rangInside = true, rangAfter = false, sawInside = false, sawAfter = false;
    int switches = 0;
    bool lastA = lamps[0]->ActiveSelf();
    crossing.run.RunWhile(3, [&] {
        float z = crossing.LocalZ();
        bool playing = source->IsPlaying();
        if (z > 5 && z < 27) {
            sawInside = true;
            rangInside &= playing;
        }
        if (z > 34) {
            sawAfter = true;
            rangAfter |= playing;
        }
        // One lamp of each light at a time, the two lights in step.
        EXPECT_NE(lamps[0]->ActiveSelf(), lamps[1]->ActiveSelf());
        EXPECT_NE(lamps[2]->ActiveSelf(), lamps[3]->ActiveSelf());
        EXPECT_EQ(lamps[0]->ActiveSelf(), lamps[2]->ActiveSelf());
        if (lamps[0]->ActiveSelf() != lastA) ++switches, lastA = !lastA;
        return z < 45 && !crossing.run.Car().crashed;
    });
    EXPECT_FALSE(crossing.run.Car().crashed) << crossing.run.Car().crashCause << " at " << crossing.LocalZ();
    EXPECT_TRUE(sawInside && sawAfter);
    EXPECT_TRUE(rangInside) << "rings all the way over the approach";
    EXPECT_FALSE(rangAfter) << "stops once the vehicle has left it";
    EXPECT_GE(switches, 3) << "the lamps take turns every half second";
    EXPECT_LE(switches, 6);
    // A bell still ringing when the run ends (the car crashed on the approach) fades with the
    // game-over screen.
    auto* fade = bell->GetComponent<vg::PropAudioSource>();
    ASSERT_NE(fade, nullptr);
    source->Play();
    fade->onGameOver();
    crossing.run.world->RunFor(0.6f);
    EXPECT_FLOAT_EQ(source->volume, 0);
}

// Across the road from the field, one of the farmyard's three yards shows: the same one for the
// same road at the same place, another at other places or on another road.
TEST(AnimalField, TheFarmyardShowsOneYardChosenByTheRoadAndThePlace) {
    runtest::RunWorld run;
    ASSERT_TRUE(run.Launch());
    // Set down as the road builder does: moved into place, then switched on.
    auto yardAt = [&](float z) {
        engine::SceneObject* section = engine::Instantiate(std::string("Gruvel/Sections/AnimalField"));
        if (!section) return std::string("no section");
        section->SetActive(false);
        section->GetTransform().SetPosition({300, 0, z});
        section->SetActive(true);
        std::string shown;
        int count = 0;
        for (const char* kind : {"HayStack", "WoodStore", "Drums"}) {
            engine::SceneObject* yard = section->Find(std::string("FarmYard/") + kind);
            if (yard && yard->ActiveSelf()) shown = kind, ++count;
        }
        engine::SceneObject::Destroy(section);
        return count == 1 ? shown : "shows " + std::to_string(count) + " yards";
    };
    std::map<std::string, int> seen;
    std::vector<std::string> firstRoad;
    for (int i = 0; i < 12; ++i) {
        firstRoad.push_back(yardAt(500.0f + 90.0f * i));
        ++seen[firstRoad.back()];
    }
    for (const auto& [yard, n] : seen) EXPECT_TRUE(yard == "HayStack" || yard == "WoodStore" || yard == "Drums") << yard;
    EXPECT_GE(seen.size(), 2u) << "the yards vary along the road";
    EXPECT_EQ(yardAt(500.0f + 90.0f * 5), firstRoad[5]) << "the same place on the same road";
    vg::WorldBuilder::rngSeed += 1;
    std::vector<std::string> otherRoad;
    for (int i = 0; i < 12; ++i) otherRoad.push_back(yardAt(500.0f + 90.0f * i));
    EXPECT_NE(otherRoad, firstRoad) << "another road, other yards";
}
