/*
 * Steps a running shop through a fixed tour by turning elapsed time into a step number. Start
 * prepares the profile, the packs and the opening tab. Update works out the step and hands a
 * change to Show, which first sets the shared data (the bike's ability, the item to show or the
 * theme) and then has ShopManager reopen a tab. The tour ends on the crate step and stays there.
 */
#include "screens/shop/ShopGallery.h"

#include <algorithm>
#include <array>

#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/ThemeInfo.h"
#include "data/VehicleInfo.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/HUDManager.h"
#include "screens/shop/PrizeScreenCameraController.h"
#include "screens/shop/ShopManager.h"
#include "screens/shop/ShopTabs.h"
#include "store/PurchasePacks.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ShopGallery, "ShopGallery");

namespace {
constexpr int kBike = 3;  // the special vehicle of the first location
// The abilities the bike shows in turn (it carries missiles in the catalogue).
constexpr std::array<Vehicle::Ability, 4> kAbilities{Vehicle::Missiles, Vehicle::Shield, Vehicle::Armor, Vehicle::LMG};
// Costumes with crash effects: hamster ball, low gravity, rocket pack, bomb boost.
constexpr std::array<const char*, 4> kEffectCostumes{"orvik.hamster", "orvik.moonwalker", "orvik.rocketeer",
                                                     "orvik.demolition"};
// World themes: canyon, snowy peaks, sunset coast, twilight hills.
constexpr std::array<int, 4> kThemes{4, 2, 6, 11};
// The groups follow one another, so lengthening an array shifts every later step. With four
// entries in each array, abilities are 1 to 4, costumes 5, effects 6 to 9, packs 10, themes 11 to
// 14 and the crate 15. Show's chain of less-than tests relies on this order.
enum Step : int {
    kVehicles = 0,
    kAbilityFirst = 1,
    kCostumes = kAbilityFirst + int(kAbilities.size()),
    kEffectFirst,
    kPacks = kEffectFirst + int(kEffectCostumes.size()),
    kThemeFirst,
    kCrate = kThemeFirst + int(kThemes.size()),
};
}  // namespace

void ShopGallery::Describe(engine::Fields<ShopGallery>& f) { f.Field("secondsEach", &ShopGallery::secondsEach); }

void ShopGallery::Start() {
    if (!GameData::IsLoaded()) GameData::Load();
    if (GameData::GetTotalCoinCount() < 1000) GameData::AddCoinsByAd(1000 - GameData::GetTotalCoinCount());
    CommonScreen::UpdateCoinDisplay();
    if (PurchasePacks::GetAllValidPacks().empty()) PurchasePacks::LoadAllFromResources();
    ShopManager::state = ShopManager::State::Vehicles;
    HUDManager::GoToScreen(HUDManager::ShopPanel);
}

void ShopGallery::Update() {
    elapsed += engine::Time::deltaTime;
    // At 4 seconds a step, 9 seconds gives step 2, and from 60 seconds on the clamp holds step 15.
    // A zero or negative secondsEach stays on step 0 without dividing.
    int next = secondsEach > 0 ? std::min(int(elapsed / secondsEach), int(kCrate)) : 0;
    if (next != step) Show(next);
}

void ShopGallery::Show(int next) {
    step = next;
    ShopManager* shop = ShopManager::instance.Get();
    if (!shop) return;
    if (step == kVehicles) {
        shop->SetState(ShopManager::State::Vehicles);
    } else if (step < kCostumes) {
        auto vehicles = VehicleInfoSet::Instance();
        if (auto* bike = vehicles ? const_cast<VehicleInfo*>(vehicles->GetData(kBike)) : nullptr)
            bike->specialAbility = kAbilities[size_t(step - kAbilityFirst)];
        VehicleShopUI::showThisVehicle = kBike;
        shop->SetState(ShopManager::State::Vehicles);
    } else if (step == kCostumes) {
        shop->SetState(ShopManager::State::Costume);
    } else if (step < kPacks) {
        auto costumes = CostumeInfoSet::Instance();
        CostumeShopUI::showThisCostume = costumes ? costumes->GetIndex(kEffectCostumes[size_t(step - kEffectFirst)]) : -1;
        shop->SetState(ShopManager::State::Costume);
    } else if (step == kPacks) {
        shop->SetState(ShopManager::State::Packs);
    } else if (step < kCrate) {
        // The theme must change before SetState, whose SwitchTheme compares the current index with
        // the last one loaded to decide whether the sky ring needs a new image.
        ThemeInfo::SetTheme(kThemes[size_t(step - kThemeFirst)]);
        shop->SetState(ShopManager::State::Vehicles);
    } else {
        shop->GoToPrizeScreen();
        // The middle crate is picked a frame after the crates are laid out.
        if (auto* crates = PrizeScreenCameraController::instance.Get()) crates->SelectPrize(crates->Prizes().size() > 1 ? 1 : 0);
    }
}

}  // namespace vg
