/*
 * Keeps two small displays in step with the power-up popup: the row of power-ups equipped for the
 * next run, and a badge counting those held. The menu's Awake pairs abilities with their slots,
 * and the host then calls Initialize, which needs those slots to wire the clicks. The popup's
 * close event refreshes the row and its added event refreshes the badge, so neither has to poll.
 * Handlers reach their component through a Ref and do nothing once it is gone.
 */
#include "screens/hub/PlayEquipMenu.h"

#include <string>

#include "data/GameData.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "run/VehicleAbilityManager.h"
#include "screens/hub/PowerupSelectPopup.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(PlayEquipMenu, "PlayEquipMenu");
ENGINE_REGISTER_COMPONENT(UpgradeButton, "UpgradeButton");

namespace {

// Skips the call when the object is already in the wanted state, so repeated refreshes do not
// switch it again.
void Show(engine::SceneObject* o, bool on) {
    if (o && o->ActiveSelf() != on) o->SetActive(on);
}

void Wire(engine::SceneObject* o, std::function<void()> fn) {
    auto* b = o ? o->GetComponentInChildren<engine::ui::Button>(true) : nullptr;
    if (b) b->onClick.SubscribeForever(std::move(fn));
}
}  // namespace

// ---------------------------------------------------------------- PlayEquipMenu

void PlayEquipMenu::Awake() {
    engine::SceneObject* slots = Owner().Find("Slots");
    for (Vehicle::Ability a : PowerupSelectPopup::powerupList) {
        powerupDisplay.powerups.push_back(a);
        // An entry is added even when the slot is not found, which keeps powerups and powerupObjs
        // matched by index.
        powerupDisplay.powerupObjs.emplace_back(slots ? slots->FindChild(Vehicle::AbilityName(a)) : nullptr);
    }
    powerupDisplay.emptyObj = slots ? slots->FindChild("Empty") : nullptr;
    powerupDisplay.addObj = slots ? slots->FindChild("Add") : nullptr;
}

engine::ui::Button* PlayEquipMenu::playBtn() const {
    engine::SceneObject* o = Owner().Find("Play/Button");
    return o ? o->GetComponent<engine::ui::Button>() : nullptr;
}

// May be called again to change the popup or the shop setting. The buttons are wired on the first
// call only, so a later call does not stack handlers, and the first onPlay stays in use.
void PlayEquipMenu::Initialize(std::function<void()> onPlay, PowerupSelectPopup* popup, bool shopEnabled) {
    powerupSelectPopup = popup;
    if (popup) popup->shopEnabled = shopEnabled;
    engine::Ref<PowerupSelectPopup> popupRef(popup);
    powerupDisplay.shopEnabled = shopEnabled;
    powerupDisplay.onShopRequest = [popupRef] {
        if (PowerupSelectPopup* p = popupRef.Get()) p->Show();
    };
    engine::Ref<PlayEquipMenu> self(this);
    closed = popup ? popup->onClose.Subscribe([self] {
        if (PlayEquipMenu* m = self.Get()) m->Refresh();
    })
                   : engine::Subscription{};
    if (!wired) {
        wired = true;
        if (auto* b = playBtn(); b && onPlay) b->onClick.SubscribeForever(std::move(onPlay));
        // The handler looks up powerupDisplay at the moment of the click, so it follows the shop
        // request set by the latest Initialize.
        auto click = [self] {
            if (PlayEquipMenu* m = self.Get()) m->powerupDisplay.OnClick();
        };
        Wire(powerupDisplay.addObj.Get(), click);
        Wire(powerupDisplay.emptyObj.Get(), click);
    }
    // Refresh leaves the Add slot alone while the shop is off, so it has to be hidden here.
    if (!shopEnabled) Show(powerupDisplay.addObj.Get(), false);
    Refresh();
}

void PlayEquipMenu::ShowPlayButton(bool show) {
    if (auto* b = playBtn()) Show(b->Owner().Parent(), show);
}

// Add is offered while a slot is still free: with three power-ups and two ready, 2 < 3 shows it,
// and with all three ready it hides.
void PlayEquipMenu::ActivePowerupDisplay::Refresh() {
    size_t filled = 0;
    for (size_t i = 0; i < powerups.size(); ++i) {
        bool ready = VehicleAbilityManager::IsIAPReady(powerups[i]);
        filled += ready;
        if (i < powerupObjs.size()) Show(powerupObjs[i].Get(), ready);
    }
    if (shopEnabled) Show(addObj.Get(), filled < powerups.size());
}

// With the shop on, a click counts only while Add is shown, so "Empty" does nothing once every
// power-up is ready. With the shop off, Add is hidden and the click goes through regardless.
void PlayEquipMenu::ActivePowerupDisplay::OnClick() {
    engine::SceneObject* add = addObj.Get();
    if (((add && add->ActiveSelf()) || !shopEnabled) && onShopRequest) onShopRequest();
}

// ---------------------------------------------------------------- UpgradeButton

void UpgradeButton::Describe(engine::Fields<UpgradeButton>& f) { f.Field("popup", &UpgradeButton::popup); }

void UpgradeButton::Awake() {
    counterObj = Owner().Find("New");
    if (auto* c = counterObj.Get()) {
        counterTxt = c->GetComponentInChildren<engine::ui::Text>(true);
        c->SetActive(false);
    }
}

// The popup is looked for on each enable until one is found. OnDisable drops the subscription, so
// a badge switched off and on again does not listen twice.
void UpgradeButton::OnEnable() {
    Refresh();
    engine::Ref<UpgradeButton> self(this);
    if (!popup.Get()) popup = PowerupSelectPopup::InHud();  // the hub's button: the HUD's popup
    if (PowerupSelectPopup* p = popup.Get())
        added = p->onPowerupAdded.Subscribe([self] {
            if (UpgradeButton* b = self.Get()) b->Refresh();
        });
}

// Holding 2 armours, 1 rocket and no head start shows "3". Before the game data is loaded the
// count is 0 and the badge stays hidden.
void UpgradeButton::Refresh() {
    int n = GameData::IsLoaded()
                ? GameData::GetTotalArmorCount() + GameData::GetTotalRocketCount() + GameData::GetTotalHeadstartCount()
                : 0;
    Show(counterObj.Get(), n > 0);
    if (auto* t = counterTxt.Get(); t && n > 0) t->SetText(std::to_string(n));
}

}  // namespace vg
