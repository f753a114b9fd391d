#pragma once

#include <functional>
#include <string>

namespace vg {

// The on-screen ad debug overlay: switched on and off by the debugger screen; its text comes from
// a provider the app root sets at start-up.
//
// Open seam: the overlay itself (its canvas and text) comes with the ads work; this holds the
// switch and the provider.
class AdsDebugger {
public:
    static void Activate() { active = true; }
    static void DeActivate() { active = false; }
    static bool Active() { return active; }
    static inline std::function<std::string()> getText;

private:
    static inline bool active = false;
};

}  // namespace vg
