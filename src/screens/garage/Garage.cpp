/*
 * Runs a panel with two carousels, one of unlocked vehicles and one of unlocked costumes.
 * GarageManager::SetState switches both carousels off and at most one on; being enabled makes an
 * ItemGarage set itself up if needed, focus an item and refresh its plate, buttons and bookmarks.
 * Each ItemGarage works on `items`, a list of catalogue indexes from Collect, while `position`,
 * `displays` and the bookmark targets count places in that list. VehicleGarage and CostumeGarage
 * supply the order, the set, the name and the meaning of equipping. The static `exiting` flag
 * tells a carousel being disabled whether its preview racks still have to be put away.
 */
#include "screens/garage/Garage.h"

#include <algorithm>
#include <cmath>

#include <glm/trigonometric.hpp>

#include "core/BridgeScene.h"
#include "core/StartScreen.h"
#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "data/ThemeMapDatabase.h"
#include "data/VehicleInfo.h"
#include "engine/anim/Animator.h"
#include "engine/input/Screen.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/render/Texture.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "screens/garage/GarageShowcase.h"
#include "screens/items/ItemPreview.h"
#include "screens/items/ItemPreviewObject.h"
#include "screens/run/HUDManager.h"
#include "services/Analytics.h"
#include "ui/Fader.h"
#include "ui/ScrollItemFocus.h"
#include "ui/ChildParts.h"
#include "ui/SnapListController.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(GarageManager, "GarageManager");
ENGINE_REGISTER_COMPONENT(VehicleGarage, "VehicleGarage");
ENGINE_REGISTER_COMPONENT(CostumeGarage, "CostumeGarage");

namespace {
// Indexed by the value of GarageManager::State, so the order here must follow the enum.
const char* const kStateNames[] = {"Neutral", "Vehicles", "Costumes"};
constexpr float kVehicleFacing = 215;  // yaw of a display on the carousel, degrees
constexpr float kCostumeFacing = 200;
// FitCamera turns this width into a vertical angle for the current screen shape; the next constant
// is the floor for that result.
constexpr float kCarouselWidthFov = 50;  // degrees across the screen
constexpr float kCarouselMinFov = 36;    // degrees up the screen

using parts::At;
using parts::SetActive;
using parts::Wire;
// The world theme of map location `set` (items are grouped by the place of the map they belong to).
std::shared_ptr<GruvelThemeInfo> Location(int set) {
    // Null for a set outside the map. Callers count on this for the set numbered one past the last
    // location, and then use the manager's extra icon and colour.
    auto map = ThemeMapDatabase::instance();
    if (!map || set < 0 || set >= map->Count()) return nullptr;
    return map->content[size_t(set)].theme;
}
std::shared_ptr<engine::ui::Sprite> Icon(const std::string& path) {
    // An empty, invalid or absent path gives null, and callers then leave the image as it is.
    if (path.empty() || !engine::Resources::IsValidPath(path) || !engine::Resources::Exists(path)) return nullptr;
    auto sprite = engine::Resources::Load<engine::render::Sprite>(path);
    return sprite ? engine::ui::ToUiSprite(*sprite) : nullptr;
}
}  // namespace

// ---- the frame ----

void GarageManager::Describe(engine::Fields<GarageManager>& f) {
    f.Field("vehicleGarage", &GarageManager::vehicleGarage);
    f.Field("costumeGarage", &GarageManager::costumeGarage);
    f.Field("extraSetIcon", &GarageManager::extraSetIcon);
    f.Field("extraSetColor", &GarageManager::extraSetColor);
    // SetState is overloaded, so the cast picks the int version for the operation table.
    f.Operation("SetState", static_cast<void (GarageManager::*)(int)>(&GarageManager::SetState));
    f.Operation("Exit", &GarageManager::Exit);
    f.Operation("UpdateCoins", &GarageManager::UpdateCoins);
}

void GarageManager::Awake() {
    instance = this;
    GarageShowcase::Apply();
    engine::ui::Canvas* canvas = Owner().GetComponentInParent<engine::ui::Canvas>(true);
    // The paths below are looked up from the canvas object, or from this object when there is no
    // canvas above it.
    engine::SceneObject* root = canvas ? &canvas->Owner() : &Owner();
    screenControls = root->Find("GaragePanel/Main/Screens");
    if (engine::SceneObject* c = root->Find("GaragePanel/Main/Coins/Text")) coinsLabel = c->GetComponent<engine::ui::Text>();
    if (canvas) canvasGroup = canvas->Owner().GetComponent<engine::ui::CanvasGroup>();
    // The handlers hold a Ref and test it at each click, so a click that comes after the component
    // is gone does nothing.
    engine::Ref<GarageManager> self(this);
    engine::SceneObject* controls = screenControls.Get();
    Wire(controls, "Home", [self] {
        if (GarageManager* m = self.Get()) m->Exit(false);
    });
    const char* names[] = {"Vehicles", "Costumes"};
    // Button i selects State i + 1, since Neutral takes 0: "Costumes" is button 1 and state 2. The
    // names must keep the enum's order.
    for (int i = 0; i < 2; ++i) {
        tabButtons[size_t(i)] = controls ? controls->FindChild(names[i]) : nullptr;
        Wire(controls, names[i], [self, i] {
            if (GarageManager* m = self.Get()) {
                AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
                m->SetState(State(i + 1));
            }
        });
    }
}

void GarageManager::OnDestroy() {
    // Another manager may have taken over `instance` in its Awake; it must not be cleared then.
    if (instance.Get() == this) instance = nullptr;
}

// Prepares both carousels, also the one that is not showing. One that was enabled earlier has
// already run Setup, which then returns at once.
void GarageManager::Start() {
    if (setup) return;
    setup = true;
    for (auto* g : {vehicleGarage.Get(), costumeGarage.Get()})
        if (g) g->Setup();
}

void GarageManager::OnEnable() {
    // Cleared before SetState, because SetState disables the carousels and their OnDisable keeps
    // the racks up while `exiting` is set. The static `state` then brings back the tab last shown.
    exiting = false;
    SetState(state);
}

void GarageManager::SetState(State newState) {
    state = newState;
    // Both go off before one comes on, so the old carousel puts its racks away before the new one
    // shows its own. Neutral leaves both off.
    for (auto* g : {vehicleGarage.Get(), costumeGarage.Get()})
        if (g) g->Owner().SetActive(false);
    if (state == State::Costumes) {
        if (auto* g = costumeGarage.Get()) g->Owner().SetActive(true);
    } else if (state == State::Vehicles) {
        if (auto* g = vehicleGarage.Get()) g->Owner().SetActive(true);
    }
    ShowTabs();
    Fader::FadeIn(0.5f, true, {});
    // The clamp keeps the name lookup inside the table, as the int overload accepts any number.
    Analytics::OpenScreen(std::string(kStateNames[std::clamp(int(state), 0, 2)]) + " garage");
}

void GarageManager::ShowTabs() {
    // Hides the button of the tab already open: in state 2 button 1 is hidden and button 0 shown.
    // Neutral shows both.
    for (int i = 0; i < 2; ++i) SetActive(tabButtons[size_t(i)].Get(), i + 1 != int(state));
}

bool GarageManager::TabShown(int tab) const {
    engine::SceneObject* t = tab >= 0 && tab < 2 ? tabButtons[size_t(tab)].Get() : nullptr;
    return t && t->ActiveSelf();
}

void GarageManager::Exit(bool /*quickStart*/) {
    // The carousels are disabled before `exiting` is set, so their OnDisable still puts the
    // preview racks away.
    for (auto* g : {vehicleGarage.Get(), costumeGarage.Get()})
        if (g) g->Owner().SetActive(false);
    exiting = true;
    Fader::FadeIn(0.15f, true, {});
    HUDManager::GoToScreen(HUDManager::Start);
}

void GarageManager::ShowCommonUI(bool show) {
    SetActive(screenControls.Get(), show);
    // The label's parent is switched, which takes everything grouped with the number along with
    // it.
    if (auto* c = coinsLabel.Get(); c && c->Owner().Parent()) c->Owner().Parent()->SetActive(show);
    // Showing goes through ShowTabs so that the open tab's button stays hidden; hiding has no such
    // exception.
    if (show) ShowTabs();
    else
        for (auto& t : tabButtons) SetActive(t.Get(), false);
}

void GarageManager::EnableInteraction(bool on) {
    if (auto* g = canvasGroup.Get()) g->interactable = on;
}

void GarageManager::UpdateCoins() {
    if (auto* c = coinsLabel.Get()) c->SetText(std::to_string(GameData::GetTotalCoinCount()));
}

// ---- a carousel ----

void ItemGarage::Describe(engine::Fields<ItemGarage>& f) {
    f.Field("dragInput", &ItemGarage::dragInput);
    f.Field("previewRack", &ItemGarage::previewRack);
    f.Field("cameraRig", &ItemGarage::cameraRig);
    f.Field("scrollFocus", &ItemGarage::scrollFocus);
    f.Field("bookmarkRootObj", &ItemGarage::bookmarkRootObj);
    f.Field("bookmarkTabObj", &ItemGarage::bookmarkTabObj);
    f.Operation("InspectItem", &ItemGarage::InspectItem);
    f.Operation("StopInspection", &ItemGarage::StopInspection);
    f.Operation("OnEquipClicked", &ItemGarage::OnEquipClicked);
    f.Operation("OnPlayClicked", &ItemGarage::OnPlayClicked);
}

void ItemGarage::Awake() {}

// Locations run from 0 to this count minus one. A set equal to the count is the extra one without
// a theme, and without a map every set is treated that way.
int ItemGarage::LocationCount() const {
    auto map = ThemeMapDatabase::instance();
    return map ? map->Count() : 0;
}

void ItemGarage::FitCamera() {
    // The carousel shows about the same width of the stage on every screen shape.
    engine::SceneObject* rig = cameraRig.Get();
    auto* cam = rig ? rig->GetComponentInChildren<engine::render::Camera>(true) : nullptr;
    int w = engine::Screen::Width(), h = engine::Screen::Height();
    // A zero width or height would spoil the aspect division, so the camera keeps its field of
    // view.
    if (!cam || w <= 0 || h <= 0) return;
    float aspect = float(w) / float(h);
    // Converts the fixed horizontal angle to the vertical one the camera takes: tan(vertical / 2)
    // = tan(25 degrees) / aspect. At 4:3 this gives about 38.5 degrees; at 16:9 it gives about
    // 29.4, and the floor of 36 applies instead.
    float vertical = 2 * std::atan(std::tan(glm::radians(kCarouselWidthFov) * 0.5f) / aspect);
    cam->fieldOfView = std::max(kCarouselMinFov, glm::degrees(vertical));
}

void ItemGarage::Setup() {
    // Both GarageManager::Start and OnEnable call this. A second pass would wire the buttons again
    // and add every bookmark twice.
    if (setupComplete) return;
    setupComplete = true;
    FitCamera();
    engine::SceneObject& root = Owner();
    FindCarouselParts();
    actionObjs[Equip] = root.Find("Actions/Equip");
    actionObjs[Play] = root.Find("Actions/Play");
    engine::Ref<ItemGarage> self(this);
    Wire(&root, "Actions/Play", [self] {
        if (ItemGarage* g = self.Get()) g->OnPlayClicked();
    });
    Wire(&root, "Actions/Equip", [self] {
        if (ItemGarage* g = self.Get()) g->OnEquipClicked();
    });
    Initialize();
    // ShowThis returns a reference to the subclass's static, so this writes it. An index requested
    // before the first setup is kept; only the initial -1 is replaced by the item in use.
    if (ShowThis() < 0) ShowThis() = InUse();
}

void ItemGarage::Initialize() {
    items = Collect();
    // Runs parallel to `items` and starts out null. GetItemObject stores into it by position, so
    // it needs its full size before the carousel asks for objects.
    displays.assign(items.size(), nullptr);
    ConnectCarousel();
    engine::Ref<ItemGarage> self(this);
    // The bookmark strip: one tab per location present, each jumping to its first item.
    bookmarkTabs.clear();
    if (ScrollItemFocus* strip = scrollFocus.Get()) strip->ResetItems();
    engine::SceneObject* templ = bookmarkTabObj.Get();
    // The template stays hidden and only its copies are shown, which is why each copy is activated
    // at the end of the loop.
    if (templ) templ->SetActive(false);
    GarageManager* manager = GarageManager::instance.Get();
    int last = -1;
    for (size_t p = 0; p < items.size() && templ; ++p) {
        int set = SetOf(items[p]);
        // Relies on Collect returning sets in rising order: items of sets 0, 0, 2, 2, 3 give tabs
        // for 0, 2 and 3. In an unsorted list a lower set after a higher one would get no tab.
        if (set <= last) continue;
        last = set;
        engine::SceneObject* tab = engine::Instantiate(*templ, templ->Parent());
        tab->SetName("Bookmark" + std::to_string(set));
        auto theme = set < LocationCount() ? Location(set) : nullptr;
        // The colour comes from the location, else from the manager's extra set, else from a fixed
        // grey.
        engine::Color tint = theme ? theme->themeIconBGColor : manager ? manager->extraSetColor : engine::Color{0.5f, 0.5f, 0.6f, 1};
        auto icon = theme ? Icon(theme->themeIcon) : manager ? manager->extraSetIcon : nullptr;
        if (auto* bg = At<engine::ui::Image>(tab, "BG")) bg->SetColor(tint);
        if (auto* i = At<engine::ui::Image>(tab, "BG/Icon"); i && icon) i->SetSprite(icon);
        if (auto* t = At<engine::ui::Text>(tab, "BG/Text")) t->SetText(theme ? Translation::Get(theme->themeUIname) : "");
        // A position in `items`, not a catalogue index; GoToBookmark assigns it to `position` as
        // it is.
        int first = int(p);
        if (auto* b = tab->GetComponent<engine::ui::Button>())
            b->onClick.SubscribeForever([self, set, first] {
                if (ItemGarage* g = self.Get()) g->GoToBookmark(set, first);
            });
        tab->SetActive(true);
        // The tab joins this list and the strip in the same step, so both use the same index.
        // OnEnable and GoToBookmark pass their index in this list to the strip.
        bookmarkTabs.push_back(BookmarkTab{set, false, tab->GetComponent<engine::Animator>()});
        if (ScrollItemFocus* strip = scrollFocus.Get()) strip->AddItem(tab->GetTransform(), true);
    }
}

void ItemGarage::OnEnable() {
    // The carousel may be enabled before GarageManager::Start has prepared it.
    Setup();
    FocusRequested(ShowThis());
    if (!items.empty()) {
        int set = SetOf(items[size_t(position)]);
        for (size_t t = 0; t < bookmarkTabs.size(); ++t)
            if (bookmarkTabs[t].index == set)
                if (ScrollItemFocus* strip = scrollFocus.Get()) strip->SetIndex(int(t), false);
    }
    // Fitted again on every showing, since the screen shape may differ from the one at setup.
    FitCamera();
    if (ItemPreviewRack* rack = previewRack.Get()) {
        rack->Owner().SetActive(true);
        rack->SetItemFocus(position);
    }
    SetActive(cameraRig.Get(), true);
    UpdateState();
}

void ItemGarage::OnDisable() {
    // While leaving, the racks have already been dealt with: Exit disables the carousels before
    // raising the flag, and OnExit puts the racks away itself.
    if (GarageManager::exiting) return;
    DisablePreviewRacks();
}

// Turns a position into the preview object for its item and remembers it in `displays`. Null comes
// back for a position out of range, without a preview system, or when that system has no object
// for the item.
engine::Transform* ItemGarage::GetItemObject(int index) {
    if (index < 0 || size_t(index) >= items.size()) return nullptr;
    ItemPreviewSystem* previews = ItemPreviewSystem::instance.Get();
    if (!previews) return nullptr;
    int item = items[size_t(index)];
    ItemPreviewObject* obj = previews->GetPreviewObject(Kind(item), item);
    if (!obj) return nullptr;
    if (auto* t = dynamic_cast<TurntablePreviewObject*>(obj)) {
        // Turned to face the carousel's camera; the garage keeps its displays while it lives.
        float rest = Kind(item) == ItemPreviewSystem::ItemType::Vehicle ? kVehicleFacing : kCostumeFacing;
        // The rest angle and the present rotation are set to the same yaw, so the display starts
        // at rest. Interaction stays off until InspectItem turns it on for the item in focus.
        t->SetRestAngle(rest);
        obj->GetTransform().SetLocalEulerAngles({0, rest, 0});
        t->SetInteractible(false);
    }
    displays[size_t(index)] = obj;
    // Kinematic bodies are not moved by gravity or contacts, so the display stays where the
    // carousel puts it.
    for (auto* body : obj->Owner().GetComponentsInChildren<engine::Rigidbody>(true)) body->SetIsKinematic(true);
    return &obj->GetTransform();
}

engine::SceneObject* ItemGarage::Display(int p) const {
    // Also null for a valid position whose object GetItemObject has not stored yet.
    return p >= 0 && size_t(p) < displays.size() && displays[size_t(p)] ? &displays[size_t(p)]->Owner() : nullptr;
}

void ItemGarage::UpdateState() {
    // With no items `position` points at nothing, so the plate and the actions are hidden before
    // anything is indexed.
    if (items.empty()) {
        SetActive(itemPlateObj.Get(), false);
        SetActive(actionSetObj.Get(), false);
        return;
    }
    int item = items[size_t(position)];
    int set = SetOf(item);
    if (auto* n = itemName.Get()) n->SetText(Name(item));
    if (auto* icon = itemSetIcon.Get()) {
        auto theme = set < LocationCount() ? Location(set) : nullptr;
        GarageManager* manager = GarageManager::instance.Get();
        auto sprite = theme ? Icon(theme->themeIcon) : manager ? manager->extraSetIcon : nullptr;
        if (sprite) icon->SetSprite(sprite);
    }
    // The item in use offers Play and every other item Equip, so equipping turns the button into
    // Play at the next update.
    SetActionState(item == InUse() ? Play : Equip);
    // Moving within one set leaves the tab animations alone. `lastSet` begins at -1, so the first
    // update sets them.
    if (set != lastSet) SetBookmarkFocus(set);
}

void ItemGarage::SetBookmarkFocus(int set) {
    for (BookmarkTab& tab : bookmarkTabs)
        if (engine::Animator* a = tab.animator.Get()) {
            bool on = tab.index == set;
            a->SetBool("Active", on);
            a->Play(on ? "Active" : "Inactive");
        }
    lastSet = set;
}

void ItemGarage::SetActionState(int action) {
    // Shows at most one button; None matches neither and hides both.
    SetActive(actionObjs[Equip].Get(), action == Equip);
    SetActive(actionObjs[Play].Get(), action == Play);
}

bool ItemGarage::ActionShown(Action a) const {
    engine::SceneObject* o = a >= 0 && a < ACTION_COUNT ? actionObjs[size_t(a)].Get() : nullptr;
    return o && o->ActiveSelf();
}

void ItemGarage::GoToBookmark(int set, int first) {
    // The position was captured when the tab was built, so it is checked against the list before
    // use.
    if (first < 0 || size_t(first) >= items.size()) return;
    position = first;
    for (size_t t = 0; t < bookmarkTabs.size(); ++t)
        if (bookmarkTabs[t].index == set)
            if (ScrollItemFocus* strip = scrollFocus.Get()) strip->SetIndex(int(t), false);
    UpdateState();
}

void ItemGarage::InspectItem() {
    // A second call while inspecting changes nothing, and an empty list has nothing to inspect.
    if (items.empty() || inspecting) return;
    inspecting = true;
    GarageManager* manager = GarageManager::instance.Get();
    if (manager) manager->ShowCommonUI(false);
    if (auto* t = dynamic_cast<TurntablePreviewObject*>(displays[size_t(position)].Get())) t->SetInteractible(true);
    // Pausing the drag and hiding the bookmarks keeps `position` still, so StopInspection reaches
    // the same turntable to switch its interaction off.
    if (SnapListController* d = dragInput.Get()) d->pause = true;
    SetActive(itemPlateObj.Get(), false);
    SetActive(actionSetObj.Get(), false);
    SetActive(bookmarkRootObj.Get(), false);
    // Leaves just the inspected display visible. Positions without an object yet are skipped.
    for (size_t p = 0; p < displays.size(); ++p)
        if (ItemPreviewObject* d = displays[p].Get()) d->Owner().SetActive(int(p) == position);
    SetActive(inspectObj.Get(), false);
    SetActive(stopInspectObj.Get(), true);
}

// Undoes InspectItem step by step; whatever is hidden or paused there has to be restored here too.
void ItemGarage::StopInspection() {
    if (!inspecting) return;
    inspecting = false;
    if (GarageManager* manager = GarageManager::instance.Get()) manager->ShowCommonUI(true);
    if (auto* t = dynamic_cast<TurntablePreviewObject*>(displays[size_t(position)].Get())) t->SetInteractible(false);
    if (SnapListController* d = dragInput.Get()) d->pause = false;
    SetActive(itemPlateObj.Get(), true);
    SetActive(actionSetObj.Get(), true);
    SetActive(bookmarkRootObj.Get(), true);
    for (auto& d : displays)
        if (ItemPreviewObject* o = d.Get()) o->Owner().SetActive(true);
    SetActive(inspectObj.Get(), true);
    SetActive(stopInspectObj.Get(), false);
}

void ItemGarage::OnEquipClicked() {
    if (items.empty()) return;
    // A refused item leaves the buttons as they are.
    if (EquipItem(items[size_t(position)])) UpdateState();
}

void ItemGarage::OnExit() {
    DisablePreviewRacks();
    // Set after the racks are put away, so the OnDisable that follows does not do it again. The
    // next scene is loaded from the fade's callback.
    GarageManager::exiting = true;
    GameManager::ConfigureNextScene(true);
    StartScreen::quickStart = true;
    inTransition = true;
    Fader::FadeOut(0.25f, true, [] { BridgeScene::LoadNext(1); });
}

// ---- vehicles ----

std::vector<int> VehicleGarage::Collect() const {
    std::vector<int> out;
    auto set = VehicleInfoSet::Instance();
    if (!set) return out;
    // The bound is inclusive to take in the extra set after the last location. Within a set come
    // plain, premium, then special vehicles, each group in catalogue order, and locked ones are
    // left out.
    for (int s = 0; s <= LocationCount(); ++s)
        for (int tier = 0; tier < 3; ++tier)
            for (const VehicleInfo& v : set->data) {
                // Special outranks premium: a vehicle with both marks is tier 2 and is listed
                // once.
                int t = v.special ? 2 : v.premium ? 1 : 0;
                if (v.set == s && t == tier && GameData::GetVehicleUnlocked(v.index)) out.push_back(v.index);
            }
    return out;
}

int VehicleGarage::SetOf(int index) const {
    auto set = VehicleInfoSet::Instance();
    const VehicleInfo* v = set ? set->GetData(index) : nullptr;
    // An unknown index counts as set 0.
    return v ? v->set : 0;
}

int VehicleGarage::InUse() const { return GameData::GetVehicle(); }

std::string VehicleGarage::Name(int index) const {
    auto set = VehicleInfoSet::Instance();
    const VehicleInfo* v = set ? set->GetData(index) : nullptr;
    return v ? (v->label.empty() ? v->id : v->label) : std::string();
}

bool VehicleGarage::EquipItem(int index) {
    // The list holds unlocked vehicles, but equipping asks the separate question of availability,
    // so a listed vehicle can still be refused.
    if (!GameData::GetVehicleAvailable(index)) return false;
    GameData::CancelTrial();
    GameData::SetVehicle(index);
    GameData::Save(false);
    Analytics::VehicleSelected(index);
    return true;
}

// ---- costumes ----

std::vector<int> CostumeGarage::Collect() const {
    std::vector<int> out;
    auto set = CostumeInfoSet::Instance();
    if (!set) return out;
    int sets = int(set->sets.size());
    // Here the bound comes from the costume sets, not the map, again with one extra set at the
    // end. Both drivers' costumes share the list.
    for (int s = 0; s <= sets; ++s)
        for (const CostumeItemInfo& c : set->data)
            if (c.set == s && GameData::GetCostumeUnlocked(c.index)) out.push_back(c.index);
    return out;
}

int CostumeGarage::SetOf(int index) const {
    auto set = CostumeInfoSet::Instance();
    const CostumeItemInfo* c = set ? set->GetData(index) : nullptr;
    return c ? c->set : 0;
}

// Only the current driver's costume counts, so the costume set for the other driver still offers
// Equip.
int CostumeGarage::InUse() const { return GameData::GetCostume(GameData::GetDriver()); }

ItemPreviewSystem::ItemType CostumeGarage::Kind(int index) const {
    auto set = CostumeInfoSet::Instance();
    // The kind depends on the costume's driver, so it can change from item to item; an absent
    // catalogue falls back to driver 0.
    return ItemPreviewSystem::CostumeType(set ? set->GetDriver(index) : 0);
}

std::string CostumeGarage::Name(int index) const {
    auto set = CostumeInfoSet::Instance();
    const CostumeItemInfo* c = set ? set->GetData(index) : nullptr;
    return c ? c->label() : std::string();
}

bool CostumeGarage::EquipItem(int index) {
    if (!GameData::GetCostumeAvailable(index)) return false;
    auto set = CostumeInfoSet::Instance();
    const CostumeItemInfo* c = set ? set->GetData(index) : nullptr;
    if (!c) return false;
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    // The costume is stored under its own driver, who then becomes the current one. Without the
    // second call InUse would go on reporting the previous driver's costume.
    GameData::SetCostume(c->driver, index);
    GameData::SetDriver(c->driver);
    GameData::Save(false);
    return true;
}

}  // namespace vg
