/*
 * Ties the clicks of a flyout's base and tray buttons to one open flag and fires the matching
 * animator trigger, holding the subscriptions in clicks as long as the component lives.
 */
#include "ui/FlyoutMenu.h"

#include "engine/anim/Animator.h"
#include "engine/ui/Button.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(FlyoutMenu, "FlyoutMenu");

void FlyoutMenu::Awake() {
    animator = GetComponent<engine::Animator>();
    if (engine::SceneObject* base = Owner().Find("Base")) {
        if (auto* button = base->GetComponent<engine::ui::Button>())
            clicks.push_back(button->onClick.Subscribe([this] { EnableTabFlyout(!tabsOpen); }));
    }
    if (engine::SceneObject* tray = Owner().Find("Tray")) {
        for (auto* button : tray->GetComponentsInChildren<engine::ui::Button>(true))
            clicks.push_back(button->onClick.Subscribe([this] { EnableTabFlyout(false); }));
    }
}

// Without an animator the flag still changes, so the base button keeps toggling correctly.
void FlyoutMenu::EnableTabFlyout(bool on) {
    tabsOpen = on;
    if (animator) animator->SetTrigger(on ? openHash : closedHash);
}

}  // namespace vg
