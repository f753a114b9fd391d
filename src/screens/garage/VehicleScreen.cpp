#include "screens/garage/VehicleScreen.h"

#include "core/Global.h"
#include "core/Translation.h"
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
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "screens/garage/CarSelection.h"
#include "screens/items/Pivot.h"
#include "screens/menu/CustomizationManager.h"
#include "services/Analytics.h"
#include "ui/CoinBlinger.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(VehicleScreen, "VehicleScreen");

namespace {
constexpr float kCoinPurchaseWait = 3;  // seconds of game time
constexpr float kStatusTime = 2;
const char* const kAbilityTitles[] = {"vehicles.startsmissiles", "vehicles.startsshield", "vehicles.startsarmor",
                                      "vehicles.startlmg"};
const char* const kAbilityTexts[] = {"vehicles.longermissiles", "vehicles.longershield", "vehicles.longerarmor",
                                     "vehicles.longerlmg"};
}  // namespace

void VehicleScreen::Describe(engine::Fields<VehicleScreen>& f) {
    f.Field("sceneVehicle", &VehicleScreen::sceneVehicle);
    f.Field("grayscale", &VehicleScreen::grayscale);
    f.Operation("MoveIndex", &TabSelectionScreen::MoveIndex);
    f.Operation("ToHome", &TabSelectionScreen::ToHome);
    f.Operation("OnPlayClicked", &VehicleScreen::OnPlayClicked);
    f.Operation("OnEquipClicked", &VehicleScreen::OnEquipClicked);
    f.Operation("OnCashBuyClicked", &VehicleScreen::OnCashBuyClicked);
    f.Operation("OnCoinBuyClicked", &VehicleScreen::OnCoinBuyClicked);
    f.Operation("OnUnavaliableClicked", &VehicleScreen::OnUnavaliableClicked);
}

void VehicleScreen::WakeStep() {
    if (awake) return;
    TabSelectionScreen::WakeStep();
    if (CarSelection* car = sceneVehicle.Get()) {
        plinth = car->Owner().GetComponentInParent<Pivot>(true);
        if (Pivot* p = plinth.Get()) plinthDefaultY = p->GetTransform().LocalEulerAngles().y;
    }
}

void VehicleScreen::OnEnable() {
    if (Pivot* p = plinth.Get()) p->interactable = true;
    if (CarSelection* car = sceneVehicle.Get()) car->SetFXActive(true);
    TabSelectionScreen::OnEnable();
    if (!sets.empty()) {
        auto vehicles = VehicleInfoSet::Instance();
        int seek = showThisVehicle >= 0 ? showThisVehicle : GameData::GetVehicle();
        showThisVehicle = -1;
        FindSetAndIndex(seek);
        ChangeSet(setIndex, itemIndex);
    }
}

void VehicleScreen::OnDisable() {
    TabSelectionScreen::OnDisable();
    if (CustomizationManager::exiting) return;
    if (CarSelection* car = sceneVehicle.Get()) car->SetFXActive(false);
    if (Pivot* p = plinth.Get()) {
        p->interactable = false;
        p->RotateTo(0, plinthDefaultY, 1);
    }
}

void VehicleScreen::GenerateData() {
    auto vehicles = VehicleInfoSet::Instance();
    std::vector<int> catalogue;
    if (vehicles)
        for (const VehicleInfo& v : vehicles->data) catalogue.push_back(v.index);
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
    if (lastSet >= 0 && lastItem >= 0) {
        setIndex = lastSet;
        itemIndex = lastItem;
        if (setIndex >= SetCount() || itemIndex >= LengthOfSet(setIndex)) setIndex = itemIndex = -1;  // clamped below
    } else {
        int seek = showThisVehicle >= 0 ? showThisVehicle : GameData::GetVehicle();
        showThisVehicle = -1;
        FindSetAndIndex(seek);
    }
    ChangeSet(setIndex, itemIndex);
}

const VehicleInfo* VehicleScreen::currentVehicle() {
    auto vehicles = VehicleInfoSet::Instance();
    int index = CurrentItem();
    return vehicles ? vehicles->GetData(index) : nullptr;
}

void VehicleScreen::Grey(bool locked) {
    CarSelection* car = sceneVehicle.Get();
    engine::SceneObject* shown = car ? car->CurrentObject() : nullptr;
    if (!shown || !locked || !grayscale) return;
    for (auto* r : shown->GetComponentsInChildren<engine::render::MeshRenderer>(true))
        for (auto& m : r->materials)
            if (!m || m->name.find("Vertex_Alpha") == std::string::npos) m = grayscale;
}

void VehicleScreen::UpdateState() {
    const VehicleInfo* v = currentVehicle();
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
    if (auto* l = itemLabel.Get()) l->SetText(v->label.empty() ? v->id : v->label);
    if (auto* l = indexLabel.Get())
        l->SetText(std::to_string(itemIndex + 1) + "/" + std::to_string(LengthOfSet(setIndex)));
    int tier = v->special ? 2 : v->premium ? 1 : 0;
    if (auto* t = itemTiers[size_t(tier)].Get()) t->SetActive(true);
    if (CarSelection* car = sceneVehicle.Get()) car->SetCar(v->index);

    int notes = 0;
    if (const CostumeItemInfo* costume = v->bundledCostume()) {
        std::string text = Translation::Format("common.comeswith.costume", costume->label());
        FillTab(notes, nullptr, &text, [] {
            if (CustomizationManager* m = CustomizationManager::instance.Get()) {
                m->SetState(CustomizationManager::State::Costumes);
                AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
            }
        });
    }
    int ability = int(v->specialAbility);
    if (ability >= 0 && ability < 4) {
        std::string title = Translation::Get(kAbilityTitles[ability]);
        std::string text = title + ". " + Translation::Get(kAbilityTexts[ability]);
        engine::Ref<VehicleScreen> self(this);
        FillTab(notes, nullptr, &title, [self, text] {
            if (VehicleScreen* s = self.Get()) {
                s->infoPopup.Show(text, {});
                AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
            }
        });
    }
    UpdateInfoNotes(notes);

    bool owned = GameData::GetVehicleAvailable(v->index);
    if (owned) {
        ShowAction(GameData::GetVehicle() == v->index ? Action::Play : Action::Equip);
    } else {
        Grey(true);
    }
    if (!isTransacting) HideStatus();
    lastSet = setIndex;
    lastItem = itemIndex;
}

void VehicleScreen::OnEquipClicked() {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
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
        if (s && result == 1 && vehicles && vehicles->GetData(index)) s->EquipVehicle(*vehicles->GetData(index));
    });
}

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
    OnEquipClicked();
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    OnExit();
}

void VehicleScreen::OnExit() {
    if (GameData::IsTrialComplete()) {
        GameData::CancelTrial();
        GameData::Save(false);
    }
    inTransition = true;
    EnableInteraction(false);
    if (CustomizationManager* m = CustomizationManager::instance.Get()) m->Exit(true);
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
    isTransacting = true;
    EnableInteraction(false);
    ShowStatus(Translation::Get("iap.purchasing"));
    StartRoutine(CoinPurchase(vehicleIndex));
}

engine::Routine VehicleScreen::CoinPurchase(int vehicleIndex) {
    co_await engine::Seconds{kCoinPurchaseWait};
    isTransacting = false;
    if (!inTransition) EnableInteraction(true);
    auto vehicles = VehicleInfoSet::Instance();
    const VehicleInfo* v = vehicles ? vehicles->GetData(vehicleIndex) : nullptr;
    if (!v) co_return;
    int cost = v->GetCoinsCost();
    if (GameData::GetVehicleAvailable(v->index)) {
        UpdateState();
        co_return;
    }
    // The balance is checked again: coins spent elsewhere meanwhile buy nothing.
    if (GameData::GetTotalCoinCount() < cost || !GameData::SpendCoinsOnProduct(cost)) {
        TimedTransactionStatus(Translation::Get("coinsforcars.notenough"), kStatusTime);
        co_return;
    }
    CoinBlinger::SpendCoins(cost);
    GameData::SetVehicleUnlocked(v->index);
    GameData::AddCoinsByCoinsForCars(v->bonusCoins);
    GameData::SetVehicle(v->index);
    GameData::Save(false);
    Analytics::CoinsForProductEvent("Purchased", v->id, cost);
    Analytics::SpendResource("Coins", cost, "Vehicle", v->id);
    GenerateData();
    TimedTransactionStatus(Translation::Get("iap.purchasesuccessful"), kStatusTime);
}

}  // namespace vg
