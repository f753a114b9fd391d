#pragma once

namespace vg {

// The real-money shop screen.
//
// Open seam: only the flyer-miles tier the start-up report reads; the screen comes with the store.
class IAPShopScreen {
public:
    static int GetUsersFlyerMilesTier() { return 0; }
};

}  // namespace vg
