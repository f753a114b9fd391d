/*
 * Plays a timed tour of the purchase screens: the dialog, the shop, a pack being bought and the
 * pack overview tiles. Awake prepares the game data, Start sets up a local store if there is none
 * and opens the dialog, and Update then moves through numbered steps by elapsed time. The
 * sheetOpen flag links the steps to the store, as it decides how the payment sheet is answered.
 */
#include "store/PurchaseGallery.h"

#include "core/Global.h"
#include "data/GameData.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "platform/store/LocalAppStore.h"
#include "services/GruvelGlobal.h"
#include "store/IAPShopScreen.h"
#include "store/PackScreen.h"
#include "store/PurchaseDialog.h"
#include "store/PurchasePacks.h"
#include "store/StoreManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(PurchaseGallery, "PurchaseGallery");

void PurchaseGallery::Describe(engine::Fields<PurchaseGallery>& f) {
    f.Field("shop", &PurchaseGallery::shop);
    f.Field("packs", &PurchaseGallery::packs);
    f.Field("dialog", &PurchaseGallery::dialog);
    f.Field("overviews", &PurchaseGallery::overviews);
}

void PurchaseGallery::Awake() {
    // Creates only what is missing, so the scene works both on its own and after the game has set
    // these up.
    if (!Global::instance) Owner().AddComponent<Global>();
    if (!GameData::IsLoaded()) GameData::Load();
    if (PurchasePacks::GetAllPacks().empty()) PurchasePacks::LoadAllFromResources();
}

void PurchaseGallery::Start() {
    startedAt = engine::Time::unscaledTime;
    if (!StoreManager::Exists()) {
        auto store = std::make_shared<platform::LocalAppStore>();
        // The choice is read from sheetOpen whenever the store asks, so step 2 completes the
        // payment of step 1 just by clearing the flag. With a StoreManager that already existed,
        // this decider is not installed.
        store->SetSheetDecider([this](const platform::PurchaseSheetState&) {
            return sheetOpen ? platform::SheetChoice::None : platform::SheetChoice::Buy;
        });
        StoreManager::appStore = store;
        StoreManager::Create(&GruvelGlobal::GetNonConsumableProductIds, &GruvelGlobal::GetConsumableProductIds);
    }
    // Must follow the store setup, because opening the dialog requests the price at once.
    if (auto* d = dialog.Get()) d->Show("gruvel.removeads", -1, {});
}

void PurchaseGallery::Update() {
    // Unscaled time keeps the tour moving whatever the game's time scale is.
    double t = engine::Time::unscaledTime - startedAt;
    int now = t < 3 ? 0 : t < 6 ? 1 : t < 9 ? 2 : t < 15 ? 3 : t < 20 ? 4 : t < 26 ? 5 : 6;
    // Makes each step run once, on entry. A frame that jumps from 2.9 to 6.1 seconds goes from
    // step 0 straight to 2, without running step 1.
    if (now == step) return;
    step = now;
    PurchaseDialog* d = dialog.Get();
    IAPShopScreen* s = shop.Get();
    AllPacksScreen* p = packs.Get();
    switch (step) {
        case 1:
            if (d) d->OnCashButtonPressed();  // the sheet stays open: "purchasing"
            break;
        case 2:
            sheetOpen = false;  // paid: "purchase successful", then the dialog closes
            break;
        case 3:
            if (d) d->Owner().SetActive(false);
            if (s) s->Owner().SetActive(true);
            break;
        case 4:
            if (s) s->Owner().SetActive(false);
            if (p) p->GoToPack("pack.rocketroad");
            break;
        case 5:
            if (auto* screen = p ? p->Screen() : nullptr) screen->OnBuy();
            // The flag has been false since step 2, so the local store's sheet is answered with
            // Buy.
            break;
        case 6:
            if (auto* screen = p ? p->Screen() : nullptr) screen->Owner().SetActive(false);
            ShowOverviews();
            break;
        default: break;
    }
}

void PurchaseGallery::ShowOverviews() {
    engine::SceneObject* row = overviews.Get();
    if (!row) return;
    row->SetActive(true);
    std::vector<std::string> ids;
    for (const auto& pack : PurchasePacks::GetAllValidPacks()) {
        engine::SceneObject* o = engine::Instantiate("Gruvel/Screens/PackOverviewItem", row);
        auto* tile = o ? o->GetComponent<PackOverviewItem>() : nullptr;
        if (!tile) continue;
        tile->Show(pack.productIDs, pack.Title(), {});
        // The answer may come after the tile is gone, so the callback holds a Ref and checks it
        // instead of keeping the bare pointer.
        engine::Ref<PackOverviewItem> ref(tile);
        std::string id = pack.productId;
        StoreManager::GetStoreProducts({id}, [ref, id](const std::map<std::string, StoreProduct>& answer) {
            auto it = answer.find(id);
            if (PackOverviewItem* t = ref.Get(); t && it != answer.end()) t->SetPrice(it->second.price);
        });
    }
}

}  // namespace vg
