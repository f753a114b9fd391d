#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "screens/run/OfferButton.h"
#include "store/StoreManager.h"

namespace engine {
class Template;
namespace ui {
class Image;
}
}  // namespace engine

namespace vg {
class TweenScale;
}

namespace vg::GameOver {

class IAPPanel;
class RewardPanel;

// The reward screen: an end-of-run overlay that grows in with the collection reward track (the
// run's distance towards the next item), two coin-or-video offers (a power-up duration upgrade
// and a head start for the next run) and the paid-offers panel, and shrinks out.
//
// Entry points: GameOverScreen::AnimateItemProgression (shows the screen and runs the track for
// the run's distance), Shrink (leaving), and the paid-offers panel's own buttons. The game-over
// flow itself does not open it.
//
// Orientation: landscape puts the track on the left and the offers on the right; portrait stacks
// the track over the offers.
class RewardScreen : public engine::Component {
public:
    static void Describe(engine::Fields<RewardScreen>& f);

    static constexpr const char* kUpgradeReward = "UpgradePrizeReward";
    static constexpr const char* kHeadStartReward = "HeadStartPrizeReward";

    engine::Ref<IAPPanel> iapTimers;
    engine::Ref<RewardPanel> rewardPanel;
    engine::Ref<TweenScale> scaler;
    engine::Ref<OfferButton> headStartBtn, upgradeBtn;
    engine::Ref<engine::ui::Image> touchBlocker;
    bool upgradePurchases = false;  // the upgrade was taken by video during this screen's life
    std::shared_ptr<engine::Template> previewRigTemplate;  // made when the scene has no preview system

    // How the offers' videos are shown; unset in the game, whose flow never opens this screen:
    // then the game-over screen's rewarded video, else the rewarded layer directly.
    static inline std::function<void(const std::string& rewardName, int amount, OfferButton::AdResult)> showAd;

    bool unclaimedReward() const;
    // The head start's length: the granted value, which the label shows too.
    static int HeadStartLength();
    static int UpgradeCost();
    static int HeadStartCost();

    engine::Routine AnimateProgression(float distance);
    void Grow();
    void Shrink();
    void GrowCallback();
    void ShrinkCallback();
    void BlockTouch();
    void UnblockTouch();
    bool TouchBlocked() const;
    void UpdateOfferButtons();
    void ChangeDriver(int driver);
    void Initialise(std::function<void(bool)> transactionStatus);
    void OnTransactionUpdate(const std::string& productIdentifier, StoreManager::SKPaymentTransactionState state);
    // Shown and not shrunk.
    bool Grown() const { return grown; }

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    void SetupOffers();
    void ShowContent(bool show);
    void ApplyOrientation();
    void ShowOfferAd(const std::string& rewardName, OfferButton::AdResult result);
    engine::Subscription transactionSub, scalerBegin, scalerEnd;
    engine::Ref<engine::SceneObject> previewRig;
    int upgradeCost = 25;
    bool grown = false;
    bool shrunkForPanel = false;  // the paid-offers panel hid the screen for its purchase
    int orientation = -1;
};

}  // namespace vg::GameOver
