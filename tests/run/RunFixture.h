#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "core/Global.h"
#include "data/GameData.h"
#include "engine/physics/Rigidbody.h"
#include "engine/random/Random.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "replay/GruvelReplayManager.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/InputManager.h"
#include "run/Vehicle.h"
#include "screens/run/HUDManager.h"
#include "world/GenerationRules.h"
#include "world/WorldBuilder.h"
#include "world/WorldHooks.h"

namespace runtest {

// The game scene loaded headless with a fresh profile, the road seeded, and the run launched.
struct RunWorld {
    std::unique_ptr<engine::testing::World> world;

    // `profile` changes the fresh profile before the game scene loads.
    explicit RunWorld(int seed = 1, int vehicle = 0, const std::function<void()>& profile = {}) {
        Reset();
        world = std::make_unique<engine::testing::World>();
        engine::Random::InitState(seed);
        vg::WorldBuilder::rngSeed = seed;
        vg::GameData::current = std::make_unique<vg::GameData>();
        vg::GameData::current->vehicleIndex = vehicle;
        vg::GameData::current->identitySelected = true;  // not a first launch: no driver choice
        vg::GameData::SetUnlocked(vg::GameData::current->vehiclesUnlocked.data(), vg::GameData::current->vehiclesUnlocked.size(), vehicle, true);
        vg::GameManager::gameLoaded = true;
        vg::GameManager::startRunsAtOnce = true;
        if (profile) profile();
        engine::SceneManager::LoadBuildTable();
        engine::SceneManager::LoadScene("Game");
    }
    ~RunWorld() {
        world.reset();
        Reset();
        // The next run starts with no recording of this one (a replay queued for it comes after).
        vg::GruvelReplayManager::ResetForTests();
    }
    static void Reset() {
        vg::WorldBuilder::ResetStatics();
        vg::WorldHooks::Reset();
        vg::GenerationRules::ClearRulesCache();
        vg::Global::ResetCaches();
        vg::GameManager::ResetForTests();
        vg::GameData::travelledDistance = vg::GameData::thrownDistance = vg::GameData::thrownHeight = 0;
        vg::GameData::carFlips = 0;
        vg::InputManager::steeringInputValue = 0;
        vg::InputManager::tiltInput = 0;
        engine::Time::timeScale = 1;
    }

    // Steps until the run is launched (the scene starts it by itself).
    bool Launch(int maxFrames = 30) {
        for (int i = 0; i < maxFrames && !vg::GameManager::gameStarted; ++i) world->Step();
        return vg::GameManager::gameStarted;
    }
    vg::GameManager& Manager() const { return *vg::GameManager::instance.Get(); }
    vg::Vehicle& Car() const { return *Manager().playerVehicle.Get(); }
    engine::Rigidbody& Body() const { return *Car().rBody.Get(); }
    vg::Driver& Rider() const { return *Car().myDriver.Get(); }
    float Speed() const { return glm::length(Body().Velocity()); }

    // Steps frames while `keepGoing` holds, at most `seconds` of game time.
    void RunWhile(double seconds, const std::function<bool()>& keepGoing) {
        double end = engine::Time::time + seconds;
        while (engine::Time::time < end && keepGoing()) world->Step();
    }
};

}  // namespace runtest
