#pragma once

namespace vg {

// The loading-time overlay of the loading screens: debug mode on or off.
//
// Only the switch: the game draws no overlay on the loading background (nothing reads DebugMode).
class LoadingDebugger {
public:
    static void Activate() { debugMode = true; }
    static void DeActivate() { debugMode = false; }
    static bool DebugMode() { return debugMode; }

private:
    static inline bool debugMode = false;
};

}  // namespace vg
