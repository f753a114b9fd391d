#pragma once

#include <functional>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "store/StoreManager.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace vg {

class TweenScale;

// The game-over screen's offer purchase dialog ("IAPPurchasePopup"): the offer's title and
// description, its store price on the cash button ("..." until known), Back, and the purchase's
// state in a status line. Only its own product's states count. A controller's BACK closes it
// like Back, except while a purchase is open. A purchase that was cancelled, failed or deferred can
// be started again from the open dialog. Parts by child path: "Panel"
// (scale tween), "Panel/Title", "Panel/Description", "Panel/Buttons/Coin" and ".../Cash" (each
// with "Text"), "Panel/Buttons/Back", "Panel/Status" with "Text".
class PurchaseDialog : public engine::Component {
public:
    static void Describe(engine::Fields<PurchaseDialog>& f);
    static constexpr double kDismissSeconds = 1;

    int coinCost = -1;
    std::string offerProduct;        // the offer sold for money while the dialog is open
    std::string transactionProduct;  // the purchase started here, until its first final state
    std::string price;
    std::function<void(const std::string&)> onPurchaseSuccessful;

    // Fills and opens the dialog for offer `id`; a cost above 0 sells it for coins.
    void Show(const std::string& id, int cost, std::function<void(const std::string&)> onSuccessfulPurchase);
    bool IsActive() const;
    // The game-over screen's dialog for a real-money offer (no coin price); without a game-over
    // screen the purchase goes to the store directly. The hub's offer cards open it.
    static void ShowOnGameOverScreen(const std::string& id, std::function<void(const std::string&)> onBought);
    void OnCashButtonPressed();
    void OnCoinButtonPressed();
    void OnBackButtonPressed();
    void OnTransactionUpdate(const std::string& productIdentifier, StoreManager::SKPaymentTransactionState state);
    void CheckForItemPurchase(const std::string& id);
    void EnableInteraction(bool on);
    bool Interactable() const;
    void ToggleTransactionStatusText(bool active);
    std::string StatusText() const;
    bool StatusShown() const;
    std::string CashText() const;
    engine::ui::Button* CashButton() const { return cashPurchaseBtn.Get(); }
    engine::ui::Button* CoinButton() const { return coinPurchaseBtn.Get(); }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Find();
    void Toggle(bool open);
    void SetStatus(const std::string& key);
    static void LinkButtons(engine::ui::Button* b1, engine::ui::Button* b2);

    bool found = false;
    engine::Ref<TweenScale> panel;
    engine::Ref<engine::ui::Text> itemLabel, itemDescription, coinPurchaseText, cashCostText, transactionStatusText;
    engine::Ref<engine::ui::Button> coinPurchaseBtn, cashPurchaseBtn, backBtn;
    engine::Ref<engine::SceneObject> transactionStatusObj;
    engine::Subscription sub;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    enum class Motion { None, Opening, Closing } motion = Motion::None;
    double dismissAt = -1;  // game time
    bool closeAfterDismiss = false;
};

}  // namespace vg
