// Start-up: wall time from an engine start to the game scene's first frame, headless, on the
// player's own path: the same systems (physics, the null sound device, animation, the offscreen
// renderer at 1280x720), a fresh data folder, background reads finished before each frame as a
// headless run does, the splash at its real speed. Reports the frames it took.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "engine/anim/AnimatorSystem.h"
#include "engine/app/Engine.h"
#include "engine/audio/AudioSystem.h"
#include "engine/physics/Physics.h"
#include "engine/render/RenderSystem.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "store/AgeEntry.h"

namespace {

using namespace engine;

int StartToGameScene(const std::string& dataDir) {
    EngineOptions e;
    e.dataDir = dataDir;
    e.headless = true;
    Engine::SetClock(std::make_unique<VirtualClock>(e.frameTime));
    if (!Engine::Init(e)) return -1;
    physics::Install();
    audio::AudioOptions sound;
    sound.device = audio::DeviceChoice::Null;
    audio::Install(sound);
    anim::Install();
    render::RenderOptions ro;
    ro.backend = render::Backend::Offscreen;
    ro.width = 1280;
    ro.height = 720;
    render::Install(ro);
    vg::AgeEntry::askForAge = false;  // as the headless player: nobody is there to answer
    SceneManager::LoadScene(0);
    int frames = 0;
    while (frames < 100000) {
        BackgroundJobs::Drain();
        Engine::Frame();
        ++frames;
        auto* scene = SceneManager::GetActiveScene();
        if (scene && scene->BuildIndex() == 1) break;
    }
    Engine::Shutdown();
    return frames;
}

void SplashToGameScene(benchmark::State& state) {
    int frames = 0;
    for (auto _ : state) {
        const std::string dir = testing::MakeTempDir("vg-startup");
        frames = StartToGameScene(dir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        if (frames < 0) state.SkipWithError("the engine could not start");
    }
    state.counters["frames"] = frames;
}
BENCHMARK(SplashToGameScene)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
