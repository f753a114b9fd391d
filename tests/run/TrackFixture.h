#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "RunFixture.h"
#include "data/VehicleInfo.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"

namespace runtest {

// A long flat test track (ground layer) with one vehicle of the catalogue launched along it, its
// driver seated; walls and blocks are added by the tests.
struct TrackWorld {
    std::unique_ptr<engine::testing::World> world;
    vg::Vehicle* car = nullptr;
    std::vector<engine::SceneObject*> tiles;
    void RemoveTrack() {
        for (auto* t : tiles) engine::SceneObject::DestroyImmediate(t);
        tiles.clear();
    }

    explicit TrackWorld(int vehicleIndex = 0, float speed = 25) {
        RunWorld::Reset();
        world = std::make_unique<engine::testing::World>();
        engine::Random::InitState(3);
        vg::GameData::current = std::make_unique<vg::GameData>();
        // Tiles, as the physics keeps contacts precise only on bodies of moderate size.
        for (int i = 0; i < 40; ++i) tiles.push_back(&Box("Track", {0, -0.5f, -50.0f + 100.0f * i}, {60, 1, 100}, "Ground"));
        auto vehicles = vg::VehicleInfoSet::Instance();
        auto tmpl = vehicles->GetData(vehicleIndex)->LoadPrefab();
        engine::SceneObject* o = engine::Instantiate(*tmpl, {0, 0.2f, 0}, glm::quat(1, 0, 0, 0));
        car = o->GetComponent<vg::Vehicle>();
        car->SetDriverIndex(0);
        vg::GameManager::gameStarted = true;
        car->DelayCrashCheck(speed < 10 ? 3600.0f : 0.5f);  // tests that start slow choose when the check runs
        world->Step();
        car->rBody->SetVelocity({0, 0, speed});
        car->lastVelocity = car->rBody->Velocity();
    }
    ~TrackWorld() {
        world.reset();
        RunWorld::Reset();
        vg::GameData::current.reset();
    }
    engine::SceneObject& Box(const std::string& name, glm::vec3 centre, glm::vec3 size, const char* layer = "Default") {
        engine::SceneObject& o = world->Create(name);
        o.GetTransform().SetPosition(centre);
        o.AddComponent<engine::BoxCollider>().SetSize(size);
        o.SetLayer(engine::Layers::NameToLayer(layer));
        return o;
    }
    engine::Rigidbody& Body() const { return *car->rBody.Get(); }
    float Speed() const { return glm::length(Body().Velocity()); }
};

}  // namespace runtest
