#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/event/Event.h"

namespace vg {

// A product as the store answers it.
struct StoreProduct {
    std::string id;
    std::string price;  // the localised price text
};

// The store: prices, payments and grants on the platform's app store.
//
// Open seam: until the store work lands, price requests are answered at once with no products
// and nothing counts as bought.
class StoreManager {
public:
    // Whether the player has bought anything with real money.
    static bool PurchasedAnything() { return false; }
    using ProductsHandler = std::function<void(const std::map<std::string, StoreProduct>&)>;
    using ProductIds = std::function<std::vector<std::string>()>;
    // Creates the store on the app root with the providers of the product ids it sells.
    static void Create(ProductIds nonConsumables, ProductIds consumables) {
        nonConsumableIds = std::move(nonConsumables);
        consumableIds = std::move(consumables);
    }
    static inline ProductIds nonConsumableIds, consumableIds;
    // Purchase states as the store screens see them.
    enum SKPaymentTransactionState { Purchasing = 0, Purchased = 1, Failed = 2, Restored = 3, Deferred = 4 };
    // Every purchase-state change: product id and state. Screens act only on their own product.
    static inline engine::Event<const std::string&, SKPaymentTransactionState> TransactionUpdateEvent;
    // Asks the store for a payment. Open seam: until the store runs the purchase flow (it sets
    // requestPayment), the payment fails at once.
    static inline std::function<void(const std::string&)> requestPayment;
    static void RequestProductPayment(const std::string& productId) {
        if (requestPayment) requestPayment(productId);
        else TransactionUpdateEvent.Raise(productId, Failed);
    }
    static void GetStoreProducts(const std::vector<std::string>& /*productIds*/, ProductsHandler handler) {
        if (handler) handler({});
    }
};

}  // namespace vg
