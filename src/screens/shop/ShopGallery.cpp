#include "screens/shop/ShopGallery.h"

#include "data/GameData.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "screens/run/CommonScreen.h"
#include "store/PurchasePacks.h"
#include "screens/run/HUDManager.h"
#include "screens/shop/PrizeScreenCameraController.h"
#include "screens/shop/ShopManager.h"
#include "screens/shop/ShopTabs.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ShopGallery, "ShopGallery");

void ShopGallery::Describe(engine::Fields<ShopGallery>& f) { f.Field("secondsEach", &ShopGallery::secondsEach); }

void ShopGallery::Start() {
    if (!GameData::IsLoaded()) GameData::Load();
    if (GameData::GetTotalCoinCount() < 1000) GameData::AddCoinsByAd(1000 - GameData::GetTotalCoinCount());
    CommonScreen::UpdateCoinDisplay();
    if (PurchasePacks::GetAllValidPacks().empty()) PurchasePacks::LoadAllFromResources();
    ShopManager::state = ShopManager::State::Vehicles;
    HUDManager::GoToScreen(HUDManager::ShopPanel);
}

// 0 vehicles, 1 costumes, 2 packs, 3 and later: a crate picked and opened.
void ShopGallery::Update() {
    elapsed += engine::Time::deltaTime;
    int next = secondsEach > 0 ? std::min(int(elapsed / secondsEach), 3) : 0;
    if (next != step) Show(next);
}

void ShopGallery::Show(int next) {
    step = next;
    ShopManager* shop = ShopManager::instance.Get();
    switch (step) {
        case 0: if (shop) shop->SetState(ShopManager::State::Vehicles); break;
        case 1: if (shop) shop->SetState(ShopManager::State::Costume); break;
        case 2: if (shop) shop->SetState(ShopManager::State::Packs); break;
        default:
            if (shop) shop->GoToPrizeScreen();
            // The middle crate is picked a frame after the crates are laid out.
            if (auto* crates = PrizeScreenCameraController::instance.Get()) crates->SelectPrize(crates->Prizes().size() > 1 ? 1 : 0);
            break;
    }
}

}  // namespace vg
