#pragma once

namespace vg {

// The HUD screen manager of the game scene. For now only the screen numbers others name, the
// screen being shown, and the delayed game over the rider asks for at the end of a run.
class HUDManager {
public:
    enum Screen {
        None = -1, VehicleTrial = 0, PresentCollect = 1, GiftCollect = 2, Game = 5, Crashed = 7, GameOver = 8,
        Prize = 10, Screenshot = 14, ReviveStart = 16, ShopPanel = 19, Intro = 21,
    };

    static Screen CurrentScreen() { return current; }
    static void GoToScreen(Screen screen) { current = screen; }
    // 3 s of game time later, when the Crashed screen is still shown, the game-over screen opens.
    // Until the screens are built, the game over closes the run and restarts the scene.
    static void ShowDelayedGameOverScreen();
    // Registers the "message" link command. Open seam: comes with the HUD.
    static void RegisterDeeplinkHandlers() {}

private:
    static inline Screen current = None;
};

}  // namespace vg
