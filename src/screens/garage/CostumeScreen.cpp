/*
 * Runs the costume tab: it groups the current driver's costumes into sets, dresses one of two
 * dolls in the selected costume, and handles equipping and buying. GenerateData builds the sets
 * and picks a position, and UpdateState then redraws everything for the costume at `setIndex` and
 * `itemIndex`, including the doll through UpdateCostumeDoll. Button handlers and store callbacks
 * change GameData first and call UpdateState afterwards. `lastSet` and `lastItem` carry the
 * position across rebuilds, `showThisCostume` carries a request from outside, and `isTransacting`
 * spans a coin purchase from the click to its result.
 */
#include "screens/garage/CostumeScreen.h"

#include <cctype>

#include "core/Global.h"
#include "core/Translation.h"
#include "data/CollectionInfo.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "run/Costume.h"
#include "screens/garage/StageProps.h"
#include "screens/garage/VehicleScreen.h"
#include "screens/items/ItemPreviewObject.h"
#include "screens/items/Pivot.h"
#include "screens/menu/CustomizationManager.h"
#include "services/Analytics.h"
#include "services/DeepLinks.h"
#include "store/CoinPurchase.h"
#include "store/TransactionStatus.h"
#include "ui/CoinBlinger.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CostumeScreen, "CostumeScreen");

namespace {
constexpr float kCoinPurchaseWait = 3;  // seconds of game time
constexpr float kStatusTime = 2;
const char* const kTrailNames[] = {"Christmas", "Pumpkins"};

void Play(AudioManager::SoundType s) { AudioManager::PlaySoundEffect(s); }
}  // namespace

void CostumeScreen::Describe(engine::Fields<CostumeScreen>& f) {
    f.Field("driverModels", &CostumeScreen::driverModels);
    f.Field("specialAbilities", &CostumeScreen::specialAbilities);
    f.Field("objectTrails", &CostumeScreen::objectTrails);
    f.Field("wardrobeIcon", &CostumeScreen::wardrobeIcon);
    f.Field("viewPack", &CostumeScreen::viewPack);
    f.Field("packIcon", &TabSelectionScreen::packIcon);
    f.Operation("GoToPack", &TabSelectionScreen::GoToPack);
    f.Field("grayscale", &CostumeScreen::grayscale);
    f.Field("costumeProps", &CostumeScreen::costumeProps);
    f.Operation("MoveIndex", &TabSelectionScreen::MoveIndex);
    f.Operation("ToHome", &TabSelectionScreen::ToHome);
    f.Operation("OnPlayClicked", &CostumeScreen::OnPlayClicked);
    f.Operation("OnEquipClicked", &CostumeScreen::OnEquipClicked);
    f.Operation("OnCashBuyClicked", &CostumeScreen::OnCashBuyClicked);
    f.Operation("OnCoinBuyClicked", &CostumeScreen::OnCoinBuyClicked);
    f.Operation("GenerateData", &CostumeScreen::GenerateData);
}

// A costume that comes with a vehicle is sold under the vehicle's id, so two costumes can share
// one product. Buying, price lookup and transaction matching all go through here and must agree on
// the id.
std::string CostumeScreen::ProductId(const CostumeItemInfo& costume) {
    if (const VehicleInfo* v = costume.bundledVehicle()) return v->id;
    return costume.id;
}

// ---- wake, enable ----

void CostumeScreen::WakeStep() {
    if (awake) return;
    TabSelectionScreen::WakeStep();
    for (size_t d = 0; d < driverModels.size(); ++d) {
        engine::Animator* doll = driverModels[d].Get();
        if (!doll) continue;
        // The dolls are copies of the riders: they stand still on the turntable.
        MakeDisplayCopy(doll->Owner(), -1);
        // UpdateCostumeDoll and Redress do nothing for a driver until this is set, so no costume
        // can be put on before the doll's own meshes and materials are recorded below. Redress
        // depends on that record being the undressed state.
        costumeDolls[d] = &Costume::Of(doll->Owner());
        for (auto* f : doll->Owner().GetComponentsInChildren<engine::render::MeshFilter>(true))
            ownDress[d].meshes.emplace_back(f, f->mesh);
        for (auto* r : doll->Owner().GetComponentsInChildren<engine::render::MeshRenderer>(true))
            ownDress[d].materials.emplace_back(r, r->materials);
    }
    if (engine::Animator* first = driverModels[0].Get()) {
        plinth = first->Owner().GetComponentInParent<Pivot>(true);
        // The starting yaw is kept so that OnDisable can turn the plinth back to it.
        if (Pivot* p = plinth.Get()) plinthDefaultY = p->GetTransform().LocalEulerAngles().y;
    }
}

void CostumeScreen::OnEnable() {
    if (Pivot* p = plinth.Get()) p->interactable = true;
    TabSelectionScreen::OnEnable();
    if (!sets.empty()) {
        // A requested costume wins over the equipped one. The request is cleared on the next line,
        // so it applies to one showing only.
        int seek = showThisCostume >= 0 ? showThisCostume : GameData::GetCostume(GameData::GetDriver());
        showThisCostume = -1;
        FindSetAndIndex(seek);
        ChangeSet(setIndex, itemIndex);
    }
    StartOnShownAction(actionObjs);
}

void CostumeScreen::OnDisable() {
    TabSelectionScreen::OnDisable();
    // When the whole customization scene is being left, the plinth is not touched.
    if (CustomizationManager::exiting) return;
    if (Pivot* p = plinth.Get()) {
        p->interactable = false;
        p->RotateTo(0, plinthDefaultY, 1);
    }
}

// ---- sets ----

void CostumeScreen::GenerateData() {
    auto costumes = CostumeInfoSet::Instance();
    int driver = GameData::GetDriver();
    // Only costumes of the current driver enter the catalogue, so the sets have to be generated
    // again after the driver changes.
    std::vector<int> catalogue;
    if (costumes)
        for (const CostumeItemInfo& c : costumes->data)
            if (c.driver == driver) catalogue.push_back(c.index);
    // The three callbacks answer, in order, whether a costume is owned, which costumes a bundle
    // holds, and whether a bundle counts as reached.
    GenerateSets(
        catalogue, [](int i) { return GameData::GetCostumeAvailable(i); },
        [](int bundle) {
            std::vector<int> items;
            if (auto c = LoadBundle(bundle)) {
                c->LegacyCheck();
                for (const CostumeItemInfo* costume : c->GetCostumes())
                    if (costume) items.push_back(costume->index);
            }
            return items;
        },
        [driver, costumes](int bundle, const std::vector<int>& items) {
            // Reached when the driver owns a costume of the bundle, or the other driver owns the
            // one at the same position.
            auto c = LoadBundle(bundle);
            // The other driver's costumes of the same bundle, as string ids. For driver 0 this is
            // driver 1's list, and for driver 1 it is driver 0's.
            std::vector<std::string> others = c ? c->GetItemsByType(CollectionInfo::costume, driver == 0 ? 1 : 0)
                                                 : std::vector<std::string>{};
            for (size_t j = 0; j < items.size(); ++j) {
                if (GameData::GetCostumeAvailable(items[j])) return true;
                // Ids are turned into indices before ownership is checked. If items[2] is not
                // owned but the costume at others[2] is, the bundle counts as reached. A position
                // past the end of the shorter list gives -1 and is skipped.
                int other = j < others.size() && costumes ? costumes->GetIndex(others[j]) : -1;
                if (other >= 0 && GameData::GetCostumeAvailable(other)) return true;
            }
            return false;
        });
    for (ItemSetInfo& s : sets) s.icon = wardrobeIcon;
    RefreshTabIcons();
    // A legacy costume that comes with a vehicle brings the vehicle along (saved with the next save).
    if (costumes && !sets.empty())
        for (int i : sets[0].items)
            if (const CostumeItemInfo* c = costumes->GetData(i))
                if (const VehicleInfo* v = c->bundledVehicle(); v && !GameData::GetVehicleUnlocked(v->index))
                    GameData::SetVehicleUnlocked(v->index);

    // A remembered place in set 0 is not restored; the tab moves to the start of set 1 instead, so
    // (0, 4) becomes (1, 0). The range check further down covers the case where there is no set 1.
    if (lastSet == 0) {
        lastSet = 1;
        lastItem = 0;
    }
    // Nothing is remembered yet, so look for the requested costume, or else the one the driver
    // wears.
    if (lastSet < 0 || lastItem < 0) {
        int seek = showThisCostume >= 0 ? showThisCostume : GameData::GetCostume(driver);
        // A tab set up while hidden keeps the request for when it is shown.
        if (Owner().ActiveInHierarchy()) showThisCostume = -1;
        FindSetAndIndex(seek);
    } else {
        setIndex = lastSet;
        itemIndex = lastItem;
        // The sets may have shrunk or been regrouped since the position was stored, so it is
        // checked against the new sizes.
        if (setIndex >= SetCount() || itemIndex >= LengthOfSet(setIndex)) setIndex = itemIndex = -1;  // clamped
    }
    ChangeSet(setIndex, itemIndex);
}

// Null is a normal result, for instance without a catalogue, and callers have to check for it.
// UpdateState answers it by clearing the tab.
const CostumeItemInfo* CostumeScreen::currentCostume() {
    auto costumes = CostumeInfoSet::Instance();
    int index = CurrentItem();
    return costumes ? costumes->GetData(index) : nullptr;
}

// ---- what is shown ----

void CostumeScreen::UpdateCostumeDoll(const CostumeItemInfo& costume, bool owned) {
    int driver = costume.driver == 1 ? 1 : 0;
    // A doll greyed for a locked costume is dressed again to take its colours back.
    if (costume.index == lastCostume && !(owned && greyed)) {
        // Same costume as last time: it is greyed in place if it is locked and still in colour,
        // and otherwise left alone. This keeps repeated UpdateState calls from dressing the doll
        // and firing its animation again.
        if (!owned && !greyed) greyed = true, Grey(driver);
        return;
    }
    for (size_t d = 0; d < driverModels.size(); ++d)
        if (engine::Animator* a = driverModels[d].Get()) a->Owner().SetActive(int(d) == driver);
    engine::Animator* doll = driverModels[size_t(driver)].Get();
    Costume* rig = costumeDolls[size_t(driver)];
    // Returning here leaves lastCostume unchanged, so the next call tries the same costume again.
    if (!doll || !rig) return;
    Redress(driver, costume);
    ++dressCount;
    greyed = false;
    if (!costume.animName.empty()) {
        std::string path = costume.GetAnimationPath();
        // The controller is swapped only when the driver's doll uses a different animation and the
        // resource exists. Otherwise the doll keeps the controller it has, and only the trigger
        // below is fired.
        if (dollAnimations[size_t(driver)] != costume.animName && engine::Resources::Exists(path)) {
            doll->SetController(engine::Resources::Load<engine::AnimatorController>(path));
            dollAnimations[size_t(driver)] = costume.animName;
        }
    }
    doll->SetTrigger("OnNewCostume");
    lastCostume = costume.index;
    if (!owned) {
        // Redress has just restored coloured materials, so a locked costume must be greyed after
        // dressing, not before.
        greyed = true;
        Grey(driver);
    }
}

void CostumeScreen::Redress(int driver, const CostumeItemInfo& costume) {
    Costume* rig = costumeDolls[size_t(driver)];
    if (!rig) return;
    // Back to the doll's own dress first: a costume without a template of its own (the driver's
    // default) is that dress, and greyed materials go away.
    for (auto& [filter, mesh] : ownDress[size_t(driver)].meshes)
        if (auto* f = filter.Get()) f->mesh = mesh;
    for (auto& [renderer, mats] : ownDress[size_t(driver)].materials)
        if (auto* r = renderer.Get()) r->materials = mats;
    // Props of the previous costume are separate objects that restoring meshes does not remove.
    // They are destroyed and the list is emptied before SetCostume runs, so old and new props do
    // not mix.
    for (auto& prop : rig->currentProps)
        if (engine::SceneObject* o = prop.Get()) engine::SceneObject::Destroy(o);
    rig->currentProps.clear();
    rig->SetCostume(&costume);
}

void CostumeScreen::UpdateState() {
    const CostumeItemInfo* c = currentCostume();
    currentPackID.clear();
    // Actions and tier marks are all hidden first, and only those that fit the current costume are
    // switched on again below.
    HideActions();
    for (auto& t : itemTiers)
        if (auto* o = t.Get()) o->SetActive(false);
    if (!c) {
        if (auto* l = itemLabel.Get()) l->SetText("");
        if (auto* l = indexLabel.Get()) l->SetText("");
        for (auto& d : driverModels)
            if (auto* a = d.Get()) a->Owner().SetActive(false);
        // The dolls have just been hidden. Forgetting the last costume forces a full dressing next
        // time; otherwise selecting the same costume would take the early return in
        // UpdateCostumeDoll and leave its doll inactive.
        lastCostume = -1;
        UpdateInfoNotes(0);
        return;
    }
    if (auto* l = itemLabel.Get()) l->SetText(c->label());
    if (auto* l = indexLabel.Get())
        l->SetText(std::to_string(itemIndex + 1) + "/" + std::to_string(LengthOfSet(setIndex)));
    // A crash effect outranks premium: a premium costume with an effect gets tier 2, a premium one
    // without gets tier 1, and any other gets tier 0.
    int tier = c->specialAbility > CrashEffect::None ? 2 : c->premium ? 1 : 0;
    if (auto* t = itemTiers[size_t(tier)].Get()) t->SetActive(true);

    // Running count of the notes filled so far. The note filled last is therefore at `notes - 1`,
    // which the vehicle note uses to set its icon.
    int notes = 0;
    // The note callbacks run on a later click, so they hold a reference they can test instead of
    // `this`.
    engine::Ref<CostumeScreen> self(this);
    if (const VehicleInfo* v = c->bundledVehicle()) {
        std::string text = Translation::Format("common.comeswith.car", v->label.empty() ? v->id : v->label);
        // The index is copied so that the callback does not depend on the catalogue pointer. It is
        // stored in showThisVehicle before the state changes, so the request is in place when the
        // vehicle tab opens.
        int vehicle = v->index;
        FillTab(notes, nullptr, &text, [vehicle] {
            VehicleScreen::showThisVehicle = vehicle;
            if (CustomizationManager* m = CustomizationManager::instance.Get())
                m->SetState(CustomizationManager::State::Vehicles);
            Play(AudioManager::SoundType::UI_Select);
        });
        if (viewPack && !infoNotes.empty())
            if (auto* icon = infoNotes[size_t(notes - 1)].infoObj.Get())
                if (auto* img = icon->GetComponent<engine::ui::Image>()) img->SetSprite(viewPack);
    }
    int effect = int(c->specialAbility);
    // Effects count from 1 and the tables from 0, so effect 1 uses string 0 and icon 0. An effect
    // beyond the strings gets no note, while one beyond the icons still gets its text.
    if (effect > 0 && effect <= int(crashEffectNoteStrings.size())) {
        std::string text = Translation::Get(crashEffectNoteStrings[size_t(effect - 1)]);
        std::string popup = text + ". " + Translation::Get("costumes.effectdoubler");
        auto icon = size_t(effect - 1) < specialAbilities.size() ? specialAbilities[size_t(effect - 1)] : nullptr;
        FillTab(notes, icon, &text, [self, popup] {
            if (CostumeScreen* s = self.Get()) s->infoPopup.Show(popup, {});
            Play(AudioManager::SoundType::UI_Select);
        });
    }
    int trail = int(c->objectTrail);
    // Unlike effects, trails count from 0, and a negative value means no trail.
    if (trail >= 0) {
        // Trail 1 gives "Pumpkins". Trail 2 lies past the table, so the note shows the number "2"
        // instead of a name.
        const char* name = size_t(trail) < std::size(kTrailNames) ? kTrailNames[trail] : "";
        std::string trailName = *name ? std::string(name) : std::to_string(trail);
        std::string text = Translation::Format("costumes.trailnote", trailName);
        std::string popup = text + ". " + Translation::Get("costumes.activatesoncrash");
        auto icon = size_t(trail) < objectTrails.size() ? objectTrails[size_t(trail)] : nullptr;
        FillTab(notes, icon, &text, [self, popup] {
            if (CostumeScreen* s = self.Get()) s->infoPopup.Show(popup, {});
            Play(AudioManager::SoundType::UI_Select);
        });
    }
    bool owned = GameData::GetCostumeAvailable(c->index);
    FillPackNote(notes, c->id, owned);
    UpdateInfoNotes(notes);

    UpdateCostumeDoll(*c, owned);
    if (CostumePropManager* props = costumeProps.Get()) props->UpdateState(c->specialAbility, c->objectTrail);
    // Play needs both the costume to be its driver's current one and that driver to be selected. A
    // costume worn by the driver who is not selected still offers Equip. A costume that is not
    // owned gets neither.
    if (owned) ShowAction(GameData::GetCostume(c->driver) == c->index && GameData::GetDriver() == c->driver
                              ? Action::Play
                              : Action::Equip);
    // While a purchase is running its status text must survive a redraw.
    if (!isTransacting) HideStatus();
    // Stored only when a costume was shown, so an empty selection does not overwrite the last good
    // position.
    lastSet = setIndex;
    lastItem = itemIndex;
}

// Overwrites the renderers' material slots, empty ones included, but spares materials with
// "Vertex_Alpha" in their name. It keeps no copy of what it replaces; the colours come back only
// through Redress.
void CostumeScreen::Grey(int driver) {
    engine::Animator* doll = driverModels[size_t(driver)].Get();
    if (!doll || !grayscale) return;
    for (auto* r : doll->Owner().GetComponentsInChildren<engine::render::MeshRenderer>(true))
        for (auto& m : r->materials)
            if (!m || m->name.find("Vertex_Alpha") == std::string::npos) m = grayscale;
}

// ---- buttons ----

void CostumeScreen::EquipCurrent() {
    // Ownership is not checked here, so each caller has to make sure of it first. The costume is
    // stored under its own driver, and that driver then becomes the selected one.
    const CostumeItemInfo* c = currentCostume();
    if (!c) return;
    GameData::SetCostume(c->driver, c->index);
    GameData::SetDriver(c->driver);
    GameData::Save(false);
}

void CostumeScreen::OnEquipClicked() {
    const CostumeItemInfo* c = currentCostume();
    if (!c || !GameData::GetCostumeAvailable(c->index)) return;
    Play(AudioManager::SoundType::UI_Select);
    EquipCurrent();
    UpdateState();
}

void CostumeScreen::OnPlayClicked() {
    // For a costume that is not owned this returns without equipping, and the screen is left all
    // the same.
    OnEquipClicked();
    Play(AudioManager::SoundType::UI_Select);
    OnExit();
}

void CostumeScreen::OnExit() {
    // Set before leaving so that a purchase finishing during the exit does not enable interaction
    // again; both purchase paths test this flag.
    inTransition = true;
    EnableInteraction(false);
    if (CustomizationManager* m = CustomizationManager::instance.Get()) m->Exit(true);
}

void CostumeScreen::OnCashBuyClicked() {
    const CostumeItemInfo* c = currentCostume();
    if (!c || GameData::GetCostumeAvailable(c->index)) return;
    Play(AudioManager::SoundType::UI_Select);
    StartTransaction(ProductId(*c));
}

void CostumeScreen::OnCoinBuyClicked() {
    const CostumeItemInfo* c = currentCostume();
    // Ownership and the coin offer are checked again at the click, whatever the buttons currently
    // show.
    if (!c || GameData::GetCostumeAvailable(c->index) || !c->GetCanPurchaseWithCoins()) return;
    Play(AudioManager::SoundType::UI_Select);
    CoinsForProductTransaction(c->index);
}

void CostumeScreen::CoinsForProductTransaction(int costumeIndex) {
    if (isTransacting) return;  // one purchase at a time
    // Set before the routine starts, so a second click during the wait is turned away.
    // CoinPurchase clears it again.
    isTransacting = true;
    EnableInteraction(false);
    ShowStatus(Translation::Get("iap.purchasing"));
    // The costume is passed by index, so the purchase stays with the one that was clicked whatever
    // is selected when the wait ends.
    StartRoutine(CoinPurchase(costumeIndex));
}

engine::Routine CostumeScreen::CoinPurchase(int costumeIndex) {
    co_await engine::Seconds{kCoinPurchaseWait};
    isTransacting = false;
    if (!inTransition) EnableInteraction(true);
    auto costumes = CostumeInfoSet::Instance();
    // Looked up again after the wait instead of keeping a pointer across it. The flag and the
    // interaction are already restored above, so leaving here does not lock the tab.
    const CostumeItemInfo* c = costumes ? costumes->GetData(costumeIndex) : nullptr;
    if (!c) co_return;
    CoinPurchaseResult result = BuyCostumeWithCoins(*c);
    if (result == CoinPurchaseResult::NotEnoughCoins)
        TimedTransactionStatus(Translation::Get("coinsforcars.notenough"), kStatusTime);
    else if (result == CoinPurchaseResult::Bought)
        TimedTransactionStatus(Translation::Get("iap.purchasesuccessful"), kStatusTime);
    UpdateState();
}

std::string CostumeScreen::CurrentProduct() {
    const CostumeItemInfo* c = currentCostume();
    return c ? ProductId(*c) : std::string();
}

void CostumeScreen::OnTransactionUpdate(const std::string& product, StoreManager::SKPaymentTransactionState state) {
    const CostumeItemInfo* c = currentCostume();
    // Taken before the sets are rebuilt, because GenerateData can move the selection and the
    // update has to be matched against the product that was on show.
    std::string relevant = c ? ProductId(*c) : std::string();
    if (state == StoreManager::Purchased) {
        // Runs for any purchased product, before the match below: a purchase made elsewhere can
        // also unlock costumes or vehicles, so both tabs are rebuilt.
        GenerateData();
        if (CustomizationManager* m = CustomizationManager::instance.Get())
            if (VehicleScreen* v = m->vehicleScreen.Get()) v->GenerateData();
        c = currentCostume();
    }
    if (relevant.empty() || product != relevant) return;
    // Purchasing is not final, so it only shows its text and leaves the flag and the interaction
    // as they are.
    if (state == StoreManager::Purchasing) {
        ShowStatus(Translation::Get(PurchaseStateKey(state)));
        return;
    }
    // Cleared before UpdateState, which then hides the running status. The message about the
    // outcome comes after the last UpdateState, as an earlier one would be hidden by it.
    isTransacting = false;
    if (!inTransition) EnableInteraction(true);
    UpdateState();
    if (state == StoreManager::Purchased) {
        // A bought costume is put on straight away, and the second UpdateState is needed to turn
        // its action into Play.
        EquipCurrent();
        UpdateState();
        if (engine::SceneObject* hint = Owner().Find("PurchaseNote")) hint->SetActive(false);
    }
    // Every final state says what became of the purchase, as on the other store screens.
    TimedTransactionStatus(Translation::Get(PurchaseStateKey(state)), kStatusTime);
}

void CostumeScreen::RequestPrices() {
    auto costumes = CostumeInfoSet::Instance();
    if (!costumes) return;
    std::vector<std::string> ids;
    // Every costume of the catalogue is asked for, not just the current driver's. Costumes sold
    // under the same product id put that id in the list more than once.
    for (const CostumeItemInfo& c : costumes->data) ids.push_back(ProductId(c));
    engine::Ref<CostumeScreen> self(this);
    StoreManager::GetStoreProducts(ids, [self](const std::map<std::string, StoreProduct>& found) {
        // The answer may arrive after the screen is gone, so the screen and the catalogue are both
        // fetched and tested again.
        CostumeScreen* s = self.Get();
        auto set = CostumeInfoSet::Instance();
        if (!s || !set) return;
        // Prices are stored by costume index. Each answer starts from empty strings, so a product
        // the store did not return has an empty price, not an old one.
        s->prices.assign(set->data.size(), std::string());
        for (const CostumeItemInfo& c : set->data)
            if (auto it = found.find(ProductId(c)); it != found.end() && size_t(c.index) < s->prices.size())
                s->prices[size_t(c.index)] = it->second.price;
        // Redraws only once the tab is set up and has a selection; before that the prices are just
        // kept.
        if (s->setup && s->setIndex >= 0) s->UpdateState();
    });
}

// ---- the "costume" link ----

bool CostumeScreen::HandleDeeplink(const std::string& path) {
    auto costumes = CostumeInfoSet::Instance();
    if (!costumes || path.empty()) return false;
    bool digits = true;
    for (char ch : path) digits = digits && std::isdigit(static_cast<unsigned char>(ch));
    int index = -1;
    // Fewer than six digits are read as a costume index, which keeps std::stoi within range:
    // "00012" gives 12. Longer numbers and any other text are looked up as an id.
    if (digits && path.size() < 6) index = std::stoi(path);
    else index = costumes->GetIndex(path);
    // An unknown costume is refused before anything is changed, so a bad link leaves no request
    // behind.
    if (!costumes->GetData(index)) return false;
    // The costume and the tab to open are both set before the scene is loaded, since the new
    // scene's screens read them as they start.
    showThisCostume = index;
    CustomizationManager::openTo = CustomizationManager::State::Costumes;
    CustomizationManager::LoadScene();
    return true;
}

void CostumeScreen::RegisterDeeplinkHandlers() {
    DeepLinks::RegisterDeeplinkHandler("costume", [](const std::string& path, const auto&) { HandleDeeplink(path); });
}

}  // namespace vg
