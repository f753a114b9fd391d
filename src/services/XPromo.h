#pragma once

namespace vg {

// Cross-promotion of another game.
//
// Open seam: the cross-promotion file and its notification come with the live content.
class XPromo {
public:
    static void SetupXPromoNotification() {}
};

}  // namespace vg
