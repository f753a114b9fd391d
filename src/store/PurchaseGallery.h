#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace vg {

class IAPShopScreen;
class AllPacksScreen;
class PurchaseDialog;

// Drives the "PurchaseGallery" scene for looking at the real-money store on the local app store:
// the offer purchase dialog (price waiting, priced, purchasing, bought), then the shop, then a
// pack screen before and after the pack is bought, then an overview tile per pack on offer.
// 30 s in all.
class PurchaseGallery : public engine::Component {
public:
    static void Describe(engine::Fields<PurchaseGallery>& f);
    engine::Ref<IAPShopScreen> shop;
    engine::Ref<AllPacksScreen> packs;
    engine::Ref<PurchaseDialog> dialog;
    engine::Ref<engine::SceneObject> overviews;  // a row the overview tiles are made in

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void ShowOverviews();

private:
    int step = -1;
    double startedAt = 0;
    bool sheetOpen = true;  // the purchase sheet waits while the gallery shows "purchasing"
};

}  // namespace vg
