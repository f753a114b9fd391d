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
// Open seam: until the store work lands, price requests are answered at once with no products.
class StoreManager {
public:
    using ProductsHandler = std::function<void(const std::map<std::string, StoreProduct>&)>;
    static void GetStoreProducts(const std::vector<std::string>& productIds, ProductsHandler handler) {
        if (handler) handler({});
    }
};

}  // namespace vg
