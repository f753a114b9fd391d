#pragma once

namespace vg {

// The loading-time overlay of the loading screens: debug mode on or off.
//
// Open seam: the overlay on the loading background comes with the menus; this holds the switch.
class LoadingDebugger {
public:
    static void Activate() { debugMode = true; }
    static void DeActivate() { debugMode = false; }
    static bool DebugMode() { return debugMode; }

private:
    static inline bool debugMode = false;
};

}  // namespace vg
