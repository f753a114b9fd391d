#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "store/StoreManager.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace vg {

class PopupDialog;

// The translation key of a purchase state's text.
const char* PurchaseStateKey(StoreManager::SKPaymentTransactionState state);

// A status line (its text the child "Text") that asks prices, starts a purchase and shows what
// becomes of it: only its own purchase, never another product's (an order of another screen,
// or one delivered again at start-up). A final state stays shown `showDuration` seconds.
class TransactionStatus : public engine::Component {
public:
    static void Describe(engine::Fields<TransactionStatus>& f);

    float showDuration = 2;
    std::string transactionProduct;
    bool isTransacting = false;
    bool waitingForPricing = false;
    // Entry i: the record of the i-th id asked, or none.
    engine::Event<const std::vector<std::optional<StoreProduct>>&> pricesUpdated;
    engine::Event<const std::string&, bool> transactionComplete;

    void GetProducts(const std::vector<std::string>& itemIds, bool showLoading);
    // False when the store refused at once (then the failure shows and nothing waits).
    bool StartTransaction(const std::string& product);
    void SetStatus(const std::string& text, bool autoHide);
    std::string StatusText() const;
    bool Shown() const;
    void StartTimedHide();
    void StopTimedHide() { hideAt = -1; }
    void ToggleTransactionStatusText(bool active);
    void EnableInteraction(bool enable);
    void OnTransactionUpdate(const std::string& productIdentifier, StoreManager::SKPaymentTransactionState state);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    engine::ui::Text* Label() const;
    mutable engine::Ref<engine::ui::Text> statusText;
    engine::Subscription sub;
    double hideAt = -1;  // game time
    bool shown = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// A status line of a garage or shop tab: an object and its first text.
class PurchaseStatus {
public:
    explicit PurchaseStatus(engine::SceneObject* obj);
    void Show(const std::string& message);
    void SetActive(bool on);
    engine::Ref<engine::SceneObject> obj;
    engine::Ref<engine::ui::Text> label;
};

// The body of an offer popup: one buy button per product (children "Spinner" and "Text"),
// priced by its status line; closes with the product's index once bought.
class TransactionPopup : public engine::Component {
public:
    static void Describe(engine::Fields<TransactionPopup>& f);

    static inline std::vector<std::string> productIds;
    static inline std::string popupId;
    std::vector<engine::Ref<engine::ui::Button>> transactionButtons;
    engine::Ref<TransactionStatus> transactionStatus;

    void OnClosed(int result);
    void PricesUpdated(const std::vector<std::optional<StoreProduct>>& products);
    void TransactionComplete(const std::string& productId, bool success);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Ref<PopupDialog> dialog;
    engine::DateTime popupCreated;
    bool wired = false;
    engine::Subscription pricesSub, completeSub;
    std::vector<engine::Subscription> clickSubs;
};

}  // namespace vg
