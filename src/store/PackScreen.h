#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "run/Vehicle.h"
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
    // Set by the pack screen when it wakes, so empty until one has (the scenes that hold one).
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

    // For looking at a pack screen: "--open-pack ID" makes the next pack screens that start open
    // that pack. Taken out of `args`; false with `error` set when the value is missing.
    static inline std::string openOnStart;
    static bool TakeArguments(std::vector<std::string>& args, std::string& error);
    static void Usage();

protected:
    void Awake() override;
    void Start() override;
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

// An overview tile of a pack's vehicles: under its child "Root" a "Label", a "Price", an "Icon",
// a button, and the folder "SpecialAbilities" with one icon per vehicle ability (named after the
// ability, in ability order) and "Money" for the coin-doubling vehicle. It shows the abilities of
// the pack's vehicles; ids of anything else are skipped.
class PackOverviewItem : public engine::Component {
public:
    // The catalogue position of the vehicle that doubles coins: it shows the piggy bank.
    static constexpr int kPiggybankVehicle = 51;

    std::vector<int> bundleVehicles;  // catalogue indexes of the vehicles shown

    void Show(const std::vector<std::string>& itemIds, const std::string& name, std::function<void()> onPress);
    engine::SceneObject* AbilityIcon(Vehicle::Ability ability) const;
    engine::SceneObject* PiggybankIcon() const { return piggybankIcon.Get(); }
    std::string Label() const;
    void SetPrice(const std::string& text);
    engine::ui::Button* GetButton() const { return button.Get(); }

protected:
    void Awake() override;

private:
    void Find();
    bool found = false;
    engine::Ref<engine::SceneObject> xForm, piggybankIcon;
    std::vector<engine::Ref<engine::SceneObject>> abilityIcons;
    engine::Ref<engine::ui::Text> label, price;
    engine::Ref<engine::ui::Image> icon;
    engine::Ref<engine::ui::Button> button;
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

    // Controller scrolling, each physics step while a controller is in use: the selected tile is
    // brought towards the middle of the screen at a steady pace.
    static constexpr float kScrollPace = 0.75f;
    static constexpr float kScrollSpeedLandscape = 2000, kScrollSpeedPortrait = 1000;
    // The scroll view's next normalised position along its axis, for a selected tile at
    // `tilePos` on a screen `screenExtent` long, over content `contentExtent` long.
    static float ControllerScrollPosition(float tilePos, float screenExtent, float position, float step,
                                          float contentExtent, bool landscape);
    // One step of it for the selected object (nothing unless that is one of this screen's tiles).
    void ControllerScroll(float step);
    bool Landscape() const { return layoutLandscape; }
    // Whether the controller's BACK belongs to a pack screen this frame: one is open, or one
    // closed on this press. The screens under it leave the press alone.
    static bool HoldsBack();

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
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    static inline int openScreens = 0;
    static inline int64_t closedByBackFrame = -1;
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
