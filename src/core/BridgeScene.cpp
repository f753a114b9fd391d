#include "core/BridgeScene.h"

#include "engine/resources/Resources.h"
#include "engine/scene/SceneManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(BridgeScene, "BridgeScene");

void BridgeScene::LoadNext(int scene) {
    nextScene = scene;
    engine::SceneManager::LoadScene(kBuildIndex);
}

void BridgeScene::Start() { StartRoutine(Bridge()); }

engine::Routine BridgeScene::Bridge() {
    engine::SceneManager::backgroundLoadingPriority = engine::LoadPriority::High;
    co_await engine::Resources::UnloadUnusedAssets();
    // Nothing is garbage collected here: shared resources go as their last holder lets go, and
    // the unload above has dropped those only the cache kept.
    engine::SceneManager::backgroundLoadingPriority = engine::LoadPriority::Normal;
    co_await engine::SceneManager::LoadSceneAsync(nextScene);
}

}  // namespace vg
