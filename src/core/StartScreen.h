#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/event/Event.h"
#include "engine/routine/AsyncOperation.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/time/DateTime.h"

namespace engine {
class SceneObject;
}
namespace engine::ui {
class Canvas;
class Text;
}  // namespace engine::ui

namespace vg {

// What the start screen asks of the HUD, the driver choice, missions, presents, ads, analytics
// and sound. The screen fills every empty slot with the real call named beside it when it is
// created (InstallDefaults), so the game runs on the real calls; a test fills the slots it fakes
// before. Main thread only.
struct StartScreenServices {
    using Operation = std::shared_ptr<engine::AsyncOperation>;  // nullptr: nothing to wait for

    // HUDManager::GoToScreen (None -1, Game 5, GameOver 8).
    static inline std::function<void(int)> goToScreen;
    // GruvelMissions::GetStat.
    static inline std::function<int(const std::string&)> missionStat;
    // GameData::WasIdentitySelected (the loaded save's flag).
    static inline std::function<bool()> identitySelected;
    // IdentitySelectionScreen::Show.
    static inline std::function<void()> showIdentitySelection;
    // AdConfiguration::TryShowInterstitial, which mutes the game around an ad it shows.
    static inline std::function<Operation()> tryShowInterstitial;
    // GameData::TimeToNextPresent (zero without a loaded save).
    static inline std::function<engine::TimeSpan()> timeToNextPresent;
    // GameManager::StartGameIntro (while the scene waits in its intro).
    static inline std::function<void()> startGameIntro;
    // GameManager::UpdateThemeLighting: the day and night go on while Start is in front.
    static inline std::function<void()> updateThemeLighting;
    // GameOverScreen::skipToHub followed by GameOverScreen::StartStateMachine.
    static inline std::function<void()> openHub;
    // IAPPanel::Preload.
    static inline std::function<void()> preloadPurchasePanel;
    // CommonScreen::HideUI: empty the distance label and hide the overlay.
    static inline std::function<void()> hideCommonScreen;
    // AudioManager::PlaySoundEffect(UI_Select).
    static inline std::function<void()> playSelectSound;
    // Analytics::StartNewRound(vehicle, costume, location).
    static inline std::function<void(int, int, const std::string&)> startNewRound;
    // Gamepad::GetButtonDown(BACK): Escape (the phone's back key) went down this frame.
    static inline std::function<bool()> backPressed;

    // Empties every slot (tests).
    static void Reset();
    // Fills every empty slot with its real call.
    static void InstallDefaults();
};

// The HUD's Start screen: the first thing the game scene shows. A first-time player goes to the
// driver choice; otherwise an interstitial gets its chance behind a black fader before the screen
// fades in. Play starts a run at once for the first two runs and opens the after-run hub later; a
// countdown shows the time to the next present; a locked-out version shows the update panel. BACK
// sends the app to the home screen.
//
// Layout (child paths): "Splash", "Splash/Present", "Splash/Present/Text", "Splash/TapIcon",
// "GruvelLanding" with its button "GruvelLanding/Play" (or the row's "ButtonRow/Start/Play"),
// "ButtonRow/Customization" (to the garage), "ButtonRow/Start/Empty" and "ButtonRow/Start/Add"
// (the power-up slots: they open the power-up popup where the HUD has one), "UpdateLock" (a button as a whole)
// with its text "UpdateLock/version", and "WayfellPopup" with its button
// "WayfellPopup/Margins/Dialog/Content/Play".
class StartScreen : public engine::Component {
public:
    static void Describe(engine::Fields<StartScreen>& f);

    // Set before reloading the game scene to go straight into a run; the next screen clears it.
    static inline bool quickStart = false;
    // Read by the run's intro to skip the cutscene.
    static inline bool quickRestart = false;
    static inline engine::Event<> onEasterEggHatched;

    static constexpr float kFadeInSeconds = 0.15f;
    static constexpr float kPlayFadeOutSeconds = 0.25f;
    static constexpr const char* kPresentPattern = "{0:0}h {1:0}m";

    // Goes into the run when quickStart is set, then fades the screen in.
    void Begin();
    // The Play button: a run at once for the first runs, the after-run hub later.
    void OnPlay();
    void EnterMain() {}
    void SetFirstButtonForNavigation() {}
    void EnableInteraction(bool) {}

    // Start has run and the screen is no longer behind its black fader waiting for the
    // interstitial: the fade-in has begun (or the driver choice shows instead).
    bool Settled() const { return settled; }

    bool FirstRuns() const { return firstRuns; }
    engine::ui::Canvas* ParentCanvas() const { return canvas; }

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;

private:
    engine::Routine WaitForInterstitial();
    engine::SceneObject* Child(const char* path) const;

    engine::ui::Canvas* canvas = nullptr;
    engine::SceneObject* splash = nullptr;
    engine::SceneObject* present = nullptr;
    engine::ui::Text* presentText = nullptr;
    engine::SceneObject* landing = nullptr;
    engine::SceneObject* updateLock = nullptr;
    bool firstRuns = false;
    bool settled = false;
    engine::Subscription playClicked, rowPlayClicked, storeClicked, promoClicked;
};

}  // namespace vg
