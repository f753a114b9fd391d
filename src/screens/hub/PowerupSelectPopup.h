#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "run/Vehicle.h"

namespace engine::ui {
class Text;
}

namespace vg {

// The power-up popup before a run: armour, head start and slow time, each with what the player
// holds, a Use button that equips one for the next run, and (with the shop on) a rewarded video
// for one more. Closing reports the equipped choices.
class PowerupSelectPopup : public engine::Component {
public:
    static void Describe(engine::Fields<PowerupSelectPopup>& f);

    static constexpr std::array<Vehicle::Ability, 3> powerupList{Vehicle::Armor, Vehicle::HeadStart, Vehicle::Hourglass};
    static constexpr std::array<const char*, 3> rewardNames{"ArmorPrizeReward", "HeadStartPrizeReward", "TimeSlowPrizeReward"};
    static constexpr int kHeadStartLength = 750;

    static inline engine::Ref<PowerupSelectPopup> instance;
    // The popup of this scene: the one that woke last, else the HUD's "PowerupSelectPopup" (it
    // sleeps until first shown).
    static PowerupSelectPopup* InHud();

    bool shopEnabled = true;
    engine::Event<> onClose, onPowerupAdded;

    void Show();
    void Exit();
    void EquipPowerup(int index);
    // Buys one with coins; refused (with the error sound) when the coins are short.
    bool BuyPowerup(int index);
    void OnAdWatched(const std::string& rewardName, int rewardAmount);
    int GetPowerupTotal(int index) const;
    void EnableInteraction(bool on);
    // Which state an entry shows: 0 get more, 1 use, 2 equipped, -1 none.
    int ShownState(int index) const;
    // While a popup is open, or in the frame the controller's BACK closed one, BACK is the
    // popup's: the screen beneath leaves it alone.
    static bool HoldsBack();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Setup();
    void Fill(int index, int count);
    void LinkNavigation();
    bool setUp = false;
    // Open from Show to its closing; a controller or the keys start on Done meanwhile.
    bool open = false;
    static inline int openPopups = 0;
    static inline int64_t closedByBackFrame = -1;
    std::array<bool, 3> equipped{};
    std::array<std::vector<engine::Ref<engine::SceneObject>>, 3> stateObjs;
    std::array<engine::Ref<engine::ui::Text>, 3> countLabels;
};

}  // namespace vg
