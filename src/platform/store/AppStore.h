#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/event/Event.h"

namespace platform {

enum class ProductKind { Consumable, NonConsumable };

struct ProductDefinition {
    std::string id;  // as the store knows it
    ProductKind kind = ProductKind::Consumable;
};

struct ProductMetadata {
    std::string id;
    std::string localizedTitle;
    std::string localizedDescription;
    int64_t priceMicros = 0;      // 2990000 for 2.99
    std::string localizedPriceString;  // "$2.99"
    std::string isoCurrencyCode;  // "AUD"
    double LocalizedPrice() const { return static_cast<double>(priceMicros) / 1e6; }
};

struct CartItem {
    ProductDefinition product;
    ProductMetadata metadata;
};

struct Order {
    std::string orderId;
    std::vector<CartItem> cart;
    std::string transactionInfo;  // a JSON object: store, transactionId, payload
};

enum class PurchaseFailureReason {
    UserCancelled,
    PaymentDeclined,
    ProductUnavailable,
    DuplicateTransaction,  // already owned
    ExistingPurchasePending,
    Unknown,
};
const char* PurchaseFailureReasonName(PurchaseFailureReason reason);

struct FailedOrder {
    std::vector<CartItem> cart;
    PurchaseFailureReason reason = PurchaseFailureReason::Unknown;
    std::string message;
};

// The states a purchase passes through, in the order the store reports them: Purchasing when
// the sheet opens, Purchased when paid, Purchased again when confirmed (as on the phone).
enum class TransactionState { Purchasing, Purchased, Deferred, Failed };

enum class StoreConnection { Disconnected, Connecting, Connected };

// The app store's purchase service. Every notice arrives on the main thread in a later frame
// than the call that caused it. An order stays pending (and is delivered again at every later
// connection, across restarts) until the game confirms it.
class AppStore {
public:
    virtual ~AppStore() = default;
    static std::shared_ptr<AppStore> MakeLocal();

    virtual void Connect(std::vector<ProductDefinition> catalogue) = 0;  // onConnected / onConnectFailed
    virtual StoreConnection Connection() const = 0;
    virtual void FetchProducts() = 0;  // onProductsFetched / onProductsFetchFailed
    virtual void Purchase(const std::string& productId) = 0;
    virtual void Confirm(const Order& order) = 0;  // onPurchaseConfirmed
    // For a restore decision: owned non-consumables and orders paid but not confirmed.
    virtual std::vector<std::string> OwnedProducts() const = 0;
    virtual std::vector<Order> UnconfirmedOrders() const = 0;

    engine::Event<> onConnected;
    engine::Event<const std::string& /*description*/> onConnectFailed;
    engine::Event<const std::string& /*description*/> onDisconnected;
    engine::Event<const std::vector<ProductMetadata>&> onProductsFetched;
    engine::Event<const std::string& /*reason*/> onProductsFetchFailed;
    engine::Event<const Order&> onPurchasePending;    // paid, awaiting confirmation
    engine::Event<const Order&> onPurchaseDeferred;   // awaiting approval (ask to buy)
    engine::Event<const Order&> onPurchaseConfirmed;
    engine::Event<const FailedOrder&> onPurchaseFailed;
    engine::Event<TransactionState, const std::string& /*productId*/> onTransactionUpdate;
};

}  // namespace platform
