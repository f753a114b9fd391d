// Road generation with the packaged road content: the cost of placing and dressing one section
// (with the recycling of one behind), and the frame cost of a road following a target at 25 m/s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "core/Global.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "world/WorldBuilder.h"
#include "world/WorldSection.h"

namespace {

struct Road {
    engine::testing::World world;
    engine::SceneObject* target = nullptr;
    vg::WorldBuilder* builder = nullptr;

    explicit Road(int seed) {
        vg::WorldBuilder::ResetStatics();
        vg::Global::ResetCaches();
        world.Instantiate("Gruvel/Scenes/StartSection").SetName("StartSection");
        target = &world.Create("Target");
        vg::WorldBuilder::rngSeed = seed;
        vg::WorldBuilder::maxZDistance = 25000;
        builder = &world.Create("WorldBuilder").AddComponent<vg::WorldBuilder>();
        world.Step();
        builder->shouldZeroSections = true;
        builder->StartBuild(&target->GetTransform());
        vg::WorldBuilder::OnZeroSections.SubscribeForever(
            [t = target](float shift) { t->GetTransform().Translate({0, 0, -shift}, engine::Space::World); });
    }
    ~Road() { vg::WorldBuilder::ResetStatics(); }
};

// One iteration: the target jumps to 140 units before the road's end, so exactly one section is
// placed and dressed and one falls behind and goes back to the pool.
void PlaceSection(benchmark::State& state) {
    Road road(static_cast<int>(state.range(0)));
    for (int i = 0; i < 50; ++i) road.world.Step();
    int placed = 0;
    auto sub = vg::WorldBuilder::onWorldSectionAdded.Subscribe([&](vg::WorldSection&) { ++placed; });
    for (auto _ : state) {
        float end = road.builder->GetLastSection()->GetEndPoint()->Position().z;
        road.target->GetTransform().SetPosition({0, 0, end - 139.5f});
        road.builder->UpdateSections();
    }
    state.counters["sections_per_iteration"] = static_cast<double>(placed) / static_cast<double>(state.iterations());
}
BENCHMARK(PlaceSection)->Arg(1)->Arg(2024)->Unit(benchmark::kMicrosecond);

// Whole frames of the headless engine with the road following a target at 25 m/s (60 frames a second).
void MovingTargetFrames(benchmark::State& state) {
    Road road(7);
    const float perFrame = 25.0f / 60.0f * static_cast<float>(state.range(0));
    for (auto _ : state) {
        road.target->GetTransform().Translate({0, 0, perFrame}, engine::Space::World);
        road.world.Step();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(MovingTargetFrames)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// Writes over more memory than the processor caches hold, as a run's other work does between two
// switches of one section.
void EvictCaches() {
    static std::vector<char> junk(64 << 20);
    for (size_t i = 0; i < junk.size(); i += 64) junk[i] = static_cast<char>(junk[i] + 1);
    benchmark::DoNotOptimize(junk.data());
}

// A dressed section of the road behind the target, as the builder switches it off when it falls
// behind (its props and their renderers, colliders and fields with it), and switches a pooled one
// on again: the walks over the section's tree, with every callback they run. With "cold" the
// caches are emptied before each switch, as in a run, where a section was last touched seconds ago.
void SwitchSection(benchmark::State& state) {
    const bool off = state.range(0) == 0;
    const bool cold = state.range(1) != 0;
    Road road(7);
    for (int i = 0; i < 600; ++i) {
        road.target->GetTransform().Translate({0, 0, 25.0f / 60.0f}, engine::Space::World);
        road.world.Step();
    }
    engine::SceneObject& section = road.builder->GetFirstSection()->Owner();
    size_t objects = 0, components = 0;
    section.Visit([&](engine::SceneObject& o) {
        ++objects;
        components += o.Components().size();
    });
    for (auto _ : state) {
        state.PauseTiming();
        section.SetActive(!off);
        if (cold) EvictCaches();
        state.ResumeTiming();
        section.SetActive(off);
    }
    section.SetActive(true);
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["components"] = static_cast<double>(components);
}
BENCHMARK(SwitchSection)
    ->ArgNames({"on", "cold"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// CPU time of this thread: a frame's cost without the time the machine gave to others.
double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The worst whole frame (thread CPU time) of a road followed at 25 m/s for 3 km (7,200 frames),
// and how many frames passed half a millisecond: placing and dressing a section must not stand out.
void WorstFrameAt25(benchmark::State& state) {
    for (auto _ : state) {
        Road road(static_cast<int>(state.range(0)));
        for (int i = 0; i < 60; ++i) road.world.Step();
        double worst = 0, total = 0;
        int over = 0;
        constexpr int kFrames = 7200;
        for (int i = 0; i < kFrames; ++i) {
            road.target->GetTransform().Translate({0, 0, 25.0f / 60.0f}, engine::Space::World);
            auto* lastBefore = road.builder->GetLastSection();
            auto* firstBefore = road.builder->GetFirstSection();
            bool dressingBefore = road.builder->DressingSection() != nullptr;
            const double start = ThreadMs();
            road.world.Step();
            const double ms = ThreadMs() - start;
            if (getenv("ROAD_DEBUG") && ms > 0.3)
                fprintf(stderr, "frame %d %.3f ms placed %d recycled %d dressing %d\n", i, ms,
                        road.builder->GetLastSection() != lastBefore, road.builder->GetFirstSection() != firstBefore,
                        dressingBefore);
            worst = std::max(worst, ms);
            total += ms;
            if (ms > 0.5) ++over;
        }
        state.counters["worst_ms"] = worst;
        state.counters["mean_ms"] = total / kFrames;
        state.counters["frames_over_0.5ms"] = over;
    }
}
BENCHMARK(WorstFrameAt25)->Arg(7)->Arg(2024)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    engine::SetLogSink([](engine::LogLevel level, std::string_view message) {
        if (level == engine::LogLevel::Error) fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
