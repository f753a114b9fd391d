// Cost of one frame of the loop with 10,000 objects that update and 1,000 running routines.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/routine/Routine.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"

#include "AllocationCounter.h"

namespace {

using bench::allocations;

// Many trivial components, some of them also running an endless routine, make the loop's own
// overhead dominate the frame. The benchmark creates them, lets the world settle, then times
// single steps while watching the shared allocation counter. Its second argument pair runs without
// routines.
class Spinner : public engine::Component {
public:
    float angle = 0;

protected:
    void Update() override { angle += engine::Time::deltaTime; }
};

// The routine keeps a reference to the counter, which therefore has to stay in scope for as long
// as the world is stepped.
engine::Routine Ticker(int& ticks) {
    for (;;) {
        co_await engine::NextFrame{};
        ++ticks;
    }
}

void FrameLoop(benchmark::State& state) {
    engine::testing::World world;
    const int objects = static_cast<int>(state.range(0));
    const int routines = static_cast<int>(state.range(1));
    int ticks = 0;
    for (int i = 0; i < objects; ++i) {
        auto& o = world.Create("o" + std::to_string(i));
        auto& s = o.AddComponent<Spinner>();
        if (i < routines) s.StartRoutine(Ticker(ticks));
    }
    world.Step(3);  // starts run, lists settle
    long before = allocations.load();
    for (auto _ : state) world.Step();
    // Integer division drops fractions: 999 allocations over 1000 frames report as 0.
    long perFrame = (allocations.load() - before) / static_cast<long>(state.iterations());
    // The inverted rate is time / (objects * iterations): a 500 microsecond frame with 10,000
    // objects gives 50 ns.
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = static_cast<double>(perFrame);
}

}  // namespace

BENCHMARK(FrameLoop)->Args({10000, 1000})->Args({1000, 0})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
