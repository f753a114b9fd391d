#pragma once

namespace vg {

// The overlay over every HUD screen. For now only the entry points the game data calls; they do
// nothing until the overlay exists.
class CommonScreen {
public:
    static inline CommonScreen* instance = nullptr;

    // Refreshes the coin-multiplier badge from the game data.
    static void ToggleCoinMultiplier() {}
    static void ToggleDimmer(bool) {}
};

}  // namespace vg
