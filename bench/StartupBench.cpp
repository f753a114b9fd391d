// Start-up: wall time from an engine start to the game scene's first frame, headless, with the
// splash animation played a thousand times faster so only the load sequence and the scene loads count.
#include <benchmark/benchmark.h>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/TestWorld.h"

namespace {

void SplashToGameScene(benchmark::State& state) {
    for (auto _ : state) {
        engine::testing::World world;
        engine::anim::Install();
        engine::SceneManager::LoadScene(0);
        world.Step();
        if (auto* splash = engine::SceneObject::FindByName("Splash")) {
            if (auto* animator = splash->GetComponent<engine::Animator>()) animator->speed = 1000;
        }
        int frames = 1;
        while (frames < 100000) {
            world.Step();
            ++frames;
            auto* scene = engine::SceneManager::GetActiveScene();
            if (scene && scene->BuildIndex() == 1) break;
        }
        state.counters["frames"] = frames;
    }
}
BENCHMARK(SplashToGameScene)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
