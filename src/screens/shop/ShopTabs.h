#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "screens/garage/ItemCarousel.h"
#include "screens/garage/TabSelectionScreen.h"
#include "store/PurchasePacks.h"
#include "store/StoreManager.h"

namespace engine {
class Template;
class Transform;
namespace render {
class Camera;
}
namespace ui {
class Image;
class Text;
struct Sprite;
}  // namespace ui
}  // namespace engine

namespace vg {

class AllPacksScreen;
class ItemPreviewObject;
class ItemPreviewRack;
class SnapListController;
struct CostumeItemInfo;
struct VehicleInfo;

// One goods tab of the shop panel: the items of the browsed map location on a 3D carousel, a name
// plate, one action (equip, buy for real money, unavailable, secret), notes, an inspection mode,
// and purchases for real money through the store or for coins after a confirmation and a short
// purchasing wait. The vehicle and costume tabs differ in what they list, show and grant.
class ShopItemTab : public ItemCarousel {
public:
    static void Describe(engine::Fields<ShopItemTab>& f);

    enum Action : int { None = -1, Equip = 0, Buy = 1, Unavailable = 2, Secret = 3, ACTION_COUNT = 4 };
    static constexpr float RACK_FOV = 45;

    // ---- layout ----
    engine::Ref<engine::SceneObject> itemPreviewRackObj;
    float cameraFOVSpeed = 1;  // degrees per frame
    std::shared_ptr<engine::ui::Sprite> bonusCoins, viewPack;
    std::vector<std::shared_ptr<engine::ui::Sprite>> specialAbilities;  // by ability (or crash effect - 1)
    glm::vec3 powerupDisplayPos{0};
    std::vector<engine::Ref<engine::SceneObject>> powerupDioramas;

    void Setup();
    void RequestPrices();
    void Initialize();
    void UpdateState() override;
    engine::Transform* GetItemObject(int index) override;
    void ToggleInspection(bool on) override;
    void EnableInteraction(bool enable);
    void OnCashBuyClicked();
    virtual void OnCoinBuyClicked() = 0;
    void OnUnavaliableClicked() {}
    void OnExit() override;
    void StartTransaction(const std::string& product);
    void OnTransactionUpdate(const std::string& productIdentifier, StoreManager::SKPaymentTransactionState state);
    void TimedTransactionStatus(const std::string& message, float seconds);
    void ShowInfoPopUp(const std::string& message);
    // The stage and the ability dioramas.
    void DisablePreviewRacks() override;

    // ---- what tests and the gallery read ----
    Action ShownAction() const;
    std::string PriceOf(int catalogueIndex) const;
    std::string StatusText() const;
    bool StatusShown() const;
    std::string PlateText() const;
    std::vector<std::string> NoteTexts() const;  // the notes shown, in order
    void TapNote(size_t i);
    bool isTransacting = false;
    TabSelectionScreen::InfoPopup infoPopup, confirmPopup;
    engine::Ref<engine::render::Camera> inspectionCamera;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    virtual float InspectionFov() const = 0;
    virtual std::vector<int> OrganiseSet(int location) const = 0;
    virtual bool RebuildOnEnable() const = 0;
    virtual int& ShowThis() const = 0;
    virtual int CatalogueCount() const = 0;
    virtual std::string ProductOf(int index) const = 0;  // the store product of a catalogue item
    virtual std::string Label(int index) const = 0;
    virtual int LocationOf(int index) const = 0;
    virtual bool Available(int index) const = 0;
    virtual Action ActionFor(int index) const = 0;
    virtual void FillNotes(int index, int& count) = 0;
    virtual void SetSpecialDiorama(int index) = 0;
    virtual std::string ExtraInfo(int /*index*/) const { return {}; }
    virtual engine::Transform* MakeDisplay(int index) = 0;
    virtual void OnPurchased(int index) = 0;  // the store granted the item
    virtual void OnOtherPurchased() {}

    void FillTab(int& index, std::shared_ptr<engine::ui::Sprite> sprite, const std::string& text,
                 std::function<void()> onTap);
    void ShowDiorama(size_t which, const glm::vec3& at);
    void SetActionState(Action action);

    int lastTheme = -1;
    std::vector<std::string> prices;  // by catalogue index
    std::string transactionProduct;

private:
    void UpdateInfoPlate();
    void UpdateInfoNotes();
    engine::Routine HideStatusLater(float seconds);

    engine::Ref<engine::ui::Text> cashBuyLabel, extraItemInfo, statusLabel;
    engine::Ref<engine::SceneObject> additionalInfoObj, statusObj, noteRoot, noteTemplate;
    std::array<engine::Ref<engine::SceneObject>, ACTION_COUNT> actionObjs;
    std::vector<TabSelectionScreen::InfoNote> infoNotes;
    int notesShown = 0;
    engine::Subscription transactionUpdates;
    engine::RoutineHandle statusHide;
    bool setupComplete = false;
};

// The vehicles of the browsed location: the free one first, then the ordinary ones, the secret
// ones and the special ones.
class VehicleShopUI : public ShopItemTab {
public:
    static void Describe(engine::Fields<VehicleShopUI>& f);
    static inline int showThisVehicle = -1;  // one-shot focus request, -1 none
    static constexpr float INSPECTION_FOV = 30;
    static constexpr int kPreviewConstraints = 122;  // only the height is free

    // The shop page of one map location.
    static std::vector<int> OrganiseVehicles(int location);
    // "vehicle" links: an index or an id; the shop opens on it.
    static bool HandleDeepLink(const std::string& path);
    static void RegisterDeeplinkHandlers();

    void OnEquipClicked() override;
    void EquipVehicle(const VehicleInfo& v);
    void OnCoinBuyClicked() override;
    void CoinsForProductTransaction(int vehicleIndex);

protected:
    float InspectionFov() const override { return INSPECTION_FOV; }
    std::vector<int> OrganiseSet(int location) const override { return OrganiseVehicles(location); }
    bool RebuildOnEnable() const override { return true; }
    int& ShowThis() const override { return showThisVehicle; }
    int CatalogueCount() const override;
    std::string ProductOf(int index) const override;
    std::string Label(int index) const override;
    int LocationOf(int index) const override;
    bool Available(int index) const override;
    Action ActionFor(int index) const override;
    void FillNotes(int index, int& count) override;
    void SetSpecialDiorama(int index) override;
    std::string ExtraInfo(int index) const override;
    engine::Transform* MakeDisplay(int index) override;
    void OnPurchased(int index) override;
};

// The costumes of the browsed location, for both drivers.
class CostumeShopUI : public ShopItemTab {
public:
    static void Describe(engine::Fields<CostumeShopUI>& f);
    static inline int showThisCostume = -1;
    static constexpr float INSPECTION_FOV = 35;
    static constexpr const char* crashEffectNoteStrings[] = {"costumes.hamster", "costumes.gravity", "costumes.rocket",
                                                             "costumes.bomb"};
    glm::vec3 hamsterballDisplayPos{0};

    static bool HandleDeepLink(const std::string& path);
    static void RegisterDeeplinkHandlers();

    void OnEquipClicked() override;
    void OnCoinBuyClicked() override;
    void CoinsForProductTransaction(int costumeIndex);

protected:
    float InspectionFov() const override { return INSPECTION_FOV; }
    std::vector<int> OrganiseSet(int location) const override;
    bool RebuildOnEnable() const override;
    int& ShowThis() const override { return showThisCostume; }
    int CatalogueCount() const override;
    std::string ProductOf(int index) const override;
    std::string Label(int index) const override;
    int LocationOf(int index) const override;
    bool Available(int index) const override;
    Action ActionFor(int index) const override;
    void FillNotes(int index, int& count) override;
    void SetSpecialDiorama(int index) override;
    engine::Transform* MakeDisplay(int index) override;
    void OnPurchased(int index) override;
    void OnOtherPurchased() override { UpdateState(); }

private:
    void Wear(const CostumeItemInfo& c);
};

// The purchase packs on offer now, on a carousel; a pack opens its detail screen.
class PackShopUI : public engine::Component {
public:
    static void Describe(engine::Fields<PackShopUI>& f);
    static inline int showThisPack = -1;

    engine::Ref<SnapListController> dragInput;
    engine::Ref<ItemPreviewRack> previewRack;
    engine::Ref<engine::SceneObject> cameraRig;
    std::shared_ptr<engine::Template> packDiorama;
    engine::Ref<AllPacksScreen> allPacksScreen;  // none: AllPacksScreen::instance

    void Setup();
    void Initialize();
    const PurchasePacks::Pack* SelectedPack() const;
    void UpdateItemPlate();
    float GetSetProgression() const;
    engine::Transform* GetItemObject(int index);
    bool TryIndexCycle(int direction);
    void LoadPackDetails();
    int PackIndex() const { return packIndex; }
    size_t PackCount() const { return packs.size(); }
    std::string PlateText() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Ref<engine::ui::Text> namePlate;
    engine::Ref<engine::SceneObject> viewPackObj, noPacksObj;
    std::vector<PurchasePacks::Pack> packs;
    std::vector<engine::Ref<engine::SceneObject>> packDisplays;
    int packIndex = 0;
    bool setupComplete = false;
};

}  // namespace vg
