/*
 * Keeps one screen of the HUD canvas shown at a time and drives the end of a run. Vehicle, pause,
 * photo-mode and popup events arrive through subscriptions held while the component is enabled,
 * and the screen changes they cause go through GoToScreen, as the calls of other code do.
 * GoToScreen hands over to Switch on the live manager, or only records the numbers when there is
 * none. Those numbers are static, so they can be read without a manager. After a crash,
 * ShowDelayedGameOverScreen waits, checks that the crash screen is still up and then lets
 * GoToEndScreen close the run.
 */
#include "screens/run/HUDManager.h"

#include <string>

#include "core/Global.h"
#include "core/StartScreen.h"
#include "engine/core/Log.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "missions/GruvelMissions.h"
#include "replay/GruvelReplayManager.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/GameOverScreen.h"
#include "services/DeepLinks.h"
#include "services/Analytics.h"
#include "ui/DynamicDialog.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(HUDManager, "HUDManager");

namespace {
// Indexed by the Screen value, so the order must follow the enum: 7 gives "Crashed" here, while
// screenNames[7] is the child "CrashScreen". A name left out would still compile and shift the
// ones after it.
constexpr std::array<std::string_view, HUDManager::kScreenCount> kValueNames{
    "VehicleTrial", "PresentCollect", "GiftCollect", "Start",    "Home",         "Game",
    "Pause",        "Crashed",        "GameOver",    "Garage",   "Prize",        "Settings",
    "Credits",      "Tavrel",         "Screenshot",  "GameServices", "ReviveStart", "Missions",
    "IAPShop",      "ShopPanel",      "PowerupSelectScreen", "Intro"};

// None is -1 and fails this test, so it has to come before any indexing of the screen arrays.
bool InTable(HUDManager::Screen s) { return s >= 0 && s < HUDManager::kScreenCount; }

bool PlayerCrashed() {
    GameManager* manager = GameManager::instance.Get();
    Vehicle* vehicle = manager ? manager->playerVehicle.Get() : nullptr;
    return vehicle && (vehicle->crashed || vehicle->cliffed);
}
}  // namespace

void HUDManager::Describe(engine::Fields<HUDManager>&) {}

std::string_view HUDManager::ScreenName(Screen screen) { return InTable(screen) ? kValueNames[screen] : "None"; }

// Both numbers are static and would otherwise carry over from the manager before. goToScreen is
// left alone, so a screen asked for ahead of this manager still opens on its first frame.
HUDManager::HUDManager() {
    currentScreen = None;
    lastScreen = None;
}

HUDManager::~HUDManager() = default;

void HUDManager::Awake() {
    instance = this;
    for (int i = 0; i < kScreenCount; ++i) screens[i] = Owner().FindChild(screenNames[i]);
    if (engine::SceneObject* dialogs = Owner().FindChild("DynamicDialogs")) {
        // The child order decides the slots: MessageDialog uses 0, ShowPopup uses 1 and 2.
        for (size_t i = 0; i < dialogs->ChildCount(); ++i)
            dynamicDialogs.push_back(std::make_unique<DynamicDialog>(*dialogs->Child(i)));
    }
    // The start screen switches through its services slot; a test may have filled it first.
    if (!StartScreenServices::goToScreen)
        StartScreenServices::goToScreen = [](int screen) { GoToScreen(static_cast<Screen>(screen)); };
}

void HUDManager::Update() {
    if (opened) return;
    opened = true;
    GoToScreen(goToScreen);
}

void HUDManager::OnEnable() {
    onCrashed = Vehicle::onVehicleCrashed.Subscribe([this] { ShowCrashedScreen(); });
    onCliffed = Vehicle::onVehicleCliffed.Subscribe([this] { ShowCrashedScreen(); });
    // Both pause events share one handler, which reads the manager's paused flag, so the flag must
    // hold its new value before either event is raised.
    onPaused = GameManager::onPaused.Subscribe([this] { Paused(); });
    onUnPaused = GameManager::onUnPaused.Subscribe([this] { Paused(); });
    onScreenshot = GameManager::onScreenShotToggled.Subscribe([this] { ScreenshotToggled(); });
    onPopup = TavrelMessages::showPopup.Subscribe([this](const TavrelMessages::Popup* popup) { ShowPopup(popup); });
}

void HUDManager::OnDisable() {
    onCrashed = {};
    onCliffed = {};
    onPaused = {};
    onUnPaused = {};
    onScreenshot = {};
    onPopup = {};
}

// A newer manager may already have taken the static handle in its Awake; then it must keep it.
void HUDManager::OnDestroy() {
    // A destroyed manager must never be used: the handle reads as none once the component is gone.
    if (instance.Get() == this) instance = nullptr;
}

void HUDManager::GoToScreen(Screen screen) {
    if (HUDManager* hud = instance.Get()) {
        hud->Switch(screen);
        return;
    }
    // Without a manager a switch from Game to Crashed just leaves lastScreen at Game and
    // currentScreen at Crashed.
    if (screen == currentScreen) return;
    lastScreen = currentScreen;
    currentScreen = screen;
    goToScreen = Start;
}

void HUDManager::Switch(Screen screen) {
    // This HUD's first switch to a screen: the layout keeps the start screen awake so that it runs
    // at load, and a switch that comes before the first frame (a quick start into the run) would
    // otherwise leave it drawn over the chosen screen. Only the chosen one stays, and it is shown
    // even when the scene before this one ended on the same screen.
    const bool first = !switched && InTable(screen);
    // A switch to None does not count as the first one, so this clean-up still waits for a real
    // screen.
    if (first) {
        switched = true;
        for (int i = 0; i < kScreenCount; ++i) {
            engine::SceneObject* o = screens[i].Get();
            if (i != screen && o && o->ActiveSelf()) o->SetActive(false);
        }
    }
    if (screen == currentScreen && !first) return;
    opened = true;
    // A first switch may name the screen that is already recorded; lastScreen then keeps its value
    // instead of becoming the same screen.
    if (screen != currentScreen) {
        if (InTable(currentScreen)) {
            if (engine::SceneObject* shown = screens[currentScreen].Get()) shown->SetActive(false);
        }
        lastScreen = currentScreen;
    }
    // Recorded before the new object is activated, so code that runs during activation already
    // reads the new screen.
    currentScreen = screen;
    if (InTable(screen)) {
        if (engine::SceneObject* next = screens[screen].Get()) {
            next->SetActive(true);
            Analytics::OpenScreen(std::string(ScreenName(screen)));
        } else if (!missingLogged[screen]) {
            missingLogged[screen] = true;
            engine::LogWarning("HUD: no screen \"" + std::string(screenNames[screen]) + "\" in " + Owner().Name() +
                               "; nothing is shown");
        }
    }
    goToScreen = Start;
}

HUDManager::Screen HUDManager::CurrentScreen() { return currentScreen; }
HUDManager::Screen HUDManager::LastScreen() { return lastScreen; }
void HUDManager::SetLastScreen(Screen screen) { lastScreen = screen; }

engine::SceneObject* HUDManager::GetScreen(Screen screen) {
    HUDManager* hud = instance.Get();
    return hud && InTable(screen) ? hud->screens[screen].Get() : nullptr;
}

bool HUDManager::isGameScreen() {
    return currentScreen == Game || currentScreen == Crashed || currentScreen == Screenshot;
}

// Only the Game screen gives way to the crash screen, so a fall off a cliff after a crash changes
// nothing. In photo mode the crash is passed over here and picked up by ScreenshotToggled on the
// way out.
void HUDManager::ShowCrashedScreen() {
    GameManager* manager = GameManager::instance.Get();
    if (manager && manager->screenshotMode) return;
    if (currentScreen == Game) GoToScreen(Crashed);
}

void HUDManager::Paused() {
    GameManager* manager = GameManager::instance.Get();
    GoToScreen(manager && manager->paused ? Pause : Game);
}

void HUDManager::ScreenshotToggled() {
    GameManager* manager = GameManager::instance.Get();
    if (manager && manager->screenshotMode) {
        GoToScreen(Screenshot);
        return;
    }
    // The vehicle may have crashed before or during photo mode, so its state decides where to
    // return, not lastScreen. A running replay also returns to the crash screen.
    GoToScreen(PlayerCrashed() || GruvelReplayManager::PlayingReplay(false) ? Crashed : Game);
}

void HUDManager::ShowDelayedGameOverScreen() {
    if (HUDManager* hud = instance.Get()) {
        // A second rest (the rider settles again) keeps the wait already running.
        if (hud->endScreenWaiting) return;
        hud->endScreenWaiting = true;
        hud->endScreenRoutine = hud->StartRoutine(hud->DelayedEndScreen());
        return;
    }
    // Without a HUD (a run on its own) the run closes and the scene reloads after the same wait.
    Global::After(engine::Seconds{endScreenDelay}, [] {
        if (currentScreen != Crashed) return;
        GoToEndScreen();
    });
}

engine::Routine HUDManager::DelayedEndScreen() {
    co_await engine::Seconds{endScreenDelay};
    // Cleared as soon as the wait is over, so that a later call can start a new one.
    endScreenWaiting = false;
    GameManager* manager = GameManager::instance.Get();
    // Photo mode has to end before the test below: its toggle event moves a crashed run from
    // Screenshot back to Crashed. Tested first, the screen would still be Screenshot and the run
    // would not end.
    if (manager && manager->screenshotMode) manager->ScreenshotMode();
    if (currentScreen == Crashed) GoToEndScreen();
}

void HUDManager::GoToEndScreen() {
    CommonScreen::CloseEffectUI();
    // A replay is not a round of its own, so it must not end the missions round.
    if (!GruvelReplayManager::PlayingReplay(false)) GruvelMissions::EndRound();
    GoToScreen(GameOver);
    if (GetScreen(GameOver)) {
        GameOverScreen::StartStateMachine();
        return;
    }
    // A HUD without a game-over screen closes the run and reloads the scene for the next one.
    if (GameManager* manager = GameManager::instance.Get()) {
        manager->GameEndProcess();
        manager->Restart();
    }
}

void HUDManager::ShowPopup(const TavrelMessages::Popup* popup) {
    if (!popup) return;
    // A popup with only a body still goes to slot 1. A slot the layout lacks drops the popup: with
    // two dialogs, one without head and body is not shown.
    size_t slot = popup->head.empty() && popup->body.empty() ? 2 : 1;
    if (slot < dynamicDialogs.size()) dynamicDialogs[slot]->Show(*popup);
}

void HUDManager::RegisterDeeplinkHandlers() {
    DeepLinks::RegisterDeeplinkHandler("message", [](const std::string& path, const auto&) {
        if (auto notification = TavrelMessages::GetNotification(path); notification && notification->tapAction)
            notification->tapAction();
    });
}

// The manager owns the dialog, so the pointer must not be kept beyond the manager's life.
DynamicDialog* HUDManager::MessageDialog() {
    HUDManager* hud = instance.Get();
    return hud && !hud->dynamicDialogs.empty() ? hud->dynamicDialogs.front().get() : nullptr;
}

const std::vector<std::unique_ptr<DynamicDialog>>* HUDManager::MessageDialogs() {
    HUDManager* hud = instance.Get();
    return hud ? &hud->dynamicDialogs : nullptr;
}

bool HUDManager::MessageDialogActive() {
    HUDManager* hud = instance.Get();
    if (!hud) return false;
    for (const auto& dialog : hud->dynamicDialogs) {
        if (dialog->Active()) return true;
    }
    return false;
}

// Resets static state only; the fields of a manager that is still alive keep their values.
void HUDManager::ResetForTests() {
    instance = nullptr;
    goToScreen = Start;
    currentScreen = None;
    lastScreen = None;
}

}  // namespace vg
