#pragma once

#include <functional>
#include <string>

namespace vg {

// The screen of every pack on offer; a notification or link opens a pack through its handler
// (set by the pack screen while one exists).
class AllPacksScreen {
public:
    static inline std::function<void(const std::string& productId)> handleOpenPack;
};

}  // namespace vg
