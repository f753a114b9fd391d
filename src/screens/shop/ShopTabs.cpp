/*
 * Runs the shop's vehicle, costume and pack tabs. The vehicle and costume tabs share one flow:
 * enabling wires the layout once, asks the store for prices and turns the browsed theme into a
 * list of catalogue indices; the carousel then asks for displays by list position. UpdateState
 * repaints the plate, action button, notes and diorama from the selected item, so changes to
 * ownership, price or selection are followed by a call to it. A purchase locks the tab, waits for
 * the store's event or a timer, then unlocks and repaints. The pack tab keeps its own smaller list
 * and hands the chosen pack to the pack screen.
 */
#include "screens/shop/ShopTabs.h"

#include <algorithm>

#include "core/Global.h"
#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "data/ThemeMapDatabase.h"
#include "data/VehicleInfo.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Sprite.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "run/Costume.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/items/ItemPreview.h"
#include "screens/items/ItemPreviewObject.h"
#include "screens/items/ItemPreviewSystem.h"
#include "screens/items/Pivot.h"
#include "screens/run/CommonScreen.h"
#include "screens/shop/ShopManager.h"
#include "services/Analytics.h"
#include "services/DeepLinks.h"
#include "store/CoinPurchase.h"
#include "store/TransactionStatus.h"
#include "store/PackScreen.h"
#include "ui/PopupDialog.h"
#include "ui/ChildParts.h"
#include "ui/SnapListController.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(VehicleShopUI, "VehicleShopUI");
ENGINE_REGISTER_COMPONENT(CostumeShopUI, "CostumeShopUI");
ENGINE_REGISTER_COMPONENT(PackShopUI, "PackShopUI");

namespace {
// Indexed by Action: SetActionState compares the loop index with the enum value and Setup takes
// the price label from the Buy entry, so the order here must follow the enum.
const char* const kActionPaths[] = {"Actions/Equip", "Actions/CashBuy", "Actions/Unavailable", "Actions/Secret"};
// Indexed by a vehicle's specialAbility, 0 to 3, and parallel to kAbilityTexts. FillNotes checks
// the range before indexing, so a fifth ability needs an entry in both tables and a wider check
// there.
const char* const kAbilityTitles[] = {"vehicles.startsmissiles", "vehicles.startsshield", "vehicles.startsarmor",
                                      "vehicles.startlmg"};
const char* const kAbilityTexts[] = {"vehicles.longermissiles", "vehicles.longershield", "vehicles.longerarmor",
                                     "vehicles.longerlmg"};

using parts::At;
using parts::SetActive;
using parts::Wire;
// Gives null when the location, its theme, the icon path or the resource is missing.
// UpdateInfoPlate then leaves the icon's current sprite alone, so a missing picture is not an
// error.
std::shared_ptr<engine::ui::Sprite> LocationIcon(int location) {
    auto db = ThemeMapDatabase::instance();
    const MapLocation* loc = db ? db->At(location) : nullptr;
    if (!loc || !loc->theme || loc->theme->themeIcon.empty()) return nullptr;
    const std::string& path = loc->theme->themeIcon;
    if (!engine::Resources::IsValidPath(path) || !engine::Resources::Exists(path)) return nullptr;
    auto sprite = engine::Resources::Load<engine::render::Sprite>(path);
    return sprite ? engine::ui::ToUiSprite(*sprite) : nullptr;
}
// Null when the catalogue is absent or has no such item. The tab's queries turn that into an empty
// string, 0 or None, so callers need no check of their own before asking.
const VehicleInfo* VehicleAt(int index) {
    auto set = VehicleInfoSet::Instance();
    return set ? set->GetData(index) : nullptr;
}
const CostumeItemInfo* CostumeAt(int index) {
    auto set = CostumeInfoSet::Instance();
    return set ? set->GetData(index) : nullptr;
}
// A display turned to its rest angles, which face the carousel's camera three-quarters on.
constexpr float kVehicleFacing = 215, kCostumeFacing = 200;  // yaw, degrees
void FaceCarousel(ItemPreviewObject& obj, float yaw) {
    auto* turntable = dynamic_cast<TurntablePreviewObject*>(&obj);
    if (turntable) {
        turntable->SetRestAngle(yaw);
        turntable->SetInteractible(false);
    }
    Pivot* pivot = obj.Owner().GetComponent<Pivot>();
    glm::vec3 e = obj.GetTransform().LocalEulerAngles();
    // The pitch comes from the Pivot when there is one and the roll is kept. The yaw is the
    // carousel's, except for a display that has a Pivot and no turntable, which keeps its own. A
    // vehicle turntable with a Pivot resting at (10, 90) therefore ends at pitch 10 and yaw 215.
    obj.GetTransform().SetLocalEulerAngles({pivot ? pivot->restAngle.x : 0, turntable || !pivot ? yaw : pivot->restAngle.y, e.z});
}
// Game seconds later, on the app root when there is one (it outlives the tab), else on the tab.
engine::Routine Delayed(float seconds, std::function<void()> fn) {
    co_await engine::Seconds{seconds};
    fn();
}
// On the app root, fn can run after the owner is gone, so callers capture a Ref to the tab and
// test it inside fn rather than capturing this.
void AfterGameSeconds(engine::Component& owner, float seconds, std::function<void()> fn) {
    if (Global::instance) Global::After(engine::Seconds{seconds}, std::move(fn));
    else owner.StartRoutine(Delayed(seconds, std::move(fn)));
}
// A catalogue index or id; -1 when neither names an item.
template <class Set>
int ParseItem(const Set& set, const std::string& path) {
    // An empty path must leave here: it would pass the digit test below, and std::stoi throws on
    // an empty string.
    if (path.empty()) return -1;
    // Up to five digits are read as an index, anything else as an id; the length limit keeps
    // std::stoi from overflowing. "12" becomes index 12, while "123456" is looked up as an id. An
    // id made of five digits or fewer would be taken for an index.
    bool digits = path.size() < 6;
    for (char ch : path) digits = digits && ch >= '0' && ch <= '9';
    int index = digits ? std::stoi(path) : set.GetIndex(path);
    return set.GetData(index) ? index : -1;
}
}  // namespace

// ================================================================ the shared tab

void ShopItemTab::Describe(engine::Fields<ShopItemTab>& f) {
    // The vehicle and costume tabs take this whole list over through Inherit, so renaming or
    // removing an entry affects both.
    f.Field("dragInput", &ShopItemTab::dragInput);
    f.Field("itemPreviewRackObj", &ShopItemTab::itemPreviewRackObj);
    f.Field("cameraRig", &ShopItemTab::cameraRig);
    f.Field("cameraFOVSpeed", &ShopItemTab::cameraFOVSpeed);
    f.Field("bonusCoins", &ShopItemTab::bonusCoins);
    f.Field("viewPack", &ShopItemTab::viewPack);
    f.Field("specialAbilities", &ShopItemTab::specialAbilities);
    f.Field("powerupDisplayPos", &ShopItemTab::powerupDisplayPos);
    f.Field("powerupDioramas", &ShopItemTab::powerupDioramas);
    f.Operation("OnPlayClicked", &ShopItemTab::OnPlayClicked);
    f.Operation("OnCashBuyClicked", &ShopItemTab::OnCashBuyClicked);
    f.Operation("OnCoinBuyClicked", &ShopItemTab::OnCoinBuyClicked);
    f.Operation("OnUnavaliableClicked", &ShopItemTab::OnUnavaliableClicked);
}

// Does its work on the first call and returns at once on later ones. It ends by building the item
// list, which is why OnEnable must not build it again on that first pass.
void ShopItemTab::Setup() {
    if (setupComplete) return;
    setupComplete = true;
    engine::SceneObject& root = Owner();
    FindCarouselParts();
    for (int i = 0; i < ACTION_COUNT; ++i) actionObjs[size_t(i)] = root.Find(kActionPaths[i]);
    if (engine::SceneObject* cash = actionObjs[Buy].Get()) cashBuyLabel = cash->GetComponentInChildren<engine::ui::Text>(true);
    additionalInfoObj = root.Find("Actions/AdditionalInfo");
    extraItemInfo = At<engine::ui::Text>(&root, "Actions/AdditionalInfo/Text");
    statusObj = root.Find("TransactionStatus");
    if (engine::SceneObject* s = statusObj.Get()) statusLabel = s->GetComponentInChildren<engine::ui::Text>(true);
    // The popups sit beside the tab under its parent, not inside it, so sibling tabs find and
    // share the same two.
    infoPopup = TabSelectionScreen::InfoPopup::Find(root.Parent(), "InfoPopup");
    confirmPopup = TabSelectionScreen::InfoPopup::Find(root.Parent(), "ConfirmPopup");
    if (ItemPreviewRack* rack = nullptr; itemPreviewRackObj) {
        rack = itemPreviewRackObj->GetComponent<ItemPreviewRack>();
        previewRack = rack;
    }
    // The handlers hold a Ref instead of this, so a click that arrives after the tab is destroyed
    // does nothing. Calling through the member pointer still reaches a derived tab's override of a
    // virtual handler.
    engine::Ref<ShopItemTab> self(this);
    auto bind = [&](const char* path, void (ShopItemTab::*fn)()) {
        Wire(&root, path, [self, fn] {
            if (ShopItemTab* t = self.Get()) (t->*fn)();
        });
    };
    // The Secret object gets no handler here, as a secret item has nothing to press. Buying with
    // coins is not bound either; it is exposed as an operation in Describe.
    bind("Actions/Equip", &ShopItemTab::OnPlayClicked);
    bind("Actions/CashBuy", &ShopItemTab::OnCashBuyClicked);
    bind("Actions/Unavailable", &ShopItemTab::OnUnavaliableClicked);
    if (engine::SceneObject* rig = cameraRig.Get()) inspectionCamera = rig->GetComponentInChildren<engine::render::Camera>(true);
    noteRoot = root.Find("InspectionPanel/Info");
    // The template doubles as the first note: FillTab wraps it for slot 0 and clones it for later
    // slots. It starts hidden so that an item without notes shows no blank row.
    noteTemplate = root.Find("InspectionPanel/Info/InfoTab");
    SetActive(noteTemplate.Get(), false);
    RequestPrices();
    Initialize();
}

// Prices are stored by catalogue index, not by place in the shown list, so they survive a change
// of theme. An empty price means the store has not offered the product, and ActionFor shows such
// an unowned item as Unavailable, which is also what the player sees until the answer comes.
void ShopItemTab::RequestPrices() {
    int count = CatalogueCount();
    prices.assign(size_t(std::max(count, 0)), std::string());
    std::vector<std::string> ids;
    // The ids can repeat, because a costume sold with a vehicle reports the vehicle's id. The
    // answer is read back by walking the catalogue, so items sharing a product receive the same
    // price.
    for (int i = 0; i < count; ++i) ids.push_back(ProductOf(i));
    engine::Ref<ShopItemTab> self(this);
    StoreManager::GetStoreProducts(ids, [self](const std::map<std::string, StoreProduct>& products) {
        ShopItemTab* t = self.Get();
        if (!t) return;  // the tab is gone: the answer is dropped
        for (int i = 0; i < int(t->prices.size()); ++i)
            if (auto it = products.find(t->ProductOf(i)); it != products.end()) t->prices[size_t(i)] = it->second.price;
        // A hidden tab just keeps the new prices; its next OnEnable repaints with them.
        if (t->Owner().ActiveInHierarchy()) t->UpdateState();
    });
}

// Rebuilds the list for the theme being browsed and remembers that theme, so OnEnable can tell
// when another one has been chosen.
void ShopItemTab::Initialize() {
    lastTheme = ShopManager::selectedTheme;
    items = OrganiseSet(lastTheme);
    // These displays were handed out by ItemPreviewSystem, so they are switched off and let go,
    // not destroyed as the pack tab does with its own copies.
    for (auto& d : displays)
        if (ItemPreviewObject* o = d.Get()) o->Owner().SetActive(false);
    // Runs parallel to items and starts empty; GetItemObject fills a slot when the carousel asks
    // for it, so readers must expect null.
    displays.assign(items.size(), nullptr);
    // Keeps the old position where it still fits: position 6 in a new list of 4 becomes 3. The
    // inner max makes the upper bound 0 for an empty list, since std::clamp needs it to be no
    // lower than the lower one.
    position = std::clamp(position, 0, std::max(int(items.size()) - 1, 0));
    ConnectCarousel();
}

void ShopItemTab::OnEnable() {
    engine::Ref<ShopItemTab> self(this);
    // Subscribed before Setup and held while the tab is enabled, so store answers reach the tab
    // that is showing.
    transactionUpdates = StoreManager::TransactionUpdateEvent.Subscribe(
        [self](const std::string& product, StoreManager::SKPaymentTransactionState s) {
            if (ShopItemTab* t = self.Get()) t->OnTransactionUpdate(product, s);
        });
    // Must be read before Setup, which sets setupComplete. Otherwise the first enable would look
    // like a later one and could build the list twice.
    bool fresh = !setupComplete;
    Setup();
    if (!fresh && (RebuildOnEnable() || lastTheme != ShopManager::selectedTheme)) Initialize();
    // The requested item is dealt with before the rack is focused and the tab repainted, because
    // both of those go by the current position.
    FocusRequested(ShowThis());
    if (ItemPreviewRack* rack = previewRack.Get()) {
        rack->Owner().SetActive(true);
        rack->SetItemFocus(position);
    }
    SetActive(cameraRig.Get(), true);
    UpdateState();
}

void ShopItemTab::OnDisable() {
    // Dropping the subscription means a purchase finishing while the tab is hidden is not handled
    // here; the next OnEnable repaints from the saved data instead.
    transactionUpdates = {};
    // While the shop is being left the racks are not touched here; OnExit has its own call that
    // hides them.
    if (!ShopManager::exiting) DisablePreviewRacks();
}

void ShopItemTab::DisablePreviewRacks() {
    ItemCarousel::DisablePreviewRacks();
    for (auto& d : powerupDioramas) SetActive(d.Get(), false);
}

// The index is a place in the shown list, while MakeDisplay takes a catalogue index. With items
// {4, 9}, asking for 1 builds item 9 and stores it in displays[1]. A null result leaves the slot
// as it was.
engine::Transform* ShopItemTab::GetItemObject(int index) {
    if (index < 0 || size_t(index) >= items.size()) return nullptr;
    engine::Transform* xf = MakeDisplay(items[size_t(index)]);
    if (xf) displays[size_t(index)] = xf->Owner().GetComponent<ItemPreviewObject>();
    return xf;
}

// The one repaint path. It takes no arguments and reads everything afresh, so change GameData,
// prices or position first and call it afterwards. An empty list hides the plate, the actions and
// the notes.
void ShopItemTab::UpdateState() {
    if (items.empty()) {
        SetActive(itemPlateObj.Get(), false);
        SetActionState(None);
        UpdateInfoNotes();
        return;
    }
    // A price or purchase answer can repaint during inspection, so the plate must stay hidden then
    // instead of simply being switched on.
    SetActive(itemPlateObj.Get(), !inspecting);
    UpdateInfoPlate();
    int item = SelectedItem();
    SetActionState(ActionFor(item));
    UpdateInfoNotes();
    SetSpecialDiorama(item);
}

void ShopItemTab::UpdateInfoPlate() {
    int item = SelectedItem();
    if (auto* n = itemName.Get()) n->SetText(Label(item));
    if (auto* icon = itemSetIcon.Get())
        if (auto sprite = LocationIcon(LocationOf(item))) icon->SetSprite(sprite);
    std::string extra = ExtraInfo(item);
    if (auto* t = extraItemInfo.Get()) t->SetText(extra);
    SetActive(additionalInfoObj.Get(), !extra.empty());
}

// Turns on the object whose index equals the action and turns the others off; None matches no
// index, so nothing shows. The price label is written just for Buy, which ActionFor returns only
// when there is a price.
void ShopItemTab::SetActionState(Action action) {
    for (int i = 0; i < ACTION_COUNT; ++i) SetActive(actionObjs[size_t(i)].Get(), i == int(action));
    if (action == Buy)
        if (auto* l = cashBuyLabel.Get()) l->SetText(PriceOf(SelectedItem()));
}

// Reads the answer back from the objects instead of a stored value. ActiveSelf ignores hidden
// parents, so the result does not depend on whether an enclosing object is switched off.
ShopItemTab::Action ShopItemTab::ShownAction() const {
    for (int i = 0; i < ACTION_COUNT; ++i)
        if (engine::SceneObject* o = actionObjs[size_t(i)].Get(); o && o->ActiveSelf()) return Action(i);
    return None;
}

std::string ShopItemTab::PriceOf(int i) const { return i >= 0 && size_t(i) < prices.size() ? prices[size_t(i)] : std::string(); }

// FillNotes advances count once per note through FillTab, and slots past it are hidden but kept
// for reuse. Going from an item with three notes to one with a single note hides slots 1 and 2.
void ShopItemTab::UpdateInfoNotes() {
    int count = 0;
    if (!items.empty()) FillNotes(SelectedItem(), count);
    notesShown = count;
    SetActive(noteRoot.Get(), count > 0);
    for (size_t i = size_t(count); i < infoNotes.size(); ++i) SetActive(infoNotes[i].obj.Get(), false);
}

// Writes the note at index and moves index on, adding a slot when the pool is too short. Without a
// template it leaves index alone, so the count stays at zero and the panel is hidden.
void ShopItemTab::FillTab(int& index, std::shared_ptr<engine::ui::Sprite> sprite, const std::string& text,
                          std::function<void()> onTap) {
    engine::SceneObject* templ = noteTemplate.Get();
    if (!templ) return;
    if (index == int(infoNotes.size())) {
        engine::SceneObject* obj = index == 0 ? templ : engine::Instantiate(*templ, noteRoot.Get());
        TabSelectionScreen::InfoNote note = TabSelectionScreen::InfoNote::Wrap(*obj);
        if (auto* b = obj->GetComponent<engine::ui::Button>()) {
            engine::Ref<ShopItemTab> self(this);
            // Taken before the push below, so it equals the new slot's number. The button is
            // subscribed once per slot and looks up the slot's current action when tapped;
            // refilling a slot swaps the action without stacking a second handler.
            size_t at = infoNotes.size();
            b->onClick.SubscribeForever([self, at] {
                if (ShopItemTab* t = self.Get()) t->TapNote(at);
            });
        }
        infoNotes.push_back(std::move(note));
    }
    infoNotes[size_t(index)].Fill(std::move(sprite), &text, std::move(onTap));
    ++index;
}

void ShopItemTab::TapNote(size_t i) {
    // Hidden slots may still hold the action of an earlier item, so a slot at or past notesShown
    // is ignored.
    if (i < infoNotes.size() && int(i) < notesShown && infoNotes[i].onTap) infoNotes[i].onTap();
}

std::vector<std::string> ShopItemTab::NoteTexts() const {
    std::vector<std::string> out;
    for (int i = 0; i < notesShown && size_t(i) < infoNotes.size(); ++i)
        out.push_back(infoNotes[size_t(i)].label ? infoNotes[size_t(i)].label->GetText() : std::string());
    return out;
}

std::string ShopItemTab::PlateText() const { return itemName ? itemName->GetText() : std::string(); }

void ShopItemTab::ShowDiorama(size_t which, const glm::vec3& at) {
    // The tabs cast the ability to size_t, so an index beyond the dioramas the scene supplies ends
    // here as null and shows nothing.
    engine::SceneObject* d = which < powerupDioramas.size() ? powerupDioramas[which].Get() : nullptr;
    if (!d || d->ActiveInHierarchy()) return;
    d->SetActive(true);
    ItemPreviewObject* display = position < int(displays.size()) ? displays[size_t(position)].Get() : nullptr;
    if (display) {
        // The offset is applied in the display's own space, then the diorama moves to the rack
        // with its place in the world kept. It stands where the display is but does not turn with
        // it when the player spins the item.
        d->GetTransform().SetParent(&display->GetTransform(), false);
        d->GetTransform().SetLocalPosition(at);
        if (ItemPreviewRack* rack = previewRack.Get()) d->GetTransform().SetParent(&rack->GetTransform(), true);
    }
}

// ---- inspection ----

void ShopItemTab::ToggleInspection(bool on) {
    // An empty list refuses to enter inspection, but leaving is let through so that the hidden
    // controls can be brought back.
    if (items.empty() && on) return;
    ShopManager* manager = ShopManager::instance.Get();
    if (manager) {
        SetActive(manager->ScreenControls(), !on);
        manager->ShowCommonUI(!on);
    }
    ItemPreviewObject* selected = position < int(displays.size()) ? displays[size_t(position)].Get() : nullptr;
    if (auto* t = dynamic_cast<TurntablePreviewObject*>(selected)) t->SetInteractible(on);
    // Pausing the carousel while the turntable is interactible makes a drag turn the item instead
    // of moving to the next one.
    if (SnapListController* d = dragInput.Get()) d->pause = on;
    inspecting = on;
    if (on) CommonScreen::HideUI();
    else CommonScreen::ShowUI();
    // Entering leaves just the selected display visible; leaving turns the created ones back on.
    // Slots the carousel has not asked for yet are null and skipped.
    for (size_t p = 0; p < displays.size(); ++p)
        if (ItemPreviewObject* d = displays[p].Get()) d->Owner().SetActive(!on || int(p) == position);
    SetActive(itemPlateObj.Get(), !on && !items.empty());
    SetActive(actionSetObj.Get(), !on);
    SetActive(inspectObj.Get(), !on);
    SetActive(stopInspectObj.Get(), on);
}

void ShopItemTab::Update() {
    engine::render::Camera* cam = inspectionCamera.Get();
    if (!cam) return;
    // Moves by cameraFOVSpeed per Update call, not per second, and stops exactly on the target.
    // With a target of 30 and a speed of 4, a view of 33 goes to 30 rather than 29, so the camera
    // does not swing back and forth around it.
    if (inspecting && cam->fieldOfView > InspectionFov())
        cam->fieldOfView = std::max(InspectionFov(), cam->fieldOfView - cameraFOVSpeed);
    else if (!inspecting && cam->fieldOfView < RACK_FOV)
        cam->fieldOfView = std::min(RACK_FOV, cam->fieldOfView + cameraFOVSpeed);
}

void ShopItemTab::EnableInteraction(bool enable) {
    if (SnapListController* d = dragInput.Get()) d->SetEnabled(enable);
    // Giving interaction back during inspection must not bring up the inspect button, which
    // ToggleInspection shows again on leaving.
    SetActive(inspectObj.Get(), enable && !inspecting);
    if (ShopManager* m = ShopManager::instance.Get()) m->EnableInteraction(enable);
}

// ---- equip and leave ----

void ShopItemTab::OnExit() {
    DisablePreviewRacks();
    // Tells pending purchases that the tab is on its way out: their answers still arrive, but they
    // no longer give interaction back.
    inTransition = true;
    if (ShopManager* m = ShopManager::instance.Get()) m->ExitShop();
}

// ---- real money ----

void ShopItemTab::OnCashBuyClicked() {
    int item = SelectedItem();
    // The item may have become owned since the button was drawn, so ownership is checked again
    // before money is asked for.
    if (item < 0 || Available(item)) return;
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    StartTransaction(ProductOf(item));
}

void ShopItemTab::StartTransaction(const std::string& product) {
    // The product is recorded and the tab locked before the request, so an answer that comes
    // during the call already finds them in place.
    isTransacting = true;
    transactionProduct = product;
    EnableInteraction(false);
    if (StoreManager::RequestProductPayment(product)) return;
    // A refused request: the store will never answer, so the tab is given back at once.
    isTransacting = false;
    transactionProduct.clear();
    if (!inTransition) EnableInteraction(true);
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Error);
    TimedTransactionStatus(Translation::Get("iap.transactionfailed"), 2);
}

void ShopItemTab::OnTransactionUpdate(const std::string& productIdentifier, StoreManager::SKPaymentTransactionState state) {
    // A finished purchase that this tab did not start can still change what the player owns, so it
    // is reported separately before other products are filtered out.
    if (state == StoreManager::Purchased && productIdentifier != transactionProduct) OnOtherPurchased();
    if (transactionProduct.empty() || productIdentifier != transactionProduct) return;
    if (state == StoreManager::Purchasing) {
        if (auto* s = statusObj.Get()) s->SetActive(true);
        if (auto* l = statusLabel.Get()) l->SetText(Translation::Get(PurchaseStateKey(state)));
        // Purchasing is not a final state: the message stays up with no timer until a later state
        // arrives, and the tab remains locked.
        statusHide.Stop();
        return;
    }
    isTransacting = false;
    if (!inTransition) EnableInteraction(true);
    // Several items can share a product. The first match is taken unless the selected item matches
    // too: if items 3 and 8 share it and 8 is selected, the result moves from 3 to 8; if 3 is
    // selected, it stays 3.
    int item = -1;
    for (int i = 0; i < CatalogueCount(); ++i)
        if (ProductOf(i) == productIdentifier && (item < 0 || i == SelectedItem())) item = i;
    // Cleared once the answer is final. If the store repeats Purchased for this product, the
    // repeat goes to OnOtherPurchased and does not equip the item again.
    transactionProduct.clear();
    UpdateState();
    TimedTransactionStatus(Translation::Get(PurchaseStateKey(state)), 2);
    if (state == StoreManager::Purchased && item >= 0) {
        OnPurchased(item);
        // The second repaint is needed because OnPurchased has just changed what is equipped; the
        // one above serves failed and cancelled purchases as well.
        UpdateState();
    }
}

void ShopItemTab::TimedTransactionStatus(const std::string& message, float seconds) {
    if (auto* s = statusObj.Get()) s->SetActive(true);
    if (auto* l = statusLabel.Get()) l->SetText(message);
    // Stops the previous message's timer so it cannot hide this one. A 3.5 second message replaced
    // after 3 seconds by a 2 second one disappears at 5 seconds, not at 3.5.
    statusHide.Stop();
    statusHide = StartRoutine(HideStatusLater(seconds));
}

engine::Routine ShopItemTab::HideStatusLater(float seconds) {
    co_await engine::Seconds{seconds};
    if (auto* s = statusObj.Get()) s->SetActive(false);
}

std::string ShopItemTab::StatusText() const { return statusLabel ? statusLabel->GetText() : std::string(); }
bool ShopItemTab::StatusShown() const { return statusObj && statusObj->ActiveSelf(); }

// Takes a translation key, whereas infoPopup.Show itself is given finished text.
void ShopItemTab::ShowInfoPopUp(const std::string& message) { infoPopup.Show(Translation::Get(message), {}); }

// ================================================================ vehicles

void VehicleShopUI::Describe(engine::Fields<VehicleShopUI>& f) { f.Inherit<ShopItemTab>(); }

std::vector<int> VehicleShopUI::OrganiseVehicles(int location) {
    std::vector<int> out;
    auto set = VehicleInfoSet::Instance();
    if (!set) return out;
    auto db = ThemeMapDatabase::instance();
    const MapLocation* loc = db ? db->At(location) : nullptr;
    const VehicleInfo* free = loc && !loc->freeVehicleID.empty() ? set->GetData(std::string_view(loc->freeVehicleID)) : nullptr;
    // The location's free vehicle leads the list. It is found by id alone, so it appears even if
    // its own set is a different location.
    if (free) out.push_back(free->index);
    auto add = [&](auto keep) {
        for (const VehicleInfo& v : set->data)
            if (v.set == location && &v != free && keep(v)) out.push_back(v.index);
    };
    // The three passes split the rest without overlap: ordinary, then secret, then special. A
    // vehicle both special and secret counts as secret. With 5 free, 4 secret, 6 ordinary and 7
    // special, the order is 5, 6, 4, 7.
    add([](const VehicleInfo& v) { return !v.special && !v.available_secret; });
    add([](const VehicleInfo& v) { return v.available_secret; });
    add([](const VehicleInfo& v) { return v.special && !v.available_secret; });
    return out;
}

int VehicleShopUI::CatalogueCount() const {
    auto set = VehicleInfoSet::Instance();
    return set ? set->Count() : 0;
}

std::string VehicleShopUI::ProductOf(int index) const {
    const VehicleInfo* v = VehicleAt(index);
    return v ? v->id : std::string();
}

std::string VehicleShopUI::Label(int index) const {
    const VehicleInfo* v = VehicleAt(index);
    return v ? (v->label.empty() ? v->id : v->label) : std::string();
}

int VehicleShopUI::LocationOf(int index) const {
    const VehicleInfo* v = VehicleAt(index);
    return v ? v->set : 0;
}

bool VehicleShopUI::Available(int index) const { return GameData::GetVehicleAvailable(index); }

ShopItemTab::Action VehicleShopUI::ActionFor(int index) const {
    const VehicleInfo* v = VehicleAt(index);
    if (!v) return None;
    bool available = Available(index);
    // Tested before the price, so an unowned secret vehicle is not put up for sale even when the
    // store lists it. Once owned it is equipped like the others.
    if (!available && v->available_secret) return Secret;
    if (available) return Equip;
    if (PriceOf(index).empty()) return Unavailable;
    return Buy;
}

std::string VehicleShopUI::ExtraInfo(int index) const {
    const VehicleInfo* v = VehicleAt(index);
    const CostumeItemInfo* c = v ? v->bundledCostume() : nullptr;
    return c ? Translation::Format("common.comeswith.costume", c->label()) : std::string();
}

void VehicleShopUI::FillNotes(int index, int& count) {
    const VehicleInfo* v = VehicleAt(index);
    if (!v) return;
    engine::Ref<VehicleShopUI> self(this);
    if (const CostumeItemInfo* c = v->bundledCostume()) {
        // The note keeps the index rather than the catalogue pointer, because it may be tapped
        // long after this call.
        int costume = c->index;
        FillTab(count, nullptr, Translation::Format("common.comeswith.costume", c->label()), [self, costume] {
            if (VehicleShopUI* t = self.Get()) t->ToggleInspection(false);
            // Set before the tab is switched, because the costume tab looks for a requested item
            // as it is enabled. Inspection is left first so the controls it hid are back.
            CostumeShopUI::showThisCostume = costume;
            if (ShopManager* m = ShopManager::instance.Get()) m->SetState(ShopManager::State::Costume);
        });
    }
    if (!Available(index) && v->bonusCoins > 0 && bonusCoins)
        FillTab(count, bonusCoins, Translation::Format("costumes.coins", v->bonusCoins), nullptr);
    // Vehicle abilities count from 0 and a negative value means none; costume effects count from 1
    // with 0 as none, so the two tabs index their tables differently.
    int ability = int(v->specialAbility);
    if (ability >= 0 && ability < 4) {
        std::string title = Translation::Get(kAbilityTitles[ability]);
        std::string text = title + ". " + Translation::Get(kAbilityTexts[ability]);
        auto icon = size_t(ability) < specialAbilities.size() ? specialAbilities[size_t(ability)] : nullptr;
        FillTab(count, icon, title, [self, text] {
            if (VehicleShopUI* t = self.Get()) t->infoPopup.Show(text, {});
        });
    }
}

void VehicleShopUI::SetSpecialDiorama(int index) {
    // ShowDiorama leaves an active diorama where it is, so hiding them first is what makes it move
    // to the newly selected display.
    for (auto& d : powerupDioramas) SetActive(d.Get(), false);
    const VehicleInfo* v = VehicleAt(index);
    if (v && v->special && int(v->specialAbility) >= 0) ShowDiorama(size_t(v->specialAbility), powerupDisplayPos);
}

engine::Transform* VehicleShopUI::MakeDisplay(int index) {
    ItemPreviewSystem* previews = ItemPreviewSystem::instance.Get();
    const VehicleInfo* v = VehicleAt(index);
    if (!previews || !v) return nullptr;
    ItemPreviewObject* obj = previews->GetPreviewObject(ItemPreviewSystem::ItemType::Vehicle, index);
    if (!obj) return nullptr;
    FaceCarousel(*obj, kVehicleFacing);
    // An unowned secret vehicle is shown in the shop's secret material, which replaces the
    // material on its mesh renderers, so its shape shows but not its look.
    bool silhouette = !Available(index) && v->available_secret;
    ShopManager* manager = ShopManager::instance.Get();
    if (silhouette && manager && manager->secretMaterial)
        for (auto* r : obj->Owner().GetComponentsInChildren<engine::render::MeshRenderer>(true)) r->SetSharedMaterial(manager->secretMaterial);
    int layer = engine::Layers::NameToLayer("Vehicle");
    // A negative layer means the name is not known, and the display keeps the layers it has. The
    // layer is set on the objects that carry a mesh, not just on the root.
    if (layer >= 0)
        for (auto* r : obj->Owner().GetComponentsInChildren<engine::render::MeshRenderer>(true)) r->Owner().SetLayer(layer);
    for (auto* body : obj->Owner().GetComponentsInChildren<engine::Rigidbody>(true)) {
        // A display settles onto its stand and never turns or slides.
        body->SetIsKinematic(true);
        body->SetConstraints(uint32_t(kPreviewConstraints));
    }
    return &obj->GetTransform();
}

void VehicleShopUI::OnEquipClicked() {
    int item = SelectedItem();
    const VehicleInfo* v = VehicleAt(item);
    if (!v || !Available(item)) return;
    // Equipping another vehicle ends a running trial, so the player is asked first. Without a
    // trial, or when the chosen vehicle is the one on trial, it is equipped at once.
    if (!GameData::IsTrial() || GameData::GetTrialVehicle() == item) {
        EquipVehicle(*v);
        return;
    }
    engine::Ref<VehicleShopUI> self(this);
    confirmPopup.Show(Translation::Get("vehicles.confirmcanceltrial"), [self, item](int result) {
        VehicleShopUI* t = self.Get();
        // The vehicle is looked up again by index when the popup answers, and 1 is the answer that
        // confirms.
        const VehicleInfo* chosen = VehicleAt(item);
        if (t && chosen && result == 1) t->EquipVehicle(*chosen);
    });
}

void VehicleShopUI::EquipVehicle(const VehicleInfo& v) {
    // Choosing the vehicle already in use saves nothing, reports nothing and leaves a trial
    // running; just the repaint below happens.
    if (GameData::GetVehicle() != v.index) {
        GameData::CancelTrial();
        GameData::SetVehicle(v.index);
        GameData::Save(false);
        Analytics::VehicleSelected(v.index);
    }
    UpdateState();
}

void VehicleShopUI::OnPurchased(int index) {
    // The store's side has granted the vehicle by now, so this just equips it. OnTransactionUpdate
    // repaints afterwards.
    GameData::SetVehicle(index);
    GameData::Save(false);
}

void VehicleShopUI::OnCoinBuyClicked() {
    int item = SelectedItem();
    const VehicleInfo* v = VehicleAt(item);
    if (!v || Available(item)) return;
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    int cost = v->GetCoinsCost();
    // Spares the player a confirmation that would fail. With a cost of 500, a balance of 499 is
    // turned away and 500 goes on. BuyVehicleWithCoins reports a shortage too, since the balance
    // can change before the purchase runs.
    if (GameData::GetTotalCoinCount() < cost) {
        infoPopup.Show(Translation::Get("coinsforcars.notenough"), {});
        return;
    }
    engine::Ref<VehicleShopUI> self(this);
    confirmPopup.Show(Translation::Format("common.buythisforcoins", Label(item), cost), [self, item](int result) {
        if (VehicleShopUI* t = self.Get(); t && result == 1) t->CoinsForProductTransaction(item);
    });
}

void VehicleShopUI::CoinsForProductTransaction(int vehicleIndex) {
    isTransacting = true;
    EnableInteraction(false);
    if (auto* s = Owner().Find("TransactionStatus")) s->SetActive(true);
    // Lasts half a second longer than the 3 second wait below, so the message is still up when the
    // result replaces it.
    TimedTransactionStatus(Translation::Get("iap.purchasing"), 3.5f);
    engine::Ref<VehicleShopUI> self(this);
    AfterGameSeconds(*this, 3, [self, vehicleIndex] {
        VehicleShopUI* t = self.Get();
        // The purchase is made further down, after the wait, so a tab destroyed in the meantime
        // means nothing is bought and no coins are spent.
        if (!t) return;
        // The lock is lifted before the vehicle is looked up, so a missing vehicle cannot leave
        // the tab locked.
        t->isTransacting = false;
        if (!t->inTransition) t->EnableInteraction(true);
        const VehicleInfo* v = VehicleAt(vehicleIndex);
        if (!v) return;
        CoinPurchaseResult result = BuyVehicleWithCoins(*v);
        // A result other than these two gets an empty message with no delay, which takes the
        // purchasing text down.
        if (result == CoinPurchaseResult::NotEnoughCoins)
            t->TimedTransactionStatus(Translation::Get("coinsforcars.notenough"), 2);
        else if (result == CoinPurchaseResult::Bought)
            t->TimedTransactionStatus(Translation::Get("iap.purchasesuccessful"), 2);
        else
            t->TimedTransactionStatus({}, 0);
        t->UpdateState();
    });
}

bool VehicleShopUI::HandleDeepLink(const std::string& path) {
    auto set = VehicleInfoSet::Instance();
    int index = set ? ParseItem(*set, path) : -1;
    if (index < 0) return false;
    // Remembered before the shop loads so the vehicle tab can find it when enabled. Without a
    // GameManager the request just waits for the tab's next opening, and the link still counts as
    // handled.
    showThisVehicle = index;
    if (GameManager* gm = GameManager::instance.Get()) gm->LoadShop(int(ShopManager::State::Vehicles));
    return true;
}

void VehicleShopUI::RegisterDeeplinkHandlers() {
    DeepLinks::RegisterDeeplinkHandler("vehicle", [](const std::string& path, const auto&) { HandleDeepLink(path); });
}

// ================================================================ costumes

void CostumeShopUI::Describe(engine::Fields<CostumeShopUI>& f) {
    f.Inherit<ShopItemTab>();
    f.Field("hamsterballDisplayPos", &CostumeShopUI::hamsterballDisplayPos);
}

std::vector<int> CostumeShopUI::OrganiseSet(int location) const {
    std::vector<int> out;
    auto set = CostumeInfoSet::Instance();
    if (!set) return out;
    for (const CostumeItemInfo* c : set->GetThemeLocationCostumes(location)) out.push_back(c->index);
    return out;
}

// Coming back to the tab keeps the list as it was; it is rebuilt only when the browsed theme has
// changed.
bool CostumeShopUI::RebuildOnEnable() const { return false; }

int CostumeShopUI::CatalogueCount() const {
    auto set = CostumeInfoSet::Instance();
    return set ? set->Count() : 0;
}

std::string CostumeShopUI::ProductOf(int index) const {
    const CostumeItemInfo* c = CostumeAt(index);
    if (!c) return {};
    const VehicleInfo* v = c->bundledVehicle();
    // A costume that comes with a vehicle is sold under the vehicle's product, so it shows the
    // vehicle's price and a purchase of that vehicle is matched to it.
    return v ? v->id : c->id;
}

std::string CostumeShopUI::Label(int index) const {
    const CostumeItemInfo* c = CostumeAt(index);
    return c ? c->label() : std::string();
}

int CostumeShopUI::LocationOf(int index) const {
    const CostumeItemInfo* c = CostumeAt(index);
    return c ? c->set : 0;
}

bool CostumeShopUI::Available(int index) const { return GameData::GetCostumeAvailable(index); }

ShopItemTab::Action CostumeShopUI::ActionFor(int index) const {
    const CostumeItemInfo* c = CostumeAt(index);
    if (!c) return None;
    // Ownership comes first, so an owned costume can be worn even when its vehicle is secret.
    // Otherwise a costume is secret through the vehicle it comes with.
    if (Available(index)) return Equip;
    if (const VehicleInfo* v = c->bundledVehicle(); v && v->available_secret) return Secret;
    if (PriceOf(index).empty()) return Unavailable;
    return Buy;
}

void CostumeShopUI::FillNotes(int index, int& count) {
    const CostumeItemInfo* c = CostumeAt(index);
    if (!c) return;
    engine::Ref<CostumeShopUI> self(this);
    if (const VehicleInfo* v = c->bundledVehicle()) {
        int vehicle = v->index;
        FillTab(count, viewPack, Translation::Format("common.comeswith.car", Label(index).empty() ? v->id : v->label),
                [self, vehicle] {
                    if (CostumeShopUI* t = self.Get()) t->ToggleInspection(false);
                    VehicleShopUI::showThisVehicle = vehicle;
                    if (ShopManager* m = ShopManager::instance.Get()) m->SetState(ShopManager::State::Vehicles);
                });
    }
    if (c->bonusCoins > 0 && bonusCoins) FillTab(count, bonusCoins, Translation::Format("costumes.coins", c->bonusCoins), nullptr);
    int effect = int(c->specialAbility);
    // Effects run from 1 to 4 while the tables start at 0, hence the minus one: effect 1 reads
    // entry 0 and effect 4 reads entry 3.
    if (effect > 0 && effect <= 4) {
        std::string text = Translation::Get(crashEffectNoteStrings[effect - 1]);
        std::string more = text + ". " + Translation::Get("costumes.effectdoubler");
        auto icon = size_t(effect - 1) < specialAbilities.size() ? specialAbilities[size_t(effect - 1)] : nullptr;
        FillTab(count, icon, text, [self, more] {
            if (CostumeShopUI* t = self.Get()) t->infoPopup.Show(more, {});
        });
    }
}

void CostumeShopUI::SetSpecialDiorama(int index) {
    for (auto& d : powerupDioramas) SetActive(d.Get(), false);
    const CostumeItemInfo* c = CostumeAt(index);
    int effect = c ? int(c->specialAbility) : 0;
    // Zero must be kept out: minus one it would wrap to a huge index. The hamster ball has its own
    // offset; the other effects share one.
    if (effect != 0)
        ShowDiorama(size_t(effect - 1), effect == int(CrashEffect::HamsterBall) ? hamsterballDisplayPos : powerupDisplayPos);
}

engine::Transform* CostumeShopUI::MakeDisplay(int index) {
    ItemPreviewSystem* previews = ItemPreviewSystem::instance.Get();
    const CostumeItemInfo* c = CostumeAt(index);
    if (!previews || !c) return nullptr;
    std::shared_ptr<engine::render::Material> silhouette;
    ShopManager* manager = ShopManager::instance.Get();
    // Just costumes of driver 0 can appear as silhouettes, and just while unowned with a secret
    // vehicle. The material goes in with the request for the display, whereas the vehicle tab
    // replaces materials afterwards.
    if (c->driver == 0 && manager && !Available(index))
        if (const VehicleInfo* v = c->bundledVehicle(); v && v->available_secret) silhouette = manager->secretMaterial;
    ItemPreviewObject* obj = previews->GetPreviewObject(ItemPreviewSystem::CostumeType(c->driver), index, silhouette);
    if (!obj) return nullptr;
    FaceCarousel(*obj, kCostumeFacing);
    return &obj->GetTransform();
}

void CostumeShopUI::Wear(const CostumeItemInfo& c) {
    GameData::SetCostume(c.driver, c.index);
    // The driver changes along with the costume, since a costume is stored per driver and would
    // not be seen while another driver is in play.
    GameData::SetDriver(c.driver);
    GameData::Save(false);
    UpdateState();
}

void CostumeShopUI::OnEquipClicked() {
    const CostumeItemInfo* c = CostumeAt(SelectedItem());
    if (!c || !Available(c->index)) return;
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    Wear(*c);
    Analytics::CostumeSelected(c->index);
}

void CostumeShopUI::OnPurchased(int index) {
    // The store grants the product; a costume sold with a vehicle comes with it.
    const CostumeItemInfo* c = CostumeAt(index);
    if (!c) return;
    // When the selected costume is sold under the same product, it is the one put on, so the
    // player ends up wearing what was on screen.
    if (CostumeAt(SelectedItem()) && ProductOf(SelectedItem()) == ProductOf(index)) c = CostumeAt(SelectedItem());
    Wear(*c);
}

void CostumeShopUI::OnCoinBuyClicked() {
    const CostumeItemInfo* c = CostumeAt(SelectedItem());
    if (!c || Available(c->index) || !c->GetCanPurchaseWithCoins()) return;
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    // Unlike the vehicle tab there is no confirmation and no early balance check; a shortage shows
    // up after the wait, from BuyCostumeWithCoins.
    CoinsForProductTransaction(c->index);
}

void CostumeShopUI::CoinsForProductTransaction(int costumeIndex) {
    isTransacting = true;
    EnableInteraction(false);
    TimedTransactionStatus(Translation::Get("iap.purchasing"), 3.5f);
    engine::Ref<CostumeShopUI> self(this);
    // Works as in the vehicle tab: the purchase happens after the wait, and not at all if the tab
    // has gone by then.
    AfterGameSeconds(*this, 3, [self, costumeIndex] {
        CostumeShopUI* t = self.Get();
        if (!t) return;
        t->isTransacting = false;
        if (!t->inTransition) t->EnableInteraction(true);
        const CostumeItemInfo* c = CostumeAt(costumeIndex);
        if (!c) return;
        CoinPurchaseResult result = BuyCostumeWithCoins(*c);
        if (result == CoinPurchaseResult::NotEnoughCoins)
            t->TimedTransactionStatus(Translation::Get("coinsforcars.notenough"), 2);
        else if (result == CoinPurchaseResult::Bought)
            t->TimedTransactionStatus(Translation::Get("iap.purchasesuccessful"), 2);
        else
            t->TimedTransactionStatus({}, 0);
        t->UpdateState();
    });
}

bool CostumeShopUI::HandleDeepLink(const std::string& path) {
    auto set = CostumeInfoSet::Instance();
    int index = set ? ParseItem(*set, path) : -1;
    if (index < 0) return false;
    showThisCostume = index;
    if (GameManager* gm = GameManager::instance.Get()) gm->LoadShop(int(ShopManager::State::Costume));
    return true;
}

void CostumeShopUI::RegisterDeeplinkHandlers() {
    DeepLinks::RegisterDeeplinkHandler("costume", [](const std::string& path, const auto&) { HandleDeepLink(path); });
}

// ================================================================ packs

void PackShopUI::Describe(engine::Fields<PackShopUI>& f) {
    // This tab does not build on ShopItemTab: it has its own list, index and carousel callbacks,
    // and changes to the shared tab do not reach it.
    f.Field("dragInput", &PackShopUI::dragInput);
    f.Field("previewRack", &PackShopUI::previewRack);
    f.Field("cameraRig", &PackShopUI::cameraRig);
    f.Field("packDiorama", &PackShopUI::packDiorama);
    f.Field("allPacksScreen", &PackShopUI::allPacksScreen);
    f.Operation("LoadPackDetails", &PackShopUI::LoadPackDetails);
}

void PackShopUI::Setup() {
    if (setupComplete) return;
    setupComplete = true;
    engine::SceneObject& root = Owner();
    namePlate = At<engine::ui::Text>(&root, "Item/Text");
    viewPackObj = root.Find("ViewPack");
    noPacksObj = root.Find("NoPacks");
    // Read once, on the first enable. Later openings show the same list, which is why the plate,
    // button and empty notice below can also be settled here once.
    packs = PurchasePacks::ValidPacks();  // titles translated
    engine::Ref<PackShopUI> self(this);
    Wire(&root, "ViewPack", [self] {
        if (PackShopUI* t = self.Get()) t->LoadPackDetails();
    });
    Initialize();
    bool has = SelectedPack() != nullptr;
    if (namePlate && namePlate->Owner().Parent()) namePlate->Owner().Parent()->SetActive(has);
    SetActive(viewPackObj.Get(), has);
    SetActive(noPacksObj.Get(), !has);
}

void PackShopUI::Initialize() {
    // The displays are copies this tab made, so it destroys them before forgetting them.
    for (auto& d : packDisplays)
        if (engine::SceneObject* o = d.Get()) engine::SceneObject::Destroy(o);
    packDisplays.assign(packs.size(), nullptr);
    engine::Ref<PackShopUI> self(this);
    // The rack pulls what it needs through these callbacks: the scroll position, and a display for
    // a given index. They must be in place before OnEnable focuses the rack on an item.
    if (ItemPreviewRack* rack = previewRack.Get())
        rack->Initialize(
            [self]() -> float {
                PackShopUI* t = self.Get();
                return t ? t->GetSetProgression() : 0;
            },
            [self](int i) -> engine::Transform* {
                PackShopUI* t = self.Get();
                return t ? t->GetItemObject(i) : nullptr;
            });
    if (SnapListController* drag = dragInput.Get()) {
        drag->onDirectionIncrement = [self](int direction) {
            PackShopUI* t = self.Get();
            return t && t->TryIndexCycle(direction);
        };
        drag->onFocusClick = [self] {
            if (PackShopUI* t = self.Get()) t->LoadPackDetails();
        };
    }
}

void PackShopUI::OnEnable() {
    Setup();
    // Each opening starts from the first pack, unlike the other tabs, which keep their position.
    packIndex = 0;
    bool has = SelectedPack() != nullptr;
    if (ItemPreviewRack* rack = previewRack.Get()) {
        rack->Owner().SetActive(has);
        if (has) rack->SetItemFocus(0);
    }
    SetActive(cameraRig.Get(), true);
    UpdateItemPlate();
}

void PackShopUI::OnDisable() {
    SetActive(cameraRig.Get(), false);
    if (ItemPreviewRack* rack = previewRack.Get()) rack->Owner().SetActive(false);
}

const PurchasePacks::Pack* PackShopUI::SelectedPack() const {
    // Null when there are no packs, as TryIndexCycle keeps the index inside the list. The pointer
    // goes into packs and is good as long as that list is not changed.
    return packIndex >= 0 && size_t(packIndex) < packs.size() ? &packs[size_t(packIndex)] : nullptr;
}

void PackShopUI::UpdateItemPlate() {
    if (auto* t = namePlate.Get()) t->SetText(SelectedPack() ? SelectedPack()->title : std::string());
}

std::string PackShopUI::PlateText() const { return namePlate ? namePlate->GetText() : std::string(); }

float PackShopUI::GetSetProgression() const {
    float drag = dragInput ? dragInput->progression() : 0;
    // The selected index plus the drag in progress: with pack 2 selected and a drag of -0.25 the
    // rack is drawn at 1.75.
    return drag + float(packIndex);
}

engine::Transform* PackShopUI::GetItemObject(int index) {
    if (index < 0 || size_t(index) >= packs.size() || !packDiorama) return nullptr;
    engine::SceneObject* copy = engine::Instantiate(*packDiorama, previewRack ? &previewRack->Owner() : &Owner());
    if (!copy) return nullptr;
    // Dressed with the pack's products before it is switched on below, so it does not appear with
    // the template's look.
    if (auto* preview = copy->GetComponent<PackPreviewObject>()) preview->Skin(packs[size_t(index)].productIDs);
    copy->SetActive(true);
    // Remembered so that Initialize can destroy the copy later.
    packDisplays[size_t(index)] = copy;
    return &copy->GetTransform();
}

bool PackShopUI::TryIndexCycle(int direction) {
    // With no packs the upper bound below would be -1, which std::clamp does not allow.
    if (packs.empty()) return false;
    int next = std::clamp(packIndex + direction, 0, int(packs.size()) - 1);
    // The list does not wrap round. With 3 packs and index 2, a step of +1 is clamped back to 2
    // and refused; the false result tells the carousel that nothing moved.
    if (next == packIndex) return false;
    packIndex = next;
    UpdateItemPlate();
    return true;
}

void PackShopUI::LoadPackDetails() {
    const PurchasePacks::Pack* pack = SelectedPack();
    if (!pack) return;
    AllPacksScreen* screen = allPacksScreen ? allPacksScreen.Get() : AllPacksScreen::instance.Get();
    // The pack is passed by product id rather than by index, so the two lists need not be in the
    // same order.
    if (screen) screen->GoToPack(pack->productId);
}

}  // namespace vg
