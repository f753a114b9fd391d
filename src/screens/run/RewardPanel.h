#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/Decimal.h"
#include "engine/event/Event.h"
#include "engine/math/Color.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "engine/time/DateTime.h"

namespace engine {
class AudioSource;
class RectTransform;
class SceneObject;
namespace ui {
class Button;
class CanvasGroup;
class Image;
class Text;
}  // namespace ui
}  // namespace engine

namespace vg {
struct CostumeItemInfo;
struct VehicleInfo;
class ItemPreview;
class TweenColor;
class TweenPosition;
class TweenScale;
}  // namespace vg

namespace vg::GameOver {

// The collection reward track on the reward screen: the run's distance brings the player closer
// to the next item of the "unlocks" collections (free items stepped over), shown turning live
// with its name, a progress bar with a car marker and a second bar for what a video would add.
// The ad button doubles the run's progress (never past the item's end) or, once the item is
// complete, claims it; a claimed item is unlocked and equipped at once.
//
// The save keeps the track as one decimal number: its whole part counts the items passed, its
// fraction is the progress towards the current item. The panel works in exact decimals and adds
// to that number as the run is credited and as the video's reward arrives; it never writes the
// save file itself.
//
// An item the player already has is stepped over before the run is credited (one whole unit for
// each, the fraction kept), so a run counts once whatever the player owns.
class RewardPanel : public engine::Component {
public:
    static void Describe(engine::Fields<RewardPanel>& f);

    enum class RewardState : int32_t { initialising = 0, rewardStart = 1, rewardEnd = 2, offerStart = 3, offerEnd = 4,
                                       claimed = 5 };

    static constexpr const char* kCompletePicture = "res:Common/Offers/Images/smug-vorny.png";
    static constexpr float kAdPollSeconds = 5;

    // ---- the layout's parts
    engine::Ref<ItemPreview> preview;
    engine::Ref<engine::ui::Button> adbutton;
    engine::Ref<engine::ui::Image> progressBar, rewardBar, gameOver, divider, spinner;
    engine::Ref<engine::SceneObject> carProgressBar;
    engine::Ref<engine::RectTransform> progressCar;
    engine::Ref<engine::ui::CanvasGroup> buttonGroup;
    engine::Ref<engine::ui::Text> itemLabel, titleLabel, rewardPercentage, offerPercentage, prompt;
    engine::Ref<engine::AudioSource> sound;
    engine::Color rewardButtonColor{0.18f, 0.49f, 0.82f, 1}, claimButtonColor{0.25f, 0.75f, 0.44f, 1},
        disabledColor{0.45f, 0.47f, 0.52f, 1};
    float progressDuration = 1;
    float rewardDuration = 1;

    // ---- the item and the run
    const VehicleInfo* vehicle = nullptr;
    std::array<const CostumeItemInfo*, 2> costume{};  // by driver
    Decimal start, end, runProgress, adProgress, runDistance, unlockDistance;
    bool adWatched = false;
    RewardState state = RewardState::initialising;
    int unlockIndex = 0;
    engine::DateTime offerTimer;

    bool initialised() const { return isInitialised; }
    std::string rewardId() const;
    // The item is complete but not granted yet.
    bool unclaimedReward() const { return !granted && state != RewardState::claimed && end == Decimal(1); }
    bool rewardGranted() const { return granted; }
    bool trackComplete() const { return complete; }

    // Finds the current item and credits the run's distance to it; false when every item of the
    // track is passed.
    bool Initialise(float distance);
    engine::Routine AnimateRewardProgression();
    engine::Routine AnimateOfferProgression();
    // The reward progression on the panel's own object, so that it stops with the panel.
    engine::RoutineHandle StartRewardProgression();
    void SetProgress(Decimal x);
    // The look of a complete track.
    void GameOver();
    void RestoreState();
    void UpdateButtons();
    void EquipReward();
    // The ad button.
    void ShowAd();
    void AdComplete(const std::string& rewardName, int rewardAmount);
    void AdClosed();
    void UpdateItemPreview();
    // The screen is leaving: reports how the offer ended.
    void Shrink();

    // Shows the item and its name in the preview (the current driver's costume of a pair).
    void ShowItem();
    // The distance text for a progress: reached and needed, whole numbers.
    std::string DistanceText(Decimal x) const;
    bool AdPolling() const { return waitForAd.IsRunning(); }
    bool Animating() const { return animation.IsRunning(); }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Routine AnimateProgressBar(Decimal amount);
    engine::Routine AnimateRewardBar();
    engine::Routine WaitForAd();
    void SetAdButtonColors(engine::Color normal, engine::Color active, bool allFour);
    void PlayButtonPulse();
    void StopButtonPulse();
    void ShowPrompt();

    bool isInitialised = false;
    bool awake = false;
    bool granted = false;
    bool complete = false;
    engine::Ref<TweenScale> buttonScale;
    engine::Ref<TweenColor> buttonColor, rewardBarColor;
    engine::Ref<TweenPosition> carTween;
    engine::RoutineHandle waitForAd, animation;
    engine::Subscription scaleEnded;
};

}  // namespace vg::GameOver
