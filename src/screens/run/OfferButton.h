#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class SceneObject;
namespace ui {
class Button;
class Graphic;
class Text;
}  // namespace ui
}  // namespace engine

namespace vg {

class BaseTween;
class TweenScale;

// A button that sells one upgrade for coins, with a rewarded video instead when the player is
// short of coins and a video is available; greyed out with the "unavailable" mark when neither
// works. The owner supplies what varies (price, texts, the reward, the video, whether it is taken,
// the level or distance reached) through Set. Once rewarded it plays its reward animation and
// stays rewarded.
//
// The price panel's children, in order, inactive ones included: 0 (not used), 1 the
// "unavailable" mark, 2 the price text, 3 the coin icon, 4 the video icon, 5 its label.
class OfferButton : public engine::Component {
public:
    static void Describe(engine::Fields<OfferButton>& f);

    enum class State : int32_t { Unrewarded = 0, Rewarded = 1, Disabled = 2 };
    using AdResult = std::function<void(const std::string& rewardName, int rewardAmount)>;

    // The layout's parts.
    engine::Ref<engine::ui::Text> buttonLabel, rewardLabel, rewardedLabel;
    engine::Ref<engine::SceneObject> pricePanel;
    engine::Ref<engine::ui::Button> button;
    engine::Ref<engine::ui::Graphic> priceBackground;  // an image
    engine::Color enabledColor{1.0f, 0.541f, 0.0f, 1.0f}, disabledColor{0.45f, 0.47f, 0.52f, 1.0f};
    engine::Ref<TweenScale> rewardedScale;
    std::vector<engine::Ref<BaseTween>> rewardedAnims;

    // What the owner gives.
    std::function<int()> price;
    std::function<std::string()> rewardText, rewardedText;
    std::function<void()> onClicked;
    std::function<void(AdResult)> onWatchAd;
    std::function<bool()> isRewarded;
    std::function<bool()> isEnabled;  // kept for the owner; the button does not read it
    std::function<int()> level_distance;
    std::string offerID = "offer";

    State state = State::Unrewarded;
    bool animating = false;
    bool initialized = false;

    void Set(const std::string& translationID, std::function<int()> price, std::function<std::string()> rewardLabelText,
             std::function<std::string()> rewardedLabelText, std::function<void()> onClicked,
             std::function<void(AdResult)> onWatchAd, std::function<bool()> isRewarded, std::function<bool()> isEnabled,
             std::function<int()> level_distance);
    void UpdateButton(bool animate);
    void ButtonPressed();
    void ApplyReward();
    void OnAdWatched(const std::string& rewardName, int rewardAmount);
    // The owner's panel is being dismissed.
    void Shrink();

    // The last dot-separated part of a translation key ("gameover.offer.headstart" gives "headstart").
    static std::string OfferIdOf(const std::string& translationID);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Routine CheckStillAnimating();
    bool AnyRewardTweenPlaying() const;
    void SnapRewardVisuals();
    void StopRewardTweens();
    engine::RoutineHandle checkRoutine;
    bool listening = false;
};

}  // namespace vg
