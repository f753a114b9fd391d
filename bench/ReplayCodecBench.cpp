// Replay files: encoding a three-minute run (1800 frames, a crash with an 11-limb ragdoll for
// its last 8 s) into its signed compressed file, and decoding it back, with the file's size.
// The samples are made up: they compress better than a real run's.
// KeepRecordingNow and KeepRecordingInTheBackground: what the frame that ends a run spends keeping
// the same run's file, saved on the spot (compressed, signed and written) or handed to a worker
// (the main thread only takes the replay's parts; the worker is waited for outside the timing).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/testing/TestWorld.h"
#include "engine/threads/MainThread.h"
#include "engine/threads/ThreadPool.h"
#include "replay/ReplayFiles.h"
#include "replay/GruvelReplay.h"
#include "replay/ReplaySample.h"
#include "world/GenerationRules.h"
#include "world/WorldBuilder.h"

namespace {

vg::WorldBuilderRecordingInfo Road() {
    vg::WorldBuilder::LoadRules();
    vg::WorldBuilder::LoadPropRules();
    vg::WorldBuilderRecordingInfo road;
    road.seed = 99;
    road.rulesHash = vg::WorldBuilder::rules ? vg::WorldBuilder::rules->hash : "";
    road.propRulesHash = vg::WorldBuilder::prop_rules ? vg::WorldBuilder::prop_rules->hash : "";
    road.maxZDistance = 25000;
    return road;
}

void EncodeThreeMinuteRun(benchmark::State& state) {
    engine::testing::World world;
    auto replay = vg::ReplaySample::Make(Road(), 1800, 1720, 11);
    size_t bytes = 0;
    for (auto _ : state) {
        auto file = replay->SaveDataToMemory();
        bytes = file ? file->size() : 0;
        benchmark::DoNotOptimize(file);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(EncodeThreeMinuteRun)->Unit(benchmark::kMillisecond);

void DecodeThreeMinuteRun(benchmark::State& state) {
    engine::testing::World world;
    auto file = vg::ReplaySample::Make(Road(), 1800, 1720, 11)->SaveDataToMemory().value();
    for (auto _ : state) {
        vg::GruvelReplay replay;
        benchmark::DoNotOptimize(replay.LoadDataFromMemory(file, false));
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(DecodeThreeMinuteRun)->Unit(benchmark::kMillisecond);

void HeaderOnly(benchmark::State& state) {
    engine::testing::World world;
    auto file = vg::ReplaySample::Make(Road(), 1800, 1720, 11)->SaveDataToMemory().value();
    std::vector<uint8_t> head(file.begin(), file.begin() + vg::GruvelReplay::GetHeaderLength());
    for (auto _ : state) {
        vg::GruvelReplay replay;
        benchmark::DoNotOptimize(replay.LoadDataFromMemory(head, true));
    }
}
BENCHMARK(HeaderOnly)->Unit(benchmark::kMicrosecond);

void KeepRecordingNow(benchmark::State& state) {
    engine::testing::World world;
    auto replay = vg::ReplaySample::Make(Road(), 1800, 1720, 11);
    const std::string path = vg::ReplayFiles::RunPath(1);
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(vg::ReplayFiles::Save(*replay, path, error));
}
BENCHMARK(KeepRecordingNow)->Unit(benchmark::kMillisecond);

void KeepRecordingInTheBackground(benchmark::State& state) {
    engine::testing::World world;
    auto replay = vg::ReplaySample::Make(Road(), 1800, 1720, 11);
    const std::string path = vg::ReplayFiles::RunPath(1);
    int failed = 0;
    for (auto _ : state) {
        vg::ReplayFiles::SaveInBackground(*replay, path, [&](const std::string& error) { failed += !error.empty(); });
        state.PauseTiming();
        engine::ThreadPool::WaitIdle();
        engine::MainThread::Drain();
        state.ResumeTiming();
    }
    state.counters["failed"] = failed;
}
BENCHMARK(KeepRecordingInTheBackground)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
