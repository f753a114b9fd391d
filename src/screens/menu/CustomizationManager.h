#pragma once

namespace vg {

// The customization scene's manager. For now only its exit back to the game scene.
class CustomizationManager {
public:
    // Chooses the next theme, prepares or frees its sky, and loads the game scene through the
    // bridge scene.
    static void ExitToGame();
};

}  // namespace vg
