// Scene files: loaded through the scene manager from an asset folder of their own.
#include <filesystem>

#include "FuzzSupport.h"
#include "engine/io/Files.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneManager.h"

namespace {
const std::string& Root() {
    static const std::string root = [] {
        std::string dir = engine::testing::MakeTempDir("vg-fuzz-scene");
        std::filesystem::create_directories(dir + "/Fuzz");
        engine::Files::WriteAllText(dir + "/Fuzz/Scene.json", "{}");  // there before the asset tree is read
        return dir;
    }();
    return root;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made once and never torn down: the process ends with it.
    static engine::testing::World& world = *new engine::testing::World({.extraAssetRoots = {Root()}});
    engine::Files::WriteAllBytes(Root() + "/Fuzz/Scene.json", data, size);
    engine::Resources::ClearCache();
    engine::SceneManager::SetBuildTable({{"Fuzz", "Fuzz/Scene"}});
    auto load = engine::SceneManager::LoadSceneAsync(0);
    for (int i = 0; i < 20 && !load->IsDone(); ++i) {
        engine::BackgroundJobs::Drain();
        world.Step();
    }
    world.Step(2);
    return 0;
}
