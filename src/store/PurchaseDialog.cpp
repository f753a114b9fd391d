/*
 * Runs one offer purchase from opening the dialog to closing it. Show fills the parts and
 * activates the object, and OnEnable then listens to the store and asks for the price. Update
 * completes the open and close animations and the timed removal of the status line, while
 * OnTransactionUpdate moves the purchase along. The canvas group acts as the shared lock: it is
 * off during animations and while a payment is running, which also holds back the controller's
 * BACK.
 */
#include "store/PurchaseDialog.h"

#include "core/Translation.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "screens/run/GameOverScreen.h"
#include "store/TransactionStatus.h"
#include "ui/Gamepad.h"
#include "ui/PropertyTweens.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(PurchaseDialog, "PurchaseDialog");

namespace {
using Sound = AudioManager::SoundType;
// Gives null when the child or its component is missing; users of the parts check for that, so a
// layout may leave some out.
template <class T>
T* Part(engine::SceneObject& root, const char* path) {
    auto* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}
void SetText(engine::ui::Text* t, const std::string& s) {
    if (t) t->SetText(s);
}
}  // namespace

void PurchaseDialog::Describe(engine::Fields<PurchaseDialog>& f) {
    f.Operation("OnCashButtonPressed", &PurchaseDialog::OnCashButtonPressed);
    f.Operation("OnBackButtonPressed", &PurchaseDialog::OnBackButtonPressed);
}

void PurchaseDialog::Find() {
    // The handlers below are subscribed for good, so a second pass would make one press run them
    // twice.
    if (found) return;
    found = true;
    auto& root = Owner();
    panel = Part<TweenScale>(root, "Panel");
    itemLabel = Part<engine::ui::Text>(root, "Panel/Title");
    itemDescription = Part<engine::ui::Text>(root, "Panel/Description");
    coinPurchaseBtn = Part<engine::ui::Button>(root, "Panel/Buttons/Coin");
    coinPurchaseText = Part<engine::ui::Text>(root, "Panel/Buttons/Coin/Text");
    cashPurchaseBtn = Part<engine::ui::Button>(root, "Panel/Buttons/Cash");
    cashCostText = Part<engine::ui::Text>(root, "Panel/Buttons/Cash/Text");
    backBtn = Part<engine::ui::Button>(root, "Panel/Buttons/Back");
    transactionStatusObj = root.Find("Panel/Status");
    transactionStatusText = Part<engine::ui::Text>(root, "Panel/Status/Text");
    if (auto* b = cashPurchaseBtn.Get()) b->onClick.SubscribeForever([this] { OnCashButtonPressed(); });
    if (auto* b = coinPurchaseBtn.Get()) b->onClick.SubscribeForever([this] { OnCoinButtonPressed(); });
    if (auto* b = backBtn.Get()) b->onClick.SubscribeForever([this] { OnBackButtonPressed(); });
}

void PurchaseDialog::Awake() {
    Find();
    ToggleTransactionStatusText(false);
}

void PurchaseDialog::Show(const std::string& id, int cost, std::function<void(const std::string&)> onSuccessfulPurchase) {
    // Show can be called while the object is still inactive, so it can't rely on Awake having
    // looked up the parts.
    Find();
    SetText(itemLabel.Get(), Translation::Get("offer." + id + ".title"));
    SetText(itemDescription.Get(), Translation::Get("offer." + id + ".description"));
    coinCost = cost;
    onPurchaseSuccessful = std::move(onSuccessfulPurchase);
    // Zero and negative costs both mean real money, which is why callers pass -1.
    bool coins = cost > 0;
    if (auto* b = coinPurchaseBtn.Get()) b->Owner().SetActive(coins);
    if (auto* b = cashPurchaseBtn.Get()) b->Owner().SetActive(!coins);
    if (!coins) {
        if (auto* b = cashPurchaseBtn.Get()) b->SetInteractable(false);
        SetText(cashCostText.Get(), "...");
        LinkButtons(backBtn.Get(), cashPurchaseBtn.Get());
        // Has to be set before the object is activated below, because OnEnable asks the store for
        // the price of transactionProduct.
        offerProduct = transactionProduct = id;
    } else {
        // Not sold for coins by any screen yet: shown as the layout allows, nothing more.
        bool affordable = coinCost <= GameData::GetTotalCoinCount();
        if (auto* b = coinPurchaseBtn.Get()) b->SetInteractable(affordable);
        SetText(coinPurchaseText.Get(), std::to_string(coinCost));
        if (affordable) LinkButtons(backBtn.Get(), coinPurchaseBtn.Get());
        offerProduct.clear();
    }
    bool wasActive = Owner().ActiveSelf();
    Owner().SetActive(true);
    // Activating an object that is already active doesn't enable it again, so the price request
    // for the new offer is started by hand. Assigning sub again replaces the earlier subscription
    // instead of adding a second one.
    if (wasActive) OnEnable();
    AudioManager::PlaySoundEffect(Sound::UI_WooshIn);
    Toggle(true);
}

bool PurchaseDialog::IsActive() const { return Owner().ActiveSelf(); }

void PurchaseDialog::ShowOnGameOverScreen(const std::string& id, std::function<void(const std::string&)> onBought) {
    GameOverScreen* screen = GameOverScreen::instance.Get();
    if (PurchaseDialog* dialog = screen ? screen->purchaseDialog.Get() : nullptr) dialog->Show(id, -1, std::move(onBought));
    else StoreManager::RequestProductPayment(id);
}

void PurchaseDialog::OnEnable() {
    sub = StoreManager::TransactionUpdateEvent.Subscribe(
        [this](const std::string& id, StoreManager::SKPaymentTransactionState s) { OnTransactionUpdate(id, s); });
    if (transactionProduct.empty()) return;
    std::weak_ptr<bool> live = alive;
    // A copy, because transactionProduct may be cleared or replaced before the answer arrives.
    std::string asked = transactionProduct;
    StoreManager::GetStoreProducts({asked}, [this, live, asked](const std::map<std::string, StoreProduct>& answer) {
        // The request is not cancelled with the dialog; once the dialog is destroyed, alive is
        // gone and the answer must not touch its members.
        if (live.expired()) return;
        if (auto it = answer.find(asked); it != answer.end()) price = it->second.price;
        SetText(cashCostText.Get(), price);
        if (auto* b = cashPurchaseBtn.Get()) b->SetInteractable(true);
    });
}

void PurchaseDialog::OnDisable() {
    sub = {};
    ToggleTransactionStatusText(false);
    // Drops an unfinished animation and a pending dismissal, so that neither takes effect when the
    // dialog is next enabled.
    motion = Motion::None;
    dismissAt = -1;
}

// Only starts the animation and locks the dialog. Update sees the tween stop, unlocks it and,
// after closing, deactivates the object. Without a tween Update does this on its next pass.
void PurchaseDialog::Toggle(bool open) {
    EnableInteraction(false);
    TweenScale* tween = panel.Get();
    motion = open ? Motion::Opening : Motion::Closing;
    if (!tween) return;
    if (open) tween->ResetAndPlay(true);
    else tween->ReverseAndPlay();
}

void PurchaseDialog::Update() {
    if (motion != Motion::None) {
        TweenScale* tween = panel.Get();
        if (!tween || !tween->IsPlaying()) {
            Motion done = motion;
            motion = Motion::None;
            EnableInteraction(true);
            if (done == Motion::Opening) {
                // Unlocking the group doesn't make the offer buyable: the cash button stays off
                // until the price answer turns it on.
                if (auto* b = cashPurchaseBtn.Get(); b && price.empty()) b->SetInteractable(false);
            } else {
                Owner().SetActive(false);
                return;
            }
        }
    }
    // The lock is what keeps BACK from closing the dialog during a payment, since motion is None
    // then as well.
    if (motion == Motion::None && Interactable() && Gamepad::GetButtonDown(Gamepad::Button::BACK)) {
        OnBackButtonPressed();
        return;
    }
    // A negative dismissAt means no timer. A purchase completed at time 12 sets 13, and the first
    // update at or after 13 hides the status and starts closing.
    if (dismissAt >= 0 && engine::Time::time >= dismissAt) {
        dismissAt = -1;
        ToggleTransactionStatusText(false);
        if (closeAfterDismiss) Toggle(false);
    }
}

void PurchaseDialog::OnCashButtonPressed() {
    AudioManager::PlaySoundEffect(Sound::UI_Select);
    // Locked before the request, so that a final state reported during the call would unlock the
    // dialog afterwards and not be overwritten.
    EnableInteraction(false);
    // A new attempt after a final state (the player cancelled, or the store failed) buys the
    // offer again: the finished purchase cleared its product.
    if (transactionProduct.empty()) transactionProduct = offerProduct;
    if (StoreManager::RequestProductPayment(transactionProduct)) return;
    // Refused at once: the dialog is usable again and says so.
    EnableInteraction(true);
    SetStatus("iap.transactionfailed");
    // Reset because an earlier purchase may have left it true; after a refusal only the message
    // goes away and the dialog stays open.
    closeAfterDismiss = false;
    dismissAt = engine::Time::time + kDismissSeconds;
}

void PurchaseDialog::OnCoinButtonPressed() { AudioManager::PlaySoundEffect(Sound::UI_Select); }

void PurchaseDialog::OnBackButtonPressed() {
    AudioManager::PlaySoundEffect(Sound::UI_Button_Back);
    Toggle(false);
}

void PurchaseDialog::SetStatus(const std::string& key) {
    ToggleTransactionStatusText(true);
    SetText(transactionStatusText.Get(), Translation::Get(key));
}

void PurchaseDialog::OnTransactionUpdate(const std::string& product, StoreManager::SKPaymentTransactionState state) {
    // States of other products are ignored, and so is everything once this purchase has ended.
    if (transactionProduct.empty() || product != transactionProduct) return;
    if (state == StoreManager::Purchasing) {
        SetStatus(PurchaseStateKey(state));
        return;
    }
    // Cleared at the first state other than Purchasing, so a repeated report of the same purchase
    // can't run the success callback twice.
    transactionProduct.clear();
    EnableInteraction(true);
    SetStatus(PurchaseStateKey(state));
    closeAfterDismiss = state == StoreManager::Purchased;
    dismissAt = engine::Time::time + kDismissSeconds;
    // Comes last, so the caller's callback runs when the lock, status and timer are already
    // settled.
    if (state == StoreManager::Purchased) CheckForItemPurchase(product);
}

void PurchaseDialog::CheckForItemPurchase(const std::string& id) {
    if (auto vehicles = VehicleInfoSet::Instance()) {
        int index = vehicles->GetIndex(id);
        // An offer that is not a vehicle has no index here and unlocks nothing; its effect is left
        // to the callback below.
        if (index >= 0) GameData::SetVehicleUnlocked(index);
    }
    if (onPurchaseSuccessful) onPurchaseSuccessful(id);
}

void PurchaseDialog::EnableInteraction(bool on) {
    if (auto* cg = Owner().GetComponent<engine::ui::CanvasGroup>()) cg->interactable = on;
}

bool PurchaseDialog::Interactable() const {
    auto* cg = Owner().GetComponent<engine::ui::CanvasGroup>();
    // Without a canvas group there is nothing to lock, so the dialog counts as usable.
    return !cg || cg->interactable;
}

void PurchaseDialog::ToggleTransactionStatusText(bool active) {
    if (auto* o = transactionStatusObj.Get()) o->SetActive(active);
}

bool PurchaseDialog::StatusShown() const {
    auto* o = transactionStatusObj.Get();
    return o && o->ActiveSelf();
}

std::string PurchaseDialog::StatusText() const {
    auto* t = transactionStatusText.Get();
    return t ? t->GetText() : std::string();
}

std::string PurchaseDialog::CashText() const {
    auto* t = cashCostText.Get();
    return t ? t->GetText() : std::string();
}

// Places b1 above b2 for controller navigation: Down on b1 selects b2 and Up on b2 selects b1. The
// settings are edited as copies, so they must be written back; links in other directions are kept.
void PurchaseDialog::LinkButtons(engine::ui::Button* b1, engine::ui::Button* b2) {
    if (!b1 || !b2) return;
    auto n1 = b1->GetNavigation();
    n1.mode = engine::ui::Navigation::Mode::Explicit;
    n1.selectOnDown = b2;
    b1->SetNavigation(n1);
    auto n2 = b2->GetNavigation();
    n2.mode = engine::ui::Navigation::Mode::Explicit;
    n2.selectOnUp = b1;
    b2->SetNavigation(n2);
}

}  // namespace vg
