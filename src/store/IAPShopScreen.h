#pragma once

#include <string>

namespace vg {

// The real-money shop screen.
//
// Open seam: only the flyer-miles tier the start-up report reads; the screen comes with the store.
class IAPShopScreen {
public:
    static int GetUsersFlyerMilesTier() { return 0; }
    // The product the shop opens at the next time it is shown; empty for none.
    static inline std::string openToProduct;
};

}  // namespace vg
