#pragma once

#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include <glm/vec2.hpp>

#include "engine/event/Event.h"
#include "engine/math/Color.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "engine/time/DateTime.h"
#include "run/CrashEffect.h"

namespace engine {
class Animator;
}
namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

namespace vg {

class BaseTween;
class TweenScale;

// The overlay above every HUD screen of the game scene: the coin counter (glowing from 200 coins,
// pulsing on every change), the coin-multiplier badge with its timer, the run distance (the thrown
// distance after a crash of a recorded or raced run), the distance to a raced ghost, the costume's
// crash effect (icon, name, draining timer), a queue of short feedback texts, the first run's skip
// prompt and a dimmer for screens that want a darker background. At the end of a run it plays the
// final-score animation once.
//
// Parts are found by child path when the overlay is created; a layout may instead name the
// counter and its label as fields (the UI gallery does).
//
// The ghost label counts against `ghostDistance`, set at load to GhostReplayDistance. A crash
// effect whose instance is not loaded takes its icon and name from the table below.
class CommonScreen : public engine::Component {
public:
    static void Describe(engine::Fields<CommonScreen>& f);

    static constexpr int kCoinGlowFrom = 200;
    static constexpr float kFeedbackHold = 2.0f;  // game seconds a feedback text stays up

    static inline engine::Ref<CommonScreen> instance;
    // The raced ghost's distance the ghost label counts against (the game's own: the ghost
    // replay's final distance); tests replace it.
    static inline std::function<std::optional<float>()> ghostDistance;
    static std::optional<float> GhostReplayDistance();

    // The crash effects' icon sprite and name key, by effect.
    struct EffectLook {
        const char* icon;
        const char* nameKey;
    };
    static const EffectLook& LookOf(CrashEffect::Effect effect);

    engine::Ref<engine::SceneObject> coinsObjectTarget;  // the point the flying coins aim at
    engine::Ref<engine::SceneObject> coinsText;          // the label showing the count
    int coins = 0;                                       // the displayed count (coinCount)

    // Found by child path.
    engine::Ref<engine::SceneObject> screenDimmer, distanceObject, skipPrompt, coinsObject, coinGlow;
    engine::Ref<engine::SceneObject> crashEffectUI, crashEffectTimerUI, crashEffectName, feedbackObject;
    engine::Ref<engine::SceneObject> coinMultiplier, coinMultiplierTimer, multiplierGlow, multiplierGlowInner;
    engine::Ref<engine::ui::Text> distanceLabel, driverDistanceLabel, ghostDistanceLabel;
    engine::Ref<engine::ui::Text> crashEffectMessage, feedbackText, coinMultiplierTimerTxt, coinMultiplierText;
    engine::Ref<engine::ui::Image> crashEffectTimer, crashEffectIcon;
    engine::Ref<BaseTween> feedbackTextAnimator, coinPulse, finalScoreTween;

    float distance = NAN, thrownDistance = NAN;
    bool thrownDistanceShown = false;
    bool animShown = false;
    bool activatedIcon = false;
    bool activatedTimer = false;
    float timerDuration = 0;
    engine::Color iconFade{1, 1, 1, 0};
    std::deque<std::string> feedbackQueue;  // the head is the text being shown

    // Coin counter.
    static void UpdateCoinDisplay();
    static void IncrementCoins(int amount);
    static void DecrementCoins(int amount) { IncrementCoins(-amount); }
    // Multiplier badge, from the game data.
    static void ToggleCoinMultiplier();
    static std::string GetMultiplierTimer(engine::TimeSpan span);
    // Parts shown and hidden by other screens.
    static void ToggleDistances(bool on);
    static void DisableDistanceLabel() { ToggleDistances(false); }
    static void EnableDistanceLabel() { ToggleDistances(true); }
    static void ToggleCoin(bool on);
    // A full-screen panel that covers the counter's corner (the after-run hub, the shop, the
    // garage) gives it a place of its own: the counter moves into `slot` (a box of its size) and
    // draws there until the panel gives it back (a give-back from a slot that no longer holds
    // it, the counter having moved on to the next panel, changes nothing).
    static void LendCoinCounter(engine::SceneObject* slot);
    static void GiveBackCoinCounter(engine::SceneObject* slot);
    static void ToggleDimmer(bool on);
    static void ShowUI();
    static void HideUI();
    static void ShowThrownDistance();
    // Crash effect display.
    static void EnableCrashEffectIcon(CrashEffect::Effect effect);
    static void ShowCrashEffectTimer();
    static void ActivateCrashEffectTimer(float duration);
    static void CloseEffectUI();
    // Feedback texts, shown one after the other.
    static void DisplayFeedbackText(const std::string& text);
    static void DisplayGhostText(const std::string& text);
    // End of the run.
    static void AnimateFinalScore();
    void AnimationComplete();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    // Where the counter sits when no panel has borrowed it.
    struct CoinHome {
        engine::Ref<engine::SceneObject> parent;
        int sibling = 0;
        glm::vec2 anchorMin{0}, anchorMax{0}, position{0};
    };
    std::optional<CoinHome> coinHome;

    void ShowCount();
    void SetGlow();
    void OnGameStarted();
    void StartFeedback();
    engine::Routine FeedbackDisplay(std::string text);
    engine::Routine FinalScore();

    engine::Subscription onStarted, onCrashed, onCliffed, onGameOverDisplayed, onCutscene, onGhostText, onEffectTimer,
        onEffectCountdown;
    engine::RoutineHandle feedbackRoutine;
};

}  // namespace vg
