#pragma once

namespace vg {

// The HUD screen manager of the game scene. For now only the screen numbers others name and the
// screen last asked for; showing screens comes with the HUD.
class HUDManager {
public:
    enum Screen { None = -1, Game = 5, GameOver = 8, Prize = 10 };

    static void GoToScreen(Screen screen) { requestedScreen = screen; }
    static inline Screen requestedScreen = None;
};

}  // namespace vg
