/*
 * Runs the vehicle tab: browsing, equipping, buying with money or coins, and trial drives earned
 * by a rewarded video. GenerateData builds the sets the base screen pages through, and UpdateState
 * redraws stage, notes and buttons from the current position, or from attachableIndex while
 * antennas or trails are browsed. Popups, videos and price requests answer later, so their
 * callbacks hold a Ref to the screen. The static showThisVehicle carries a request to the tab, and
 * inTransition keeps late callbacks from giving the controls back once the player is leaving.
 */
#include "screens/garage/VehicleScreen.h"

#include <algorithm>

#include "core/Global.h"
#include "core/Translation.h"
#include "data/AttachableInfo.h"
#include "data/CollectionInfo.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "screens/garage/CarSelection.h"
#include "screens/garage/CostumeScreen.h"
#include "screens/items/Pivot.h"
#include "screens/menu/CustomizationManager.h"
#include "services/Analytics.h"
#include "services/DeepLinks.h"
#include "store/CoinPurchase.h"
#include "store/AdConfiguration.h"
#include "store/AdMediation.h"
#include "ui/CoinBlinger.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(VehicleScreen, "VehicleScreen");

namespace {
constexpr float kCoinPurchaseWait = 3;  // seconds of game time
constexpr float kStatusTime = 2;
// Indexed by the ability's number, as kAbilityTexts is, so both must keep the same order and four
// entries; UpdateState tests for 0 to 3 first.
const char* const kAbilityTitles[] = {"vehicles.startsmissiles", "vehicles.startsshield", "vehicles.startsarmor",
                                      "vehicles.startlmg"};
const char* const kAbilityTexts[] = {"vehicles.longermissiles", "vehicles.longershield", "vehicles.longerarmor",
                                     "vehicles.longerlmg"};
}  // namespace

void VehicleScreen::Describe(engine::Fields<VehicleScreen>& f) {
    f.Field("sceneVehicle", &VehicleScreen::sceneVehicle);
    f.Field("grayscale", &VehicleScreen::grayscale);
    f.Field("specialAbilities", &VehicleScreen::specialAbilities);
    f.Field("antennaBtn", &VehicleScreen::antennaBtn);
    f.Field("trailBtn", &VehicleScreen::trailBtn);
    f.Field("trailYaw", &VehicleScreen::trailYaw);
    f.Field("packIcon", &TabSelectionScreen::packIcon);
    f.Operation("GoToPack", &TabSelectionScreen::GoToPack);
    f.Operation("MoveIndex", &TabSelectionScreen::MoveIndex);
    f.Operation("ToHome", &TabSelectionScreen::ToHome);
    f.Operation("OnPlayClicked", &VehicleScreen::OnPlayClicked);
    f.Operation("OnEquipClicked", &VehicleScreen::OnEquipClicked);
    f.Operation("OnCashBuyClicked", &VehicleScreen::OnCashBuyClicked);
    f.Operation("OnCoinBuyClicked", &VehicleScreen::OnCoinBuyClicked);
    f.Operation("OnUnavaliableClicked", &VehicleScreen::OnUnavaliableClicked);
    f.Operation("OnAntennasPressed", &VehicleScreen::OnAntennasPressed);
    f.Operation("OnTrailsPressed", &VehicleScreen::OnTrailsPressed);
    f.Operation("OnTrialVehicleClicked", &VehicleScreen::OnTrialVehicleClicked);
}

void VehicleScreen::WakeStep() {
    if (awake) return;
    TabSelectionScreen::WakeStep();
    if (engine::SceneObject* trial = ActionObject(Action::Trial))
        if (auto* b = trial->GetComponent<engine::ui::Button>()) {
            engine::Ref<VehicleScreen> self(this);
            b->onClick.SubscribeForever([self] {
                if (VehicleScreen* s = self.Get()) s->OnTrialVehicleClicked();
            });
        }
    // The antenna and trail buttons, each with its "Selected" marker.
    if (!attachablesWired) {
        // The handlers are subscribed for good, so this flag keeps a second pass from adding them
        // again and toggling the browse twice per click.
        attachablesWired = true;
        engine::Ref<VehicleScreen> self(this);
        if (engine::ui::Button* b = antennaBtn.Get()) {
            antennaSelected = b->Owner().FindChild("Selected");
            b->onClick.SubscribeForever([self] {
                if (VehicleScreen* s = self.Get()) s->OnAntennasPressed();
            });
        }
        if (engine::ui::Button* b = trailBtn.Get()) {
            trailSelected = b->Owner().FindChild("Selected");
            b->onClick.SubscribeForever([self] {
                if (VehicleScreen* s = self.Get()) s->OnTrailsPressed();
            });
        }
        ShowSelectedMarkers();
    }
    if (CarSelection* car = sceneVehicle.Get()) {
        plinth = car->Owner().GetComponentInParent<Pivot>(true);
        // The yaw the stand starts with, kept so that OnDisable can turn it back.
        if (Pivot* p = plinth.Get()) plinthDefaultY = p->GetTransform().LocalEulerAngles().y;
    }
}

void VehicleScreen::OnEnable() {
    if (Pivot* p = plinth.Get()) p->interactable = true;
    if (CarSelection* car = sceneVehicle.Get()) car->SetFXActive(true);
    TabSelectionScreen::OnEnable();
    if (!sets.empty()) {
        auto vehicles = VehicleInfoSet::Instance();
        // A pending request wins over the equipped vehicle and is spent here. Without sets the
        // block is skipped and the request stays for GenerateData.
        int seek = showThisVehicle >= 0 ? showThisVehicle : GameData::GetVehicle();
        showThisVehicle = -1;
        FindSetAndIndex(seek);
        ChangeSet(setIndex, itemIndex);
    }
    browsingAntennas = browsingTrails = false;
    ShowSelectedMarkers();
}

void VehicleScreen::OnDisable() {
    TabSelectionScreen::OnDisable();
    // A spent trial is cleared as the player leaves the tab; the player's own vehicle stays.
    if (GameData::IsTrialComplete()) {
        GameData::ClearTrialVehicle();
        GameData::Save(false);
    }
    if (CustomizationManager::exiting) return;
    if (CarSelection* car = sceneVehicle.Get()) car->SetFXActive(false);
    if (Pivot* p = plinth.Get()) {
        p->interactable = false;
        p->RotateTo(0, plinthDefaultY, 1);
    }
    browsingAntennas = browsingTrails = false;
    ShowSelectedMarkers();
}

void VehicleScreen::ShowSelectedMarkers() {
    if (auto* m = antennaSelected.Get()) m->SetActive(browsingAntennas);
    if (auto* m = trailSelected.Get()) m->SetActive(browsingTrails);
}

bool VehicleScreen::OnTrial(int vehicleIndex) const {
    // A negative index never counts: GetTrialVehicle may itself be negative when no trial is set,
    // and the two would compare equal.
    return vehicleIndex >= 0 && GameData::GetTrialVehicle() == vehicleIndex;
}

void VehicleScreen::GenerateData() {
    auto vehicles = VehicleInfoSet::Instance();
    std::vector<int> catalogue;
    if (vehicles)
        for (const VehicleInfo& v : vehicles->data) catalogue.push_back(v.index);
    // The three callbacks tell the base which vehicles are owned, what a bundle holds, and whether
    // a bundle counts as reached, here as soon as one of its vehicles is owned.
    GenerateSets(
        catalogue, [](int i) { return GameData::GetVehicleAvailable(i); },
        [](int bundle) {
            std::vector<int> items;
            if (auto c = LoadBundle(bundle))
                for (const VehicleInfo* v : c->GetVehicles())
                    if (v) items.push_back(v->index);
            return items;
        },
        [](int, const std::vector<int>& items) {
            for (int i : items)
                if (GameData::GetVehicleAvailable(i)) return true;
            return false;
        });
    // The vehicle on trial is the one the player drives: listed with the owned ones when no
    // reached set holds it.
    if (int trial = GameData::GetTrialVehicle(); trial >= 0 && vehicles && vehicles->GetData(trial) && !sets.empty()) {
        bool listed = false;
        for (const ItemSetInfo& set : sets)
            listed = listed || std::find(set.items.begin(), set.items.end(), trial) != set.items.end();
        if (!listed) {
            sets[0].items.push_back(trial);
            if (!tabs.empty())
                if (auto* t = tabs[0].Get()) t->Owner().SetActive(true);
        }
    }
    // Once a vehicle has been drawn, its position is kept through a rebuild, such as the one after
    // a coin purchase. showThisVehicle is not read in that case, so a request waits for OnEnable.
    if (lastSet >= 0 && lastItem >= 0) {
        setIndex = lastSet;
        itemIndex = lastItem;
        // SetCount is tested first, so LengthOfSet is not asked about a set that no longer exists.
        if (setIndex >= SetCount() || itemIndex >= LengthOfSet(setIndex)) setIndex = itemIndex = -1;  // clamped below
    } else {
        int seek = showThisVehicle >= 0 ? showThisVehicle : GameData::GetVehicle();
        // A tab set up while hidden keeps the request for when it is shown.
        if (Owner().ActiveInHierarchy()) showThisVehicle = -1;
        FindSetAndIndex(seek);
    }
    ChangeSet(setIndex, itemIndex);
}

const VehicleInfo* VehicleScreen::currentVehicle() {
    auto vehicles = VehicleInfoSet::Instance();
    int index = CurrentItem();
    return vehicles ? vehicles->GetData(index) : nullptr;
}

// Replaces the materials of the object now on the stage, so UpdateState calls SetCar first. It
// cannot undo this: passing false simply returns.
void VehicleScreen::Grey(bool locked) {
    CarSelection* car = sceneVehicle.Get();
    engine::SceneObject* shown = car ? car->CurrentObject() : nullptr;
    if (!shown || !locked || !grayscale) return;
    for (auto* r : shown->GetComponentsInChildren<engine::render::MeshRenderer>(true)) {
        if (car->IsAbilityVisual(r->Owner())) continue;  // the stage's own, shown in colour
        // Materials with Vertex_Alpha in their name keep their own look; empty slots are filled
        // with the grey one as well.
        for (auto& m : r->materials)
            if (!m || m->name.find("Vertex_Alpha") == std::string::npos) m = grayscale;
    }
}

// Redraws the whole tab from the current position. Actions and tier marks are hidden first and
// then shown as needed, so none stays from the previous vehicle. With no vehicle it returns early,
// which leaves lastSet and lastItem as they were.
void VehicleScreen::UpdateState() {
    const VehicleInfo* v = currentVehicle();
    currentPackID.clear();
    HideActions();
    for (size_t k = 0; k < itemTiers.size(); ++k)
        if (auto* t = itemTiers[k].Get()) t->SetActive(false);
    if (!v) {
        // No vehicle at all: an empty stage and no action.
        if (auto* l = itemLabel.Get()) l->SetText("");
        if (auto* l = indexLabel.Get()) l->SetText("");
        if (CarSelection* car = sceneVehicle.Get()) car->SetCar(-1);
        UpdateInfoNotes(0);
        return;
    }
    // Special outranks premium: a vehicle with both flags gets tier 2.
    int tier = v->special ? 2 : v->premium ? 1 : 0;
    if (auto* t = itemTiers[size_t(tier)].Get()) t->SetActive(true);
    if (browsingAttachables()) {
        UpdateAttachableState();
    } else {
        if (auto* l = itemLabel.Get()) l->SetText(v->label.empty() ? v->id : v->label);
        if (auto* l = indexLabel.Get())
            l->SetText(std::to_string(itemIndex + 1) + "/" + std::to_string(LengthOfSet(setIndex)));
        if (CarSelection* car = sceneVehicle.Get()) car->SetCar(v->index);

        // Passed to each fill call and at the end to UpdateInfoNotes; this method does not advance
        // it itself. The notes are filled in the order costume, trial, ability, pack.
        int notes = 0;
        if (const CostumeItemInfo* costume = v->bundledCostume()) {
            std::string text = Translation::Format("common.comeswith.costume", costume->label());
            int costumeIndex = costume->index;
            FillTab(notes, nullptr, &text, [costumeIndex] {
                if (CustomizationManager* m = CustomizationManager::instance.Get()) {
                    // Set before SetState, so that the request is in place when the costume tab
                    // opens.
                    CostumeScreen::showThisCostume = costumeIndex;
                    m->SetState(CustomizationManager::State::Costumes);
                    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
                }
            });
        }
        if (OnTrial(v->index)) {
            int left = GameData::GetTrialRunsRemaining();
            std::string text = left > 0 ? Translation::Format("common.trialrunsleft", left)
                                        : Translation::Get("vehicles.trialover");
            FillTab(notes, nullptr, &text, {});
        }
        int ability = int(v->specialAbility);
        // Values outside the four table entries give no note. Ability 2 gives the title
        // vehicles.startsarmor; a click opens it with vehicles.longerarmor added after a full
        // stop.
        if (ability >= 0 && ability < 4) {
            std::string title = Translation::Get(kAbilityTitles[ability]);
            std::string text = title + ". " + Translation::Get(kAbilityTexts[ability]);
            auto icon = size_t(ability) < specialAbilities.size() ? specialAbilities[size_t(ability)] : nullptr;
            engine::Ref<VehicleScreen> self(this);
            FillTab(notes, icon, &title, [self, text] {
                if (VehicleScreen* s = self.Get()) {
                    s->infoPopup.Show(text, {});
                    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
                }
            });
        }
        bool owned = GameData::GetVehicleAvailable(v->index);
        FillPackNote(notes, v->id, owned);
        UpdateInfoNotes(notes);

        // A vehicle can still be the trial vehicle after its runs are used up, as the trialover
        // note above shows, so IsTrial is asked too.
        bool trialRunning = OnTrial(v->index) && GameData::IsTrial();
        // An owned vehicle offers Play if equipped and Equip if not. One not owned offers Play
        // during its trial, Trial if both a video and a trial are available, and otherwise none of
        // these.
        if (owned) {
            ShowAction(GameData::GetVehicle() == v->index ? Action::Play : Action::Equip);
        } else {
            Grey(true);
            // The vehicle on trial is driven like an owned one while its runs last.
            if (trialRunning) ShowAction(Action::Play);
            else if (AdMediation::IsRewardedVideoAvailable() && GameData::IsTrialAvailable()) ShowAction(Action::Trial);
        }
    }
    // A running purchase keeps its message through redraws. The deferred message is set after this
    // line, so it is not hidden at once.
    if (!isTransacting) HideStatus();
    if (!GameData::GetVehicleAvailable(v->index) && StoreManager::IsTransactionDeferred(v->id))
        ShowStatus(Translation::Get("iap.transactiondeferred"));
    lastSet = setIndex;
    lastItem = itemIndex;
}

// Draws the browse in place of the vehicle's own details. The caller has checked that a browse is
// on, so not antennas means trails. The chosen part is tried on the stage vehicle without touching
// the saved choice, and the index counts from 0: index 2 of 9 reads 3/9.
void VehicleScreen::UpdateAttachableState() {
    if (browsingAntennas) {
        auto set = AntennaInfoSet::Instance();
        int count = set ? set->Count() : 0;
        const AntennaInfo* a = set ? set->GetData(attachableIndex) : nullptr;
        if (auto* l = itemLabel.Get()) l->SetText(a ? Translation::Get(a->id) : "");
        if (auto* l = indexLabel.Get()) l->SetText(std::to_string(attachableIndex + 1) + "/" + std::to_string(count));
        if (CarSelection* car = sceneVehicle.Get())
            if (Vehicle* shown = car->currentCar()) shown->InitialiseAntenna(attachableIndex);
        ShowAction(attachableIndex == GameData::GetAntenna() ? Action::Play : Action::Equip);
    } else {
        auto set = ExhaustTrailInfoSet::Instance();
        int count = set ? set->Count() : 0;
        const ExhaustTrailInfo* t = set ? set->GetData(attachableIndex) : nullptr;
        if (auto* l = itemLabel.Get()) l->SetText(t ? Translation::Get(t->id) : "");
        if (auto* l = indexLabel.Get()) l->SetText(std::to_string(attachableIndex + 1) + "/" + std::to_string(count));
        if (CarSelection* car = sceneVehicle.Get())
            if (Vehicle* shown = car->currentCar()) shown->InitialiseExhaustFX(attachableIndex);
        ShowAction(attachableIndex == GameData::GetExhaustTrail() ? Action::Play : Action::Equip);
    }
    UpdateInfoNotes(0);
}

// Works as a toggle and ends the trail browse, so the two are not on together. Each press starts
// again from the equipped antenna.
void VehicleScreen::OnAntennasPressed() {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    browsingTrails = false;
    browsingAntennas = !browsingAntennas;
    ShowSelectedMarkers();
    attachableIndex = GameData::GetAntenna();
    // Leaving the browse puts the equipped one back on the stage vehicle.
    if (!browsingAntennas)
        if (CarSelection* car = sceneVehicle.Get())
            if (Vehicle* shown = car->currentCar()) shown->InitialiseAntenna(-1);
    UpdateState();
}

void VehicleScreen::OnTrailsPressed() {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    browsingTrails = !browsingTrails;
    // Turns the stand to trailYaw on entering. Leaving the browse does not turn it back here;
    // OnDisable does that.
    if (browsingTrails)
        if (Pivot* p = plinth.Get()) p->RotateTo(0, trailYaw, 1);
    browsingAntennas = false;
    ShowSelectedMarkers();
    attachableIndex = GameData::GetExhaustTrail();
    if (!browsingTrails)
        if (CarSelection* car = sceneVehicle.Get())
            if (Vehicle* shown = car->currentCar()) shown->InitialiseExhaustFX(-1);
    UpdateState();
}

// The same call steps through vehicles or, during a browse, through parts. Parts wrap: with 9 of
// them, 8 goes up to 9 and then 0, and 0 goes down to -1 and then 8. With none, the index stays
// put.
void VehicleScreen::MoveIndex(bool increase) {
    if (!browsingAttachables()) {
        TabSelectionScreen::MoveIndex(increase);
        return;
    }
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    int count = 0;
    if (browsingAntennas) {
        if (auto set = AntennaInfoSet::Instance()) count = set->Count();
    } else if (auto set = ExhaustTrailInfoSet::Instance()) {
        count = set->Count();
    }
    if (count > 0) {
        attachableIndex += increase ? 1 : -1;
        if (attachableIndex < 0) attachableIndex = count - 1;
        if (attachableIndex >= count) attachableIndex = 0;
    }
    UpdateState();
}

// While browsing, it equips the part. Otherwise only an owned vehicle gets through, and if a trial
// of another vehicle is running the player has to agree to end it first.
void VehicleScreen::OnEquipClicked() {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    if (browsingAttachables()) {
        if (browsingAntennas) GameData::SetAntenna(attachableIndex);
        else GameData::SetExhaustTrail(attachableIndex);
        GameData::Save(false);
        UpdateState();
        return;
    }
    const VehicleInfo* v = currentVehicle();
    if (!v || !GameData::GetVehicleAvailable(v->index)) return;
    if (!GameData::IsTrial() || GameData::GetTrialVehicle() == v->index) {
        EquipVehicle(*v);
        return;
    }
    engine::Ref<VehicleScreen> self(this);
    int index = v->index;
    confirmPopup.Show(Translation::Get("vehicles.confirmcanceltrial"), [self, index](int result) {
        VehicleScreen* s = self.Get();
        auto vehicles = VehicleInfoSet::Instance();
        // The popup answers later, so the vehicle is looked up again by index. Only result 1 goes
        // ahead.
        if (s && result == 1 && vehicles && vehicles->GetData(index)) s->EquipVehicle(*vehicles->GetData(index));
    });
}

// For a vehicle that is already equipped it only redraws, so a running trial is not cancelled and
// nothing is saved or reported.
void VehicleScreen::EquipVehicle(const VehicleInfo& vehicle) {
    if (GameData::GetVehicle() != vehicle.index) {
        GameData::CancelTrial();
        GameData::SetVehicle(vehicle.index);
        GameData::Save(false);
        Analytics::VehicleSelected(vehicle.index);
    }
    UpdateState();
}

void VehicleScreen::OnPlayClicked() {
    // For a vehicle on trial but not owned, the equip step stops at its ownership test, and the
    // player leaves with the trial as it stands.
    OnEquipClicked();
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    OnExit();
}

// Shared by Play and the trial reward. inTransition goes up before Exit, because callbacks that
// arrive afterwards test it before they turn the controls on.
void VehicleScreen::OnExit() {
    if (GameData::IsTrialComplete()) {
        GameData::CancelTrial();
        GameData::Save(false);
    }
    inTransition = true;
    EnableInteraction(false);
    if (CustomizationManager* m = CustomizationManager::instance.Get()) m->Exit(true);
}

// A running trial is given up only after the player agrees, and the new one is activated when the
// reward arrives, not at the click.
void VehicleScreen::OnTrialVehicleClicked() {
    if (!GameData::IsTrialAvailable()) return;
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    if (!GameData::IsTrial()) {
        WatchVehicleTrialAd();
        return;
    }
    engine::Ref<VehicleScreen> self(this);
    confirmPopup.Show(Translation::Get("vehicles.confirmcanceltrial"), [self](int result) {
        if (VehicleScreen* s = self.Get(); s && result == 1) s->WatchVehicleTrialAd();
    });
}

void VehicleScreen::WatchVehicleTrialAd() {
    if (!AdMediation::IsRewardedVideoAvailable()) return;
    GameManager::MuteGame();
    EnableInteraction(false);
    engine::Ref<VehicleScreen> self(this);
    // The reward callback decides about the controls: an amount of 0 gives them back unless the
    // player is already leaving, and a reward leaves the tab with them off. The closing callback
    // deals only with the sound and unmutes even if the screen is gone, since the mute is for the
    // whole game.
    AdMediation::ShowRewardedVideo(
        [self](const std::string& name, int amount) {
            if (VehicleScreen* s = self.Get()) s->OnTrialAdReward(name, amount);
        },
        [self] {
            if (VehicleScreen* s = self.Get()) s->OnTrialAdClosed();
            else GameManager::UnmuteGame();
        },
        kTrialPlacement, kTrialReward, 1);
}

void VehicleScreen::OnTrialAdClosed() { GameManager::UnmuteGame(); }

void VehicleScreen::OnTrialAdReward(const std::string&, int amount) {
    const VehicleInfo* v = currentVehicle();
    if (amount <= 0 || !v || inTransition) {
        // No reward: the tab is the player's again, nothing changed.
        if (!inTransition) EnableInteraction(true);
        UpdateState();
        return;
    }
    AdConfiguration::DelayInterstitialAd();
    // Goes to the vehicle shown when the reward arrives. The trial is saved before OnExit starts
    // to leave.
    GameData::ActivateTrial(v->index);
    GameData::Save(false);
    Analytics::FreeTrial(v->index, true, true);
    OnExit();
}

std::string VehicleScreen::CurrentProduct() {
    const VehicleInfo* v = currentVehicle();
    return v ? v->id : std::string();
}

void VehicleScreen::OnTransactionUpdate(const std::string& product, StoreManager::SKPaymentTransactionState state) {
    // Noted before the base handler runs, so a change of selection in there cannot alter which
    // vehicle the purchase was for.
    const VehicleInfo* v = currentVehicle();
    bool mine = v && product == v->id;
    int index = v ? v->index : -1;
    TabSelectionScreen::OnTransactionUpdate(product, state);
    if (!mine || state != StoreManager::Purchased) return;
    // A bought vehicle is driven next.
    auto vehicles = VehicleInfoSet::Instance();
    if (const VehicleInfo* bought = vehicles ? vehicles->GetData(index) : nullptr) EquipVehicle(*bought);
}

// Store ids are the vehicles' own ids, while the price list is addressed by vehicle index.
// Products the store did not return get an empty price, and an index beyond the list's size is
// passed over.
void VehicleScreen::RequestPrices() {
    auto vehicles = VehicleInfoSet::Instance();
    if (!vehicles) return;
    std::vector<std::string> ids;
    for (const VehicleInfo& v : vehicles->data) ids.push_back(v.id);
    engine::Ref<VehicleScreen> self(this);
    StoreManager::GetStoreProducts(ids, [self](const std::map<std::string, StoreProduct>& found) {
        VehicleScreen* s = self.Get();
        auto set = VehicleInfoSet::Instance();
        if (!s || !set) return;
        s->prices.assign(set->data.size(), std::string());
        for (const VehicleInfo& v : set->data)
            if (auto it = found.find(v.id); it != found.end() && size_t(v.index) < s->prices.size())
                s->prices[size_t(v.index)] = it->second.price;
        // The answer can come before the tab is built; then the prices are just stored.
        if (s->setup && s->setIndex >= 0) s->UpdateState();
    });
}

void VehicleScreen::OnCashBuyClicked() {
    const VehicleInfo* v = currentVehicle();
    if (!v || GameData::GetVehicleAvailable(v->index)) return;
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    StartTransaction(v->id);
}

void VehicleScreen::OnCoinBuyClicked() {
    const VehicleInfo* v = currentVehicle();
    if (!v || GameData::GetVehicleAvailable(v->index)) return;
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    int cost = v->GetCoinsCost();
    // Having exactly the price is enough: 500 coins pass for a vehicle that costs 500.
    // BuyVehicleWithCoins can still report a shortage after the wait, as the balance may differ by
    // then.
    if (GameData::GetTotalCoinCount() < cost) {
        AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Error);
        infoPopup.Show(Translation::Get("coinsforcars.notenough"), {});
        return;
    }
    engine::Ref<VehicleScreen> self(this);
    int index = v->index;
    confirmPopup.Show(Translation::Format("common.buythisforcoins", v->label, cost), [self, index](int result) {
        if (VehicleScreen* s = self.Get(); s && result == 1) s->CoinsForProductTransaction(index);
    });
}

void VehicleScreen::CoinsForProductTransaction(int vehicleIndex) {
    if (isTransacting) return;  // one purchase at a time
    // Set before the routine starts, so a second confirmation returns at the test above and
    // redraws leave the status text alone.
    isTransacting = true;
    EnableInteraction(false);
    ShowStatus(Translation::Get("iap.purchasing"));
    StartRoutine(CoinPurchase(vehicleIndex));
}

// Nothing is bought until the wait is over. The vehicle travels as an index and is looked up
// afterwards, so no pointer has to survive the wait.
engine::Routine VehicleScreen::CoinPurchase(int vehicleIndex) {
    co_await engine::Seconds{kCoinPurchaseWait};
    isTransacting = false;
    if (!inTransition) EnableInteraction(true);
    auto vehicles = VehicleInfoSet::Instance();
    const VehicleInfo* v = vehicles ? vehicles->GetData(vehicleIndex) : nullptr;
    if (!v) co_return;
    switch (BuyVehicleWithCoins(*v)) {
        case CoinPurchaseResult::AlreadyOwned: UpdateState(); break;
        case CoinPurchaseResult::NotEnoughCoins:
            TimedTransactionStatus(Translation::Get("coinsforcars.notenough"), kStatusTime);
            break;
        case CoinPurchaseResult::Bought:
            // Rebuilds the sets, since ownership has changed. The message follows because a redraw
            // hides the status when no purchase is running.
            GenerateData();
            TimedTransactionStatus(Translation::Get("iap.purchasesuccessful"), kStatusTime);
            break;
    }
}

}  // namespace vg

namespace vg {

// Accepts an index or an id. Up to five digits are read as a number, so stoi stays at or below
// 99999 and cannot overflow: 12 means index 12, while 123456 is looked up as an id. An empty or
// unknown path returns false and changes nothing.
bool VehicleScreen::HandleDeeplink(const std::string& path) {
    auto vehicles = VehicleInfoSet::Instance();
    if (!vehicles || path.empty()) return false;
    bool digits = path.size() < 6;
    for (char ch : path) digits = digits && ch >= '0' && ch <= '9';
    int index = digits ? std::stoi(path) : vehicles->GetIndex(path);
    if (!vehicles->GetData(index)) return false;
    // Both statics are set before the load, since they carry the request into the new scene.
    showThisVehicle = index;
    CustomizationManager::openTo = CustomizationManager::State::Vehicles;
    CustomizationManager::LoadScene();
    return true;
}

void VehicleScreen::RegisterDeeplinkHandlers() {
    DeepLinks::RegisterDeeplinkHandler("vehicle", [](const std::string& path, const auto&) { HandleDeeplink(path); });
}

}  // namespace vg
