#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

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
    static void GetStoreProducts(const std::vector<std::string>& /*productIds*/, ProductsHandler handler) {
        if (handler) handler({});
    }
};

}  // namespace vg
