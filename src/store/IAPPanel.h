#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/TavrelConnectivity.h"
#include "data/CollectionInfo.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/time/DateTime.h"
#include "engine/time/WallClock.h"
#include "store/StoreManager.h"

namespace engine::ui {
class Button;
}

namespace vg {
struct VehicleInfo;
}  // namespace vg

namespace vg::GameOver {

class CollectionTile;

// The paid-offers clock of the end-of-run screens: each tile offers one paid vehicle or costume
// that changes on a fixed clock ("collection-iap-timer-period" seconds, shifted by
// "collection-iap-timer-offset"), skipping items the player has, with a countdown to the change.
//
// The panel: a row of collection tiles under `offerRoot` (vehicle tiles first, then costume
// tiles), each showing the item of its slot with its store price and the countdown to the next
// change, out of stock when the player has every item of the slot; a remove-ads button and a
// button that opens the real-money shop, each with "Loading", "Image" and "Empty" children. The
// tiles stay empty until the store has answered the prices. A tapped tile buys its item at once
// (the purchase sheet is the store's); the panel acts only on the purchase it started.
//
// The owner's callbacks: the reward screen sets `showStatus` (the transaction status line); the
// game sets no `openItemPopup` (a purchase starts at once) and no `openShop` (the HUD's shop opens).
class IAPPanel : public engine::Component {
public:
    static void Describe(engine::Fields<IAPPanel>& f);
    static constexpr const char* kRemoveAdsProduct = "gruvel.removeads";

    static constexpr double kDefaultPeriodSeconds = 86400;
    static constexpr double kDefaultOffsetSeconds = 12000;

    struct Slot {
        int index = -1;  // into the slot's item list; -1 out of stock
        engine::DateTime date = engine::DateTime::MaxValue();  // when it changes; max: no countdown
        bool HasCountdown() const { return date != engine::DateTime::MaxValue(); }
    };

    // One slot's rotation over `items` items at `now` (local time). An empty list is out of stock
    // without a countdown; a period of 0 or less and a negative offset take the defaults.
    static Slot FillIapTimer(engine::DateTime now, int items, double period, double periodOffset,
                             const std::function<bool(int)>& validateIndex);

    // Every tile's slot: vehicle tiles first (each over its own block of the paid vehicles), then
    // costume tiles over the driver-0 paid costumes. Indices are into the whole lists.
    static std::vector<Slot> UpdateIapTimers(engine::DateTime now, int vehicleSlots, int costumeSlots, int paidVehicles,
                                             int paidCostumes, double period, double offset,
                                             const std::function<bool(int)>& vehicleOwned,
                                             const std::function<bool(int)>& costumeOwned);

    // The remote clock settings, with the panel's defaults for values the rotation cannot use.
    static double PeriodSetting();
    static double OffsetSetting();

    // ---- the component
    engine::Ref<engine::SceneObject> offerRoot;
    engine::Ref<engine::ui::Button> noAdsButton, shopButton;
    float tileDelay = 0.15f;  // between the tiles' load animations
    int iapVehicleSlots = 1, iapCostumeSlots = 1;

    std::function<void()> onButtonPressed, onIapPopupClose;
    std::function<void(bool show)> showStatus;
    // Opens the item popup for a vehicle or costume id with its price; `buy` starts the purchase.
    std::function<void(const std::string& previewId, const std::string& price, std::function<void()> buy)> openItemPopup;
    std::function<void()> openShop;
    // The local time the rotation runs on: the wall clock (tests move it).
    static inline std::function<engine::DateTime()> localNow = &engine::WallClock::Now;
    // Whether the device can reach the internet: the device's own answer (tests fake it).
    static inline std::function<bool()> internetReachable = &TavrelConnectivity::Reachable;

    std::vector<engine::Ref<CollectionTile>> iapTiles;
    std::vector<Slot> iapSlots;
    std::vector<int> iapIndices;  // per tile: -2 not shown yet, -1 out of stock, else the item
    std::vector<const VehicleInfo*> iapVehicles;
    CollectionInfo::CostumeLists iapCostumes;
    std::vector<std::string> iapVehiclePrices, iapCostumePrices;
    std::map<std::string, std::string> prices;
    int driver = 0;
    std::string product;
    bool internetConnected = true;
    static inline bool preloaded = false;

    // The store has answered the prices. (Not "some paid vehicle has a price": a catalogue without
    // paid vehicles would leave the panel loading for ever.)
    bool pricesLoaded() const { return pricesAnswered; }
    static void Preload();
    void Initialise(std::function<void(bool)> transactionStatus) { showStatus = std::move(transactionStatus); }
    void InitializePricing();
    void SetIapPrices(const std::map<std::string, std::string>& answered);
    std::optional<std::string> GetPrice(const std::string& id) const;
    void LoadIapTiles();
    void UpdateIapPrices();
    void ShowIapTimers();
    void IapTileSelected(CollectionInfo::ItemType type, CollectionTile& tile, int itemIndex);
    void OnIapSelected(const std::string& previewId, const std::string& purchaseId);
    void IapPurchaseSuccess(const std::string& id);
    void StartTransaction(const std::string& productId);
    void ChangeDriver(int newDriver);
    void UpdateNoAdsButton();
    void UpdateShopButton();
    const VehicleInfo* vehicleForIapIndex(int tile) const;
    const CostumeItemInfo* costumeForIapIndex(int forDriver, int tile) const;
    std::string vehiclePriceForIapIndex(int tile) const;
    std::string costumePriceForIapIndex(int tile) const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Routine TileRoutine();
    engine::DateTime Now() const;
    void ShowButtonState(engine::ui::Button* button, bool usable);
    engine::RoutineHandle tileRoutine;
    engine::Subscription transactionSub;
    bool awake = false;
    bool pricesAnswered = false;
};

}  // namespace vg::GameOver
