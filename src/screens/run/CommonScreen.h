#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace vg {

// The overlay shown over every HUD screen. Until the HUD work builds it, it holds the coin
// counter that reward coins fly to (a displayed count, not the save's balance, and its label) and
// the entry points the game data calls, which do nothing yet.
class CommonScreen : public engine::Component {
public:
    static void Describe(engine::Fields<CommonScreen>& f);

    static inline engine::Ref<CommonScreen> instance;
    engine::Ref<engine::SceneObject> coinsObjectTarget;  // the counter the coins fly to
    engine::Ref<engine::SceneObject> coinsText;          // the label showing the count
    int coins = 0;                                       // the displayed count

    // Adds a signed amount to the displayed count; nothing without an overlay.
    static void IncrementCoins(int amount);
    // Refreshes the coin-multiplier badge from the game data.
    static void ToggleCoinMultiplier() {}
    static void ToggleDimmer(bool) {}
    // The crash-effect display and the run's parts (distance, counter, badge); the overlay's
    // work builds them.
    static void CloseEffectUI() {}
    static void ShowUI() {}
    static void HideUI() {}

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void ShowCount();
};

}  // namespace vg
