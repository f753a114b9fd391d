#pragma once

#include <string>
#include <vector>

namespace vg {

// The game's offers. For now only the record of completed consumable purchases that the offers
// and the mission stats read; the offer popups and their rules come with the offers work.
class GruvelOffers {
public:
    static void RecordPurchase(const std::string& productId) { recordedPurchases.push_back(productId); }

    static inline std::vector<std::string> recordedPurchases;
    // The offer popups' set-up at start-up. Open seam: no offers yet.
    static void Setup() {}
};

}  // namespace vg
