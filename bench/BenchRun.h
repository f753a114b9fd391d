// A game scene with a run under way for the benchmarks: a fresh process state, the road seeded,
// the autopilot driving, launched at once (null renderer).
#pragma once

#include <memory>

#include "data/GameData.h"
#include "engine/random/Random.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "run/Autopilot.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "world/GenerationRules.h"
#include "world/WorldBuilder.h"
#include "world/WorldHooks.h"

namespace bench {

struct BenchRun {
    std::unique_ptr<engine::testing::World> world;
    explicit BenchRun(int seed) {
        vg::WorldBuilder::ResetStatics();
        vg::WorldHooks::Reset();
        vg::GenerationRules::ClearRulesCache();
        vg::GameManager::ResetForTests();
        world = std::make_unique<engine::testing::World>();
        engine::Random::InitState(seed);
        vg::WorldBuilder::rngSeed = seed;
        vg::GameData::current = std::make_unique<vg::GameData>();
        vg::GameManager::gameLoaded = true;
        vg::GameManager::startRunsAtOnce = true;
        auto& session = world->Create("RunSession");
        engine::SceneObject::KeepAcrossLoads(&session);
        session.AddComponent<vg::Autopilot>();
        engine::SceneManager::LoadBuildTable();
        engine::SceneManager::LoadScene("Game");
        for (int i = 0; i < 30 && !vg::GameManager::gameStarted; ++i) world->Step();
    }
    ~BenchRun() {
        world.reset();
        vg::GameData::current.reset();
        vg::GameManager::ResetForTests();
    }
    vg::Vehicle* Car() const {
        auto* m = vg::GameManager::instance.Get();
        return m ? m->playerVehicle.Get() : nullptr;
    }
};

}  // namespace bench
