// A run as the player plays it, and a run's logic alone:
// - PlayerAutopilotRun: the real `vornygruvel` binary (its main, start-up, scenes, screens and UI
//   paint), `--headless --autopilot --runs 1 --seed 2`, the seed-2 autopilot run from process
//   start to exit (the time reported is the whole process); counters: the game time played and the
//   frames' wall time (median, 99th percentile, worst, and how many frames took over 0.5 and 1 ms),
//   every frame of the process (the launch and the game over included; nothing is drawn); the
//   run_ counters are the same for the run's own frames, from its launch to the rider at rest
//   (the marks the player writes into its frame log); drive_ for the frames between those two,
//   and launch_ms and rest_ms for the two themselves (the frame that builds the road and starts
//   the run, and the one that ends it). The player runs with the allocation counter preloaded
//   (bench/preload/CountAllocations.cpp: every malloc, calloc, realloc and aligned allocation,
//   `operator new` and the C libraries included, counted as the C library's allocator serves it),
//   and drive_allocs_mean and drive_allocs_p99 are the heap allocations of the frame thread in
//   those driving frames (mean and 99th percentile a frame); drive_allocs_all_mean counts every
//   thread's in the same frames (the background readers', which headless frames wait for).
// - PlayerAutopilotSession: the same binary playing six runs in one session (`--runs 6`), every
//   run after the first a restart that loads the game scene again; the same counters over every
//   run's frames, launch_ms and rest_ms the worst of the six.
// - The others: the game scene's run in a test world (road, physics, the autopilot; null renderer,
//   no animation or sound systems, the screens not painted), restarted at every crash, so these
//   figures are the run's logic alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <numeric>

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

#include "AllocationCounter.h"
#include "BenchRun.h"
#include "PlayerProcess.h"

namespace {

using bench::allocations;

using Game = bench::BenchRun;

// The frame counters of a session of `runs` autopilot runs from seed 2.
void PlayerAutopilotRuns(benchmark::State& state, int runs) {
    std::vector<double> frames, run, drive, driveAllocations, driveAllAllocations;
    double gameTime = 0, launch = 0, rest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string dir = engine::testing::MakeTempDir("bench-player");
        state.ResumeTiming();
        bench::Played p = bench::Play("--headless --autopilot --runs " + std::to_string(runs) + " --seed 2 --data-dir " + dir +
                                      " --frame-times " + dir + "/frames.txt",
                                      VG_ALLOCATION_COUNTER);
        state.PauseTiming();
        if (p.status != 0) state.SkipWithError(("the player failed: " + p.output.substr(0, 400)).c_str());
        bench::FrameLog log = bench::ReadFrameLog(dir + "/frames.txt");
        frames = log.ms;
        run.clear();
        drive.clear();
        driveAllocations.clear();
        driveAllAllocations.clear();
        if (log.allocations.empty()) state.SkipWithError("the frame log counts no allocations (the counter was not preloaded)");
        launch = rest = gameTime = 0;
        for (int i = 1; i <= runs; ++i) {
            const std::string n = std::to_string(i);
            auto [from, to] = log.RangeBetween("run " + n + " launched", "run " + n + " at rest");
            std::vector<double> own(log.ms.begin() + static_cast<std::ptrdiff_t>(from), log.ms.begin() + static_cast<std::ptrdiff_t>(to));
            if (own.size() < 2) {
                state.SkipWithError(("the frame log marks no run " + n).c_str());
                break;
            }
            run.insert(run.end(), own.begin(), own.end());
            drive.insert(drive.end(), own.begin() + 1, own.end() - 1);
            if (!log.allocations.empty()) {
                driveAllocations.insert(driveAllocations.end(), log.allocations.begin() + static_cast<std::ptrdiff_t>(from + 1),
                                        log.allocations.begin() + static_cast<std::ptrdiff_t>(to - 1));
                driveAllAllocations.insert(driveAllAllocations.end(), log.allAllocations.begin() + static_cast<std::ptrdiff_t>(from + 1),
                                           log.allAllocations.begin() + static_cast<std::ptrdiff_t>(to - 1));
            }
            launch = std::max(launch, own.front());
            rest = std::max(rest, own.back());
        }
        for (size_t at = 0; (at = p.output.find("game time ", at)) != std::string::npos; at += 10)
            gameTime += std::strtod(p.output.c_str() + at + 10, nullptr);
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
    }
    state.counters["game_s"] = gameTime;
    auto count = [&](const std::string& prefix, const std::vector<double>& ms) {
        state.counters[prefix + "frames"] = static_cast<double>(ms.size());
        state.counters[prefix + "median_us"] = bench::Percentile(ms, 0.5) * 1000;
        state.counters[prefix + "p99_us"] = bench::Percentile(ms, 0.99) * 1000;
        state.counters[prefix + "worst_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
        state.counters[prefix + "over_0.5ms"] = static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double f) { return f > 0.5; }));
        state.counters[prefix + "over_1ms"] = static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double f) { return f > 1.0; }));
    };
    count("", frames);
    count("run_", run);
    count("drive_", drive);
    auto mean = [](const std::vector<double>& v) { return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size()); };
    state.counters["drive_allocs_mean"] = mean(driveAllocations);
    state.counters["drive_allocs_p99"] = bench::Percentile(driveAllocations, 0.99);
    state.counters["drive_allocs_all_mean"] = mean(driveAllAllocations);
    state.counters["launch_ms"] = launch;
    state.counters["rest_ms"] = rest;
}

void PlayerAutopilotRun(benchmark::State& state) { PlayerAutopilotRuns(state, 1); }
BENCHMARK(PlayerAutopilotRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void PlayerAutopilotSession(benchmark::State& state) { PlayerAutopilotRuns(state, 6); }
BENCHMARK(PlayerAutopilotSession)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// One frame of a run under way (the autopilot driving, the road building ahead).
void RunFrame(benchmark::State& state) {
    auto game = std::make_unique<Game>(4);
    game->world->Step(120);
    int seed = 4;
    long allocated = 0;  // by the frames themselves (not the restarts)
    for (auto _ : state) {
        const long before = allocations.load(std::memory_order_relaxed);
        game->world->Step();
        allocated += allocations.load(std::memory_order_relaxed) - before;
        if (game->Car() && game->Car()->crashed) {
            state.PauseTiming();
            game.reset();
            game = std::make_unique<Game>(++seed);
            game->world->Step(120);
            state.ResumeTiming();
        }
    }
    state.counters["allocs_per_frame"] = static_cast<double>(allocated) / static_cast<double>(state.iterations());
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

// A revive at 30 km: a run under way, then the game scene reloaded for the revive, which
// builds the road out to the crash in the frame of its launch. Reported: that one frame; the
// longest frame of the reload (the scene switch, mostly) as a counter.
void ReviveRebuildAt30Km(benchmark::State& state) {
    double longestAll = 0;
    for (auto _ : state) {
        auto game = std::make_unique<Game>(7);
        game->world->Step(10);
        if (vg::GameManager* m = vg::GameManager::instance.Get()) m->ScheduleRevive();
        vg::GameData::travelledDistance = 30000;
        engine::SceneManager::LoadScene("Game");
        double launch = 0, longest = 0;
        bool reloaded = false;  // the new scene's manager starts with no run
        for (int i = 0; i < 60; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            game->world->Step();
            double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            longest = std::max(longest, took);
            reloaded = reloaded || !vg::GameManager::gameStarted;
            if (reloaded && vg::GameManager::gameStarted) {
                launch = took;
                break;
            }
        }
        if (launch == 0) state.SkipWithError("the revived run did not launch");
        state.SetIterationTime(launch);
        longestAll = std::max(longestAll, longest);
        game.reset();
        vg::GameData::travelledDistance = 0;
    }
    state.counters["longest_frame_ms"] = longestAll * 1000;
}
BENCHMARK(ReviveRebuildAt30Km)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// From a scene change's request in a run to the next run launched in the reloaded game scene
// (fade, bridge scene, background load), headless.
void SceneChangeToGameScene(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto game = std::make_unique<Game>(3);
        game->world->Step(10);
        vg::GameManager* before = vg::GameManager::instance.Get();
        state.ResumeTiming();
        before->Restart();
        bool reloaded = false;  // the new scene's manager starts with no run
        for (int i = 0; i < 2000; ++i) {
            game->world->Step();
            reloaded = reloaded || !vg::GameManager::gameStarted;
            if (reloaded && vg::GameManager::gameStarted) break;
        }
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(SceneChangeToGameScene)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
