#pragma once

namespace vg {

// The HUD screen manager of the game scene. For now only the screen numbers others name.
class HUDManager {
public:
    enum Screen { None = -1, Game = 5, GameOver = 8, Prize = 10 };
};

}  // namespace vg
