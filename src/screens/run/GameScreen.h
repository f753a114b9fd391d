#pragma once

#include <array>
#include <string>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "run/Vehicle.h"

namespace engine {
class SceneObject;
}
namespace engine::ui {
class Button;
class Image;
class Text;
}  // namespace engine::ui

namespace vg {

// What the player sees while driving: the location's name, one display per power-up (a fill that
// drains with a running ability, a full bobbing button for a stored one), the pickup banner and
// the pause and photo buttons; with a controller BACK/MENU pauses, ACTION uses the stored
// power-ups and SCREENSHOT enters photo mode.
class GameScreen : public engine::Component {
public:
    static void Describe(engine::Fields<GameScreen>& f);

    static constexpr int kAbilities = 5;
    static constexpr std::array<const char*, kAbilities> abilityPaths{
        "LeftPowerups/Missiles", "RightPowerups/Shield", "Armor", "RightPowerups/LMG", "LeftPowerups/Hourglass"};
    static constexpr std::array<const char*, kAbilities> abilityTranslationKeys{
        "game.pickup.missiles", "game.pickup.shield", "game.pickup.armor", "game.pickup.lmg", "game.pickup.hourglass"};

    struct AbilityDisplay {
        engine::Ref<engine::SceneObject> obj;
        engine::Ref<engine::ui::Image> fill, icon;
        engine::Ref<engine::ui::Button> button;
        void SetEnabled(bool on);
        void SetFill(float t);
        void SetInteractible(bool on);
        bool active() const;
    };

    static inline engine::Ref<GameScreen> instance;
    static inline bool bShouldDisplayStoredPickupHelper = true;

    engine::Ref<engine::SceneObject> root, pickupName, storedPickupHelper;
    engine::Ref<engine::ui::Text> locationLabel, pickupText;
    engine::Ref<engine::ui::Button> pauseButton, screenshotButton;
    std::array<AbilityDisplay, kAbilities> abilities{};

    static void DisplayPickupText(const std::string& text);
    void PickupAbilityDisplayToggle(Vehicle::Ability type, bool isOn);
    void EnableRoot();
    void ShowUI();
    void HideUI();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    engine::Subscription onPickup, onStarted;
};

}  // namespace vg
