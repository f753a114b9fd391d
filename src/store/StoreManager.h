#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/io/Stream.h"
#include "engine/time/DateTime.h"

namespace platform {
class AppStore;
struct Order;
struct FailedOrder;
struct ProductMetadata;
}  // namespace platform

namespace vg {

// A product as the store answers it.
struct StoreProduct {
    std::string id;     // the game's product id
    std::string price;  // the localised price text
    std::string localizedTitle;
    std::string localizedDescription;
    std::string priceCurrencyCode;  // ISO 4217
    int64_t priceAmountMicros = 0;
    engine::DateTime validTil;  // UTC: fetched plus 15 minutes
    const std::string& productIdentifier() const { return id; }
    // Sets the micros from a decimal price, truncated toward zero.
    void SetLocalizedPrice(double decimal) { priceAmountMicros = static_cast<int64_t>(decimal * 1000000.0); }
};

// The store: prices, payments and grants on the platform's app store.
//
// A purchase is never lost: the store's paid order is confirmed only after every item of it was
// granted and the save written; a grant that cannot be saved is taken back, the product reports
// Failed and the order stays with the store, which delivers it again at the next start. The
// orders granted but not yet confirmed are kept in a small journal ("store_orders") beside the
// save, so an order delivered again after a crash is confirmed, not granted twice.
//
// Non-consumables live in the store's own records: at start-up the products the store reports
// owned are granted again (without their bonus coins, which the save already holds).
//
// Wiring around the store folder, and what the game leaves out:
// - the pack screens stand in the customization scene beside the garage tabs (opened by a pack
//   notification through AllPacksScreen::handleOpenPack, and by a tab's pack note, GoToPack) and
//   in the shop panel, whose Packs tab opens them;
// - the offer purchase dialog ("IAPPurchasePopup") is in the game-over screen, and the hub's offer
//   card ("Right/Body/Offers", an OfferStub) opens it; TransactionPopup, the body of the offers'
//   popups, is presented by no flow of the game;
// - the game leaves the pack deep links unregistered: no start-up step calls
//   AllPacksScreen::RegisterDeeplinkHandlers;
// - PackOverviewItem is built and shown in the purchase gallery; no screen lists packs with it;
// - the pack screen's tiles use ItemPreviewSystem icons when a capture rig is in the scene,
//   else the item-type pictures;
// - PurchaseDialog's coin price shows and its button only plays a sound: no caller sells an
//   offer for coins.
class StoreManager {
public:
    enum StoreInitializationState { Initialising = -2, Success = -1, PurchasingUnavailable = 0, NoProductsAvailable = 1, AppNotKnown = 2 };
    // Purchase states as the store screens see them. Restored is never raised (older callers).
    enum SKPaymentTransactionState { Purchasing = 0, Purchased = 1, Failed = 2, Deferred = 3, Canceled = 4, Restored = 5 };
    static const char* StateName(SKPaymentTransactionState state);

    static constexpr double kProductValidMinutes = 15;
    static constexpr double kRequestTimeoutSeconds = 60;
    static constexpr double kFetchRetrySeconds = 5;  // after a failed fetch

    // Whether the player has bought anything with real money.
    static bool PurchasedAnything();
    using ProductsHandler = std::function<void(const std::map<std::string, StoreProduct>&)>;
    using ProductIds = std::function<std::vector<std::string>()>;
    // Creates the store on the app root with the providers of the product ids it sells, and
    // starts connecting to `appStore` (the platform's registered store when none was set).
    static void Create(ProductIds nonConsumables, ProductIds consumables);
    static inline ProductIds nonConsumableIds, consumableIds;
    static inline std::shared_ptr<platform::AppStore> appStore;
    static bool Exists() { return created; }

    static StoreInitializationState state() { return currentState; }
    static bool isInitalised();
    static int analyticsCount() { return analytics; }
    static int purchaseCount() { return purchases; }
    static inline engine::Event<StoreInitializationState> onInitialiseStateChanged;

    // Every purchase-state change: product id and state. Screens act only on their own product.
    static inline engine::Event<const std::string&, SKPaymentTransactionState> TransactionUpdateEvent;
    static void BroadcastTransactionUpdate(const std::string& product, SKPaymentTransactionState state);
    // Test seam: when set, payments go here instead of the store (and are accepted). The game
    // leaves it unset.
    static inline std::function<void(const std::string&)> requestPayment;
    // Starts a purchase; false (and nothing else) while the store cannot take payments.
    static bool RequestProductPayment(const std::string& productId);
    static bool IsTransactionDeferred(const std::string& productId) { return deferredProducts.count(productId) > 0; }
    static bool IsAnyTransactionDeferred() { return !deferredProducts.empty(); }

    // Prices. The handler runs exactly once: with every id asked for, or after a completed fetch
    // with the ids the store knows (those it does not sell are left out), or empty when the store
    // is unavailable or a minute passed. It may run before GetStoreProducts returns.
    static void GetStoreProducts(const std::vector<std::string>& productIds, ProductsHandler handler);
    static std::optional<std::map<std::string, StoreProduct>> GetCachedProductInfos(const std::vector<std::string>& productIds);
    static std::optional<StoreProduct> GetCachedProductInfo(const std::string& productId, engine::DateTime validAtTime);
    static std::map<std::string, std::optional<StoreProduct>> GetProducts(const std::vector<std::string>& productIds);
    static void RequestProducts();
    static void IssueNextProductRequest();
    static size_t QueuedRequests() { return queue.size(); }

    static inline std::string identifierSuffix;
    static std::string GetTavrelProductID(const std::string& productId);
    static bool IsConsumable(const std::string& productId);

    // Reports which products are reported to analytics once per installation.
    class ConsumablePurchases {
    public:
        static constexpr uint32_t kMagic = 0xD017FAD0;
        static bool ShouldCompletePurchase(const std::string& productId);
        static ConsumablePurchases& Instance();
        void Load();
        bool Save();
        bool LoadData(engine::Stream& input);
        void SaveData(engine::Stream& output) const;
        std::set<std::string> purchases;
        std::string filePath, tempPath, backupPath;
        bool loaded = false;
    };

    // Test seam: called at the steps of granting an order ("granted", "journal", "saved",
    // "confirming"), so a test can end the process there; false stops the order's handling at
    // that step, as if the process had ended. The game leaves it unset.
    static inline std::function<bool(const char* step)> checkpoint;
    static inline std::string requestedProductId;
    // The journal of orders granted but not confirmed, beside the save.
    static std::string JournalPath();
    static void ResetForTests();

private:
    struct ProductRequest {
        engine::DateTime timeout;
        std::vector<std::string> productIds;
        ProductsHandler handler;
        int fetchGeneration = 0;  // fetches completed when queued
    };
    static void SetState(StoreInitializationState s, bool raise);
    static void OnConnected();
    static void OnConnectFailed(const std::string& description);
    static void OnDisconnect(const std::string& description);
    static void OnProductsFetched(const std::vector<platform::ProductMetadata>& products);
    static void OnProductsFetchedFailed(const std::string& reason);
    static void OnPurchasePending(const platform::Order& order);
    static void OnPurchaseDeferred(const platform::Order& order);
    static void OnPurchaseConfirmed(const platform::Order& order);
    static void OnPurchaseFailed(const platform::FailedOrder& order);
    static void ProcessPurchase(const platform::Order& order);
    enum class Grant { Done, Failed, Stopped };
    static Grant GrantOrder(const platform::Order& order);
    static void ReportGranted(const platform::Order& order);
    static void RestoreOwned();
    static void RecoverJournal();
    static void FlushQueue();
    static void EnsureTicker();
    static void AnswerAllEmpty();

    static inline bool created = false;
    static inline StoreInitializationState currentState = PurchasingUnavailable;
    static inline int analytics = 0, purchases = 0;
    static inline std::vector<std::pair<std::string, bool>> productDefinitions;  // id, consumable
    static inline std::deque<ProductRequest> queue;
    static inline std::map<std::string, StoreProduct> cachedStoreProducts;
    static inline std::set<std::string> deferredProducts;
    static inline int fetchGeneration = 0;
    static inline bool fetchInFlight = false;
    static inline bool tickerRunning = false;
    static inline bool issuing = false;
    static inline double nextFetchAllowed = 0;  // unscaled time
    static inline std::vector<engine::Subscription> subscriptions;
    static inline engine::Subscription loadedSubscription;
};

}  // namespace vg
