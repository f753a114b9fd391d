#include "screens/run/GameOverScreen.h"

#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(GameOverScreen, "GameOverScreen");

void GameOverScreen::Describe(engine::Fields<GameOverScreen>& f) {
    f.Field("starsObjectTarget", &GameOverScreen::starsObjectTarget);
}

engine::SceneObject* GameOverScreen::StarsObjectTarget() {
    GameOverScreen* s = instance.Get();
    return s ? s->starsObjectTarget.Get() : nullptr;
}

void GameOverScreen::Awake() { instance = this; }

void GameOverScreen::OnDestroy() {
    if (instance.Get() == this) instance = nullptr;
}

}  // namespace vg
