#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "services/TavrelMessages.h"

namespace engine {
class SceneObject;
}

namespace vg {

class DynamicDialog;

// The single screen manager of the game scene's HUD canvas. The canvas holds one child per
// screen, all inactive in the layout; exactly one of them (or none) is shown at a time, switched
// by GoToScreen. The manager also reacts to the run's crash, pause and photo-mode events, starts
// the end of a run (the delayed switch from the crash screen to the game-over screen) and owns
// the HUD's message dialogs.
//
// A layout may hold fewer screens than the table (the shop scene's HUD holds three): switching to
// a missing one hides the current screen, records the switch, shows nothing and logs once.
//
// The static entry points work without a manager too (tests of the run, scenes without a HUD):
// they then only record the screen numbers.
class HUDManager : public engine::Component {
public:
    static void Describe(engine::Fields<HUDManager>& f);

    enum Screen : int32_t {
        None = -1,
        VehicleTrial = 0,
        PresentCollect = 1,
        GiftCollect = 2,
        Start = 3,
        Home = 4,
        Game = 5,
        Pause = 6,
        Crashed = 7,
        GameOver = 8,
        Garage = 9,
        Prize = 10,
        Settings = 11,
        Credits = 12,
        Tavrel = 13,
        Screenshot = 14,
        GameServices = 15,
        ReviveStart = 16,
        Missions = 17,
        IAPShop = 18,
        ShopPanel = 19,
        PowerupSelectScreen = 20,
        Intro = 21,
    };
    static constexpr int kScreenCount = 22;
    static constexpr float endScreenDelay = 3.0f;

    // The child of the HUD canvas that shows each screen, in value order. The start screen's child
    // keeps the name the start screen's layout and its callers already use.
    static constexpr std::array<std::string_view, kScreenCount> screenNames{
        "VehicleTrialScreen", "PresentCollectScreen", "GiftCollectScreen", "Start",
        "HomeScreen",         "GameScreen",           "PauseScreen",       "CrashScreen",
        "GameOverScreen",     "GarageScreen",         "PrizeScreen",       "SettingsScreen",
        "CreditsScreen",      "TavrelScreen",         "ScreenshotScreen",  "GameServicesScreen",
        "ReviveStartScreen",  "MissionsScreen",       "IAPShopScreen",     "ShopPanel",
        "PowerupSelectScreen", "IntroScreen"};
    // The value's name as analytics reports it ("Crashed", "IAPShop"); "None" outside the table.
    static std::string_view ScreenName(Screen screen);

    static inline engine::Ref<HUDManager> instance;
    // The screen the next manager opens when it starts; every switch sets it back to Start.
    static inline Screen goToScreen = Start;

    HUDManager();
    ~HUDManager() override;

    // Switches the HUD: nothing when `screen` is shown already; else hides the current screen,
    // remembers it as the last one and shows `screen`.
    static void GoToScreen(Screen screen);
    static Screen CurrentScreen();
    static Screen LastScreen();
    static Screen GetCurrentScreen() { return CurrentScreen(); }
    static Screen GetLastScreen() { return LastScreen(); }
    static void SetLastScreen(Screen screen);
    // The screen object of a value, or null when the layout has none (or there is no manager).
    static engine::SceneObject* GetScreen(Screen screen);
    // Game, Crashed or Screenshot is shown.
    static bool isGameScreen();

    // 3 s of game time later, photo mode is left and, when the crash screen is still shown, the
    // end screen follows. The wait lives on the manager and ends with it.
    static void ShowDelayedGameOverScreen();
    // The end of a run: the overlay's effect display closes, the missions round ends, the
    // game-over screen is shown and its state machine starts.
    static void GoToEndScreen();

    // The HUD's message dialogs (null / empty without a manager or without "DynamicDialogs").
    static DynamicDialog* MessageDialog();
    static const std::vector<std::unique_ptr<DynamicDialog>>* MessageDialogs();
    static bool MessageDialogActive();

    // Registers the "message" deep-link command: its path is a tray notification's id, whose tap
    // action runs; an id the tray does not hold does nothing. Once per process.
    static void RegisterDeeplinkHandlers();
    // A server popup: one with neither head nor body goes to dialog 2, any other to dialog 1.
    void ShowPopup(const TavrelMessages::Popup* popup);

    // Reactions to the run's events (public so the run's tests can drive them).
    void ShowCrashedScreen();
    void Paused();
    void ScreenshotToggled();

    // Tests: back to a fresh process.
    static void ResetForTests();

protected:
    void Awake() override;
    // The first frame opens `goToScreen` (a component's start hook would clash with the value
    // Start), unless something switched the HUD before.
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Switch(Screen screen);
    engine::Routine DelayedEndScreen();

    std::array<engine::Ref<engine::SceneObject>, kScreenCount> screens{};
    std::vector<std::unique_ptr<DynamicDialog>> dynamicDialogs;
    engine::Subscription onCrashed, onCliffed, onPaused, onUnPaused, onScreenshot, onPopup;
    engine::RoutineHandle endScreenRoutine;
    bool endScreenWaiting = false;
    std::array<bool, kScreenCount> missingLogged{};
    bool opened = false;  // the first frame has run, or a switch came before it
    bool switched = false;  // a switch to a screen has been made on this HUD

    // The screen numbers, kept here so they read the same with and without a manager.
    static inline Screen currentScreen = None;
    static inline Screen lastScreen = None;
};

}  // namespace vg
