#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "store/StoreManager.h"

namespace engine::ui {
class Button;
class Image;
class ScrollRect;
class Text;
}  // namespace engine::ui

namespace vg {

class TransactionStatus;

// The real-money shop (HUD screen IAPShop): the shop items with their store prices in colour
// groups (a group is the second dot part of a product id: "vg.coinpack.2" is in "coinpack"),
// items of no group as wide tiles above them, a buy button per product and the purchase's state.
// Owned extras, distance packs and products without a price are not shown. Parts by child path:
// "Back", "Scrollview" ("Viewport/Loading", "Viewport/Content" with the templates "Group"
// ["Banner/Text", "Items"], "WideItem" and "TallItem" ["Text", "Icon", "Price", "PriceBG"]),
// "TransactionStatus" with "Text" (the store's status line, which buys and tells). Tiles and groups
// carry two ColorGraphicGroups, the first for the main colour and the second for the secondary
// (the layout lists a tile's own image and its "PriceBG", a group's "Banner" and its own image).
class ColorGraphicGroup;

class IAPShopScreen : public engine::Component {
public:
    static void Describe(engine::Fields<IAPShopScreen>& f);

    struct IAPGroupData {
        std::string ID;
        engine::Color mainColor{1, 1, 1, 1};
        engine::Color secondaryColor{1, 1, 1, 1};
        static void Describe(engine::Fields<IAPGroupData>& f);
    };
    struct Display {
        engine::Ref<engine::SceneObject> obj;
        engine::Ref<engine::ui::Text> label, price;
        engine::Ref<engine::ui::Image> icon;
        engine::Ref<ColorGraphicGroup> main, secondary;
        engine::Ref<engine::SceneObject> itemRoot;
        std::string ID;
    };

    static constexpr float PRICING_WAIT_DURATION = 15;
    static inline std::string openToProduct;
    static inline bool resetOnOpen = true;
    static inline engine::Ref<IAPShopScreen> instance;

    std::vector<IAPGroupData> IAPGroupDataset;
    std::vector<std::string> prices;
    std::string transactionProduct;
    bool waitingForPricing = false;

    void StartTransaction(const std::string& product);
    void Back();
    void UpdateState();
    void EnableInteraction(bool on);
    void ToggleTransactionStatusText(bool active);
    static int GetUsersFlyerMilesTier();
    bool FlyerMilesValid(float value) const;
    // The label key of a product: "vg.<group>.value" when its group exists, else its id.
    std::string LabelKey(const std::string& productId) const;
    static std::string GroupOf(const std::string& productId);

    // What it shows, for tests and the gallery.
    std::vector<std::string> ShownProducts() const;
    std::string TileLabel(const std::string& productId) const;
    std::string TilePrice(const std::string& productId) const;
    std::string StatusText() const;
    bool StatusShown() const;
    bool Loading() const;
    bool Interactable() const;
    engine::ui::Button* TileButton(const std::string& productId) const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Build();
    void Focus(const std::string& product);
    bool built = false;
    std::vector<Display> groups, products;
    engine::Ref<engine::SceneObject> loadingObj, shopListObj;
    engine::Ref<TransactionStatus> status;
    engine::Ref<engine::ui::ScrollRect> scrollview;
    double pricingWaitWakeupTime = 0;
    std::string focusNext;
    int focusInFrames = -1, resetInFrames = -1;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace vg
