// Effect requests in one frame: 50 effects taken from the pools (dust, sparks, splashes, debris)
// and placed, then the frame that simulates them, per iteration. Nothing is created on request.
#include <benchmark/benchmark.h>

#include "engine/render/ParticleSystem.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "run/FXManager.h"

namespace {

// The manager is set up with its templates and pool sizes, the world is stepped once, and each
// iteration then requests fifty effects and steps the world again. Requests go through static
// calls, by kind or by name, and the ones that return an effect are counted to show how many were
// really served.
void Spawn50(benchmark::State& state) {
    engine::testing::World world;
    engine::SceneObject& o = world.Create("FX");
    // Inactive while its fields are filled in, so that the templates, counts and folder are in
    // place when it is activated.
    o.SetActive(false);
    auto& fx = o.AddComponent<vg::FXManager>();
    auto load = [](const char* n) { return engine::Resources::Load<engine::Template>(std::string("Gruvel/Effects/FX/") + n); };
    fx.smallDustImpactEffect = load("SmallDustImpact");
    fx.sparkEffect = load("Spark");
    fx.waterSplashEffect = load("WaterSplash");
    fx.fenceEffect = load("Fence");
    fx.numSmallDustImpact = fx.numSparks = 16;
    fx.effectsFolder = "Gruvel/ParticleFX";
    o.SetActive(true);
    const vg::FXManager::FXType kinds[] = {vg::FXManager::FXType::SmallDustImpact, vg::FXManager::FXType::Spark,
                                           vg::FXManager::FXType::WaterSplash, vg::FXManager::FXType::Fence};
    world.Step();
    int made = 0;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            const glm::vec3 at{static_cast<float>(i % 10), 0, static_cast<float>(i / 10)};
            // Indices 4, 9, 14 and so on ask for debris by name with an upward velocity; the rest
            // cycle through the four kinds. Over 50 requests that makes ten of each of the five
            // effects.
            auto* ps = i % 5 == 4 ? vg::FXManager::CreateFX(std::string("Debris"), at, {1, 0, 0, 0}, {0, 2, 0}, true)
                                  : vg::FXManager::CreateFX(kinds[i % 4], at, {1, 0, 0, 0});
            // A request may return null, so an effects/frame below 50 shows that some went
            // unserved.
            made += ps != nullptr;
        }
        world.Step();
    }
    state.counters["effects/frame"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(Spawn50)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
