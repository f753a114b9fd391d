#pragma once

#include "engine/event/Event.h"
#include "engine/scene/Component.h"

namespace vg {

// The run manager of the game scene. For now: the process-wide flags, loading the save once,
// choosing the next scene, the scene change through the bridge, and mute around full-screen ads.
class GameManager : public engine::Component {
public:
    static inline GameManager* instance = nullptr;

    static inline bool gameStarted = false;
    static inline bool gameOver = false;
    static inline bool gameLoaded = false;  // the save game was loaded in this process
    static inline bool gameVersionLocked = false;

    // Loads the save once per process (nothing when `gameLoaded` is set).
    static void LoadSaveGame();
    // Chooses the theme of the next game scene; a new level also moves the rotation on.
    static void ConfigureNextScene(bool asNewLevel);
    // Fades out for 0.15 s, chooses the next theme and loads `scene` through the bridge scene.
    void GoToScene(int scene);

    static bool Muted() { return muted; }
    // Once per mute: 10 frames per second; undone by UnmuteGame.
    static void MuteGame();
    static void UnmuteGame();

    // Tests: back to a fresh process.
    static void ResetForTests();

    // The app went to the background (true) or came back (false) while the game scene is loaded.
    static inline engine::Event<bool> onApplicationPause;

protected:
    void Awake() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

private:
    static inline bool muted = false;
    static inline int frameRateBeforeMute = -1;
};

}  // namespace vg
