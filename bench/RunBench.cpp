// A run's frame headless (logic, physics, road; null renderer) and a whole autopilot run
// simulated as fast as it goes.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/Global.h"
#include "data/GameData.h"
#include "engine/physics/Rigidbody.h"
#include "engine/random/Random.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "run/Autopilot.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "world/GenerationRules.h"
#include "world/WorldBuilder.h"
#include "world/WorldHooks.h"

namespace {

struct Game {
    std::unique_ptr<engine::testing::World> world;
    explicit Game(int seed) {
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
    ~Game() {
        world.reset();
        vg::GameData::current.reset();
        vg::GameManager::ResetForTests();
    }
    vg::Vehicle* Car() const {
        auto* m = vg::GameManager::instance.Get();
        return m ? m->playerVehicle.Get() : nullptr;
    }
};

// One frame of a run under way (the autopilot driving, the road building ahead).
void RunFrame(benchmark::State& state) {
    auto game = std::make_unique<Game>(4);
    game->world->Step(120);
    int seed = 4;
    for (auto _ : state) {
        game->world->Step();
        if (game->Car() && game->Car()->crashed) {
            state.PauseTiming();
            game.reset();
            game = std::make_unique<Game>(++seed);
            game->world->Step(120);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(RunFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A whole 3-minute run: 10,800 frames at 60 per second, restarted on a crash so the whole
// span is driving.
void ThreeMinuteRun(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto game = std::make_unique<Game>(2);
        state.ResumeTiming();
        int seed = 2;
        for (int frame = 0; frame < 60 * 180; ++frame) {
            game->world->Step();
            if (game->Car() && game->Car()->crashed) {
                state.PauseTiming();
                game.reset();
                game = std::make_unique<Game>(++seed);
                state.ResumeTiming();
            }
        }
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(ThreeMinuteRun)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
