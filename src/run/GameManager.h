#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/math/Color.h"
#include "run/CrashEffect.h"
#include "run/HeartBeatLightController.h"
#include "world/PickupManager.h"

namespace engine {
class SceneObject;
class Template;
class Transform;
namespace render {
class Camera;
class Light;
}
}  // namespace engine

namespace vg {

class Vehicle;
class WorldBuilder;
class IntroController;
class ThemeInfo;

// The run manager of the game scene: builds the player's vehicle and driver when the scene
// starts, owns the life of a run (intro, launch, end), keeps the run flags and raises the static
// events through which the rest of the game follows a run. Also the process-wide flags, loading
// the save once, choosing the next scene, the scene change through the bridge, and mute around
// full-screen ads.
//
// Left unset: the screen recorder (no recorder is provided) and the home screen's first-open flag
// after TriggerGameStart. Content: the menu road loop is "<root>/Intro" with
// "<root>/IntroRoadSection", the intro cutscene lives in the game scene, and the cliff section
// ("Sections/CliffEdge") is packaged but not yet in the road rules.
class GameManager : public engine::Component {
public:
    static void Describe(engine::Fields<GameManager>& f);

    static constexpr int MAIN_SCENE = 1, SELECTION_SCENE = 3, SHOP_SCENE = 4;

    // Three indexes a scene was built with; all -1 once a run consumed them.
    struct GameConfig {
        int costumeIdx = -1, vehicleIdx = -1, themeIdx = -1;
        friend bool operator==(const GameConfig&, const GameConfig&) = default;
    };
    struct ReviveData {
        bool day = true;
        float timeSinceLastThemeLightingChange = 0;
        bool firstThemeLightingChange = false;
    };

    // The game scene's manager; reads as none once its scene is gone.
    static inline engine::Ref<GameManager> instance;

    static inline bool gameStarted = false;
    static inline bool gameOver = false;
    static inline bool gameLoaded = false;  // the save game was loaded in this process
    static inline bool gameVersionLocked = false;
    static inline bool introMode = false;
    static inline int HeadStartNow = 0;
    static inline int collisionDisableCount = 0;
    static inline int vehicleLayer = -1, hamsterLayer = -1, destructibleLayer = -1;
    static inline std::unique_ptr<ReviveData> revive;
    // The pickup kinds whose ability was activated this run, in order (end-of-run analytics).
    static inline std::vector<PickupManager::PickupType> pickupRecorder;
    static bool reviving() { return revive != nullptr; }

    // ---- events ----
    static inline engine::Event<> onStartCutScene;
    static inline engine::Event<> onBeforeWorldBuilder;
    static inline engine::Event<> onAfterWorldBuilder;
    static inline engine::Event<> onGameStarted;
    static inline engine::Event<> onPaused;
    static inline engine::Event<> onUnPaused;
    static inline engine::Event<> onScreenShotToggled;
    static inline engine::Event<> onOrientationChanged;
    static inline engine::Event<bool> DayNightChanged;
    static inline engine::Event<bool> OnToggleHeadstart;
    // The app went to the background (true) or came back (false) while the game scene is loaded.
    static inline engine::Event<bool> onApplicationPause;

    // ---- scene data ----
    std::shared_ptr<engine::Template> cameraRigTemplate;
    std::shared_ptr<engine::Template> displayStandTemplate;
    // The run begins as soon as the scene has started, as if Play were pressed (scene data; the
    // game scene waits for the start screen's Play).
    bool autoStart = false;
    // Autopilot sessions and tests start every run at once, without the intro cutscene unless
    // playIntroInSessions is set (the player's --intro: pictures and checks of the intro).
    static inline bool startRunsAtOnce = false;
    static inline bool playIntroInSessions = false;
    // A seeded autopilot session plays every run in its first world (the rotation's shuffle is
    // seeded from the clock), so that the session repeats.
    static inline bool sessionKeepsItsWorld = false;
    // Inspection runs (the player's --lighting): every run is lit by day (true) or by night and
    // keeps that light; the run's own draw of its light is still made, so the road is unchanged.
    static inline std::optional<bool> heldDaylight;

    // ---- per scene ----
    engine::Ref<WorldBuilder> worldBuilder;
    engine::Ref<engine::Transform> worldRoot;
    engine::Ref<Vehicle> playerVehicle;
    engine::Ref<engine::SceneObject> currentUICar, currentUIVehicleRoot, introCamera;
    int orientation = 5;
    glm::vec2 screenResolution{0};
    bool paused = false;
    bool screenshotMode = false;
    bool day = true;
    glm::vec3 cameraSpawnPos{0};
    glm::quat cameraSpawnRot{1, 0, 0, 0};
    glm::vec3 spawnPos{0};
    glm::vec3 startPos{0};
    glm::quat startRot{1, 0, 0, 0};
    float bestDistanceAtStart = 0;
    GameConfig currentConfig;
    float timeTillForcebannerAdCheck = 0;
    float timeSinceSceneChange = 0;
    float bonusCheckIn = 0;  // unscaled seconds until the server bonus periods are processed again
    engine::Ref<engine::SceneObject> mainLight;
    float fogScaleTarget = 1;  // the fog distance scale moves toward it (fog triggers set it)

    // ---- day and night ----
    engine::Ref<engine::Transform> mainLightXf;
    glm::vec3 defualtLighting_eulerAngles{0};
    engine::Color defualtLighting_color{1, 1, 1, 1};
    float defualtLighting_intensity = 1;
    float daynight = 0;  // 0 day .. 1 night
    float dayNightVel = 0;
    bool dayTarget = true;
    float DayNightChangeFadeTime = 5;
    float fogScale = 1, fogScaleVel = 0;
    float FogDistanceChangefadeTime = 0.5f;
    float timeSinceLastThemeLightingChange = 0;
    bool firstThemeLightingChange = true;
    static constexpr float kFirstLightingChange = 30, kLightingChange = 45;

    // The per-frame day/night step (the screen in front asks for it).
    void UpdateThemeLighting();
    void ApplyThemeLighting(const ThemeInfo* theme);
    void ToggleLighting();
    void ChangeLighting(bool value);
    void SetFogScale(float value) { fogScaleTarget = value; }
    bool GetNight() const;

    // ---- head start ----
    int HeadStartLength = 0;
    glm::vec3 HeadStartTarget{0};
    glm::quat landingRotation{1, 0, 0, 0};
    std::shared_ptr<HeartBeatLightController::Flash> headstartFlash;
    static bool Headstarting() { return HeadStartNow > 0; }
    void UpdateHeadstart();
    void ResetHeadstart();

    // ---- the run ----
    void StartGameIntro();
    void StartGame();
    void OnReviveCompleted();
    void GameEndProcess();
    // Toggles the pause and raises onPaused or onUnPaused.
    void Pause();
    // Toggles photo mode and raises onScreenShotToggled.
    void ScreenshotMode();
    // Reloads the game scene through the bridge for the next run.
    void Restart(bool noAd = false, bool changeTheme = true, bool noFade = false) { GoToScene(MAIN_SCENE, noAd, changeTheme, noFade); }
    // Keeps the day/night state for the reloaded scene, which places the vehicle back where it crashed.
    void ScheduleRevive();
    void LoadVehicleSelectionScene(bool changeTheme, bool noFade);
    void LoadCostumeSelectionScene(bool changeTheme);
    void LoadThemeSelectionScene(bool changeTheme);
    void LoadShop(int shopState);
    // Play from the menu: starts the run here, or reloads the scene when the selection changed.
    static void TriggerGameStart();
    // Switches the menu road loop on or off when it exists.
    void ToggleIntro(bool active);
    engine::Ref<IntroController> intro;
    CrashEffect::Effect currentCrashEffect() const;
    void HideVehicle();
    void ShowVehicle();
    void CreatUIVehicle(int carIndex, bool showCrate);
    void HideUIVehicle();
    engine::SceneObject* CreateGhost(const engine::Template& ghost);
    void CheckOrientation(bool forceUpdate);

    static bool GetPropCollisionsEnabled() { return collisionDisableCount == 0; }
    // Counted: each holder asks for "off" once and gives it back once; the count never goes below 0.
    static void SetPropCollisionsEnabled(bool enable);
    static int GetThemeOverrideForVehicle(int vehicleID);

    // Loads the save once per process (nothing when `gameLoaded` is set): first-time-player ads for
    // a new save, the start-up report, and the save's handlers of the server's bonus periods, whose
    // popups show through the message dialog of the screen in front.
    static void LoadSaveGame();
    // Runs the life of every stored server bonus period (active in its window, its popup once),
    // while a screen can show the popup. The run manager calls it every second.
    static void ProcessBonusPeriods();
    // Chooses the theme of the next game scene; a new level also moves the rotation on.
    static void ConfigureNextScene(bool asNewLevel);
    // Fades out for 0.15 s (unless noFade), chooses the next theme, cleans the scene up and loads
    // `scene` through the bridge scene. A request while a change is pending is ignored.
    void GoToScene(int scene, bool noAd = false, bool changeTheme = true, bool noFade = false);
    bool SceneChangePending() const { return sceneChangePending; }

    // ---- the UI camera stack: the UI cameras are drawn over the active camera ----
    std::vector<engine::Ref<engine::render::Camera>> uiCameras;
    engine::Ref<engine::render::Camera> activeCamera;
    void AddUiCamera(engine::render::Camera* cam);
    void RemoveUiCamera(engine::render::Camera* cam);
    // Nothing without a run manager.
    static void AddActiveCamera(engine::render::Camera* cam);
    static void RemoveActiveCamera(engine::render::Camera* cam);

    static bool Muted() { return muted; }
    // Once per mute: 10 frames per second; undone by UnmuteGame.
    static void MuteGame();
    static void UnmuteGame();
    // Shows the banner at the top centre when ads are on, or whatever the save says with forceAds
    // (the settings screen's tester switch).
    static void ShowBannerAd(bool forceAds);

    // Tests: back to a fresh process.
    static void ResetForTests();

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    void Restack(engine::render::Camera& cam) const;
    void OnZeroSections(float shift);
    engine::Routine AutoStart();
    engine::Routine RestartRoutine();
    engine::Routine StartRoutineFromMenu();

    engine::Subscription onZeroSections, onCutsceneEnded;
    bool sceneChangePending = false;
    static inline bool muted = false;
    static inline int frameRateBeforeMute = -1;
    static inline bool bPausedBeforeMute = false;
};

}  // namespace vg
