#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "store/PurchasePacks.h"
#include "store/StoreManager.h"

namespace engine::ui {
class Button;
class Image;
class ScrollRect;
class Sprite;
class Text;
}  // namespace engine::ui

namespace vg {

class PackScreen;

// Whether a pack counts as owned: it must hold at least one product the player can own (a
// vehicle, a costume, remove-ads or a doubler) and the player owns every one of them. Coins and
// power-ups are never owned; a pack inside a pack never is either.
bool IsPackOwned(const std::vector<std::string>& productIds);
// The savings of a pack against its items, in whole percent; none (-1) unless every price is
// known, above 0, and the pack costs less than its items.
int PackSavingsPercent(int64_t packPriceMicros, const std::vector<int64_t>& itemPriceMicros);

// The packs on offer, opening the pack screen (a sibling) for one of them.
class AllPacksScreen : public engine::Component {
public:
    static inline engine::Ref<AllPacksScreen> instance;
    static inline std::function<void(const std::string& productId)> handleOpenPack;

    std::vector<PurchasePacks::Pack> packs;
    int largestPack = 0;
    std::string lastIDShown;

    // Unknown ids are ignored.
    void GoToPack(const std::string& id);
    const PurchasePacks::Pack* GetPack(const std::string& id) const;
    std::string GetPackName(const std::string& id) const;
    // The first pack on offer that lists the item and is not owned; empty when none.
    std::string GetPackID(const std::string& itemId) const;
    static bool IsPackAlreadyOwned(const std::vector<std::string>& ids) { return IsPackOwned(ids); }
    void ToPackScreen(bool updateState);
    PackScreen* Screen() const;
    static void RegisterDeeplinkHandlers();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Ref<PackScreen> packContentsScreen;
};

// One content tile of the pack screen: "ItemRender", "Icon", "Name", "SpecialAbility" with
// "Icons/<ability name>", "BonusCoins" with its text.
class PackScreenItem : public engine::Component {
public:
    static void Describe(engine::Fields<PackScreenItem>& f);
    struct Data;
    std::vector<std::string> itemTypes;  // sprite per item type
    void Show(const Data& data, std::function<void()> onPress);
    void SetBonusCoins(const std::string& text);
    void OnSelect();
    engine::ui::Button* GetButton() const { return button.Get(); }
    std::string Name() const;

protected:
    void Awake() override;

private:
    void Find();
    bool found = false;
    engine::Ref<engine::ui::Button> button;
    engine::Ref<engine::ui::Image> itemImg, itemIcon;
    engine::Ref<engine::ui::Text> itemName, bonusCoinsTxt;
    engine::Ref<engine::SceneObject> specialAbility, bonusCoinsObj;
    std::function<void()> onSelect;
};

// The detail screen of one pack: title, a tile per vehicle, costume or pack inside, the store
// price on Buy, the savings against the items bought one by one, and the purchase's states.
class PackScreen : public engine::Component {
public:
    struct PackItem {
        enum class Type { Vehicle = 0, Costume = 1, Pack = 2, Invalid = 3 };
        Type type = Type::Invalid;
        std::string ID;
        std::string label;
        std::string specialAbility = "None";
        int itemIndex = -1;
        int bonusCoins = 0;
        std::shared_ptr<engine::ui::Sprite> itemImage;
        int64_t price = -1;
        bool premium = false, special = false;
        bool IsUnlocked() const;
    };

    PurchasePacks::Pack currentPack;
    std::vector<PackItem> packContents;
    int64_t packPrice = -1;
    bool isTransacting = false;

    void Show(const PurchasePacks::Pack& pack);
    void Show(const std::string& productId);
    void HandleShowPack(const std::string& path);
    void UpdateState();
    void OnBuy();
    void CloseScreen();
    void OnTransactionUpdate(const std::string& productIdentifier, StoreManager::SKPaymentTransactionState state);
    void EnableInteraction(bool interactable);
    void ToggleTransactionStatusText(bool active);
    void UpdateParentScene();
    void UpdateContentOrientation(bool force);
    static std::vector<PackItem> CreatePackContentList(const std::vector<std::string>& ids);

    // What it shows, for tests and the gallery.
    std::string Title() const;
    std::string PriceText() const;
    std::string SavingsText() const;
    std::string StatusText() const;
    bool BuyShown() const;
    bool StatusShown() const;
    size_t TilesShown() const;
    const std::vector<engine::Ref<PackScreenItem>>& Tiles() const { return packContentTabs; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Setup();
    void CreatePackContentTabs(int maxItems);
    void RefreshContentView(bool landscape);
    void SetStatus(const std::string& key);

    bool setup = false;
    engine::Ref<engine::ui::Button> backBtn, buyBtn;
    engine::Ref<engine::ui::Text> priceText, savingsText, packName, transactionStatusText;
    engine::Ref<engine::ui::ScrollRect> itemsView;
    engine::Ref<engine::SceneObject> transactionStatus;
    glm::vec2 cellSize{220, 300};
    std::vector<engine::Ref<PackScreenItem>> packContentTabs;
    float lastAspect = -1;
    int layoutInFrames = -1;
    bool layoutLandscape = true;
    engine::Subscription sub;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

struct PackScreenItem::Data {
    PackScreen::PackItem::Type type;
    std::string label, specialAbility;
    int bonusCoins = 0;
    std::shared_ptr<engine::ui::Sprite> itemImage;
};

}  // namespace vg
