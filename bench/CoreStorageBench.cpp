// Download-cache hits of a 4 KiB entry (fetch, body read on a worker, callback on the main thread
// at the next frame) and safe-save record writes (enciphered, flushed, renamed into place).
#include <benchmark/benchmark.h>

#include "core/DownloadCache.h"
#include "core/Global.h"
#include "core/Persist.h"
#include "core/TavrelIO.h"
#include "engine/io/Files.h"
#include "engine/testing/TestWorld.h"
#include "engine/threads/ThreadPool.h"

#include <nlohmann/json.hpp>

namespace {

// Two storage paths are timed apart: reading a cached entry back through the frame loop, and
// writing a small record with a backup. The cache benchmark plants its entry on disk first, then
// steps the world until the callback reports the expected size, so a hit's time includes the
// frames it waits for. The save benchmark needs no world and works in a temporary directory that
// it removes afterwards.
void CacheHit4KiB(benchmark::State& state) {
    {
        engine::testing::World world;
        world.Create("Global").AddComponent<vg::Global>();
        std::string folder = vg::TavrelIO::PersistentDataPath() + "/bench/";
        engine::Files::CreateDirectories(folder);
        // The entry is a pair of files, written before the cache is constructed; the address and
        // length in the second match the fetch and the body.
        engine::Files::WriteAllBytes(folder + "entry.data", std::vector<uint8_t>(4096, 0x5a));
        engine::Files::WriteAllText(folder + "entry.info",
                                    nlohmann::json{{"uri", "https://127.0.0.1/entry"}, {"length", 4096}}.dump());
        vg::DownloadCache cache("bench", false, 100, false);
        for (auto _ : state) {
            bool done = false;
            cache.FetchBytes("entry", "https://127.0.0.1/entry", [&](auto bytes) { done = bytes && bytes->size() == 4096; });
            while (!done) world.Step();
        }
        state.SetItemsProcessed(state.iterations());
    }
    // This follows the inner scope, so the cache and the world are destroyed before the pool
    // stops.
    engine::ThreadPool::Shutdown();
}
BENCHMARK(CacheHit4KiB)->Unit(benchmark::kMicrosecond);

void SaveRecordSync(benchmark::State& state) {
    std::string dir = engine::testing::MakeTempDir("vg-bench-save");
    std::vector<uint8_t> record(425, 0x42);
    // Argument 0 writes the record plain and 1 encrypts it, so the two results differ by the
    // cipher's cost.
    const bool encrypt = state.range(0) != 0;
    for (auto _ : state) {
        bool ok = vg::Persist::SaveDataWithBackupSync(dir + "/savegame.dat", dir + "/savegame.tmp", dir + "/savegame.old",
                                                      [&](engine::Stream& s) { s.Write(record); }, encrypt);
        if (!ok) state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations());
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(SaveRecordSync)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
