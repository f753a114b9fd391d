/*
 * Presents one vehicle or costume in a dialog with the actions that fit its state, and handles the
 * dialog for a player short of coins. The public Show overloads turn an item into id, price, coin
 * cost and ownership, and a shared Show sets the buttons from those and opens the dialog.
 * Purchases go out through callbacks from Initialise, while equipping is written to GameData here.
 * The coin dialog leads to a rewarded ad or to the shop, and undoes its fade and mute once the ad
 * has closed.
 */
#include "screens/items/ItemPopup.h"

#include <algorithm>

#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "run/CrashEffect.h"
#include "run/GameManager.h"
#include "screens/items/ItemPreview.h"
#include "screens/run/HUDManager.h"
#include "services/Analytics.h"
#include "store/AdConfiguration.h"
#include "store/AdMediation.h"
#include "store/IAPShopScreen.h"
#include "ui/CoinBlinger.h"
#include "ui/Fader.h"
#include "ui/PropertyTweens.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ItemPopup, "ItemPopup");
ENGINE_REGISTER_COMPONENT(InsufficientCoinsPopup, "InsufficientCoinsPopup");

namespace {
// Returns null both when the path finds no object and when the object lacks the component, so a
// layout may leave parts out as long as users of the result check it.
template <class T>
T* At(engine::SceneObject& root, std::string_view path) {
    engine::SceneObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}
void SetShown(engine::Component* c, bool on) {
    if (c) c->Owner().SetActive(on);
}
}  // namespace

void ItemPopup::Describe(engine::Fields<ItemPopup>& f) {
    f.Field("popup", &ItemPopup::popup);
    f.Field("fadeInColor", &ItemPopup::fadeInColor);
    f.Operation("Hide", &ItemPopup::Hide);
    f.Operation("HideOptions", &ItemPopup::HideOptions);
}

// Resolves the parts by fixed paths, so moving or renaming an object in the layout leaves its
// reference empty. The popup field is looked up only if the layout has not set it already.
void ItemPopup::Awake() {
    engine::SceneObject& root = Owner();
    preview = root.GetComponentInChildren<ItemPreview>(true);
    if (!popup) popup = root.GetComponent<PopupDialog>();
    buyIapBtn = At<engine::ui::Button>(root, "Dialog/Options/BuyIap");
    buyCoinsBtn = At<engine::ui::Button>(root, "Dialog/Options/BuyCoins");
    equipBtn = At<engine::ui::Button>(root, "Dialog/Options/Equip");
    closeBtn = At<engine::ui::Button>(root, "Dialog/Close");
    buyIapTxt = At<engine::ui::Text>(root, "Dialog/Options/BuyIap/Label");
    buyCoinsTxt = At<engine::ui::Text>(root, "Dialog/Options/BuyCoins/Label");
    label = At<engine::ui::Text>(root, "Dialog/Name");
    bonusLabel = At<engine::ui::Text>(root, "Dialog/Bonus/Text");
    bonusCoin = root.Find("Dialog/Bonus/Coin");
    specialAbilityNoteRoot = root.Find("Dialog/Notes");
    engine::Ref<ItemPopup> self(this);
    // These subscriptions are never withdrawn, so the handlers hold a Ref instead of this. A click
    // that arrives after the popup is gone finds null and does nothing.
    auto wire = [&](engine::ui::Button* b, void (ItemPopup::*fn)()) {
        if (b) b->onClick.SubscribeForever([self, fn] {
            if (ItemPopup* p = self.Get()) (p->*fn)();
        });
    };
    wire(buyIapBtn.Get(), &ItemPopup::OnBuyIapPressed);
    wire(buyCoinsBtn.Get(), &ItemPopup::OnBuyCoinsPressed);
    wire(equipBtn.Get(), &ItemPopup::OnEquipPressed);
    wire(closeBtn.Get(), &ItemPopup::OnClosePressed);
}

void ItemPopup::Start() {
    if (ItemPreview* p = preview.Get()) p->UpdateFrame();
}

void ItemPopup::PreparePreview() {
    // Hiding frees the render texture; the next item gets a new one.
    if (ItemPreview* p = preview.Get(); p && !p->Target()) p->UpdateFrame();
}

// Any of the three may be empty, since each is tested before it is called.
void ItemPopup::Initialise(std::function<void()> closed, std::function<void(const std::string&)> buyIap,
                           std::function<void(const std::string&)> buyCoins) {
    onClosed = std::move(closed);
    buyIapFunc = std::move(buyIap);
    buyCoinsFunc = std::move(buyCoins);
}

// The object is activated and the preview given a target before the item is shown in it. A null
// price means there is no cash offer. The address of the vehicle is kept for the equip button, so
// it must be a lasting catalogue entry and not a temporary.
void ItemPopup::Show(const VehicleInfo& vehicle, const std::string* price) {
    Owner().SetActive(true);
    PreparePreview();
    if (ItemPreview* p = preview.Get()) p->Show(vehicle);
    if (auto* l = label.Get()) l->SetText(vehicle.label.empty() ? vehicle.id : vehicle.label);
    bool unlocked = GameData::GetVehicleAvailable(vehicle.index);
    bool equipped = GameData::GetVehicle() == vehicle.index;
    const std::string* money = vehicle.GetCanPurchaseWithCash() ? price : nullptr;
    // A cost of -1 stands for not sold for coins and hides the coin button, as a cost of 0 would.
    int coins = vehicle.GetCanPurchaseWithCoins() ? vehicle.GetCoinsCost() : -1;
    Show(vehicle.id, money, coins, vehicle.bonusCoins, unlocked, equipped);
    vehicleSelected = &vehicle;
    costumeSelected = nullptr;
    if (engine::SceneObject* notes = specialAbilityNoteRoot.Get()) {
        std::string name = vehicle.specialAbility == Vehicle::None ? "None" : Vehicle::AbilityName(vehicle.specialAbility);
        // Turns on the notes whose object name equals the ability name and turns off the others,
        // so the child names in the layout must match the ability names exactly.
        for (size_t i = 0; i < notes->ChildCount(); ++i) notes->Child(i)->SetActive(notes->Child(i)->Name() == name);
    }
}

void ItemPopup::Show(const CostumeItemInfo& costume, const std::string* price) {
    Owner().SetActive(true);
    PreparePreview();
    if (ItemPreview* p = preview.Get()) p->Show(costume);
    if (auto* l = label.Get()) l->SetText(costume.label());
    bool unlocked = GameData::GetCostumeAvailable(costume.index);
    // Compares with the costume worn by this costume's own driver, who need not be the driver
    // currently selected.
    bool equipped = GameData::GetCostume(costume.driver) == costume.index;
    const std::string* money = costume.GetCanPurchaseWithCash() ? price : nullptr;
    int coins = costume.GetCanPurchaseWithCoins() ? costume.GetCoinsCost() : -1;
    Show(costume.id, money, coins, costume.bonusCoins, unlocked, equipped);
    costumeSelected = &costume;
    vehicleSelected = nullptr;
    if (engine::SceneObject* notes = specialAbilityNoteRoot.Get()) {
        std::string name = CrashEffect::Name(costume.specialAbility);
        for (size_t i = 0; i < notes->ChildCount(); ++i) notes->Child(i)->SetActive(notes->Child(i)->Name() == name);
    }
}

// Ownership decides first: an unlocked item shows no buy buttons, and Equip appears only if it is
// not in use yet. A locked item costing 500 coins with no price shows the coin button and Close;
// an unlocked and equipped one shows Close alone.
void ItemPopup::Show(const std::string& id, const std::string* price, int coinCost, int bonusCoins, bool unlocked,
                     bool equipped) {
    productid = id;
    SetShown(buyIapBtn.Get(), price && !unlocked);
    if (auto* t = buyIapTxt.Get()) t->SetText(price ? *price : std::string());
    SetShown(buyCoinsBtn.Get(), !unlocked && coinCost > 0);
    if (auto* t = buyCoinsTxt.Get()) t->SetText(coinCost > 0 ? std::to_string(coinCost) : std::string());
    SetShown(equipBtn.Get(), unlocked && !equipped);
    SetShown(closeBtn.Get(), true);
    bool bonus = bonusCoins > 0;
    if (auto* b = bonusLabel.Get()) {
        b->SetText(bonus ? "+ " + std::to_string(bonusCoins) : std::string());
        b->Owner().SetActive(bonus);
    }
    if (auto* c = bonusCoin.Get()) c->SetActive(bonus);
    // For an owned item the tween jumps to its end and stops, so the final colour is there at
    // once. For a locked item it rewinds and plays from the start, which matters because the same
    // popup is shown again and again.
    if (TweenColor* tween = fadeInColor.Get()) {
        if (unlocked) {
            tween->SetProgress(1);
            tween->Stop();
        } else {
            tween->SetProgress(0);
            tween->Play();
        }
    }
    if (PopupDialog* p = popup.Get()) {
        engine::Ref<ItemPopup> self(this);
        // Set before the dialog opens, so that a result arriving during the call would still be
        // reported.
        listening = true;
        p->Show([self](int result) {
            if (ItemPopup* s = self.Get()) s->OnClose(result);
        });
    }
}

// Reports a showing as closed at most once. The flag is cleared before the callback runs, because
// the callback may show another item, and clearing it afterwards would swallow that item's close.
void ItemPopup::OnClose(int /*result*/) {
    if (!listening) return;
    listening = false;
    if (onClosed) onClosed();
}

void ItemPopup::Hide() {
    if (PopupDialog* p = popup.Get()) p->Dismiss();
    // Releasing the preview is why each showing has to go through PreparePreview first.
    if (ItemPreview* p = preview.Get()) p->Release();
    Analytics::OpenMapScreen("locationmenu");
}

void ItemPopup::HideOptions() {
    SetShown(buyIapBtn.Get(), false);
    SetShown(buyCoinsBtn.Get(), false);
    SetShown(equipBtn.Get(), false);
}

bool ItemPopup::active() const {
    PopupDialog* p = popup.Get();
    return p && p->Owner().ActiveInHierarchy() && p->Enabled();
}

// Takes a path from the popup's root, such as "Dialog/Close", and reads the object's own flag. A
// button can therefore count as shown while the popup around it is inactive.
bool ItemPopup::Shown(const char* button) const {
    engine::SceneObject* o = Owner().Find(button);
    return o && o->ActiveSelf();
}

// Gives the name of the first active note, or an empty string when there is no notes root or no
// note is on.
std::string ItemPopup::NoteShown() const {
    engine::SceneObject* notes = specialAbilityNoteRoot.Get();
    for (size_t i = 0; notes && i < notes->ChildCount(); ++i)
        if (notes->Child(i)->ActiveSelf()) return notes->Child(i)->Name();
    return {};
}

// Hide itself leaves the two selection pointers alone, so they can still be read after it. Each
// public Show sets one and clears the other, so just one branch applies.
void ItemPopup::OnEquipPressed() {
    Hide();
    if (const VehicleInfo* v = vehicleSelected) {
        GameData::SetVehicle(v->index);
        selectedCallback.Raise();
        Analytics::MapOptionButton("vehicleselect");
    } else if (const CostumeItemInfo* c = costumeSelected) {
        // The costume is stored under its driver and that driver is then made current; without the
        // second call the outfit would be saved but another driver could stay selected. Listeners
        // are raised after both, so they read the new choice.
        GameData::SetCostume(c->driver, c->index);
        GameData::SetDriver(c->driver);
        selectedCallback.Raise();
        Analytics::MapOptionButton("costumeselect");
    }
}

// Passes on the id of the item shown last and leaves the popup open; closing it is up to the
// callback.
void ItemPopup::OnBuyIapPressed() {
    if (buyIapFunc) buyIapFunc(productid);
}

void ItemPopup::OnBuyCoinsPressed() {
    if (buyCoinsFunc) buyCoinsFunc(productid);
}

void ItemPopup::OnClosePressed() {
    // Hide reports a screen of its own, so closing with this button sends two screen events, this
    // one first.
    Analytics::OpenScreen("Game Over Reward Screen");
    Hide();
}

// ---- too few coins ----

void InsufficientCoinsPopup::Describe(engine::Fields<InsufficientCoinsPopup>& f) {
    f.Inherit<PopupDialog>();
    f.Operation("ShowRewardAd", &InsufficientCoinsPopup::ShowRewardAd);
}

// The placement, reward and amount are stored because the ad starts later, from the dialog's
// result. Result 2 starts the ad, 1 opens the shop at the coin pack, and other results do nothing
// more.
void InsufficientCoinsPopup::ShowInsufficientCoinsPopup(const std::string& placement, const std::string& reward,
                                                        int amount) {
    placementName = placement;
    rewardName = reward;
    rewardAmount = amount;
    if (auto* t = At<engine::ui::Text>(Owner(), "Dialog/Options/Ad/Button/Price/Text")) t->SetText(std::to_string(amount));
    engine::Ref<InsufficientCoinsPopup> self(this);
    Owner().SetActive(true);
    Show([self](int result) {
        InsufficientCoinsPopup* s = self.Get();
        if (!s) return;
        if (result == 2) s->ShowRewardAd();
        else if (result == 1) ShowIAPShop(kCoinPack);
    });
}

void InsufficientCoinsPopup::ShowRewardAd() {
    Fader::SetFadeLevel(0.5f);
    GameManager::MuteGame();
    engine::Ref<InsufficientCoinsPopup> self(this);
    // The fade and mute are global and outlast this popup. If it is destroyed while the ad plays,
    // the close callback restores both itself; otherwise the game would stay dimmed and silent.
    // The reward callback has no such fallback and grants nothing then.
    AdMediation::ShowRewardedVideo(
        [self](const std::string& name, int amount) {
            if (InsufficientCoinsPopup* s = self.Get()) s->OnCoinAdResult(name, amount);
        },
        [self] {
            if (InsufficientCoinsPopup* s = self.Get()) s->OnAdClosed();
            else {
                Fader::SetFadeLevel(0);
                GameManager::UnmuteGame();
            }
        },
        placementName, rewardName, rewardAmount);
    Analytics::GameOverBanner("CoinReward", true);
}

// Pays out only for a positive amount named "Credits", capped at kMaxCoins. The coins are added
// before the save so that the save includes them, and the effect shows the capped number.
void InsufficientCoinsPopup::OnCoinAdResult(const std::string& name, int amount) {
    if (amount <= 0 || name != "Credits") return;
    int coins = std::min(amount, kMaxCoins);
    GameData::AddCoinsByAd(coins);
    GameData::Save(false);
    AdConfiguration::DelayInterstitialAd();
    CoinBlinger::SpawnBling(glm::vec3(0), coins, false);
    if (onRewardAdPlayed) onRewardAdPlayed();
}

// Does not depend on a reward having been granted, so an ad that ends without one restores picture
// and sound just the same.
void InsufficientCoinsPopup::OnAdClosed() {
    Fader::SetFadeLevel(0);
    GameManager::UnmuteGame();
}

void InsufficientCoinsPopup::ShowIAPShop(const std::string& focus) {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    // The switch happens behind the fade: the target product is set before the shop screen opens,
    // and fading in comes last. The lambda holds its own copy of focus and no reference to the
    // popup, so it works even if the popup is gone by then.
    Fader::FadeOut(0.25f, false, [focus] {
        IAPShopScreen::openToProduct = focus;
        HUDManager::GoToScreen(HUDManager::IAPShop);
        Fader::FadeIn(0.25f, false, {});
    });
}

}  // namespace vg
