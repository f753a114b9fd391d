/*
 * Sells an upgrade for coins or for a watched video, and draws the button from functions its owner
 * hands to Set. Set stores them and settles the look through UpdateButton, which reads price,
 * coins, video availability and the rewarded answer afresh. A press takes either the coin purchase
 * or the owner's video callback followed by OnAdWatched; both meet in ApplyReward, where the owner
 * grants the upgrade before the reward animation starts. While animating is set UpdateButton
 * returns at once, until CheckStillAnimating or OnDisable clears it.
 */
#include "screens/run/OfferButton.h"

#include <algorithm>
#include <cctype>

#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "services/Analytics.h"
#include "store/AdConfiguration.h"
#include "store/RewardedOffer.h"
#include "ui/CoinBlinger.h"
#include "ui/PropertyTweens.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(OfferButton, "OfferButton");

// The strings are the keys of the layout's data, so a member can be renamed freely but its key has
// to stay in step with the layout.
void OfferButton::Describe(engine::Fields<OfferButton>& f) {
    f.Field("buttonLabel", &OfferButton::buttonLabel);
    f.Field("rewardLabel", &OfferButton::rewardLabel);
    f.Field("rewardedLabel", &OfferButton::rewardedLabel);
    f.Field("pricePanel", &OfferButton::pricePanel);
    f.Field("button", &OfferButton::button);
    f.Field("priceBackground", &OfferButton::priceBackground);
    f.Field("enabledColor", &OfferButton::enabledColor);
    f.Field("disabledColor", &OfferButton::disabledColor);
    f.Field("rewardedScale", &OfferButton::rewardedScale);
    f.Field("rewardedAnims", &OfferButton::rewardedAnims);
}

namespace {
std::string Upper(std::string s) {
    // ASCII letters only: the other scripts of the tables keep their own forms.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
// A null panel or a missing child is passed over, so a layout with fewer children still works.
void Show(engine::SceneObject* panel, size_t child, bool on) {
    if (engine::SceneObject* o = panel ? panel->Child(child) : nullptr) o->SetActive(on);
}
}  // namespace

// A key without a dot is returned whole. With one, the text after the last dot is taken, so a key
// ending in a dot gives an empty id.
std::string OfferButton::OfferIdOf(const std::string& translationID) {
    size_t dot = translationID.rfind('.');
    return dot == std::string::npos ? translationID : translationID.substr(dot + 1);
}

void OfferButton::Awake() {
    // A button assigned by the layout wins; the one on this object is the fallback.
    if (!button.Get()) button = GetComponent<engine::ui::Button>();
}

// Tweens go back to their start when hidden: a button shown again is settled once more.
void OfferButton::OnEnable() {
    // Before the first Set there are no owner functions to ask, so enabling leaves the layout's
    // look alone.
    if (initialized) UpdateButton(false);
}

void OfferButton::OnDisable() {
    // A hidden button finishes no animation: it comes back settled.
    if (animating) {
        // Must be cleared here: the UpdateButton call in OnEnable would otherwise return early and
        // the button would not settle.
        animating = false;
        StopRoutine(checkRoutine);
    }
}

void OfferButton::Set(const std::string& translationID, std::function<int()> priceFn,
                      std::function<std::string()> rewardLabelText, std::function<std::string()> rewardedLabelText,
                      std::function<void()> onClickedFn, std::function<void(AdResult)> onWatchAdFn,
                      std::function<bool()> isRewardedFn, std::function<bool()> isEnabledFn,
                      std::function<int()> levelDistanceFn) {
    // Set may be called again with new functions, but the click subscription lasts forever, so
    // listening keeps it to one; a second would run ButtonPressed twice per click. With no button
    // yet, listening stays false and a later Set can still subscribe.
    if (auto* b = button.Get(); b && !listening) {
        engine::Ref<OfferButton> self = this;
        b->onClick.SubscribeForever([self] {
            if (OfferButton* o = self.Get()) o->ButtonPressed();
        });
        listening = true;
    }
    if (auto* l = buttonLabel.Get()) l->SetText(Upper(Translation::Get(translationID)));
    offerID = OfferIdOf(translationID);
    price = std::move(priceFn);
    rewardText = std::move(rewardLabelText);
    rewardedText = std::move(rewardedLabelText);
    onClicked = std::move(onClickedFn);
    onWatchAd = std::move(onWatchAdFn);
    isRewarded = std::move(isRewardedFn);
    isEnabled = std::move(isEnabledFn);
    level_distance = std::move(levelDistanceFn);
    // Runs after all the functions are stored, because it calls them to fill the labels and the
    // price.
    UpdateButton(false);
    initialized = true;
}

// Refreshes texts, price panel and touchability, then the reward visuals. With animate false a
// rewarded button jumps to the end of its animation; with true the animation plays, provided the
// state was still Unrewarded and isRewarded now answers true. Missing owner functions count as
// price 0, not rewarded and empty texts.
void OfferButton::UpdateButton(bool animate) {
    if (animating) return;
    int cost = price ? price() : 0;
    bool rewarded = isRewarded && isRewarded();
    bool ad = RewardedOffer::IsAvailable();
    if (auto* l = rewardedLabel.Get()) l->SetText(rewardedText ? rewardedText() : std::string());
    if (auto* l = rewardLabel.Get()) l->SetText(rewardText ? rewardText() : std::string());
    engine::SceneObject* panel = pricePanel.Get();
    if (engine::SceneObject* priceObj = panel ? panel->Child(2) : nullptr)
        if (auto* t = priceObj->GetComponent<engine::ui::Text>()) t->SetText(std::to_string(cost));
    bool canAct = true;
    if (!rewarded) {
        // With a price of 500 and 300 coins, isShort is true. If a video is available, canAct is
        // true, the price text and coin icon hide, and the video icon and its label show. If none
        // is, canAct is false, the mark shows beside the price on the disabled colour. With
        // exactly 500 coins isShort is false and the price shows either way.
        bool isShort = GameData::GetTotalCoinCount() < cost;
        canAct = ad || !isShort;
        if (auto* bg = priceBackground.Get()) bg->SetColor(canAct ? enabledColor : disabledColor);
        Show(panel, 1, !canAct);
        Show(panel, 2, !(isShort && ad));
        Show(panel, 3, !(isShort && ad));
        Show(panel, 4, isShort && ad);
        Show(panel, 5, isShort && ad);
    }
    if (auto* b = button.Get()) {
        bool touchable = !rewarded && canAct;
        b->SetInteractable(touchable);
        if (!touchable) {
            // Colors are read into a local copy, so the change takes effect through SetColors.
            // White replaces the button's own disabled colour; whether the offer can be had is
            // told by priceBackground.
            engine::ui::ColorBlock colors = b->Colors();
            colors.disabledColor = engine::Color::White();
            b->SetColors(colors);
        }
    }
    if (!animate) {
        StopRewardTweens();
        if (rewarded) {
            state = State::Rewarded;
            SnapRewardVisuals();
        }
    } else if (state == State::Unrewarded && rewarded) {
        animating = true;
        state = State::Rewarded;
        if (TweenScale* t = rewardedScale.Get()) {
            t->Owner().SetActive(true);
            t->ResetAndPlay(true);
        }
        for (const auto& ref : rewardedAnims) {
            if (BaseTween* t = ref.Get()) {
                t->Owner().SetActive(true);
                t->SetEnabled(true);
                t->ResetAndPlay(true);
            }
        }
        // Started after the tweens, since a check that finds none playing ends the animation at
        // once.
        checkRoutine = StartRoutine(CheckStillAnimating());
    }
}

void OfferButton::StopRewardTweens() {
    if (TweenScale* t = rewardedScale.Get()) t->Stop();
    for (const auto& ref : rewardedAnims)
        if (BaseTween* t = ref.Get()) t->Stop();
    StopRoutine(checkRoutine);
}

// Puts every reward tween at its end, progress 1, with its object active, as if the animation had
// just finished. UpdateButton stops the tweens first, so none of them runs on from there.
void OfferButton::SnapRewardVisuals() {
    if (TweenScale* t = rewardedScale.Get()) {
        t->Owner().SetActive(true);
        t->SetProgress(1);
    }
    for (const auto& ref : rewardedAnims) {
        if (BaseTween* t = ref.Get()) {
            t->Owner().SetActive(true);
            t->SetEnabled(true);
            t->SetProgress(1);
            t->Stop();
        }
    }
}

bool OfferButton::AnyRewardTweenPlaying() const {
    if (const TweenScale* t = rewardedScale.Get(); t && t->IsPlaying()) return true;
    return std::any_of(rewardedAnims.begin(), rewardedAnims.end(), [](const auto& ref) {
        const BaseTween* t = ref.Get();
        return t && t->IsPlaying();
    });
}

// Updates stay blocked until the reward animation has played out: checked every frame (testing
// only the first frame would leave the button frozen whenever a tween still plays then).
engine::Routine OfferButton::CheckStillAnimating() {
    engine::Ref<OfferButton> self = this;
    while (true) {
        // Looked up again after each frame, because the button may have been destroyed while the
        // routine was suspended. A cleared animating flag also ends the routine.
        OfferButton* o = self.Get();
        if (!o || !o->animating) co_return;
        if (!o->AnyRewardTweenPlaying()) {
            o->animating = false;
            co_return;
        }
        co_await engine::NextFrame{};
    }
}

// Price and coins are read at the moment of the press, not taken from the last UpdateButton, so
// coins gained or spent since then decide between buying and the video.
void OfferButton::ButtonPressed() {
    int cost = price ? price() : 0;
    int coins = GameData::GetTotalCoinCount();
    Analytics::UpgradeOfferDismissed(offerID, coins >= cost, true);
    if (coins < cost) {
        AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
        // The video's answer can come long after the press, so the callback holds a Ref and does
        // nothing once the button is gone.
        engine::Ref<OfferButton> self = this;
        if (onWatchAd) onWatchAd([self](const std::string& name, int amount) {
            if (OfferButton* o = self.Get()) o->OnAdWatched(name, amount);
        });
        return;
    }
    // The spending itself has the last word: if it fails, neither the coin effect nor the reward
    // follows.
    if (!GameData::SpendCoinsOnPrize(cost)) return;
    CoinBlinger::SpendCoins(cost);
    ApplyReward();
    Analytics::SpendResource("Coins", cost, offerID, rewardText ? rewardText() : std::string());
    Analytics::Upgrade(offerID, "Coins", level_distance ? level_distance() : 0);
}

// An amount of zero or less means no reward was earned: nothing is granted or reported, and the
// button stays on offer. No coins are spent on this path.
void OfferButton::OnAdWatched(const std::string& rewardName, int rewardAmount) {
    if (rewardAmount <= 0) return;
    AdConfiguration::DelayInterstitialAd();
    Analytics::RewardAdSuccess(rewardName);
    Analytics::RewardAdConversion(rewardName);
    Analytics::Upgrade(offerID, "watched an ad", level_distance ? level_distance() : 0);
    ApplyReward();
}

// onClicked comes first because UpdateButton asks isRewarded again: the owner has to have recorded
// the upgrade by then, or the button would stay on sale and no animation would play.
void OfferButton::ApplyReward() {
    if (onClicked) onClicked();
    AudioManager::PlaySoundEffect(AudioManager::SoundType::MissilePickup);
    UpdateButton(true);
}

void OfferButton::Shrink() {
    engine::ui::Button* b = button.Get();
    if (b && !b->Interactable()) {
        int cost = price ? price() : 0;
        Analytics::UpgradeOfferDismissed(offerID, GameData::GetTotalCoinCount() >= cost, false);
    }
}

}  // namespace vg
