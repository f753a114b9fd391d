/*
 * Runs the popup where the player equips three power-ups for the next run or gains more of them.
 * Index 0 to 2 means the same entry in powerupList, rewardNames, stateObjs, countLabels and
 * equipped. Setup finds the parts and wires the buttons once, and Show opens and refills the
 * popup. Equipping, buying and watching a video each change the stored data, redraw the entry
 * through Fill and raise onPowerupAdded. Exit reports what was equipped, raises onClose and hides
 * the object, and OnDisable then undoes what opening did.
 */
#include "screens/hub/PowerupSelectPopup.h"

#include <vector>

#include "core/Translation.h"
#include "data/GameData.h"
#include "data/RankData.h"
#include "data/ShopItemDataSet.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "run/VehicleAbilityManager.h"
#include "services/Analytics.h"
#include "screens/hub/HubSprites.h"
#include "screens/run/HUDManager.h"
#include "store/RewardedOffer.h"
#include "ui/CoinBlinger.h"
#include "ui/Gamepad.h"
#include "ui/PopupDialog.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(PowerupSelectPopup, "PowerupSelectPopup");

namespace {
using Sound = AudioManager::SoundType;
// Falls back to 20 while there is no rank data, so the duration text and the Hourglass still get a
// value.
float PowerupsDuration() {
    auto data = RankData::Instance();
    return data ? data->GetPowerupsDuration() : 20.0f;
}
}  // namespace

void PowerupSelectPopup::Describe(engine::Fields<PowerupSelectPopup>& f) {
    f.Field("shopEnabled", &PowerupSelectPopup::shopEnabled);
    f.Operation("Show", &PowerupSelectPopup::Show);
    f.Operation("Exit", &PowerupSelectPopup::Exit);
}

// The instance is set only in Awake, so a popup that has not woken yet is found as a child of the
// HUD instead.
PowerupSelectPopup* PowerupSelectPopup::InHud() {
    if (PowerupSelectPopup* p = instance.Get()) return p;
    HUDManager* hud = HUDManager::instance.Get();
    engine::SceneObject* o = hud ? hud->Owner().FindChild("PowerupSelectPopup") : nullptr;
    return o ? o->GetComponent<PowerupSelectPopup>() : nullptr;
}

void PowerupSelectPopup::Awake() {
    instance = this;
    Setup();
}

// Called by both Awake and Show, whichever comes first. The flag keeps the second call from adding
// every button handler again.
void PowerupSelectPopup::Setup() {
    if (setUp) return;
    setUp = true;
    engine::SceneObject& self = Owner();
    for (int i = 0; i < 3; ++i) {
        engine::SceneObject* item = self.Find(std::string("Panel/Items/") + Vehicle::AbilityName(powerupList[i]));
        if (!item) continue;
        // The order of the children under "Options" is the state number that Fill switches on: 0
        // the shop, 1 use, 2 already equipped. Reordering them in the layout would show the wrong
        // button.
        if (engine::SceneObject* options = item->Find("Options"))
            for (size_t c = 0; c < options->ChildCount(); ++c) stateObjs[i].emplace_back(options->Child(c));
        if (engine::SceneObject* count = item->Find("Icon/Count/Text")) countLabels[i] = count->GetComponent<engine::ui::Text>();
        if (engine::SceneObject* use = item->Find("Options/Use"))
            if (auto* b = use->GetComponent<engine::ui::Button>()) b->onClick.SubscribeForever([this, i] { EquipPowerup(i); });
        if (engine::SceneObject* shop = item->Find("Options/Shop")) {
            if (auto* b = shop->GetComponent<engine::ui::Button>())
                b->onClick.SubscribeForever([this, i] {
                    AudioManager::PlaySoundEffect(Sound::UI_Select);
                    // Input is blocked before the offer is requested, so a second press cannot
                    // request another. It returns through the last callback or, when no offer
                    // could be shown, right below with the error sound.
                    EnableInteraction(false);
                    const char* name = rewardNames[static_cast<size_t>(i)];
                    bool shown = RewardedOffer::Show(
                        name, name, 1, [this](const std::string& n, int amount) { OnAdWatched(n, amount); },
                        [this] { EnableInteraction(true); });
                    if (!shown) {
                        EnableInteraction(true);
                        AudioManager::PlaySoundEffect(Sound::UI_Error);
                    }
                });
            // This button pays with a video and not with coins, so the entry shows the ad mark and
            // hides the coin.
            if (engine::SceneObject* ad = shop->Find("Ad")) ad->SetActive(true);
            if (engine::SceneObject* coin = shop->Find("Coin")) coin->SetActive(false);
        }
    }
    for (const char* path : {"Panel/Done", "Dimmer"})
        if (engine::SceneObject* o = self.Find(path))
            if (auto* b = o->GetComponent<engine::ui::Button>()) b->onClick.SubscribeForever([this] { Exit(); });
}

void PowerupSelectPopup::OnEnable() {
    for (int i = 0; i < 3; ++i) Fill(i, GetPowerupTotal(i));
}

void PowerupSelectPopup::Show() {
    AudioManager::PlaySoundEffect(Sound::UI_WooshIn);
    // The popup may still be inactive with its Awake not yet run, so the parts are found here
    // before they are filled.
    Setup();
    if (engine::SceneObject* d = Owner().Find("Panel/Duration"))
        if (auto* t = d->GetComponent<engine::ui::Text>())
            t->SetText(Translation::Format("startscreen.powerups.duration", static_cast<int>(PowerupsDuration())));
    Owner().SetActive(true);
    hub::FitPanelToWidth(Owner().Find("Panel"));
    // Filled by hand as well, because a popup that was already active gets no new OnEnable from
    // SetActive. Filling twice gives the same result.
    OnEnable();
    EnableInteraction(true);
    // A controller or the keys walk the popup's own buttons from Done, and go back to where they
    // were when it closes.
    if (open) return;
    // One opening adds one to openPopups and pushes one navigation entry. A second Show on an open
    // popup refreshes it but never gets here, so OnDisable has just one of each to undo.
    open = true;
    ++openPopups;
    engine::SceneObject* done = Owner().Find("Panel/Done");
    Gamepad::PushFirstButtonForNavigation(done ? done->GetComponent<engine::ui::Selectable>() : nullptr);
}

// The undoing sits here and not in Exit, so it also happens when the popup is hidden in some other
// way, such as its parent being switched off.
void PowerupSelectPopup::OnDisable() {
    if (!open) return;
    open = false;
    --openPopups;
    Gamepad::PopFirstButtonForNavigation();
}

// Stays true for the rest of the frame in which BACK closed the popup; otherwise the same press
// could also be taken by the screen behind it.
bool PowerupSelectPopup::HoldsBack() { return openPopups > 0 || closedByBackFrame == engine::Time::frameCount; }

void PowerupSelectPopup::Update() {
    // A screen turned while the popup is open keeps the panel inside its width.
    if (open) hub::FitPanelToWidth(Owner().Find("Panel"));
    // The controller's BACK closes the popup as Done does; a popup dialog over it takes BACK first.
    if (!open || closedByBackFrame == engine::Time::frameCount || PopupDialog::AnInstanceIsActive()) return;
    if (!Gamepad::GetButtonDown(Gamepad::Button::BACK)) return;
    // Noted before Exit, which lowers openPopups, so HoldsBack has no gap between the two
    // conditions.
    closedByBackFrame = engine::Time::frameCount;
    Exit();
}

// The names of the power-ups equipped during this opening are joined in list order without a
// separator, and the marks are cleared so the next opening reports only its own. onClose is raised
// while the popup is still active.
void PowerupSelectPopup::Exit() {
    AudioManager::PlaySoundEffect(Sound::UI_Button_Back);
    std::string used;
    for (int i = 0; i < 3; ++i)
        if (equipped[static_cast<size_t>(i)]) used += Vehicle::AbilityName(powerupList[static_cast<size_t>(i)]);
    Analytics::PowerupMenu(used);
    equipped = {};
    onClose.Raise();
    Owner().SetActive(false);
}

// Gives how many can still be equipped, or -1 without game data or for an index outside 0 to 2.
// Equipping does not lower the held count here, so the one already equipped is taken off: 3 held
// with one ready gives 2.
int PowerupSelectPopup::GetPowerupTotal(int index) const {
    if (!GameData::IsLoaded() || index < 0 || index > 2) return -1;
    Vehicle::Ability a = powerupList[static_cast<size_t>(index)];
    int held = a == Vehicle::Armor       ? GameData::GetTotalArmorCount()
               : a == Vehicle::HeadStart ? GameData::GetTotalHeadstartCount()
                                         : GameData::GetTotalHourglassCount();
    bool ready = a == Vehicle::HeadStart ? GameData::HasFreeHeadStart() > 0 : VehicleAbilityManager::IsIAPReady(a);
    return held - (ready ? 1 : 0);
}

void PowerupSelectPopup::Fill(int index, int count) {
    if (count < 0) count = 0;
    Vehicle::Ability a = powerupList[static_cast<size_t>(index)];
    bool ready = a == Vehicle::HeadStart ? GameData::IsLoaded() && GameData::HasFreeHeadStart() > 0
                                         : VehicleAbilityManager::IsIAPReady(a);
    // Being equipped wins over having more in stock, and the shop comes last. With none held and
    // the shop off the state is -1, which matches no child, so all the entry's options are hidden.
    int state = ready ? 2 : count > 0 ? 1 : shopEnabled ? 0 : -1;
    auto& states = stateObjs[static_cast<size_t>(index)];
    for (size_t s = 0; s < states.size(); ++s)
        if (engine::SceneObject* o = states[s].Get()) o->SetActive(static_cast<int>(s) == state);
    if (auto* label = countLabels[static_cast<size_t>(index)].Get()) label->SetText("x" + std::to_string(count));
    // The links are rebuilt after each change because a different button may now be showing, or
    // none.
    LinkNavigation();
}

// A controller or the keys stay on the popup's own buttons, with the hub's still behind it: the
// entries' shown buttons in a row, down from each to Done, up from Done to the middle one.
void PowerupSelectPopup::LinkNavigation() {
    // Takes only shown options that can be selected, so an entry without such a button is passed
    // over and its neighbours link to each other.
    std::vector<engine::ui::Selectable*> row;
    for (const auto& states : stateObjs)
        for (const auto& state : states)
            if (engine::SceneObject* o = state.Get(); o && o->ActiveSelf())
                if (auto* b = o->GetComponent<engine::ui::Selectable>()) row.push_back(b);
    engine::SceneObject* doneObj = Owner().Find("Panel/Done");
    auto* done = doneObj ? doneObj->GetComponent<engine::ui::Selectable>() : nullptr;
    for (size_t k = 0; k < row.size(); ++k) {
        engine::ui::Navigation n;
        n.mode = engine::ui::Navigation::Mode::Explicit;
        if (k > 0) n.selectOnLeft = engine::Ref<engine::ui::Selectable>(row[k - 1]);
        if (k + 1 < row.size()) n.selectOnRight = engine::Ref<engine::ui::Selectable>(row[k + 1]);
        n.selectOnDown = engine::Ref<engine::ui::Selectable>(done);
        row[k]->SetNavigation(n);
    }
    if (done) {
        engine::ui::Navigation n;
        n.mode = engine::ui::Navigation::Mode::Explicit;
        // Half the row's size is the middle of three buttons (3 / 2 = 1); with two it picks the
        // second.
        if (!row.empty()) n.selectOnUp = engine::Ref<engine::ui::Selectable>(row[row.size() / 2]);
        done->SetNavigation(n);
    }
}

// Reads the state back from the objects and gives -1 when none is on. The index is not checked and
// must be 0 to 2.
int PowerupSelectPopup::ShownState(int index) const {
    const auto& states = stateObjs[static_cast<size_t>(index)];
    for (size_t s = 0; s < states.size(); ++s)
        if (engine::SceneObject* o = states[s].Get(); o && o->ActiveSelf()) return static_cast<int>(s);
    return -1;
}

// With 3 held and none equipped, the total is 3, the power-up is made ready and the entry is
// redrawn as equipped with "x2", the same count GetPowerupTotal would now give. The check below
// also stops the -1 it returns without game data.
void PowerupSelectPopup::EquipPowerup(int index) {
    AudioManager::PlaySoundEffect(Sound::UI_Select);
    int total = GetPowerupTotal(index);
    if (total <= 0) return;
    switch (powerupList[static_cast<size_t>(index)]) {
        case Vehicle::Armor: VehicleAbilityManager::SetIAPItemDuration(Vehicle::Armor, 1); break;
        case Vehicle::HeadStart: GameData::ScheduleFreeHeadStart(kHeadStartLength); break;
        default: VehicleAbilityManager::SetIAPItemDuration(Vehicle::Hourglass, PowerupsDuration()); break;
    }
    Fill(index, total - 1);
    equipped[static_cast<size_t>(index)] = true;
    onPowerupAdded.Raise();
}

bool PowerupSelectPopup::BuyPowerup(int index) {
    auto shop = ShopItemDataSet::instance();
    int cost = shop ? shop->powerupStandardCost : 50;
    // The spending is the last condition, so a bad index, unloaded data or too few coins ends the
    // test before any are taken. With 120 coins and a cost of 50 the purchase goes on; with 40 it
    // returns false.
    if (index < 0 || index > 2 || !GameData::IsLoaded() || GameData::GetTotalCoinCount() < cost ||
        !GameData::SpendCoinsOnProduct(cost)) {
        AudioManager::PlaySoundEffect(Sound::UI_Error);
        return false;
    }
    AudioManager::PlaySoundEffect(Sound::UI_Select);
    CoinBlinger::SpendCoins(cost);
    switch (powerupList[static_cast<size_t>(index)]) {
        case Vehicle::Armor: GameData::AddArmorFromPurchases(1); break;
        case Vehicle::HeadStart: GameData::AddHeadstartFromPurchase(1); break;
        default: GameData::AddHourglassFromPurchase(1); break;
    }
    Fill(index, GetPowerupTotal(index));
    onPowerupAdded.Raise();
    return true;
}

// The callback brings only the reward's name, so the entry is found by comparing it with
// rewardNames, the same names the Shop button passed to the offer. An unknown name leaves without
// a sound or an event.
void PowerupSelectPopup::OnAdWatched(const std::string& name, int amount) {
    if (amount <= 0) return;
    if (name == rewardNames[0]) {
        GameData::AddArmorFromPurchases(amount);
        Fill(0, GetPowerupTotal(0));
    } else if (name == rewardNames[1]) {
        GameData::AddHeadstartFromPurchase(amount);
        Fill(1, GetPowerupTotal(1));
    } else if (name == rewardNames[2]) {
        GameData::AddHourglassFromPurchase(amount);
        Fill(2, GetPowerupTotal(2));
    } else {
        return;
    }
    AudioManager::PlaySoundEffect(Sound::MissilePickup);
    // Raised after the data has changed, because listeners such as the upgrade badge read the
    // counts again at once.
    onPowerupAdded.Raise();
}

// One canvas group switches input for the whole popup; it is added on first use if the layout has
// none.
void PowerupSelectPopup::EnableInteraction(bool on) {
    auto* group = Owner().GetComponent<engine::ui::CanvasGroup>();
    if (!group) group = &Owner().AddComponent<engine::ui::CanvasGroup>();
    group->interactable = on;
}

}  // namespace vg
