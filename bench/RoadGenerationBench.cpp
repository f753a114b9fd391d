// Road generation with the packaged road content: the cost of placing and dressing one section
// (with the recycling of one behind), and the frame cost of a road following a target at 25 m/s.
#include <benchmark/benchmark.h>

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
