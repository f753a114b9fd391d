#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vg {

// The purchase packs described by signed pack files.
//
// Open seam: no pack files are read yet, so the store knows no packs.
class PurchasePacks {
public:
    struct Pack {
        std::string productId;
        std::string title;  // translated
        bool valid = false;
    };
    static void LoadAllFromCache() {}
    static void LoadAllFromResources() {}
    // Every known pack, valid or not, in the store's order.
    static std::vector<Pack> AllPacks() { return {}; }
    static std::vector<Pack> ValidPacks() { return {}; }
};

// The screen of every pack; a notification opens a pack through its handler (none until set).
class AllPacksScreen {
public:
    static inline std::function<void(const std::string& productId)> handleOpenPack;
};

}  // namespace vg
