#pragma once

#include <functional>
#include <vector>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "run/Vehicle.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace vg {

class PowerupSelectPopup;

// A play button with a row of the power-ups equipped for the next run ("Slots/<ability>"), an
// "Empty" slot and an "Add" slot that open the power-up popup. Nothing in the game hosts it yet:
// whichever screen shows it calls Initialize.
class PlayEquipMenu : public engine::Component {
public:
    static void Describe(engine::Fields<PlayEquipMenu>&) {}

    struct ActivePowerupDisplay {
        std::vector<Vehicle::Ability> powerups;
        std::vector<engine::Ref<engine::SceneObject>> powerupObjs;
        engine::Ref<engine::SceneObject> emptyObj, addObj;
        std::function<void()> onShopRequest;
        bool shopEnabled = true;

        void Refresh();
        void OnClick();
    };

    engine::Ref<PowerupSelectPopup> powerupSelectPopup;
    ActivePowerupDisplay powerupDisplay;

    void Initialize(std::function<void()> onPlay, PowerupSelectPopup* popup, bool shopEnabled);
    void Refresh() { powerupDisplay.Refresh(); }
    void ShowPlayButton(bool show);
    engine::ui::Button* playBtn() const;

protected:
    void Awake() override;

private:
    engine::Subscription closed;
    bool wired = false;
};

// A button badge ("New") counting the armour, missile and head-start power-ups the player holds;
// hidden at 0. While shown it follows the popup's additions.
class UpgradeButton : public engine::Component {
public:
    static void Describe(engine::Fields<UpgradeButton>& f);

    engine::Ref<PowerupSelectPopup> popup;
    engine::Ref<engine::SceneObject> counterObj;
    engine::Ref<engine::ui::Text> counterTxt;

    void Refresh();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override { added = {}; }

private:
    engine::Subscription added;
};

}  // namespace vg
