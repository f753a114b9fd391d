// The world's look: the bake of the packaged sections under a theme, from nothing (filters,
// lighting, slices, the cache file written) against the same sections built from a warm cache
// file after the tables were dropped (as at the next launch or a switch back to the theme).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/FileCache.h"
#include "core/Global.h"
#include "engine/core/Log.h"
#include "data/ThemeInfo.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "world/WorldBuilder.h"
#include "world/WorldSection.h"
#include "world/look/SectionBake.h"
#include "world/look/VertexBakeConfig.h"
#include "world/look/VertexFilter.h"

namespace {

// Packaged sections are instantiated once per benchmark, and then repeatedly stripped of their
// baked results and baked again. What is removed between passes decides the case: dropping the
// tables and the cache file forces the filters to run, while dropping the tables alone lets the
// file supply the result. The stripping is done with the timer paused. A process-wide bake
// counter, read before and after the loop, shows which of the two paths really ran.
const std::vector<std::string> kSections = {
    "AnimalField", "BendLeft",      "BendRight", "Bridge",       "CoinRow",        "FlipRamp",       "FogDip",
    "GentleDownhill", "JumpRamp",   "LampStraight", "SteepDownhill", "Straight",   "StraightLong", "TrafficCrossing"};

// Holds the sections with the builder and bake components they need. The constructor resets the
// static state and sets the theme before anything is loaded, so an earlier benchmark's theme does
// not carry over.
struct Sections {
    engine::testing::World world;
    std::shared_ptr<vg::VertexBakeConfig> config;
    std::vector<vg::WorldSection*> sections;

    explicit Sections(int theme, const std::vector<std::string>& names) {
        vg::WorldBuilder::ResetStatics();
        vg::Global::ResetCaches();
        vg::ThemeInfo::SetTheme(theme);
        config = engine::Resources::Load<vg::VertexBakeConfig>("Gruvel/VertexBakeConfig");
        auto& bake = world.Create("Look").AddComponent<vg::SectionBake>();
        bake.bakeConfig = config;
        auto& builder = world.Create("WorldBuilder").AddComponent<vg::WorldBuilder>();
        // The benchmark supplies its own sections, so the builder's pools and warmed props would
        // only add setup work.
        builder.sectionPoolingOnAwake = false;
        builder.warmPropsOnAwake = false;
        world.Step();
        for (const std::string& name : names) {
            engine::SceneObject& s = world.Instantiate("Gruvel/Sections/" + name);
            s.SetName(name);
            sections.push_back(s.GetComponent<vg::WorldSection>());
        }
    }
    ~Sections() { vg::WorldBuilder::ResetStatics(); }

    // Returns the sections to their unbaked state in memory. The cache file is left alone, so
    // callers that want a fresh bake delete it as well.
    void Forget() {
        for (vg::WorldSection* s : sections) {
            s->lightingBaked = false;
            for (int i = 0;; ++i) {
                // Baked children are numbered from 0 without gaps, so the first missing name ends
                // the search: with Bake_0 and Bake_1 present, it stops at 2.
                engine::SceneObject* baked = s->Owner().FindChild("Bake_" + std::to_string(i));
                if (!baked) break;
                // Destroyed at once, so that the removal falls in the paused part and no old child
                // is left beside the new ones.
                engine::SceneObject::DestroyImmediate(baked);
            }
        }
        config->Unload(nullptr);
    }
    void Bake() {
        for (vg::WorldSection* s : sections) s->BakeLighting(false);
        // Saving belongs to the timed work, so a fresh bake's figure includes writing the cache
        // file.
        vg::VertexBakeConfig::SaveAllBakes();
    }
};

// Every packaged section baked from nothing for one theme.
void FreshBake(benchmark::State& state) {
    Sections road(static_cast<int>(state.range(0)), kSections);
    const uint64_t before = vg::VertexFilter::bakeCount;
    for (auto _ : state) {
        state.PauseTiming();
        road.Forget();
        // The file goes after the tables are unloaded and before the timer resumes, so the bake
        // finds neither.
        std::filesystem::remove_all(road.config->Cache()->GetPath());
        state.ResumeTiming();
        road.Bake();
    }
    state.counters["bakes_per_iteration"] =
        double(vg::VertexFilter::bakeCount - before) / double(state.iterations());
}
BENCHMARK(FreshBake)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// The same sections for the same theme from its cache file.
void WarmCacheSwitch(benchmark::State& state) {
    Sections road(static_cast<int>(state.range(0)), kSections);
    // An untimed bake makes sure that the theme's cache file exists before the first measured
    // pass.
    road.Forget();
    road.Bake();
    // Read after the preparing bake, so its filter runs are not counted. A result near 0 means the
    // cache file served the sections.
    const uint64_t before = vg::VertexFilter::bakeCount;
    for (auto _ : state) {
        state.PauseTiming();
        road.Forget();
        state.ResumeTiming();
        road.Bake();
    }
    state.counters["bakes_per_iteration"] =
        double(vg::VertexFilter::bakeCount - before) / double(state.iterations());
}
BENCHMARK(WarmCacheSwitch)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// One section, the longest, baked from nothing.
void OneSectionBake(benchmark::State& state) {
    Sections road(0, {"StraightLong"});
    for (auto _ : state) {
        state.PauseTiming();
        road.Forget();
        std::filesystem::remove_all(road.config->Cache()->GetPath());
        state.ResumeTiming();
        road.Bake();
    }
}
BENCHMARK(OneSectionBake)->Unit(benchmark::kMicrosecond);

}  // namespace

// A main of its own, in place of the library's macro, so that the log sink is set before any
// benchmark runs; messages below error level are dropped to keep them out of the report.
int main(int argc, char** argv) {
    engine::SetLogSink([](engine::LogLevel level, std::string_view message) {
        // The view need not end in a zero, so its length is passed as the precision.
        if (level == engine::LogLevel::Error) fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
