/*
 * Switches the shop between its tabs, builds the backdrop behind them and handles the ways in and
 * out. SetState is the central path: it refreshes the backdrop, turns on the chosen tab's object
 * and then rearranges the tab buttons and the prize button to match. The chosen tab, the return
 * mode and the theme to restore are shared statics, so OpenPackItem can set them ahead of the
 * screen change and OnEnable opens on whatever they hold. Back puts a swapped theme back and
 * returns home, while ExitShop reloads the main scene when the vehicle or costume was changed.
 */
#include "screens/shop/ShopManager.h"

#include <algorithm>
#include <limits>

#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "data/ThemeInfo.h"
#include "data/ThemeMapDatabase.h"
#include "data/VehicleInfo.h"
#include "engine/random/Random.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Template.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "run/AudioManager.h"
#include "run/Cutscene.h"
#include "run/GameManager.h"
#include "screens/menu/PrizeScreen.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/HUDManager.h"
#include "screens/shop/ShopTabs.h"
#include "services/Analytics.h"
#include "store/PackScreen.h"
#include "ui/BaseAsyncResourceImageLoader.h"
#include "ui/Fader.h"
#include "ui/Gamepad.h"
#include "ui/PopupDialog.h"
#include "world/WorldSection.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ShopManager, "ShopManager");
ENGINE_REGISTER_COMPONENT(ShopScene, "ShopScene");

void ShopScene::Start() { HUDManager::GoToScreen(HUDManager::ShopPanel); }

namespace {
// Indexed by the numeric value of State in SetState, so the order must follow the enum.
const char* const kStateNames[] = {"Neutral", "Vehicles", "Costume", "Packs"};

void SetActive(engine::SceneObject* o, bool on) {
    if (o) o->SetActive(on);
}
}  // namespace

void ShopManager::Describe(engine::Fields<ShopManager>& f) {
    f.Field("vehicleShop", &ShopManager::vehicleShop);
    f.Field("costumeShop", &ShopManager::costumeShop);
    f.Field("packShop", &ShopManager::packShop);
    f.Field("tabAnchors", &ShopManager::tabAnchors);
    f.Field("dioramaRoot", &ShopManager::dioramaRoot);
    f.Field("secretMaterial", &ShopManager::secretMaterial);
    f.Field("SkyRing", &ShopManager::SkyRing);
    f.Field("ownScene", &ShopManager::ownScene);
    // The cast picks the int overload, since SetState also has one that takes a State.
    f.Operation("SetState", static_cast<void (ShopManager::*)(int)>(&ShopManager::SetState));
    f.Operation("Back", &ShopManager::Back);
    f.Operation("ExitShop", &ShopManager::ExitShop);
    f.Operation("GoToPrizeScreen", &ShopManager::GoToPrizeScreen);
}

void ShopManager::ResetForTests() {
    instance = nullptr;
    state = State::Neutral;
    selectedTheme = 0;
    returnToMain = true;
    originalTheme = -1;
    exiting = false;
    onBack = nullptr;
    VehicleShopUI::showThisVehicle = -1;
    CostumeShopUI::showThisCostume = -1;
}

// An index outside the name table gives an empty string, which SetupSkyring takes as a sign to
// leave the ring's image alone.
std::string ShopManager::BackdropImageName(int themeIndex) {
    if (themeIndex < 0 || size_t(themeIndex) >= kBackdropNames.size()) return {};
    return "Backdrop_" + std::string(kBackdropNames[size_t(themeIndex)]);
}

// ---- life ----

void ShopManager::Awake() {
    instance = this;
    engine::ui::Canvas* canvas = Owner().GetComponentInParent<engine::ui::Canvas>(true);
    engine::SceneObject* root = canvas ? &canvas->Owner() : &Owner();
    screenControls = root->Find("ShopPanel/Main/Screens");
    prizeButtonObj = root->Find("ShopPanel/Main/PrizeWheelButton");
    if (canvas) canvasGroup = canvas->Owner().GetComponent<engine::ui::CanvasGroup>();
    // The click handlers stay subscribed for good, so they hold a Ref and resolve it at each click
    // instead of keeping a raw this pointer.
    engine::Ref<ShopManager> self(this);
    auto wire = [&](engine::SceneObject* o, std::function<void(ShopManager&)> fn) {
        if (auto* b = o ? o->GetComponent<engine::ui::Button>() : nullptr)
            b->onClick.SubscribeForever([self, fn] {
                if (ShopManager* m = self.Get()) fn(*m);
            });
    };
    engine::SceneObject* controls = screenControls.Get();
    wire(controls ? controls->FindChild("Return") : nullptr, [](ShopManager& m) {
        AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Button_Back);
        m.Back();
    });
    // Slot order matters: SwitchTabs matches slot i to the state numbered i + 1, so Vehicles,
    // Costumes and Packs must sit in slots 0, 1 and 2.
    tabButtons[0] = controls ? controls->FindChild("Vehicles") : nullptr;
    tabButtons[1] = controls ? controls->FindChild("Costumes") : nullptr;
    tabButtons[2] = controls ? controls->FindChild("Packs") : nullptr;
    wire(tabButtons[0].Get(), [](ShopManager& m) {
        AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
        m.SetState(State::Vehicles);
    });
    wire(tabButtons[1].Get(), [](ShopManager& m) {
        AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
        m.SetState(State::Costume);
    });
    wire(tabButtons[2].Get(), [](ShopManager& m) {
        AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
        m.SetState(State::Packs);
    });
    wire(prizeButtonObj.Get(), [](ShopManager& m) {
        AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
        m.GoToPrizeScreen();
    });
    // The sections under the diorama root serve as a template and stay switched off; SetUpDiorama
    // shows a copy of them.
    if (engine::SceneObject* d = dioramaRoot.Get()) {
        sectionsRoot = d->FindChild("DioramaSections");
        SetActive(sectionsRoot.Get(), false);
    }
}

void ShopManager::Start() { Setup(); }

// Runs once, from Start or from the first SetState, whichever comes first. OnEnable calls
// SetState, so the tabs are set up before one is switched on even if Start has not run yet. The
// flag is raised before the tabs are called, so a nested call returns at once.
void ShopManager::Setup() {
    if (setup) return;
    setup = true;
    if (auto* v = vehicleShop.Get()) v->Setup();
    if (auto* c = costumeShop.Get()) c->Setup();
}

void ShopManager::Update() {
    // An open popup or a pack screen that claims the back button takes priority, so one press does
    // not also leave the shop.
    if (Gamepad::GetButtonDown(Gamepad::Button::BACK) && !PopupDialog::AnInstanceIsActive() && !PackScreen::HoldsBack()) Back();
}

void ShopManager::OnEnable() {
    CommonScreen::ToggleDistances(false);
    selectedTheme = GetCurrentThemeIndex();
    exiting = false;
    // Remembers what was equipped on entry; ExitShop compares against it to tell whether the
    // player changed anything.
    if (GameData::IsLoaded()) {
        currentVehicleID = GameData::GetVehicle();
        currentCostumeID = GameData::GetCostume(GameData::GetDriver());
    }
    SetState(state);
}

void ShopManager::OnDisable() { onBack = nullptr; }

void ShopManager::OnDestroy() {
    // A newer manager may already have taken over instance in its Awake, so it is cleared only if
    // it still points here.
    if (instance.Get() == this) instance = nullptr;
    CleanUp();
}

// ---- tabs ----

void ShopManager::SetState(State newState) {
    if (!setup) Setup();
    SwitchTheme();
    // Stored before the calls below, because ResetTabs and ChangePrizeWheelButtonState both read
    // it.
    state = newState;
    // All tabs go off before one comes on, so choosing the tab already open also switches it off
    // and on again. Neutral matches no branch below and leaves all three off.
    PrepareStateChange(false);
    if (state == State::Costume) {
        if (auto* c = costumeShop.Get()) c->Owner().SetActive(true);
    } else if (state == State::Vehicles) {
        if (auto* v = vehicleShop.Get()) v->Owner().SetActive(true);
    } else if (state == State::Packs) {
        if (auto* p = packShop.Get()) p->Owner().SetActive(true);
    }
    ResetTabs();
    ChangePrizeWheelButtonState();
    Fader::FadeIn(0.5f, true, {});
    Analytics::OpenScreen(std::string(kStateNames[std::clamp(int(state), 0, kTabCount)]) + " shop");
}

void ShopManager::PrepareStateChange(bool frontEndOn) {
    if (auto* v = vehicleShop.Get()) v->Owner().SetActive(false);
    if (auto* c = costumeShop.Get()) c->Owner().SetActive(false);
    if (auto* p = packShop.Get()) p->Owner().SetActive(false);
    if (Cutscene* cut = Cutscene::instance.Get()) SetActive(cut->frontendCamera.Get(), frontEndOn);
}

// The open tab's own button is hidden. In Vehicles, state 1, slot 0 goes off and the other two
// come on; in Neutral, state 0, no slot matches and all are shown.
void ShopManager::SwitchTabs() {
    for (int i = 0; i < kTabCount; ++i) SetActive(tabButtons[size_t(i)].Get(), i + 1 != int(state));
}

// The visible buttons take the anchors in order (the last anchor takes any surplus); anchors left
// without a button are switched off, so a layout group holding them closes the gap.
void ShopManager::ResetTabs() {
    SwitchTabs();
    size_t placed = 0;
    for (auto& b : tabButtons) {
        engine::SceneObject* button = b.Get();
        if (!button || !button->ActiveInHierarchy() || tabAnchors.empty()) continue;
        // With two anchors and three visible buttons, the buttons go to anchors 0, 1 and 1. The
        // empty check above keeps the size minus one from wrapping around.
        engine::Transform* anchor = tabAnchors[std::min(placed, tabAnchors.size() - 1)].Get();
        ++placed;
        if (!anchor) continue;
        anchor->Owner().SetActive(true);
        button->GetTransform().SetParent(anchor, false);
        if (auto* r = dynamic_cast<engine::RectTransform*>(&button->GetTransform())) r->SetAnchoredPosition({0, 0});
    }
    for (size_t i = placed; i < tabAnchors.size(); ++i)
        if (engine::Transform* anchor = tabAnchors[i].Get()) anchor->Owner().SetActive(false);
}

// The button needs enough coins for a crate, visible screen controls and something left to win in
// the open tab's category; Packs and Neutral hide it. It reads both the state and the controls'
// visibility, so call it after changing either.
void ShopManager::ChangePrizeWheelButtonState() {
    engine::SceneObject* button = prizeButtonObj.Get();
    if (!button) return;
    bool show = GameData::IsLoaded() && GameData::GetTotalCoinCount() >= PrizeScreen::PRIZE_COST;
    engine::SceneObject* controls = screenControls.Get();
    show = show && controls && controls->ActiveInHierarchy();
    if (show) {
        if (state == State::Costume) show = !GameData::GetCostumesForCrates(0).empty();
        else if (state == State::Vehicles) show = !GameData::GetCarsForCrates(0).empty();
        else show = false;
    }
    button->SetActive(show);
}

// ---- the backdrop ----

void ShopManager::SwitchTheme() {
    SetUpDiorama();
    int current = ThemeInfo::currentIndex();
    // The diorama is rebuilt on every call, but the ring's image is reloaded only when the theme
    // index differs from the last one handled.
    if (LastLoadedTheme == -1 || LastLoadedTheme != current) {
        SetupSkyring();
        LastLoadedTheme = current;
    }
    // Back switches the root off, so a later visit has to switch it on again.
    SetActive(dioramaRoot.Get(), true);
}

void ShopManager::SetUpDiorama() {
    // Removes the previous copy first, so that repeated tab switches do not pile up dioramas under
    // the root.
    CleanUp();
    engine::SceneObject* templ = sectionsRoot.Get();
    engine::SceneObject* root = dioramaRoot.Get();
    if (!templ || !root) return;
    engine::SceneObject* copy = engine::Instantiate(*templ, root);
    if (!copy) return;
    copy->GetTransform().SetLocalPosition(templ->GetTransform().LocalPosition());
    copy->GetTransform().SetLocalRotation(templ->GetTransform().LocalRotation());
    sectionsRootCopy = copy;
    // A new seed for every section at every switch: the backdrop's props differ each time.
    for (WorldSection* section : copy->GetComponentsInChildren<WorldSection>(true))
        section->Generate(engine::Random::Range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // The template is kept off, so the copy is switched on explicitly, once its sections have been
    // generated.
    copy->SetActive(true);
    ++backdropBuilds;
}

// Does nothing when there is no copy, so SetUpDiorama, Back and OnDestroy can all call it freely.
// Sections are torn down while their objects still exist, and the copy is destroyed at once so
// that it does not overlap its replacement.
void ShopManager::CleanUp() {
    engine::SceneObject* copy = sectionsRootCopy.Get();
    if (!copy) return;
    for (WorldSection* section : copy->GetComponentsInChildren<WorldSection>(true)) section->TearDown();
    engine::SceneObject::DestroyImmediate(copy);
    sectionsRootCopy = nullptr;
}

void ShopManager::SetupSkyring() {
    engine::render::MeshRenderer* ring = SkyRing.Get();
    if (!ring) return;
    if (ring->SharedMaterial()) {
        std::string name = BackdropImageName(ThemeInfo::currentIndex());
        if (auto* loader = ring->Owner().GetComponent<DioramaBackgroundLoader>(); loader && !name.empty()) {
            loader->OverrideImageName = name;
            loader->Refresh();
            ++skyRingLoads;
        }
    }
    ring->Owner().SetActive(true);
}

// Returns a position in the theme map database, which is a different numbering from
// ThemeInfo::currentIndex(). A theme matches if it is the same object or has the same non-empty
// path. No match gives 0, the same result as the first location.
int ShopManager::GetCurrentThemeIndex() {
    auto db = ThemeMapDatabase::instance();
    auto current = ThemeInfo::current();
    if (!db || !current) return 0;
    for (int i = 0; i < db->Count(); ++i) {
        const MapLocation* loc = db->At(i);
        if (loc && loc->theme && (loc->theme.get() == current.get() ||
                                  (!current->Path().empty() && loc->theme->Path() == current->Path())))
            return i;
    }
    return 0;
}

// ---- leaving ----

void ShopManager::Back() {
    // Called before the screen change, because OnDisable clears onBack.
    if (returnToMain && onBack) onBack();
    // Undoes the theme swap made by OpenPackItem; -1 means there is nothing to restore.
    if (originalTheme >= 0) {
        ThemeInfo::SetTheme(originalTheme);
        originalTheme = -1;
    }
    SetActive(dioramaRoot.Get(), false);
    CleanUp();
    PrepareStateChange(true);
    exiting = true;
    Fader::FadeIn(0.15f, true, {});
    HUDManager::GoToScreen(HUDManager::Home);
    GameManager* gm = GameManager::instance.Get();
    if (returnToMain && gm) gm->ShowVehicle();
    // Reset only after the checks above have used it, so that the next visit starts with the
    // ordinary return behaviour.
    returnToMain = true;
    if (ownScene && gm) gm->GoToScene(GameManager::MAIN_SCENE, true, false, false);
}

void ShopManager::ExitShop() {
    exiting = true;
    // Without loaded game data this is false, so the exit takes the scene change below instead of
    // the quick route through Back.
    bool unchanged = GameData::IsLoaded() && GameData::GetVehicle() == currentVehicleID &&
                     GameData::GetCostume(GameData::GetDriver()) == currentCostumeID;
    if (returnToMain && unchanged) {
        Back();
        return;
    }
    // Reached with returnToMain false when the shop was opened for a pack item; the theme on show
    // then becomes the stored preference instead of being rolled back.
    if (!returnToMain) ThemeInfo::SetThemePreference(ThemeInfo::currentIndex());
    if (GameManager* gm = GameManager::instance.Get()) gm->GoToScene(GameManager::MAIN_SCENE, true, true, false);
}

void ShopManager::GoToPrizeScreen() {
    PrepareStateChange(false);
    exiting = true;
    Fader::FadeIn(0.15f, true, {});
    HUDManager::GoToScreen(HUDManager::Prize);
}

void ShopManager::ShowCommonUI(bool show) {
    // The controls change first, because the prize button's visibility depends on whether they are
    // active. When showing, ResetTabs turns the tab buttons back on after an earlier hide.
    SetActive(screenControls.Get(), show);
    ChangePrizeWheelButtonState();
    if (show) {
        ResetTabs();
    } else {
        for (auto& t : tabButtons) SetActive(t.Get(), false);
    }
}

void ShopManager::EnableInteraction(bool on) {
    if (auto* g = canvasGroup.Get()) g->interactable = on;
}

void ShopManager::OpenPackItem(int shopState, int itemIndex, const std::string& /*packID*/, bool returnToMainMenu) {
    // An index outside the catalogue would open the shop on nothing: ignored.
    if (shopState != 0) {
        auto costumes = CostumeInfoSet::Instance();
        if (!costumes || !costumes->GetData(itemIndex)) return;
    } else {
        auto vehicles = VehicleInfoSet::Instance();
        if (!vehicles || !vehicles->GetData(itemIndex)) return;
    }
    // Taken before the callback below can change the theme, so Back has the right one to return
    // to.
    originalTheme = ThemeInfo::currentIndex();
    // The callback captures plain values and works on statics, so it does not depend on a
    // ShopManager existing when it runs.
    Fader::FadeOut(0, true, [shopState, itemIndex, returnToMainMenu] {
        returnToMain = returnToMainMenu;
        State next = State::Vehicles;
        int location = 0;
        if (shopState != 0) {
            CostumeShopUI::showThisCostume = itemIndex;
            next = State::Costume;
            auto costumes = CostumeInfoSet::Instance();
            if (const CostumeItemInfo* c = costumes ? costumes->GetData(itemIndex) : nullptr) location = c->set;
        } else {
            VehicleShopUI::showThisVehicle = itemIndex;
            auto vehicles = VehicleInfoSet::Instance();
            if (const VehicleInfo* v = vehicles ? vehicles->GetData(itemIndex) : nullptr) location = v->set;
        }
        selectedTheme = location;
        auto db = ThemeMapDatabase::instance();
        const MapLocation* loc = db ? db->At(location) : nullptr;
        // The item's set is a position in the map database, while SetTheme takes a catalogue
        // index, so the location's theme is converted. A missing location gives -1 and leaves the
        // theme as it is.
        int themeIndex = loc ? ThemeMapDatabase::CatalogueIndexOf(loc->theme.get()) : -1;
        if (themeIndex >= 0 && themeIndex != ThemeInfo::currentIndex()) ThemeInfo::SetTheme(themeIndex);
        // Must be set before the screen change, since OnEnable opens the tab named by state.
        state = next;
        HUDManager::GoToScreen(HUDManager::ShopPanel);
        onBack = [] {};
    });
}

// Keeps the order of the given IDs, including repeats, and drops those that are not in the
// catalogue or belong to another driver.
std::vector<int> ShopManager::GetCostumesForDriver(int driver, const std::vector<int>& costumeIDs) {
    std::vector<int> out;
    auto costumes = CostumeInfoSet::Instance();
    if (!costumes) return out;
    for (int id : costumeIDs)
        if (const CostumeItemInfo* c = costumes->GetData(id); c && c->driver == driver) out.push_back(id);
    return out;
}

}  // namespace vg
