// The save record: serialising and reading it, and a whole enciphered safe save and load.
#include <benchmark/benchmark.h>

#include "data/GameData.h"
#include "engine/io/Stream.h"
#include "engine/testing/TestWorld.h"

namespace {

// Times a default-built record going through a memory stream into a second record, then the static
// Save and Load pair inside a test world.
void RecordInMemory(benchmark::State& state) {
    vg::GameData record;
    for (auto _ : state) {
        engine::MemoryStream out;
        record.SaveData(out);
        engine::MemoryStream in(out.ToVector());
        vg::GameData copy;
        benchmark::DoNotOptimize(copy.LoadData(in));
    }
}
BENCHMARK(RecordInMemory);

void SafeSaveAndLoad(benchmark::State& state) {
    engine::testing::World world;
    vg::GameData::Load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vg::GameData::Save(true));
        benchmark::DoNotOptimize(vg::GameData::Load());
    }
    // The current record is static and outlives the test world, so it is dropped here rather than
    // left for whatever runs next.
    vg::GameData::current.reset();
}
BENCHMARK(SafeSaveAndLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
