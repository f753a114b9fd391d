// Start-up: wall time from an engine start to the game scene's first frame, headless, with the
// splash animation cut to one frame so only the load sequence and the scene loads count.
#include <benchmark/benchmark.h>

#include "core/SplashTimeline.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/TestWorld.h"

namespace {

void SplashToGameScene(benchmark::State& state) {
    vg::SplashTimeline::lengthOverride = 0.0f;
    for (auto _ : state) {
        engine::testing::World world;
        engine::SceneManager::LoadScene(0);
        int frames = 0;
        while (frames < 100000) {
            world.Step();
            ++frames;
            auto* scene = engine::SceneManager::GetActiveScene();
            if (scene && scene->BuildIndex() == 1) break;
        }
        state.counters["frames"] = frames;
    }
    vg::SplashTimeline::lengthOverride.reset();
}
BENCHMARK(SplashToGameScene)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
