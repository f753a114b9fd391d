#pragma once

#include <glm/vec3.hpp>
#include <memory>
#include <string>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Animator;
class Template;
}  // namespace engine
namespace engine::ui {
class Button;
}  // namespace engine::ui

namespace vg {

// The coin present of the HUD's PresentCollect screen: a 3D present opens with an animation, its
// coins are shown, and the player collects them or doubles them by a rewarded video. Afterwards
// it tells how many coins are still missing for a prize crate, or leads to the prize screen.
//
// Parts by path under the screen (under "Margins" when it has one): "RewardBanner" ("Root/Text",
// "Root/Buttons/Done", "Root/Buttons/Doubler"), "OpenPresent", "PrizeBanner" ("Root/Button"),
// "ToGoBanner" ("Root/Text"), "BlingPoint" and "Coin" (an icon with a text). The present template
// (`coinPresentObj`) is a small scene of its own with its camera, an animator with the trigger
// "Open", the sound source "Audio" and an AE_SendMessage whose receiver is set to this screen,
// so that its opening animation calls OpenPresent.
//
// A doubler video that closes without its reward puts the reward banner back with the plain
// amount, so the coins can always be collected.
//
// No flow of the game switches to the screen; it is there for a layout or a later step to open.
class CoinPresentScreen : public engine::Component {
public:
    static void Describe(engine::Fields<CoinPresentScreen>& f);

    static constexpr const char* kDoublerPlacement = "daily_reward_doubler";
    static constexpr const char* kDoublerReward = "doubler";
    static constexpr int kFirstPresentCoins = 200;
    static constexpr float kCoinGrowSeconds = 0.25f;

    static inline engine::Ref<CoinPresentScreen> instance;

    std::shared_ptr<engine::Template> coinPresentObj;
    engine::Ref<engine::SceneObject> present;
    engine::Ref<engine::Animator> presentAnim;
    bool collecting = false;
    bool collected = false;
    int coins = 0;

    // The "OpenPresent" button: opens the present, or, once it is collected, leads on to the
    // game-over screen.
    void CollectPresent();
    // Called by the present's opening animation.
    void OpenPresent();
    // The Done button.
    void CollectCoins();
    // The Doubler button.
    void OnDoubledPressed();
    // Doubles the amount and collects it (no button is wired to it).
    void DoubleCoins();
    // The prize banner's button: to the prize screen.
    void GoToPrize();

    // The amount of a present: 200 for the very first one, else 50, 75 or 100 for a draw r in
    // 0..1 (below 0.6, below 0.9, the rest).
    static int PresentAmount(int presentsCollected, float r);

    // How much wider the present's camera sees than its layout on a screen of this aspect: the
    // pedestal is framed for landscape, so a narrow (portrait) screen widens the view until it fits.
    static constexpr float kNarrowestFramedAspect = 1.06f;
    static float FramingScale(float aspect) {
        return aspect > 0 && aspect < kNarrowestFramedAspect ? kNarrowestFramedAspect / aspect : 1.0f;
    }
    // Applies the framing for the current screen to the present's camera and backdrop.
    void FrameForScreen();

    engine::Ref<engine::SceneObject> rewardBanner, rewardText, prizeBanner, togoBanner, togoText, blingPoint, coinIcon, hint;
    engine::Ref<engine::ui::Button> collectBtn, doublerBtn, backButton, prizeButton;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    void Update() override;

private:
    void MakePresent();
    void DestroyPresent();
    void ShowRewardBanner();
    glm::vec3 coinScale{1};
    float baseOrtho = 0;
    glm::vec3 baseBackdropScale{1};
    float framedAspect = -1;
};

}  // namespace vg
