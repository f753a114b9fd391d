// Renderer costs on this machine's GL (Mesa llvmpipe offscreen): the demo scene at 1280x720, and
// the CPU cost of submitting many mesh renderers and particles (drawn into a tiny frame so the
// rasteriser stays out of the figure).
#include <benchmark/benchmark.h>

#include "engine/render/Camera.h"
#include "engine/render/MeshRecipe.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Counts heap allocations, to check that a steady frame makes none.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> allocations{0};
void* operator new(size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

using namespace engine;
using namespace engine::render;

namespace {
RenderSystem* Offscreen(int w, int h, benchmark::State& state) {
    RenderOptions o;
    o.backend = Backend::Offscreen;
    o.width = w;
    o.height = h;
    o.fallBackToNull = false;
    std::string error;
    RenderSystem* rs = Install(o, &error);
    if (!rs) state.SkipWithError(("no EGL offscreen OpenGL: " + error).c_str());
    return rs;
}
}  // namespace

static void BM_DemoSceneFrame720p(benchmark::State& state) {
    engine::testing::World world;
    if (!Offscreen(1280, 720, state)) return;
    auto table = SceneManager::BuildTable();
    table.push_back({"RenderDemo", "Scenes/RenderDemo"});
    SceneManager::SetBuildTable(table);
    SceneManager::LoadScene("RenderDemo");
    world.Step(30);  // loaded, particles under way
    long before = allocations;
    for (auto _ : state) world.Step();
    state.counters["allocsPerFrame"] = double(allocations - before) / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoSceneFrame720p)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_Submit2000MeshRenderersAnd5000Particles(benchmark::State& state) {
    engine::testing::World world;
    RenderSystem* rs = Offscreen(16, 16, state);
    if (!rs) return;
    SceneObject& cam = world.Create("Camera");
    cam.GetTransform().SetLocalPosition({0, 0, -60});
    cam.AddComponent<Camera>().farClip = 500;
    std::string error;
    auto mesh = BuildMeshFromText(R"({ "parts": [ { "type": "box" } ] })", "bench", error);
    auto material = std::make_shared<Material>("Lit/VertexColor");
    for (int i = 0; i < 2000; ++i) {
        SceneObject& o = world.Create("Box");
        o.GetTransform().SetLocalPosition({float(i % 50 - 25), float(i / 50 % 40 - 20), float(i % 7)});
        o.AddComponent<MeshFilter>().mesh = mesh;
        o.AddComponent<MeshRenderer>().materials = {material};
    }
    SceneObject& fx = world.Create("Particles");
    auto& ps = fx.AddComponent<ParticleSystem>();
    ps.maxParticles = 5000;
    ps.startLifetime = FloatRange(1000);
    ps.rateOverTime = 0;
    ps.Emit(5000);
    world.Step(3);
    long before = allocations;
    for (auto _ : state) world.Step();
    state.counters["allocsPerFrame"] = double(allocations - before) / double(state.iterations());
    state.counters["drawCalls"] = rs->Stats().drawCalls;
    state.counters["particles"] = double(ps.ParticleCount());
}
BENCHMARK(BM_Submit2000MeshRenderersAnd5000Particles)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
