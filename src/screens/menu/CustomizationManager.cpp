#include "screens/menu/CustomizationManager.h"

#include "core/BridgeScene.h"
#include "core/Global.h"
#include "core/StartupServices.h"
#include "run/GameManager.h"

namespace vg {

void CustomizationManager::ExitToGame() {
    GameManager::ConfigureNextScene(true);
    int memory = Global::SystemMemorySize();
    if (memory <= 0 || memory > 512) StartupServices::LoadSky(-1, true);
    BridgeScene::LoadNext(1);
}

}  // namespace vg
