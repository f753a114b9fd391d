/*
 * Keeps a screen's status line, input lock and price buttons in step with the store during a
 * purchase. TransactionStatus asks StoreManager for prices and payments, narrows the shared
 * TransactionUpdateEvent down to its own product, and passes results on through pricesUpdated and
 * transactionComplete. TransactionPopup builds on such a status: it ties buttons to productIds by
 * position, fills in prices when they arrive and dismisses its dialog after a successful purchase.
 * Its productIds must be set before it is enabled, because OnEnable does the wiring and OnDisable
 * clears them.
 */
#include "store/TransactionStatus.h"

#include "core/Translation.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "services/Analytics.h"
#include "store/GruvelOffers.h"
#include "ui/PopupDialog.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(TransactionStatus, "TransactionStatus");
ENGINE_REGISTER_COMPONENT(TransactionPopup, "TransactionPopup");

const char* PurchaseStateKey(StoreManager::SKPaymentTransactionState state) {
    switch (state) {
        case StoreManager::Purchasing: return "iap.purchasing";
        case StoreManager::Purchased:
        case StoreManager::Restored: return "iap.purchasesuccessful";
        case StoreManager::Deferred: return "iap.transactiondeferred";
        case StoreManager::Failed:
        case StoreManager::Canceled: return "iap.transactionfailed";
    }
    // Reached only by a value outside the enum, which then reads as a failure.
    return "iap.transactionfailed";
}

// ---- TransactionStatus ----

void TransactionStatus::Describe(engine::Fields<TransactionStatus>& f) { f.Field("showDuration", &TransactionStatus::showDuration); }

void TransactionStatus::Awake() { Label(); }

// Looks the label up on first use and caches it, so it also works before Awake has run. Null when
// there is no "Text" child with a Text component; callers check for that.
engine::ui::Text* TransactionStatus::Label() const {
    if (!statusText.Get())
        if (auto* o = Owner().FindChild("Text")) statusText = o->GetComponent<engine::ui::Text>();
    return statusText.Get();
}

void TransactionStatus::OnEnable() {
    sub = StoreManager::TransactionUpdateEvent.Subscribe(
        [this](const std::string& id, StoreManager::SKPaymentTransactionState s) { OnTransactionUpdate(id, s); });
}

void TransactionStatus::OnDisable() { sub = {}; }

// A negative hideAt means no hide is pending. With showDuration 3, a status set at time 10 goes at
// the first update where time is 13 or more.
void TransactionStatus::Update() {
    if (hideAt >= 0 && engine::Time::time >= hideAt) {
        hideAt = -1;
        ToggleTransactionStatusText(false);
    }
}

// The answer may come before GetStoreProducts returns, so the waiting flag and the loading text
// are set before the call.
void TransactionStatus::GetProducts(const std::vector<std::string>& itemIds, bool showLoading) {
    waitingForPricing = true;
    if (showLoading) SetStatus(Translation::Get("iap.loading"), false);
    // The handler can outlive this component; it checks this token before it touches any member.
    std::weak_ptr<bool> live = alive;
    StoreManager::GetStoreProducts(itemIds, [this, live, itemIds, showLoading](const std::map<std::string, StoreProduct>& answer) {
        if (live.expired()) return;
        // One slot per requested id, in the same order, empty where the store gave no product: for
        // ids {a, b} and an answer holding only b, the result is {empty, b}.
        std::vector<std::optional<StoreProduct>> out(itemIds.size());
        for (size_t i = 0; i < itemIds.size(); ++i)
            if (auto it = answer.find(itemIds[i]); it != answer.end()) out[i] = it->second;
        if (showLoading) ToggleTransactionStatusText(false);
        pricesUpdated.Raise(out);
        waitingForPricing = false;
    });
}

// True means only that the store took the request; the outcome follows through
// transactionComplete. The product is remembered before the request because OnTransactionUpdate
// drops updates for any other id.
bool TransactionStatus::StartTransaction(const std::string& product) {
    transactionProduct = product;
    ToggleTransactionStatusText(true);
    OnEnable();  // listen again: a final state of an earlier purchase let go of the store
    if (StoreManager::RequestProductPayment(product)) return true;
    // Refused at once (the store is not there): the screen is usable again at once.
    isTransacting = false;
    EnableInteraction(true);
    SetStatus(Translation::Get("iap.transactionfailed"), true);
    transactionComplete.Raise(product, false);
    return false;
}

// The earlier countdown is stopped first, so it cannot cut the new message short. Without autoHide
// the text stays until something else replaces or hides it.
void TransactionStatus::SetStatus(const std::string& text, bool autoHide) {
    StopTimedHide();
    ToggleTransactionStatusText(true);
    if (auto* t = Label()) t->SetText(text);
    if (autoHide) StartTimedHide();
}

std::string TransactionStatus::StatusText() const {
    auto* t = Label();
    return t ? t->GetText() : std::string();
}

bool TransactionStatus::Shown() const { return shown; }

void TransactionStatus::StartTimedHide() { hideAt = engine::Time::time + showDuration; }

void TransactionStatus::ToggleTransactionStatusText(bool active) {
    // The line hides by its text and background; the component keeps listening meanwhile.
    Owner().SetActive(true);
    for (auto* g : Owner().GetComponentsInChildren<engine::ui::Graphic>(true)) g->SetEnabled(active);
    shown = active;
}

void TransactionStatus::EnableInteraction(bool enable) {
    if (auto* cg = Owner().GetComponentInParent<engine::ui::CanvasGroup>(true)) cg->interactable = enable;
}

// Purchasing locks the screen; any other state ends the transaction here, Deferred included: its
// text is shown, input is unlocked and transactionComplete reports false.
void TransactionStatus::OnTransactionUpdate(const std::string& product, StoreManager::SKPaymentTransactionState state) {
    if (transactionProduct.empty() || product != transactionProduct) return;  // another screen's purchase
    if (state == StoreManager::Purchasing) {
        isTransacting = true;
        EnableInteraction(false);
        SetStatus(Translation::Get(PurchaseStateKey(state)), false);
        return;
    }
    sub = {};  // the first final state only: the repeat of a confirmation is not news
    transactionProduct.clear();
    isTransacting = false;
    EnableInteraction(true);
    SetStatus(Translation::Get(PurchaseStateKey(state)), true);
    // Raised last, after the product and flags are reset, so a handler may start another purchase
    // without its state being wiped here.
    transactionComplete.Raise(product, state == StoreManager::Purchased);
}

// ---- PurchaseStatus ----

PurchaseStatus::PurchaseStatus(engine::SceneObject* o) : obj(o) {
    // With a null object both references stay empty, and Show and SetActive do nothing.
    if (o) label = o->GetComponentInChildren<engine::ui::Text>(true);
}

void PurchaseStatus::Show(const std::string& message) {
    SetActive(true);
    if (auto* t = label.Get()) t->SetText(message);
}

void PurchaseStatus::SetActive(bool on) {
    if (auto* o = obj.Get()) o->SetActive(on);
}

// ---- TransactionPopup ----

void TransactionPopup::Describe(engine::Fields<TransactionPopup>& f) {
    f.Field("transactionStatus", &TransactionPopup::transactionStatus);
}

void TransactionPopup::Awake() {
    dialog = Owner().GetComponent<PopupDialog>();
    // Buttons already assigned are kept. Otherwise they are taken in child order, which decides
    // the product each one sells.
    if (transactionButtons.empty())
        if (auto* row = Owner().Find("Dialog/Buttons"))
            for (size_t i = 0; i < row->ChildCount(); ++i)
                if (auto* b = row->Child(i)->GetComponent<engine::ui::Button>()) transactionButtons.push_back(b);
}

void TransactionPopup::OnEnable() {
    popupCreated = engine::WallClock::UtcNow();
    if (productIds.empty()) return;
    TransactionStatus* status = transactionStatus.Get();
    if (!status) return;
    // Tells OnDisable that there is wiring to undo; the early returns above leave it false.
    wired = true;
    pricesSub = status->pricesUpdated.Subscribe([this](const auto& p) { PricesUpdated(p); });
    completeSub = status->transactionComplete.Subscribe([this](const std::string& id, bool ok) { TransactionComplete(id, ok); });
    if (auto* d = dialog.Get()) d->onClosed.Subscribe([this](int result) { OnClosed(result); });
    clickSubs.clear();
    for (size_t i = 0; i < transactionButtons.size() && i < productIds.size(); ++i) {
        auto* b = transactionButtons[i].Get();
        if (!b) continue;
        // Copied into the click handler, since OnDisable clears productIds.
        std::string id = productIds[i];
        clickSubs.push_back(b->onClick.Subscribe([status, id] { status->StartTransaction(id); }));
    }
    for (auto& ref : transactionButtons) {
        auto* b = ref.Get();
        if (!b) continue;
        b->SetInteractable(false);
        if (auto* s = b->Owner().FindChild("Spinner")) s->SetActive(true);
        if (auto* t = b->Owner().FindChild("Text")) t->SetActive(false);
    }
    // Must come last: the prices may arrive during this call, so the subscription has to exist
    // already, and the spinner loop would otherwise overwrite them.
    status->GetProducts(productIds, false);
}

// Matches by id, not by position in the answer. With productIds {a, b} and a price only for a, the
// first button shows it and becomes clickable while the second keeps its spinner.
void TransactionPopup::PricesUpdated(const std::vector<std::optional<StoreProduct>>& products) {
    if (products.empty()) return;
    for (size_t i = 0; i < productIds.size() && i < transactionButtons.size(); ++i) {
        const StoreProduct* found = nullptr;
        for (const auto& p : products)
            if (p && p->id == productIds[i]) found = &*p;
        auto* b = transactionButtons[i].Get();
        if (!found || found->price.empty() || !b) continue;  // no price: the spinner stays
        if (auto* s = b->Owner().FindChild("Spinner")) s->SetActive(false);
        b->SetInteractable(true);
        if (auto* t = b->Owner().FindChild("Text")) {
            t->SetActive(true);
            if (auto* text = t->GetComponent<engine::ui::Text>()) text->SetText(found->price);
        }
    }
}

void TransactionPopup::TransactionComplete(const std::string& productId, bool success) {
    if (GruvelOffers::EnableInteraction) GruvelOffers::EnableInteraction(true);
    if (!success) return;  // the popup stays open
    auto it = std::find(productIds.begin(), productIds.end(), productId);
    if (it == productIds.end()) return;
    // The dialog result is the product's index: buying b out of {a, b} dismisses with 1. OnClosed
    // reads results the same way.
    if (auto* d = dialog.Get()) d->DismissWithResult(static_cast<int>(it - productIds.begin()));
}

// A negative result means closed without buying; the product is then named only if it was the sole
// one on offer. For {a, b}, 1 gives "b" and -1 gives an empty label. It needs productIds and
// popupId, so it has to run before OnDisable clears them.
void TransactionPopup::OnClosed(int result) {
    bool accepted = result >= 0;
    std::string label;
    if (accepted && result < static_cast<int>(productIds.size())) label = productIds[static_cast<size_t>(result)];
    if (!accepted && productIds.size() == 1) label = productIds[0];
    int seconds = static_cast<int>((engine::WallClock::UtcNow() - popupCreated).TotalSeconds());
    Analytics::PopupOfferDismissed(popupId, label, accepted, seconds, 0);
}

// Drops the ids along with the subscriptions, so the popup needs new productIds before it is
// enabled again. The button list is kept.
void TransactionPopup::OnDisable() {
    if (!wired) return;
    wired = false;
    pricesSub = {};
    completeSub = {};
    clickSubs.clear();
    productIds.clear();
    popupId.clear();
}

}  // namespace vg
