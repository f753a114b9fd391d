// A game scene with a run under way for the benchmarks: a fresh process state, the road seeded,
// the autopilot driving, launched at once (null renderer). Every process drives the same world
// (Forest) on the same calendar (a fixed date outside every season, moving with the virtual
// clock), so figures from two processes or two days measure the same run.
#pragma once

#include <memory>

#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "data/SeasonsBase.h"
#include "data/ThemeInfo.h"
#include "engine/random/Random.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "run/Autopilot.h"
#include "run/GameManager.h"
#include "run/HeadlessRuns.h"
#include "run/Vehicle.h"
#include "world/GenerationRules.h"
#include "world/WorldBuilder.h"
#include "world/WorldHooks.h"

namespace bench {

struct BenchRun {
    static constexpr int kWorld = 0;  // Forest
    std::unique_ptr<engine::testing::World> world;
    explicit BenchRun(int seed) {
        vg::WorldBuilder::ResetStatics();
        vg::WorldHooks::Reset();
        vg::GenerationRules::ClearRulesCache();
        vg::GameManager::ResetForTests();
        world = std::make_unique<engine::testing::World>();
        engine::WallClock::SetOverride([] {
            return vg::HeadlessRuns::SessionDate() + engine::TimeSpan::FromSeconds(engine::Time::unscaledTime);
        });
        vg::SeasonsBase::localNow = [] { return engine::DateTime(2027, 6, 1, 12, 0, 0); };  // as a seeded session's
        vg::GruvelThemeInfo::ResetRotation();
        vg::ThemeInfo::SetTheme(kWorld);
        vg::GameManager::sessionKeepsItsWorld = true;  // a restart drives the same world again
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
        vg::SeasonsBase::localNow = nullptr;
        engine::WallClock::ClearOverride();
    }
    vg::Vehicle* Car() const {
        auto* m = vg::GameManager::instance.Get();
        return m ? m->playerVehicle.Get() : nullptr;
    }
};

}  // namespace bench
