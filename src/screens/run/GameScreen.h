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

class BaseTween;

// What the player sees while driving: the location's name, one display per power-up (a fill that
// drains with a running ability, a full bobbing button for a stored one, tapped to use it), the
// armour row, the pickup banner and the pause and photo buttons; with a controller BACK/MENU
// pauses, ACTION uses the stored power-ups and SCREENSHOT enters photo mode.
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
        engine::Ref<BaseTween> tween;  // the bobbing of a stored power-up
        void SetEnabled(bool on);
        void SetFill(float t);
        void SetInteractible(bool on);
        bool active() const;
    };

    static inline engine::Ref<GameScreen> instance;
    static inline bool bShouldDisplayStoredPickupHelper = true;
    static constexpr float ARMOUR_ICON_SCALE_OUT = 1.5f;
    static constexpr float kArmourRowSpeed = 256;  // units per second of real time
    static constexpr float kArmourIconTime = 0.2f;  // seconds for an icon to grow in or fade out

    engine::Ref<engine::SceneObject> root, pickupName, storedPickupHelper;
    engine::Ref<engine::ui::Text> locationLabel, pickupText;
    engine::Ref<engine::ui::Button> pauseButton, screenshotButton;
    std::array<AbilityDisplay, kAbilities> abilities{};
    std::array<engine::Ref<engine::ui::Image>, 3> armorIcons{};
    std::array<float, 3> armorIconStates{};
    float armorIconAlpha = 1;
    float armorRowGap = 0;
    engine::Ref<engine::SceneObject> armorRect;

    static void DisplayPickupText(const std::string& text);
    void PickupAbilityDisplayToggle(Vehicle::Ability type, bool isOn);
    void StoredPickupAbilityDisplayToggle(Vehicle::Ability type, bool isOn);
    void OnStoredAbilityButtonClicked(int index);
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
    void UpdateArmour(float dt);
    void HideHint();

    engine::Subscription onPickup, onStored, onStarted;
};

}  // namespace vg
