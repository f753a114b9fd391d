// Renderer costs on this machine's GL (Mesa llvmpipe offscreen; pin it with `taskset -c 0-3` and
// `LP_NUM_THREADS=4` for the figures of a four-core machine):
// - RealRun720p: the player's own composition (its start-up, scenes, screens and HUD, the real UI
//   paint) playing the seed-2 autopilot run, drawn every frame at 1280x720 for its first 20 s of
//   game time, at the quality the game starts with (or the MSAA samples and shadow mode given);
//   counters: frames per second after the first two seconds (the mean, and the median over pairs
//   of frames: a present waits for the frame before last, so frames alternate between one that
//   waits for the rasteriser and one that does not), the worst frame,
//   the CPU time of all threads a frame and of the main thread alone, draw calls, shadow casters and the draws that look the shadow
//   map up a frame. RealRun720pPasses: the same with every pass finished
//   before the next begins, so the counters hold each pass's milliseconds (shadow, opaque, sky,
//   transparent, UI, post: the resolve and present).
// - the demo scene at 1280x720, the start screen's diorama, and the CPU cost of submitting many
//   mesh renderers and particles (drawn into a tiny frame so the rasteriser stays out of the
//   figure); the resident memory of 100 km of road.
#include <benchmark/benchmark.h>

#include "engine/render/Camera.h"
#include "engine/render/MeshRecipe.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "engine/app/Engine.h"
#include "engine/app/EngineSystem.h"
#include "engine/app/Player.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "core/StartScreen.h"
#include "run/HeadlessRuns.h"
#include "screens/run/GameOverScreen.h"
#include "store/AgeEntry.h"
#include "world/RoadTestTarget.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

// Counts every heap allocation of the process, the GL driver's included (allocsPerFrame): the C allocator's entry
// points are taken over here and hand on to glibc's own.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}
static std::atomic<long> allocations{0};
extern "C" void* malloc(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t n, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
extern "C" void free(void* p) { __libc_free(p); }

// The engine's own allocations (the GL driver is C and never comes here).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> engineAllocations{0};
void* operator new(size_t size) {
    engineAllocations.fetch_add(1, std::memory_order_relaxed);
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
    long before = allocations, engineBefore = engineAllocations;
    for (auto _ : state) world.Step();
    state.counters["allocsPerFrame"] = double(allocations - before) / double(state.iterations());
    state.counters["engineAllocsPerFrame"] = double(engineAllocations - engineBefore) / double(state.iterations());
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
    long before = allocations, engineBefore = engineAllocations;
    for (auto _ : state) world.Step();
    state.counters["allocsPerFrame"] = double(allocations - before) / double(state.iterations());
    state.counters["engineAllocsPerFrame"] = double(engineAllocations - engineBefore) / double(state.iterations());
    state.counters["drawCalls"] = rs->Stats().drawCalls;
    state.counters["particles"] = double(ps.ParticleCount());
}
BENCHMARK(BM_Submit2000MeshRenderersAnd5000Particles)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {
// CPU time of every thread of the process (the rasteriser's included), in milliseconds.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The calling thread's CPU time (in the run's recorder: the main thread, which runs the game,
// the GL calls and llvmpipe's vertex work and binning; the rest is the rasteriser's threads).
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double ResidentMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The game scene as the player shows it (build index 1), its road under way.
bool LoadGameScene(engine::testing::World& world) {
    SceneManager::LoadScene(1);
    for (int i = 0; i < 600; ++i) {
        world.Step();
        auto* scene = SceneManager::GetActiveScene();
        if (scene && scene->BuildIndex() == 1) break;
    }
    auto* scene = SceneManager::GetActiveScene();
    return scene && scene->BuildIndex() == 1;
}
}  // namespace

// The game scene as it opens (the start screen over its diorama, not a run: a run drawn with its
// HUD is PlayerBench's PlayerRenderedRun720p). Arguments: MSAA samples, shadows (0 none, 1 hard,
// 2 hard and soft).
static void BM_GameSceneFrame720p(benchmark::State& state) {
    engine::testing::World world;
    RenderSystem* rs = Offscreen(1280, 720, state);
    if (!rs) return;
    rs->quality.msaaSamples = static_cast<int>(state.range(0));
    rs->quality.shadows = static_cast<ShadowMode>(state.range(1));
    if (!LoadGameScene(world)) {
        state.SkipWithError("the game scene did not load");
        return;
    }
    world.Step(60);
    long before = allocations, engineBefore = engineAllocations;
    const double cpuBefore = ProcessCpuMs();
    for (auto _ : state) world.Step();
    const double frames = double(state.iterations());
    state.counters["cpuAllThreadsMsPerFrame"] = (ProcessCpuMs() - cpuBefore) / frames;
    state.counters["allocsPerFrame"] = double(allocations - before) / frames;
    state.counters["engineAllocsPerFrame"] = double(engineAllocations - engineBefore) / frames;
    state.counters["drawCalls"] = RenderSystem::Instance()->Stats().drawCalls;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameSceneFrame720p)
    ->ArgNames({"msaa", "shadows"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({4, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

// Resident memory while the game scene renders 100 km of road (drawn small, so the rasteriser
// does not dominate; the stand-in target runs 20 m a frame): at the start, after 10 km, at the end,
// the growth per km over the last 90 km, and the heap allocations of a frame.
static void BM_GameScene100kmResident(benchmark::State& state) {
    for (auto _ : state) {
        engine::testing::World world;
        if (!Offscreen(320, 180, state)) return;
        if (!LoadGameScene(world)) {
            state.SkipWithError("the game scene did not load");
            return;
        }
        vg::RoadTestTarget* target = nullptr;
        for (auto& root : SceneManager::GetActiveScene()->Roots())
            root->Visit([&](SceneObject& o) {
                if (!target) target = o.GetComponent<vg::RoadTestTarget>();
            });
        if (!target) {
            state.SkipWithError("the game scene has no road target");
            return;
        }
        target->speed = 20 * 60;
        constexpr int kFramesPerKm = 50;
        const double start = ResidentMiB();
        double at10 = 0, peak = start;
        long allocsAfter10 = 0, engineAllocsAfter10 = 0;
        long framesAfter10 = 0;
        for (int km = 1; km <= 100; ++km) {
            long before = allocations, engineBefore = engineAllocations;
            world.Step(kFramesPerKm);
            if (km > 10) {
                allocsAfter10 += allocations - before;
                engineAllocsAfter10 += engineAllocations - engineBefore;
                framesAfter10 += kFramesPerKm;
            }
            const double now = ResidentMiB();
            peak = std::max(peak, now);
            if (km == 10) at10 = now;
        }
        const double end = ResidentMiB();
        state.counters["rss_start_MiB"] = start;
        state.counters["rss_10km_MiB"] = at10;
        state.counters["rss_100km_MiB"] = end;
        state.counters["rss_peak_MiB"] = peak;
        state.counters["MiB_per_km_after_10"] = (end - at10) / 90.0;
        state.counters["allocsPerFrame"] = double(allocsAfter10) / double(std::max(1L, framesAfter10));
        state.counters["engineAllocsPerFrame"] = double(engineAllocsAfter10) / double(std::max(1L, framesAfter10));
    }
}
BENCHMARK(BM_GameScene100kmResident)->Unit(benchmark::kSecond)->Iterations(1);

namespace {
// What a rendered run's frames cost, read after each frame's present.
struct RunSample {
    double frameMs = 0;
    int drawCalls = 0, shadowCasters = 0, shadowReceivers = 0;
    float passMs[kRenderPassCount] = {};
};

struct RunRecorder : engine::EngineSystem {
    std::vector<RunSample>* samples = nullptr;
    double* cpuMs = nullptr;
    double* mainCpuMs = nullptr;
    std::chrono::steady_clock::time_point last{};
    double lastCpu = 0, lastMainCpu = 0;
    void Render() override {
        auto now = std::chrono::steady_clock::now();
        const double cpu = ProcessCpuMs();
        const double mainCpu = ThreadCpuMs();
        RenderSystem* rs = RenderSystem::Instance();
        if (rs && last.time_since_epoch().count() != 0 && engine::Time::time >= 2.0) {
            *cpuMs += cpu - lastCpu;
            *mainCpuMs += mainCpu - lastMainCpu;
            RunSample s;
            s.frameMs = std::chrono::duration<double, std::milli>(now - last).count();
            s.drawCalls = rs->Stats().drawCalls;
            s.shadowCasters = rs->Stats().shadowCasters;
            s.shadowReceivers = rs->Stats().shadowReceivers;
            std::copy(std::begin(rs->Stats().passMs), std::end(rs->Stats().passMs), s.passMs);
            samples->push_back(s);
        }
        last = now;
        lastCpu = cpu;
        lastMainCpu = mainCpu;
    }
};

struct RunSetup {
    int msaa = -1;     // -1: as the game sets it
    int shadows = -1;  // 0 none, 1 hard, 2 hard and soft; -1: as the game sets it
    bool finishPasses = false;
    std::vector<RunSample>* samples = nullptr;
    double* cpuMs = nullptr;
    double* mainCpuMs = nullptr;
};
RunSetup runSetup;

bool StartRecordedRun(const engine::PlayerOptions& o, std::string& why, int& status) {
    if (!vg::HeadlessRuns::Install(o, why, status)) return false;
    // No ad network here: the player's launch interstitial closes at once, as when a player closes
    // it (waiting for it would hold the fader black over the whole run).
    vg::StartScreenServices::tryShowInterstitial = [] { return vg::StartScreenServices::Operation(); };
    RenderSystem* rs = RenderSystem::Instance();
    if (!rs || !rs->Draws()) {
        why = "no offscreen OpenGL";
        return false;
    }
    if (runSetup.msaa > 0) rs->quality.msaaSamples = runSetup.msaa;
    if (runSetup.shadows >= 0) rs->quality.shadows = static_cast<ShadowMode>(runSetup.shadows);
    rs->finishPasses = runSetup.finishPasses;
    auto recorder = std::make_shared<RunRecorder>();
    recorder->samples = runSetup.samples;
    recorder->cpuMs = runSetup.cpuMs;
    recorder->mainCpuMs = runSetup.mainCpuMs;
    engine::Engine::AddSystem(recorder);
    return true;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void RecordedRun(benchmark::State& state, bool finishPasses) {
    std::vector<RunSample> samples;
    double cpuMs = 0, mainCpuMs = 0;
    for (auto _ : state) {
        samples.clear();
        cpuMs = 0;
        mainCpuMs = 0;
        std::string dir = engine::testing::MakeTempDir("bench-render-run");
        runSetup = {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), finishPasses, &samples, &cpuMs, &mainCpuMs};
        // As the player's main sets it up for a headless autopilot session.
        vg::AgeEntry::askForAge = false;
        vg::GameOverScreen::showMissionPopups = false;
        engine::SetPlayerStartHook(StartRecordedRun);
        std::string error;
        // RENDER_BENCH_PICTURE keeps the run's last frame (to look at); RENDER_BENCH_SECONDS plays
        // a shorter or longer stretch of the run.
        const char* picture = std::getenv("RENDER_BENCH_PICTURE");
        const char* seconds = std::getenv("RENDER_BENCH_SECONDS");
        auto options = engine::ParsePlayerArguments(
            {"--headless", "--autopilot", "--runs", "1", "--seed", "2", "--width", "1280", "--height", "720",
             "--data-dir", dir, "--screenshot", picture ? std::string(picture) : dir + "/shot.png", "--at",
             seconds ? std::string(seconds) : "20"},
            error);
        const int status = options ? engine::RunPlayer(*options) : 2;
        std::filesystem::remove_all(dir);
        if (status != 0 || samples.empty()) {
            state.SkipWithError(("the run did not play: " + error).c_str());
            return;
        }
    }
    double sum = 0, worst = 0, draws = 0, casters = 0, receivers = 0;
    double passes[kRenderPassCount] = {};
    std::vector<double> frames;
    for (const RunSample& s : samples) {
        sum += s.frameMs;
        worst = std::max(worst, s.frameMs);
        frames.push_back(s.frameMs);
        draws += s.drawCalls;
        casters += s.shadowCasters;
        receivers += s.shadowReceivers;
        for (int i = 0; i < kRenderPassCount; ++i) passes[i] += s.passMs[i];
    }
    const double n = static_cast<double>(samples.size());
    state.counters["fps_mean"] = 1000 * n / sum;
    std::vector<double> pairs;
    for (size_t i = 1; i < frames.size(); i += 2) pairs.push_back(frames[i - 1] + frames[i]);
    state.counters["fps_median"] = pairs.empty() ? 0 : 2000 / Median(pairs);
    state.counters["worst_ms"] = worst;
    // Every thread's CPU time (the rasteriser's included): steadier than the frame rate on a
    // machine that others share.
    state.counters["cpuAllThreadsMsPerFrame"] = cpuMs / n;
    state.counters["cpuMainThreadMsPerFrame"] = mainCpuMs / n;
    state.counters["drawCalls"] = draws / n;
    state.counters["shadowCasters"] = casters / n;
    state.counters["shadowReceivers"] = receivers / n;
    if (finishPasses)
        for (int i = 0; i < kRenderPassCount; ++i)
            state.counters[std::string(RenderPassName(static_cast<RenderPass>(i))) + "_ms"] = passes[i] / n;
}
}  // namespace

static void BM_RealRun720p(benchmark::State& state) { RecordedRun(state, false); }
BENCHMARK(BM_RealRun720p)
    ->ArgNames({"msaa", "shadows"})
    ->Args({-1, -1})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({2, 2})
    ->Args({4, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

static void BM_RealRun720pPasses(benchmark::State& state) { RecordedRun(state, true); }
BENCHMARK(BM_RealRun720pPasses)
    ->ArgNames({"msaa", "shadows"})
    ->Args({-1, -1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 2})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_MAIN();
