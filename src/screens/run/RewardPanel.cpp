/*
 * Credits a run to the current item of the track, animates the bars and offers a video that adds
 * progress or claims a finished item. Initialise must come first: it picks the item, fixes start,
 * end and adProgress and adds the run to the track, so the animations only play out numbers
 * already decided. `state` tells UpdateButtons what to draw and lets RestoreState settle the
 * picture when the panel is enabled again. The video's answer travels from ShowAd's callbacks to
 * AdComplete, where `adWatched` and `granted` keep a reward from counting twice.
 */
#include "screens/run/RewardPanel.h"

#include <algorithm>
#include <cmath>

#include "core/Translation.h"
#include "core/TranslationText.h"
#include "data/CollectionInfo.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Case.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "screens/items/ItemPreview.h"
#include "services/Analytics.h"
#include "services/TavrelMessages.h"
#include "store/AdConfiguration.h"
#include "store/RewardedOffer.h"
#include "core/DownloadCache.h"
#include "ui/DynamicDialog.h"
#include "ui/Fader.h"
#include "ui/PropertyTweens.h"
#include "ui/ChildParts.h"

namespace vg::GameOver {

ENGINE_REGISTER_COMPONENT(RewardPanel, "RewardPanel");

using Sound = AudioManager::SoundType;

void RewardPanel::Describe(engine::Fields<RewardPanel>& f) {
    f.Field("preview", &RewardPanel::preview);
    f.Field("adbutton", &RewardPanel::adbutton);
    f.Field("progressBar", &RewardPanel::progressBar);
    f.Field("rewardBar", &RewardPanel::rewardBar);
    f.Field("gameOver", &RewardPanel::gameOver);
    f.Field("divider", &RewardPanel::divider);
    f.Field("spinner", &RewardPanel::spinner);
    f.Field("carProgressBar", &RewardPanel::carProgressBar);
    f.Field("progressCar", &RewardPanel::progressCar);
    f.Field("buttonGroup", &RewardPanel::buttonGroup);
    f.Field("itemLabel", &RewardPanel::itemLabel);
    f.Field("titleLabel", &RewardPanel::titleLabel);
    f.Field("rewardPercentage", &RewardPanel::rewardPercentage);
    f.Field("offerPercentage", &RewardPanel::offerPercentage);
    f.Field("prompt", &RewardPanel::prompt);
    f.Field("sound", &RewardPanel::sound);
    f.Field("rewardButtonColor", &RewardPanel::rewardButtonColor);
    f.Field("claimButtonColor", &RewardPanel::claimButtonColor);
    f.Field("disabledColor", &RewardPanel::disabledColor);
    f.Field("progressDuration", &RewardPanel::progressDuration);
    f.Field("rewardDuration", &RewardPanel::rewardDuration);
}

namespace {

// One whole item. Progress is compared with it by ==, which works because end is capped with Min
// and so becomes exactly this value.
const Decimal kOne(1);

template <class T>
T* On(engine::SceneObject* o) {
    return o ? o->GetComponent<T>() : nullptr;
}

using parts::OwnerOf;
using parts::SetActive;

void SetText(const engine::Ref<engine::ui::Text>& ref, const std::string& text) {
    if (auto* t = ref.Get()) t->SetText(text);
}

// The smoothstep of the bars' fill.
double Smooth(double d) { return 3 * d * d - 2 * d * d * d; }

// Adds `amount` to the saved track so that the total is the exact decimal sum (to the nearest
// binary real), not the sum of two rounded reals.
void AddToTrack(Decimal amount) {
    if (!GameData::IsLoaded() || amount == Decimal()) return;
    double saved = GameData::GetRewardProgress();
    double target = (Decimal::FromDouble(saved) + amount).ToDouble();
    // The save takes a difference, not a total, so the rounded exact total is turned back into its
    // distance from the saved real.
    GameData::AddRewardProgress(target - saved);
}

}  // namespace

// A costume pair goes by the id of its first costume. The result is empty while no item has been
// found.
std::string RewardPanel::rewardId() const {
    if (vehicle) return vehicle->id;
    if (costume[0]) return costume[0]->id;
    return {};
}

void RewardPanel::Awake() {
    if (!preview.Get()) preview = Owner().GetComponentInChildren<ItemPreview>(true);
    if (engine::SceneObject* b = OwnerOf(adbutton)) {
        buttonScale = b->GetComponent<TweenScale>();
        buttonColor = b->GetComponent<TweenColor>();
        // The click subscription is never dropped here, so it holds a Ref and does nothing once
        // the panel is gone.
        engine::Ref<RewardPanel> self = this;
        adbutton.Get()->onClick.SubscribeForever([self] {
            if (RewardPanel* p = self.Get()) p->ShowAd();
        });
    }
    if (engine::SceneObject* bar = OwnerOf(rewardBar)) rewardBarColor = bar->GetComponent<TweenColor>();
    if (engine::SceneObject* car = OwnerOf(progressCar)) carTween = car->GetComponent<TweenPosition>();
    // From here on RestoreState may draw; it relies on the tweens found above.
    awake = true;
}

void RewardPanel::OnEnable() {
    // Shrink reports the time since this moment, so the count starts afresh whenever the panel is
    // enabled.
    offerTimer = engine::WallClock::UtcNow();
    RestoreState();
}

// Routines end with the object; a poll left behind would never be restarted otherwise.
void RewardPanel::OnDisable() {
    StopRoutine(waitForAd);
    if (auto* s = sound.Get()) s->Stop();
}

// ---------------------------------------------------------------- the track

bool RewardPanel::Initialise(float distance) {
    // Cleared first, so that after a failed call ShowAd and AdComplete do nothing and no item from
    // an earlier call is left behind.
    isInitialised = false;
    vehicle = nullptr;
    costume = {};
    auto collections = CollectionInfoSet::instance();
    if (!collections || !GameData::IsLoaded()) return false;
    auto vehicles = VehicleInfoSet::Instance();
    auto costumes = CostumeInfoSet::Instance();
    // A negative or non-finite distance counts as a run of zero.
    runDistance = Decimal::FromDouble(std::isfinite(distance) ? std::max(0.0f, distance) : 0.0f);
    std::shared_ptr<CollectionInfo> current;

    // Owned items are passed first, each by one whole unit with the fraction kept, so the run is
    // credited once, to the first item the player lacks.
    while (true) {
        // A saved 4.35 gives position 4 and start 0.35. If item 4 is owned, adding one makes it
        // 5.35 and the next pass looks at item 5 with the same 0.35. The number is read again on
        // each pass because AddToTrack has changed it.
        Decimal p = Decimal::FromDouble(GameData::GetRewardProgress());
        int64_t passed = std::max<int64_t>(0, p.Floor());
        start = p.Fraction();
        if (passed > 1'000'000) return false;  // beyond any catalogue: the track is complete
        int position = static_cast<int>(passed);
        std::shared_ptr<CollectionInfo> collection =
            collections->GetCollectionAtItemIndex(CollectionInfo::unlocks, position);
        // No collection at this position means the track is used up; the whole units added for
        // owned items stay in the saved number.
        if (!collection) return false;
        current = collection;
        unlockIndex = position;
        const std::string& id = collection->itemIds[static_cast<size_t>(position)];
        bool owned = false;
        bool known = false;
        if (CollectionInfo::GetItemType(id) == CollectionInfo::costume) {
            auto pair = collection->GetAlternativeCostumes(id);
            const CostumeItemInfo* main = costumes ? costumes->GetData(id) : nullptr;
            if (main) {
                known = true;
                // The first costume alone decides whether a pair is owned; the second is carried
                // along to be granted with it.
                owned = GameData::GetCostumeAvailable(main->index);
                if (!owned) {
                    costume[0] = main;
                    costume[1] = pair && costumes ? costumes->GetData((*pair)[1]) : nullptr;
                }
            }
        } else if (CollectionInfo::GetItemType(id) == CollectionInfo::vehicle) {
            const VehicleInfo* v = vehicles ? vehicles->GetData(id) : nullptr;
            if (v) {
                known = true;
                owned = GameData::GetVehicleAvailable(v->index);
                if (!owned) vehicle = v;
            }
        }
        if (!known || owned) {
            // An entry the catalogues do not hold cannot be granted: it is passed like an owned one.
            AddToTrack(kOne);
            continue;
        }
        break;
    }

    unlockDistance = Decimal::FromDouble(current->GetUnlockDistance(unlockIndex));
    // An item that needs no distance (or a bad remote value) is reached by any run.
    Decimal step = unlockDistance > Decimal() ? Decimal::Ratio(runDistance.ToDouble(), unlockDistance.ToDouble())
                                              : kOne;
    // Suppose an item needs 3000 and the run is 900, a step of 0.3. From 0.3 the run ends at 0.6,
    // and from 0.85 it stops at 1: distance beyond the item's end is not carried to the next one.
    end = Min(kOne, start + step);
    runProgress = end - start;
    // This is the smaller of the run's progress and what is left of the item. From 0.6 to 0.9 the
    // run made 0.3, but doubling it would reach 1.2, so 0.2 is cut and the video adds 0.1. For a
    // complete item it comes to 0.
    adProgress = runProgress - Max(Decimal(), start + runProgress * 2 - kOne);
    // Added before anything is animated, so leaving the screen early does not lose the run. A
    // completed item moves the track to the next whole number here, while its grant waits for
    // EquipReward; until then unclaimedReward is true.
    AddToTrack(runProgress);
    isInitialised = true;
    return true;
}

void RewardPanel::SetProgress(Decimal x) {
    float fill = std::clamp(x.ToFloat(), 0.0f, 1.0f);
    if (auto* bar = progressBar.Get()) bar->SetFillAmount(fill);
    if (auto* car = progressCar.Get()) {
        // The marker follows the bar through its horizontal anchors, so it sits at the fill's edge
        // whatever the bar's width.
        car->SetAnchorMin({fill, car->AnchorMin().y});
        car->SetAnchorMax({fill, car->AnchorMax().y});
    }
    SetText(rewardPercentage, DistanceText(x));
}

std::string RewardPanel::DistanceText(Decimal x) const {
    double needed = unlockDistance.ToDouble();
    // With 3000 needed, a progress of 0.35 reads 1050/3000.
    auto reached = static_cast<long long>(std::llround(needed * x.ToDouble()));
    return std::to_string(reached) + "/" + std::to_string(static_cast<long long>(std::llround(needed)));
}

void RewardPanel::ShowItem() {
    ItemPreview* p = preview.Get();
    if (vehicle) {
        if (p) p->Show(*vehicle);
        SetText(itemLabel, vehicle->label.empty() ? vehicle->id : vehicle->label);
    } else if (costume[0]) {
        int driver = std::clamp(GameData::IsLoaded() ? GameData::GetDriver() : 0, 0, 1);
        // `costume` is indexed by driver; if the second costume is missing, driver 1 is shown the
        // first.
        const CostumeItemInfo* shown = costume[static_cast<size_t>(driver)] ? costume[static_cast<size_t>(driver)] : costume[0];
        if (p) p->Show(*shown);
        SetText(itemLabel, shown->label());
    }
    SetActive(OwnerOf(itemLabel), true);
}

void RewardPanel::UpdateItemPreview() {
    if (auto* p = preview.Get()) p->UpdateFrame();
}

// ---------------------------------------------------------------- animation

engine::Routine RewardPanel::AnimateProgressBar(Decimal amount) {
    engine::AudioSource* s = sound.Get();
    if (s) {
        s->loop = true;
        s->pitch = 1;
        s->Play();
    }
    float t = 0;
    float duration = std::max(0.0f, progressDuration);
    while (true) {
        t = std::min(t + engine::Time::unscaledDeltaTime, duration);
        double d = duration > 0 ? std::clamp(static_cast<double>(t / duration), 0.0, 1.0) : 1.0;
        // The last step uses the exact decimal sum instead of the eased real, so the bar and its
        // text finish on the true value.
        SetProgress(d >= 1 ? start + amount : Decimal::FromDouble(start.ToDouble() + amount.ToDouble() * Smooth(d)));
        // The source is looked up anew after each wait, since it may have gone in the meantime.
        if (auto* live = sound.Get()) live->pitch = static_cast<float>(1 + 0.5 * d);
        if (t >= duration) break;
        co_await engine::NextFrame{};
    }
    if (auto* live = sound.Get()) live->loop = false;  // the pass under way plays out
}

engine::Routine RewardPanel::AnimateRewardBar() {
    float t = 0;
    float duration = std::max(0.0f, rewardDuration);
    while (true) {
        t = std::min(t + engine::Time::unscaledDeltaTime, duration);
        double d = duration > 0 ? std::clamp(static_cast<double>(t / duration), 0.0, 1.0) : 1.0;
        // Starts at end, where the progress bar has stopped, and grows by what a video would add:
        // from 0.6 with 0.3 on offer it stops at 0.9.
        double fill = end.ToDouble() + adProgress.ToDouble() * Smooth(d);
        if (auto* bar = rewardBar.Get()) bar->SetFillAmount(static_cast<float>(std::clamp(fill, 0.0, 1.0)));
        if (t >= duration) break;
        co_await engine::NextFrame{};
    }
}

engine::Routine RewardPanel::AnimateRewardProgression() {
    state = RewardState::rewardStart;
    SetProgress(start);
    if (auto* bar = rewardBar.Get()) bar->SetFillAmount(start.ToFloat());
    ShowItem();
    co_await engine::RealSeconds{2};
    co_await AnimateProgressBar(runProgress);
    if (end == kOne)
        if (TweenPosition* t = carTween.Get()) t->ResetAndPlay(true);
    co_await AnimateRewardBar();
    co_await engine::RealSeconds{0.5};
    AudioManager::PlaySoundEffect(Sound::UI_WooshIn);
    // Drawn while the state is still rewardStart, which UpdateButtons treats like rewardEnd.
    UpdateButtons();
    state = RewardState::rewardEnd;
}

engine::Routine RewardPanel::AnimateOfferProgression() {
    state = RewardState::offerStart;
    co_await engine::RealSeconds{1};
    // AdComplete has already moved start to the old end, so only the video's share is played, and
    // start + adProgress lands on the new end.
    co_await AnimateProgressBar(adProgress);
    if (end == kOne) {
        if (adWatched) {
            // Held just for the UpdateButtons call below, which then draws the claimed look and
            // hides the prompt; the routine itself leaves the state at offerEnd.
            state = RewardState::claimed;
            AudioManager::PlaySoundEffect(Sound::MissilePickup);
        }
        if (TweenPosition* t = carTween.Get()) t->ResetAndPlay(true);
        UpdateButtons();
    } else {
        co_await engine::RealSeconds{1};
    }
    state = RewardState::offerEnd;
}

engine::RoutineHandle RewardPanel::StartRewardProgression() {
    animation = StartRoutine(AnimateRewardProgression());
    return animation;
}

void RewardPanel::RestoreState() {
    // Before Awake the tweens are not known, and before the first progression there is no settled
    // picture to draw.
    if (!awake || state == RewardState::initialising) return;
    // An animation cut off by disabling does not resume, so a start state is moved to its end
    // state and the bars are drawn at their final values.
    if (state == RewardState::rewardStart) state = RewardState::rewardEnd;
    if (state == RewardState::offerStart) state = RewardState::offerEnd;
    ShowItem();
    SetProgress(end);
    // The second bar runs ahead only while the video is still on offer; afterwards end already
    // holds the video's share.
    Decimal ad = state == RewardState::rewardEnd ? end + adProgress : end;
    if (auto* bar = rewardBar.Get()) bar->SetFillAmount(std::clamp(ad.ToFloat(), 0.0f, 1.0f));
    UpdateButtons();
}

// ---------------------------------------------------------------- the ad button

void RewardPanel::SetAdButtonColors(engine::Color normal, engine::Color active, bool allFour) {
    engine::ui::Button* b = adbutton.Get();
    if (!b) return;
    engine::ui::ColorBlock colors = b->Colors();
    // Without allFour the normal tint stays as it was and `normal` is ignored.
    if (allFour) colors.normalColor = normal;
    colors.highlightedColor = colors.pressedColor = colors.selectedColor = active;
    colors.disabledColor = disabledColor;
    b->SetColors(colors);
}

void RewardPanel::StopButtonPulse() {
    for (TweenColor* t : {buttonColor.Get(), rewardBarColor.Get()}) {
        if (!t) continue;
        t->Stop();
        t->Reset(true);
    }
}

void RewardPanel::PlayButtonPulse() {
    const engine::Color& c = rewardButtonColor;
    // The default blue of 0.18, 0.49, 0.82 pulses up to 0.38, 0.69, 1.02.
    engine::Color bright(c.r + 0.2f, c.g + 0.2f, c.b + 0.2f, std::min(1.0f, c.a + 1));  // the tint clamps at white
    TweenColor* button = buttonColor.Get();
    for (TweenColor* t : {button, rewardBarColor.Get()}) {
        if (!t) continue;
        t->from = rewardButtonColor;
        t->to = bright;
        // The bar borrows the button's duration so that the two pulse in step.
        if (button && t != button) t->duration = button->duration;
        t->ResetAndPlay(true);
    }
}

void RewardPanel::ShowPrompt() { SetActive(OwnerOf(prompt), true); }

// Draws the button for the current state, then applies the video's availability on top, whatever
// the state. It can be called again at any time, and RestoreState and WaitForAd both count on
// that.
void RewardPanel::UpdateButtons() {
    engine::ui::Button* b = adbutton.Get();
    engine::SceneObject* buttonObj = OwnerOf(adbutton);
    switch (state) {
    case RewardState::rewardStart:
    case RewardState::rewardEnd:
        SetActive(buttonObj, true);
        if (end == kOne) {
            if (TweenScale* t = buttonScale.Get()) {
                // The prompt waits for the pop-in to finish, and the subscription is cleared when
                // it fires, so it serves one pop-in. Without a tween the prompt shows at once.
                scaleEnded = t->onEnd.Subscribe([this] {
                    scaleEnded = {};
                    ShowPrompt();
                });
                t->ResetAndPlay(true);
            } else {
                ShowPrompt();
            }
            SetText(offerPercentage, engine::ToUpper(Translation::Get("rewardscreen.claim")));
            SetAdButtonColors(claimButtonColor, claimButtonColor, true);
            // The claim colour is the tint alone: the pulse's graphic colour goes back to white.
            if (TweenColor* t = buttonColor.Get()) t->from = t->to = engine::Color::White();
            // Stopping also resets the tween, so its colours have to be white before this call.
            StopButtonPulse();
        } else {
            // Only a complete item pops in; otherwise the button stands at its full size.
            if (TweenScale* t = buttonScale.Get()) {
                t->Stop();
                t->SetProgress(1);
            }
            SetAdButtonColors(rewardButtonColor, rewardButtonColor, false);
            // At 0.9 with 0.1 on offer the video would finish the item, so the button says claim;
            // at 0.6 with 0.3 it offers the doubler.
            const char* key = end + adProgress >= kOne ? "rewardscreen.claim" : "common.doubler";
            SetText(offerPercentage, engine::ToUpper(Translation::Get(key)));
            // A hidden button gets no pulse now; enabling the panel comes back here through
            // RestoreState and starts it.
            if (buttonObj && buttonObj->ActiveInHierarchy()) PlayButtonPulse();
        }
        break;
    case RewardState::offerStart:
    case RewardState::offerEnd:
        SetActive(buttonObj, false);
        if (end == kOne) {
            SetText(rewardPercentage, Translation::Get("mapscreen.unlocked"));
            SetActive(OwnerOf(progressCar), false);
        }
        break;
    case RewardState::claimed:
        SetActive(buttonObj, false);
        SetText(rewardPercentage, Translation::Get("mapscreen.unlocked"));
        SetActive(OwnerOf(prompt), false);
        break;
    case RewardState::initialising:
        break;
    }
    bool ready = RewardedOffer::IsAvailable();
    if (b) b->SetInteractable(ready);
    SetActive(OwnerOf(spinner), !ready);
    if (auto* g = buttonGroup.Get()) g->alpha = ready ? 1.0f : 0.5f;
    // This must follow the switch, which may have just started the pulse that is stopped here.
    if (!ready) {
        for (TweenColor* t : {buttonColor.Get(), rewardBarColor.Get()})
            if (t) t->Stop();
        if (engine::SceneObject* o = buttonObj)
            if (auto* img = o->GetComponent<engine::ui::Image>()) img->SetColor(engine::Color::White());
        // One poll runs at a time, and none on an inactive panel: OnEnable leads back here and
        // starts it then.
        if (!waitForAd.IsRunning() && Owner().ActiveInHierarchy()) waitForAd = StartRoutine(WaitForAd());
    }
}

// Asks at once and then every kAdPollSeconds; the first yes ends the routine with a redraw that
// makes the button usable again.
engine::Routine RewardPanel::WaitForAd() {
    while (!RewardedOffer::IsAvailable()) co_await engine::RealSeconds{kAdPollSeconds};
    UpdateButtons();
}

void RewardPanel::ShowAd() {
    // The offer stands only until a video has paid, so taps in the offer and claimed states are
    // dropped.
    if (state != RewardState::rewardStart && state != RewardState::rewardEnd) return;
    if (adWatched || !isInitialised) return;
    AudioManager::PlaySoundEffect(Sound::UI_Select);
    std::string id = rewardId();
    if (RewardedOffer::IsAvailable()) {
        engine::Ref<RewardPanel> self = this;
        // Dimmed before Show, because an offer may run its callbacks inside the call, as the
        // gallery's does. Dimming afterwards would undo the clearing done by AdClosed.
        Fader::SetFadeLevel(0.5f);
        // The first argument ends in _CLAIM for a complete item and in _PROGRESS otherwise. The
        // callbacks can outlive the panel, so they reach it through a Ref, and the close clears
        // the fade even when the panel is gone.
        bool shown = RewardedOffer::Show(
            id + (end == kOne ? "_CLAIM" : "_PROGRESS"), id, 1,
            [self](const std::string& name, int amount) {
                if (RewardPanel* p = self.Get()) p->AdComplete(name, amount);
            },
            [self] {
                if (RewardPanel* p = self.Get()) p->AdClosed();
                else Fader::SetFadeLevel(0);
            });
        if (shown) return;
        // Nothing was shown, so the fade is lifted here instead of waiting for a close.
        Fader::SetFadeLevel(0);
    }
    // The video went away since the button was drawn: a complete item is claimed all the same.
    if (end == kOne) AdComplete(id, 1);
}

void RewardPanel::AdClosed() { Fader::SetFadeLevel(0); }

void RewardPanel::AdComplete(const std::string&, int rewardAmount) {
    // A zero amount, a second reward or a panel without an item changes nothing. The reward's name
    // is not looked at.
    if (rewardAmount <= 0 || adWatched || !isInitialised) return;
    SetActive(OwnerOf(adbutton), false);
    adWatched = true;
    AdConfiguration::DelayInterstitialAd();
    // Zero when the run itself completed the item, and AddToTrack then leaves the track alone.
    Decimal added = adProgress;
    if (end == kOne) {
        AudioManager::PlaySoundEffect(Sound::MissilePickup);
        state = RewardState::claimed;
        EquipReward();
        UpdateButtons();
    } else {
        // start has to take the old end before end grows. After a run that ended at 0.9 with 0.1
        // on offer, the pair becomes 0.9 and 1, the stretch the offer animation plays.
        start = end;
        end = Min(kOne, end + adProgress);
        // Granted before the animation starts, so closing the screen halfway does not cost the
        // player the item.
        if (end == kOne) EquipReward();
        animation = StartRoutine(AnimateOfferProgression());
    }
    AddToTrack(added);
}

void RewardPanel::EquipReward() {
    // `granted` is set only once the save is loaded, so a call that came too early can be
    // repeated.
    if (!GameData::IsLoaded() || granted) return;
    granted = true;
    if (costume[0]) {
        for (const CostumeItemInfo* c : costume)
            if (c) GameData::SetCostumeUnlocked(c->index);
        // Both costumes of a pair are unlocked but only the current driver's is put on; if that
        // one is missing, the outfit stays as it is.
        int driver = std::clamp(GameData::GetDriver(), 0, 1);
        if (const CostumeItemInfo* mine = costume[static_cast<size_t>(driver)]) GameData::SetCostume(driver, mine->index);
    } else if (vehicle) {
        GameData::SetVehicleUnlocked(vehicle->index);
        GameData::SetVehicle(vehicle->index);
    }
}

// ---------------------------------------------------------------- complete track, leaving

void RewardPanel::GameOver() {
    // The picture may arrive late or not at all, so nothing below waits for it, and the callback
    // does nothing if the panel has gone by then.
    engine::Ref<RewardPanel> self = this;
    TavrelMessages::ImageCache().FetchSprite(kCompletePicture, [self](std::shared_ptr<CacheSprite> sprite) {
        RewardPanel* p = self.Get();
        if (!p || !sprite) return;
        if (auto* img = p->gameOver.Get()) {
            img->SetSprite(DynamicDialog::FromCache(sprite));
            img->Owner().SetActive(true);
        }
    });
    SetActive(carProgressBar.Get(), false);
    // SetProgress also writes the distance text, so it has to run before rewardPercentage gets its
    // final words.
    SetProgress(kOne);
    // The title's translation would put its text back when the language changes.
    if (engine::SceneObject* title = OwnerOf(titleLabel))
        if (auto* key = title->GetComponent<TranslationText>()) key->SetEnabled(false);
    SetText(titleLabel, "");
    SetText(rewardPercentage, engine::ToUpper(Translation::Get("map.complete")));
    SetActive(OwnerOf(itemLabel), false);
    SetActive(OwnerOf(divider), true);
    SetActive(OwnerOf(adbutton), false);
    SetActive(OwnerOf(preview), false);
    complete = true;
}

void RewardPanel::Shrink() {
    // Read after any video has been counted: a run that ended at 0.9 and was finished by the video
    // is logged as claim and accepted.
    std::string state_ = end == kOne ? "claim" : "progress";
    std::string result = adWatched ? "accepted" : "declined";
    std::string offer = rewardId();
    // The wall clock can be set back while the panel is open, so a negative span is logged as 0.
    auto seconds = static_cast<int>((engine::WallClock::UtcNow() - offerTimer).TotalSeconds());
    Analytics::_LogEvent("RewardOfferDismissed", {{"offer", offer},
                                                  {"result", result},
                                                  {"state", state_},
                                                  {"reward", vehicle ? "vehicle" : "costume"},
                                                  {"timeInSeconds", std::max(0, seconds)},
                                                  {"offer_and_result", offer + "__" + state_ + "__" + result}});
}

}  // namespace vg::GameOver
