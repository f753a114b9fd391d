#include "screens/run/CommonScreen.h"

#include <string>

#include "engine/anim/Animator.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Text.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CommonScreen, "CommonScreen");

void CommonScreen::Describe(engine::Fields<CommonScreen>& f) {
    f.Field("coinsObjectTarget", &CommonScreen::coinsObjectTarget);
    f.Field("coinsText", &CommonScreen::coinsText);
    f.Field("coins", &CommonScreen::coins);
}

void CommonScreen::Awake() {
    instance = this;
    ShowCount();
}

void CommonScreen::OnDestroy() {
    if (instance.Get() == this) instance = nullptr;
}

void CommonScreen::IncrementCoins(int amount) {
    CommonScreen* screen = instance.Get();
    if (!screen) return;
    screen->coins += amount;
    screen->ShowCount();
    if (auto* target = screen->coinsObjectTarget.Get()) {
        if (auto* animator = target->GetComponent<engine::Animator>(); animator && animator->HasParameter("Pulse"))
            animator->SetTrigger("Pulse");
    }
}

void CommonScreen::ShowCount() {
    if (auto* o = coinsText.Get()) {
        if (auto* text = o->GetComponent<engine::ui::Text>()) text->SetText(std::to_string(coins));
    }
}

}  // namespace vg
