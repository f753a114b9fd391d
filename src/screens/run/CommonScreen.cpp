/*
 * Runs the overlay with the coin counter, multiplier badge, distances, crash effect and feedback
 * texts. Entry points such as ShowUI and IncrementCoins act on the one current instance, set in
 * Awake and cleared in OnDestroy, and do nothing when there is none. Awake finds the parts by
 * path, and a part the layout lacks is passed over. Events subscribed in OnEnable start changes
 * such as the crash countdown, and Update then advances the fade, the countdown and the distance
 * labels frame by frame.
 */
#include "screens/run/CommonScreen.h"

#include "engine/scene/RectTransform.h"

#include <array>
#include <cstdio>

#include "core/StartScreen.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/anim/Animator.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/ui/RenderBridge.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "missions/GruvelMissions.h"
#include "replay/GruvelReplayManager.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/run/GameOverScreen.h"
#include "screens/run/GameScreen.h"
#include "screens/run/HUDManager.h"
#include "ui/BaseTween.h"
#include "ui/PropertyTweens.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CommonScreen, "CommonScreen");

namespace {

template <class T>
T* At(engine::SceneObject* root, const char* path) {
    engine::SceneObject* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<T>() : nullptr;
}
engine::SceneObject* Obj(engine::SceneObject* root, const char* path) { return root ? root->Find(path) : nullptr; }
void Show(const engine::Ref<engine::SceneObject>& o, bool on) {
    // An object whose own flag already matches is left alone, so repeated calls do not switch it
    // again.
    if (auto* p = o.Get(); p && p->ActiveSelf() != on) p->SetActive(on);
}
void Write(const engine::Ref<engine::ui::Text>& label, const std::string& text) {
    if (auto* t = label.Get()) t->SetText(text);
}
// Whole metres, as the game-over panel counts them (the integer part): the overlay and the panel
// never disagree by a rounding.
std::string NoDecimals(float v) { return std::to_string(static_cast<long long>(v)); }
bool RacingGhost() { return GruvelReplayManager::ChallengingReplay(true); }
bool Recorded() { return GruvelReplayManager::ChallengingReplay(false) || GruvelReplayManager::RecordingReplay(false); }

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kRed{1, 0, 0, 1};

}  // namespace

const CommonScreen::EffectLook& CommonScreen::LookOf(CrashEffect::Effect effect) {
    // Indexed by the effect's number, so the rows must keep the order of CrashEffect::Effect. The
    // first row also answers for numbers outside the table. The table is static, so the returned
    // reference stays valid.
    static constexpr std::array<EffectLook, CrashEffect::kEffectCount> looks{{
        {"", ""},
        {"UI/Sprites/RewardHamsterBall", "game.crasheffect.hamsterball"},
        {"UI/Sprites/RewardLowGravity", "game.crasheffect.lowgravity"},
        {"UI/Sprites/RewardJetpack", "game.crasheffect.rocketpack"},
        {"UI/Sprites/RewardBombBoost", "game.crasheffect.bombboost"},
    }};
    int i = static_cast<int>(effect);
    return looks[i >= 0 && i < CrashEffect::kEffectCount ? i : 0];
}

void CommonScreen::Describe(engine::Fields<CommonScreen>& f) {
    f.Field("coinsObjectTarget", &CommonScreen::coinsObjectTarget);
    f.Field("coinsText", &CommonScreen::coinsText);
    f.Field("coins", &CommonScreen::coins);
    f.Field("coinMultiplier", &CommonScreen::coinMultiplier);
}

void CommonScreen::Awake() {
    // Set before anything else, because UpdateCoinDisplay at the end of Awake reaches this screen
    // through it.
    instance = this;
    // A hook that is already set is kept. The lambda captures nothing and HideUI looks up the
    // instance when called, so the hook may outlive this screen.
    if (!StartScreenServices::hideCommonScreen) StartScreenServices::hideCommonScreen = [] { HideUI(); };
    // The parts sit inside the device margins when the layout has them; the dimmer covers the
    // whole screen.
    screenDimmer = Obj(&Owner(), "ScreenDimmer");
    engine::SceneObject* self = Owner().FindChild("Margins");
    if (!self) self = &Owner();
    if (!screenDimmer.Get()) screenDimmer = Obj(self, "ScreenDimmer");
    distanceObject = Obj(self, "Distance");
    distanceLabel = At<engine::ui::Text>(self, "Distance");
    driverDistanceLabel = At<engine::ui::Text>(self, "Distance/DriverDistance");
    ghostDistanceLabel = At<engine::ui::Text>(self, "Distance/ChallengeDistance");
    skipPrompt = Obj(self, "Prompt");
    // A reference already filled from the described fields wins over the path lookup; the same
    // goes for coinsObjectTarget and coinMultiplier below.
    if (!coinsText.Get()) coinsText = Obj(self, "CoinRoot/Coin/Text");
    coinGlow = Obj(self, "CoinRoot/CoinGlow");
    coinsObject = Obj(self, "CoinRoot");
    if (!coinsObjectTarget.Get()) coinsObjectTarget = Obj(self, "CoinRoot/Coin");
    coinPulse = At<TweenScale>(self, "CoinRoot");
    crashEffectUI = Obj(self, "CrashEffectUI");
    // The next three paths start at crashEffectUI, so it has to be looked up first.
    crashEffectTimerUI = Obj(crashEffectUI.Get(), "TimerUI");
    crashEffectTimer = At<engine::ui::Image>(crashEffectUI.Get(), "TimerUI/Timer");
    crashEffectIcon = At<engine::ui::Image>(crashEffectUI.Get(), "EffectIcon");
    crashEffectName = Obj(self, "CrashEffectName");
    crashEffectMessage = At<engine::ui::Text>(self, "CrashEffectName/Text");
    feedbackObject = Obj(self, "Feedback");
    feedbackTextAnimator = At<TweenGroupAlpha>(self, "Feedback");
    if (auto* box = feedbackObject.Get()) {
        // Takes the first text the walk meets below the feedback object. The object itself is left
        // out, even if it carries a text.
        box->Visit([this](engine::SceneObject& o) {
            if (!feedbackText.Get() && &o != feedbackObject.Get()) feedbackText = o.GetComponent<engine::ui::Text>();
        });
    }
    finalScoreTween = At<TweenScale>(self, "Distance");
    if (!coinMultiplier.Get()) coinMultiplier = Obj(self, "CoinRoot/Multiplier");
    if (auto* badge = coinMultiplier.Get()) {
        coinMultiplierTimer = badge->Find("Timer");
        coinMultiplierTimerTxt = At<engine::ui::Text>(badge, "Timer/Text");
        multiplierGlow = badge->Find("Glow");
        multiplierGlowInner = badge->Find("Glow/Glow");
        coinMultiplierText = At<engine::ui::Text>(badge, "Factor");
    }

    UpdateCoinDisplay();
    // Hidden until EnableCrashEffectIcon has given it a sprite.
    if (auto* icon = crashEffectIcon.Get()) icon->Owner().SetActive(false);
    Show(coinMultiplier, false);
    Show(crashEffectTimerUI, false);
    Show(crashEffectName, false);
    Show(feedbackObject, false);
    // Reading the multiplier's time once resets one that ran out while the game was closed.
    if (GameData::IsLoaded()) GameData::TimeRemainingToCoinMultiplier();
}

void CommonScreen::OnEnable() {
    // Every handle taken here is reset in OnDisable, so a new subscription needs its reset there
    // too. This handler captures the screen itself; the others go through the current instance.
    onStarted = GameManager::onGameStarted.Subscribe([this] { OnGameStarted(); });
    onCrashed = Vehicle::onVehicleCrashed.Subscribe([] { ShowThrownDistance(); });
    onCliffed = Vehicle::onVehicleCliffed.Subscribe([] { ShowThrownDistance(); });
    onGameOverDisplayed = GameOverScreen::onDisplayed.Subscribe([] {
        AnimateFinalScore();
        DisableDistanceLabel();
    });
    onEffectTimer = CrashEffect::onShowTimer.Subscribe([](CrashEffect::Effect) { ShowCrashEffectTimer(); });
    onEffectCountdown = CrashEffect::onTimerStarted.Subscribe([](float duration) { ActivateCrashEffectTimer(duration); });
    onGhostText = GruvelReplayManager::onDisplayFeedbackText.Subscribe(
        [](const std::string& text) { DisplayGhostText(text); });
    // The multiplier may have changed or run out while the screen was off.
    ToggleCoinMultiplier();
}

void CommonScreen::OnDisable() {
    onStarted = {};
    onCrashed = {};
    onCliffed = {};
    onGameOverDisplayed = {};
    onGhostText = {};
    onEffectTimer = {};
    onEffectCountdown = {};
}

void CommonScreen::OnDestroy() {
    // A newer screen may already have put itself here in its Awake, and its entry must survive the
    // end of the older one.
    if (instance.Get() == this) instance = nullptr;
}

// ---- coins ----

void CommonScreen::UpdateCoinDisplay() {
    CommonScreen* s = instance.Get();
    if (!s || !GameData::IsLoaded()) return;
    // The saved total replaces the shown count, including whatever IncrementCoins has added to it.
    s->coins = GameData::GetTotalCoinCount();
    s->SetGlow();
    s->ShowCount();
}

void CommonScreen::IncrementCoins(int amount) {
    CommonScreen* s = instance.Get();
    if (!s) return;
    // Changes only the number on show. GameData is not touched, so the next UpdateCoinDisplay puts
    // the saved total back.
    s->coins += amount;
    s->ShowCount();
    s->SetGlow();
    // The pulse goes to the whole counter, or to coinsObjectTarget when there is no counter. An
    // animator without a "Pulse" parameter is left alone, and the tween plays in either case.
    if (auto* target = s->coinsObject.Get() ? s->coinsObject.Get() : s->coinsObjectTarget.Get()) {
        if (auto* animator = target->GetComponent<engine::Animator>(); animator && animator->HasParameter("Pulse"))
            animator->SetTrigger("Pulse");
    }
    if (auto* pulse = s->coinPulse.Get()) pulse->ResetAndPlay(true);
}

void CommonScreen::SetGlow() { Show(coinGlow, coins >= kCoinGlowFrom); }

void CommonScreen::ShowCount() {
    if (auto* o = coinsText.Get()) {
        if (auto* text = o->GetComponent<engine::ui::Text>()) text->SetText(std::to_string(coins));
    }
}

void CommonScreen::ToggleCoin(bool on) {
    CommonScreen* s = instance.Get();
    if (!s) return;
    Show(s->coinsObject, on);
    Show(s->coinGlow, on);
}

void CommonScreen::LendCoinCounter(engine::SceneObject* slot) {
    CommonScreen* s = instance.Get();
    engine::SceneObject* counter = s ? s->coinsObject.Get() : nullptr;
    auto* r = counter ? dynamic_cast<engine::RectTransform*>(&counter->GetTransform()) : nullptr;
    if (!slot || !r) return;
    // The home is noted on the first loan only. When a second slot borrows the counter before the
    // first has returned it, its parent is a slot by then, and recording that would lose the way
    // home.
    if (!s->coinHome) {
        s->coinHome = CoinHome{counter->Parent(), counter->SiblingIndex(), r->AnchorMin(), r->AnchorMax(),
                               r->AnchoredPosition()};
    }
    // Slots are the counter's own size: its top-right corner goes to the slot's.
    counter->SetParent(slot, false);
    r->SetAnchors({1, 1}, {1, 1});
    r->SetAnchoredPosition({0, 0});
}

void CommonScreen::GiveBackCoinCounter(engine::SceneObject* slot) {
    CommonScreen* s = instance.Get();
    engine::SceneObject* counter = s ? s->coinsObject.Get() : nullptr;
    auto* r = counter ? dynamic_cast<engine::RectTransform*>(&counter->GetTransform()) : nullptr;
    // Only the slot that holds the counter can return it. If slot A borrowed it and slot B has
    // taken it since, A's call does nothing and B's still brings it home.
    if (!slot || !r || !s->coinHome || counter->Parent() != slot) return;
    CoinHome home = *s->coinHome;
    s->coinHome.reset();
    if (engine::SceneObject* parent = home.parent.Get()) {
        counter->SetParent(parent, false);
        // Follows the change of parent, because the index counts among the new parent's children.
        counter->SetSiblingIndex(home.sibling);
    }
    r->SetAnchors(home.anchorMin, home.anchorMax);
    r->SetAnchoredPosition(home.position);
}

// ---- multiplier ----

void CommonScreen::ToggleCoinMultiplier() {
    CommonScreen* s = instance.Get();
    if (!s || !s->coinMultiplier.Get()) return;
    // Without loaded data the factor is 1, which hides the badge below.
    int m = GameData::IsLoaded() ? GameData::GetCoinMultiplier() : 1;
    Write(s->coinMultiplierText, "X" + std::to_string(m));
    if (auto* g = s->multiplierGlow.Get()) {
        // The outer glow turns red from X3 and the inner one from X5, so X4 shows red outside and
        // white inside.
        if (auto* image = g->GetComponent<engine::ui::Image>()) image->SetColor(m >= 3 ? kRed : kWhite);
    }
    if (auto* g = s->multiplierGlowInner.Get()) {
        if (auto* image = g->GetComponent<engine::ui::Image>()) image->SetColor(m >= 5 ? kRed : kWhite);
    }
    // A remaining time of 100 days or more is treated as no limit, and the timer is hidden.
    bool timed = GameData::IsLoaded() && GameData::TimeRemainingToCoinMultiplier().TotalDays() < 100;
    Show(s->coinMultiplierTimer, timed);
    Show(s->coinMultiplier, m > 1);
}

std::string CommonScreen::GetMultiplierTimer(engine::TimeSpan span) {
    char buffer[32];
    // A negative span is replaced by an empty one. From one day up the fields are days, hours and
    // minutes, below that hours, minutes and seconds, and under an hour only minutes and seconds:
    // 26 h 5 min gives 01:02:05, and 125 s gives 02:05.
    if (span.ticks < 0) span = engine::TimeSpan{};
    if (span.TotalDays() >= 1)
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", span.Days(), span.Hours(), span.Minutes());
    else if (span.TotalHours() >= 1)
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", span.Hours(), span.Minutes(), span.Seconds());
    else
        std::snprintf(buffer, sizeof buffer, "%02d:%02d", span.Minutes(), span.Seconds());
    return buffer;
}

// ---- distances ----

void CommonScreen::ToggleDistances(bool on) {
    CommonScreen* s = instance.Get();
    if (!s) return;
    // Only the text component is switched, not its object: the driver and ghost labels are
    // children of that object and would vanish with it.
    if (auto* label = s->distanceLabel.Get()) label->SetEnabled(on);
    if (auto* label = s->driverDistanceLabel.Get()) label->Owner().SetActive(on && s->thrownDistanceShown);
    if (auto* label = s->ghostDistanceLabel.Get()) label->Owner().SetActive(on && RacingGhost());
}

void CommonScreen::ShowThrownDistance() {
    CommonScreen* s = instance.Get();
    // With no replay challenged or recorded the flag stays unset, and Update goes on writing the
    // travelled distance.
    if (!s || !Recorded()) return;
    // From here on Update leaves distanceLabel alone and writes the thrown distance to the
    // driver's label.
    s->thrownDistanceShown = true;
    if (auto* label = s->driverDistanceLabel.Get()) label->Owner().SetActive(true);
    if (auto* label = s->ghostDistanceLabel.Get()) label->Owner().SetActive(false);
}

void CommonScreen::ShowUI() {
    CommonScreen* s = instance.Get();
    if (!s) return;
    Show(s->skipPrompt, false);
    Show(s->distanceObject, true);
    Show(s->coinsObject, true);
    Show(s->coinMultiplier, GameData::IsLoaded() && GameData::GetCoinMultiplier() > 1);
}

void CommonScreen::HideUI() {
    CommonScreen* s = instance.Get();
    if (!s) return;
    // The prompt needs both the game screen and a "rounds" stat of zero or less; anywhere else
    // this call hides it. ShowUI takes it away again.
    Show(s->skipPrompt, HUDManager::CurrentScreen() == HUDManager::Game && GruvelMissions::GetStat("rounds") <= 0);
    Show(s->distanceObject, false);
    Show(s->coinsObject, false);
    Show(s->coinGlow, false);
    Show(s->coinMultiplier, false);
}

void CommonScreen::ToggleDimmer(bool on) {
    if (CommonScreen* s = instance.Get()) Show(s->screenDimmer, on);
}

// ---- crash effect ----

void CommonScreen::OnGameStarted() {
    // The run's parts come up with the run (the run manager does not show them itself); a watched
    // replay keeps them hidden.
    if (!GruvelReplayManager::PlayingReplay(false)) ShowUI();
    GameManager* m = GameManager::instance.Get();
    if (m && m->currentCrashEffect() != CrashEffect::None) EnableCrashEffectIcon(m->currentCrashEffect());
    // Stays off until DisplayGhostText or ToggleDistances brings it up.
    if (auto* label = ghostDistanceLabel.Get()) label->Owner().SetActive(false);
}

void CommonScreen::EnableCrashEffectIcon(CrashEffect::Effect effect) {
    CommonScreen* s = instance.Get();
    if (!s || effect == CrashEffect::None) return;
    // The effect's own icon and message when its instance is loaded, else the overlay's table.
    const EffectLook& look = LookOf(effect);
    CrashEffect* data = CrashEffect::GetEffectData(effect);
    if (auto* icon = s->crashEffectIcon.Get()) {
        // When neither source has a sprite, the icon keeps the one it had.
        if (data && data->icon) {
            icon->SetSprite(data->icon);
        } else if (engine::Resources::Exists(look.icon)) {
            if (auto sprite = engine::Resources::Load<engine::render::Sprite>(look.icon))
                icon->SetSprite(engine::ui::ToUiSprite(*sprite));
        }
        icon->Owner().SetActive(true);
    }
    Show(s->crashEffectUI, true);
    std::string name = Translation::Get(data && !data->pickupMessage.empty() ? data->pickupMessage.c_str() : look.nameKey);
    GameScreen::DisplayPickupText(name);
    // The text sits under crashEffectName, which ActivateCrashEffectTimer brings up later.
    Write(s->crashEffectMessage, name);
    // The icon starts fully transparent. Update adds 3 to the alpha per second, so it is solid
    // after about a third of a second.
    s->iconFade = {1, 1, 1, 0};
    if (auto* icon = s->crashEffectIcon.Get()) icon->SetColor(s->iconFade);
    s->activatedIcon = true;
}

void CommonScreen::ShowCrashEffectTimer() {
    CommonScreen* s = instance.Get();
    if (!s) return;
    if (auto* bob = s->crashEffectUI.Get() ? s->crashEffectUI.Get()->GetComponent<BaseTween>() : nullptr) bob->Play();
    // This only shows the timer. Its fill starts to move when ActivateCrashEffectTimer sets
    // activatedTimer.
    Show(s->crashEffectTimerUI, true);
}

void CommonScreen::ActivateCrashEffectTimer(float duration) {
    CommonScreen* s = instance.Get();
    if (!s) return;
    Show(s->crashEffectName, true);
    if (auto* o = s->crashEffectName.Get()) {
        if (auto* animator = o->GetComponent<engine::Animator>(); animator && animator->HasParameter("Reset"))
            animator->SetTrigger("Reset");
        if (auto* pop = o->GetComponent<BaseTween>()) pop->ResetAndPlay(true);
    }
    // Update divides each frame's time by this: with 4 s and a frame of 0.1 s the fill drops by
    // 0.025. A duration of zero or less starts no countdown and hides the effect at once.
    s->timerDuration = duration;
    if (auto* timer = s->crashEffectTimer.Get()) timer->SetFillAmount(1);
    s->activatedTimer = duration > 0;
    if (duration <= 0) Show(s->crashEffectUI, false);
}

void CommonScreen::CloseEffectUI() {
    CommonScreen* s = instance.Get();
    if (!s) return;
    Show(s->crashEffectName, false);
    Show(s->crashEffectUI, false);
    if (auto* o = s->crashEffectName.Get()) {
        if (auto* animator = o->GetComponent<engine::Animator>()) animator->SetEnabled(false);
    }
    // Ends the countdown in Update, which would otherwise go on draining the hidden timer.
    s->activatedTimer = false;
}

// ---- feedback texts ----

void CommonScreen::DisplayFeedbackText(const std::string& text) {
    CommonScreen* s = instance.Get();
    if (!s) return;
    s->feedbackQueue.push_back(text);
    // The text on show stays at the front of the queue until its display ends, so a size of 1
    // means nothing was running. With two quick calls, only the first starts a routine, and that
    // routine goes on to the second text.
    if (s->feedbackQueue.size() == 1) s->StartFeedback();
}

void CommonScreen::StartFeedback() {
    if (feedbackQueue.empty()) return;
    feedbackRoutine = StartRoutine(FeedbackDisplay(feedbackQueue.front()));
}

// Plays the tween forwards, holds the text for kFeedbackHold seconds, plays the tween backwards
// and hands over to the next text. Without a tween the text is simply shown for the hold time. The
// parameter is taken by value, so the coroutine owns its copy across the waits.
engine::Routine CommonScreen::FeedbackDisplay(std::string text) {
    Write(feedbackText, text);
    Show(feedbackObject, true);
    BaseTween* tween = feedbackTextAnimator.Get();
    if (tween) {
        tween->ResetAndPlay(true);
        while (tween->IsPlaying()) co_await engine::NextFrame{};
    }
    co_await engine::Seconds{kFeedbackHold};
    if (tween) {
        tween->ReverseAndPlay();
        while (tween->IsPlaying()) co_await engine::NextFrame{};
    }
    Show(feedbackObject, false);
    // Removed only now, so that DisplayFeedbackText sees the queue as busy throughout, and before
    // StartFeedback, which would otherwise show the same text again.
    if (!feedbackQueue.empty()) feedbackQueue.pop_front();
    StartFeedback();
}

std::optional<float> CommonScreen::GhostReplayDistance() {
    if (auto replay = GruvelReplayManager::ghostReplay()) return replay->distance;
    // No value means there is no ghost, as opposed to a ghost at distance 0; Update then leaves
    // the label as it is.
    return std::nullopt;
}

namespace {
// Sets the hook that Update calls during static initialisation. The comma expression yields true
// only to give the constant a value.
const bool ghostWired = (CommonScreen::ghostDistance = &CommonScreen::GhostReplayDistance, true);
}  // namespace

void CommonScreen::DisplayGhostText(const std::string& text) {
    CommonScreen* s = instance.Get();
    if (!s) return;
    // The ghost's label comes up on the game screen only, while the text is queued on whatever
    // screen is current.
    if (auto* label = s->ghostDistanceLabel.Get())
        label->Owner().SetActive(HUDManager::CurrentScreen() == HUDManager::Game);
    DisplayFeedbackText(text);
}

// ---- final score ----

void CommonScreen::AnimateFinalScore() {
    CommonScreen* s = instance.Get();
    // The final score is animated once per instance; later calls return here.
    if (!s || s->animShown) return;
    ShowUI();
    s->animShown = true;
    // An animator with the "ShowFinalScore" parameter takes precedence. Other layouts use the
    // FinalScore routine, which plays the tween on the distance and then writes the final figure.
    if (auto* animator = s->GetComponent<engine::Animator>(); animator && animator->HasParameter("ShowFinalScore")) {
        animator->SetEnabled(true);
        animator->SetTrigger("ShowFinalScore");
        return;
    }
    s->StartRoutine(s->FinalScore());
}

engine::Routine CommonScreen::FinalScore() {
    if (BaseTween* tween = finalScoreTween.Get()) {
        tween->ResetAndPlay(true);
        while (tween->IsPlaying()) co_await engine::NextFrame{};
    }
    AnimationComplete();
}

void CommonScreen::AnimationComplete() {
    auto* label = distanceLabel.Get();
    if (!label) return;
    // ToggleDistances may have switched the label off before the run ended.
    label->SetEnabled(true);
    GameManager* m = GameManager::instance.Get();
    float best = GameData::IsLoaded() ? GameData::GetTravelledDistanceMax() : 0;
    // A best above the one noted at the start means this run raised it, and the best is written
    // instead of the travelled distance. With 500 at the start and 620 now, the label reads 620;
    // with the best still 500 and 430 travelled, it reads 430. Without a GameManager it counts as
    // no new best.
    bool newBest = m && best > m->bestDistanceAtStart;
    label->SetText(NoDecimals(newBest ? best : GameData::travelledDistance));
}

// ---- every frame ----

void CommonScreen::Update() {
    float dt = engine::Time::deltaTime;
    if (activatedIcon) {
        iconFade.a = std::min(1.0f, iconFade.a + 3 * dt);
        if (auto* icon = crashEffectIcon.Get()) icon->SetColor(iconFade);
        if (iconFade.a >= 1) activatedIcon = false;
    }
    if (activatedTimer) {
        if (auto* timer = crashEffectTimer.Get()) {
            // The image's own fill amount holds the countdown's state, so other code must not
            // write it while activatedTimer is set. A duration that is not positive would empty
            // the timer in one step instead of dividing by zero.
            float fill = timer->FillAmount() - (timerDuration > 0 ? dt / timerDuration : 1);
            timer->SetFillAmount(fill);
            if (fill <= 0) {
                activatedTimer = false;
                Show(crashEffectUI, false);
            }
        } else {
            activatedTimer = false;
        }
    }
    // The time is asked for and formatted only while the label can be seen.
    if (auto* t = coinMultiplierTimerTxt.Get(); t && t->Owner().ActiveInHierarchy() && GameData::IsLoaded())
        t->SetText(GetMultiplierTimer(GameData::TimeRemainingToCoinMultiplier()));

    if (thrownDistanceShown) {
        // The labels are rewritten only when their distance changes. A positive throw gets a plus
        // sign and loses its fraction: 12.7 reads +12.
        if (GameData::CountedThrownDistance() != thrownDistance) {
            thrownDistance = GameData::CountedThrownDistance();
            Write(driverDistanceLabel, thrownDistance > 0 ? "+" + NoDecimals(thrownDistance) : NoDecimals(thrownDistance));
        }
    } else if (GameData::travelledDistance != distance) {
        distance = GameData::travelledDistance;
        Write(distanceLabel, NoDecimals(distance));
    }

    // The hook is a pointer that may be unset, so it is tested before the call.
    if (RacingGhost() && ghostDistance) {
        if (std::optional<float> ghost = ghostDistance()) {
            // The gap has no sign; the choice of text gives the direction. With the ghost at 300
            // and 250 travelled, the "behind" text gets 50. Equal distances take the "ahead" text
            // with 0.
            std::string d = NoDecimals(std::abs(*ghost - GameData::travelledDistance));
            Write(ghostDistanceLabel, GameData::travelledDistance < *ghost ? Translation::Format("ghosts.behind", d)
                                                                           : Translation::Format("ghosts.ahead", d));
        }
    }
}

}  // namespace vg
