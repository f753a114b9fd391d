#include "engine/testing/TestWorld.h"

#include <random>
#include <stdexcept>

#include "engine/physics/Physics.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneManager.h"

namespace engine::testing {

std::string MakeTempDir(std::string_view prefix) {
    namespace fs = std::filesystem;
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directories(p, ec)) return p.string();
    }
    throw std::runtime_error("cannot make a temporary folder");
}

World::World(WorldOptions options) {
    ownsDataDir = options.dataDir.empty();
    dataDir = ownsDataDir ? MakeTempDir("vg-test") : options.dataDir;
    EngineOptions e;
    e.assetRoots = options.extraAssetRoots;
#ifdef VG_TEST_FIXTURES_DIR
    e.assetRoots.push_back(VG_TEST_FIXTURES_DIR);
#endif
    if (options.packagedAssets) {
        e.assetRoots.push_back(VG_ASSETS_DIR);
        e.assetRoots.push_back(VG_GENERATED_ASSETS_DIR);
    }
    e.dataDir = dataDir;
    e.frameTime = options.frameTime;
    e.headless = options.headless;
    Engine::SetClock(std::make_unique<VirtualClock>(options.frameTime));
    Engine::Init(e);
    physics::Install();
    SceneManager::CreateScene("Test");
}

World::~World() {
    Engine::Shutdown();
    std::error_code ec;
    if (ownsDataDir) std::filesystem::remove_all(dataDir, ec);
}

SceneObject& World::Instantiate(std::string_view path, SceneObject* parent) {
    SceneObject* o = engine::Instantiate(path, parent);
    if (!o) throw std::runtime_error("no template at " + std::string(path));
    return *o;
}

SceneObject& World::Create(std::string name, SceneObject* parent) { return *SceneObject::Create(std::move(name), parent); }

void World::Step(int frames) {
    for (int i = 0; i < frames; ++i) Frame();
}

void World::Frame() {
    // As in the headless player: background reads finish before each frame, so what a test sees
    // depends on its frame count only, never on how busy the machine is.
    if (drainBackgroundReads) BackgroundJobs::Drain();
    Engine::Frame();
}

void World::RunFor(double seconds) { RunUntil(Time::unscaledTime + seconds); }

void World::RunUntil(double seconds) {
    // The clock ticks at the end of a frame: run until a frame has seen the time.
    int guard = 0;
    while (Time::unscaledTime + 1e-9 < seconds && guard++ < 10'000'000) Frame();
}

VirtualClock& World::Clock() { return static_cast<VirtualClock&>(Engine::Clock()); }

}  // namespace engine::testing
