#include "screens/run/HUDManager.h"

#include "core/Global.h"
#include "engine/routine/Routine.h"
#include "run/GameManager.h"

namespace vg {

void HUDManager::ShowDelayedGameOverScreen() {
    Global::After(engine::Seconds{3}, [] {
        if (current != Crashed) return;
        GoToScreen(GameOver);
        if (GameManager* manager = GameManager::instance.Get()) {
            manager->GameEndProcess();
            manager->Restart();
        }
    });
}

}  // namespace vg
