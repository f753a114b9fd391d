/*
 * Runs one coin present from closed box to leaving the screen. A press starts the opening
 * animation, whose event draws the amount and shows the reward banner; collecting or doubling then
 * credits the coins and shows either the shortfall to a prize or the way to the prize screen. The
 * stage is held by collecting, collected and coins, where coins above zero means an amount drawn
 * but not yet credited. The present is spawned apart from the screen's own objects, so the ways
 * out destroy it themselves.
 */
#include "screens/hub/CoinPresentScreen.h"

#include "core/Translation.h"
#include "core/TranslationText.h"
#include "data/GameData.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/random/Random.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/hub/PresentParts.h"
#include "screens/menu/PrizeScreen.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/HUDManager.h"
#include "services/Analytics.h"
#include "store/RewardedOffer.h"
#include "ui/CoinBlinger.h"
#include "ui/Fader.h"
#include "ui/Gamepad.h"
#include "world/SceneSwitches.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CoinPresentScreen, "CoinPresentScreen");

namespace {
// The tap hint under the present: "open" before, "continue" once the coins are in.
void SetHint(engine::SceneObject* hint, const char* key) {
    // A layout without a hint is accepted. The key is stored rather than a finished text, and
    // UpdateText then puts it on show at once.
    if (!hint) return;
    if (auto* t = hint->GetComponent<TranslationText>()) {
        t->key = key;
        t->UpdateText();
    }
}
}  // namespace

using Sound = AudioManager::SoundType;
using present::Part;
using present::SetActive;
using present::SetText;

void CoinPresentScreen::Describe(engine::Fields<CoinPresentScreen>& f) {
    f.Field("coinPresentObj", &CoinPresentScreen::coinPresentObj);
    f.Operation("CollectPresent", &CoinPresentScreen::CollectPresent);
    f.Operation("OpenPresent", &CoinPresentScreen::OpenPresent);
    f.Operation("CollectCoins", &CoinPresentScreen::CollectCoins);
    f.Operation("OnDoubledPressed", &CoinPresentScreen::OnDoubledPressed);
    f.Operation("DoubleCoins", &CoinPresentScreen::DoubleCoins);
}

// The limits are strict, so r = 0.6 already gives 75 and r = 0.9 gives 100. A count of zero or
// less ignores r.
int CoinPresentScreen::PresentAmount(int presentsCollected, float r) {
    if (presentsCollected <= 0) return kFirstPresentCoins;
    if (r < 0.6f) return 50;
    if (r < 0.9f) return 75;
    return 100;
}

void CoinPresentScreen::Awake() {
    instance = this;
    engine::SceneObject& screen = Owner();
    auto button = [&](const char* path) {
        engine::SceneObject* o = Part(screen, path);
        return engine::Ref<engine::ui::Button>(o ? o->GetComponent<engine::ui::Button>() : nullptr);
    };
    rewardBanner = Part(screen, "RewardBanner");
    rewardText = Part(screen, "RewardBanner/Root/Text");
    collectBtn = button("RewardBanner/Root/Buttons/Done");
    doublerBtn = button("RewardBanner/Root/Buttons/Doubler");
    backButton = button("OpenPresent");
    prizeBanner = Part(screen, "PrizeBanner");
    prizeButton = button("PrizeBanner/Root/Button");
    togoBanner = Part(screen, "ToGoBanner");
    togoText = Part(screen, "ToGoBanner/Root/Text");
    blingPoint = Part(screen, "BlingPoint");
    coinIcon = Part(screen, "Coin");
    hint = Part(screen, "OpenPresent/Hint");
    if (engine::SceneObject* coin = coinIcon.Get()) {
        // Taken from the layout before GrowIn first works on the icon's transform, so that later
        // growing has the designed size to go by.
        coinScale = coin->GetTransform().LocalScale();
        coin->SetActive(false);
    }
    // The click handlers hold a Ref and look the screen up at each click, so a click that comes
    // after the screen is gone does nothing.
    engine::Ref<CoinPresentScreen> self = this;
    auto wire = [self](engine::ui::Button* b, void (CoinPresentScreen::*call)()) {
        if (b)
            b->onClick.SubscribeForever([self, call] {
                if (CoinPresentScreen* s = self.Get()) (s->*call)();
            });
    };
    wire(backButton.Get(), &CoinPresentScreen::CollectPresent);
    wire(prizeButton.Get(), &CoinPresentScreen::GoToPrize);
    wire(collectBtn.Get(), &CoinPresentScreen::CollectCoins);
    wire(doublerBtn.Get(), &CoinPresentScreen::OnDoubledPressed);
    MakePresent();
}

// Does nothing while a present is standing or when there is no template, so Awake and OnEnable can
// both call it. The camera size and backdrop scale are read from the new copy before
// FrameForScreen changes them.
void CoinPresentScreen::MakePresent() {
    if (present.Get() || !coinPresentObj) return;
    engine::SceneObject* made = engine::Instantiate(*coinPresentObj);
    if (!made) return;
    present = made;
    presentAnim = made->GetComponentInChildren<engine::Animator>(true);
    for (AE_SendMessage* relay : made->GetComponentsInChildren<AE_SendMessage>(true)) relay->reciever = &Owner();
    // The present's little scene is seen only while the screen shows.
    made->SetActive(Owner().ActiveInHierarchy());
    // The stage is reset together with the object, so a present that is still standing keeps its
    // stage when the screen is shown again.
    collecting = collected = false;
    coins = 0;
    if (engine::SceneObject* camera = made->Find("CamRoot/Camera"))
        if (auto* c = camera->GetComponent<engine::render::Camera>()) baseOrtho = c->orthographicSize;
    if (engine::SceneObject* backdrop = made->Find("CamRoot/Camera/Background"))
        baseBackdropScale = backdrop->GetTransform().LocalScale();
    // No real aspect is -1, so the call below cannot stop at its "unchanged" test and the new
    // camera gets its framing even if the screen has not changed.
    framedAspect = -1;
    FrameForScreen();
}

// Scales from the stored base values, not the current ones, so turning the device back and forth
// does not add up. A 1080 x 1920 screen has aspect 0.5625 and k = 1.06 / 0.5625, about 1.88; at
// 1920 x 1080 k is 1 and the layout's own framing returns.
void CoinPresentScreen::FrameForScreen() {
    engine::SceneObject* made = present.Get();
    if (!made || engine::Screen::Height() <= 0) return;
    float aspect = static_cast<float>(engine::Screen::Width()) / static_cast<float>(engine::Screen::Height());
    if (aspect == framedAspect) return;
    framedAspect = aspect;
    float k = FramingScale(aspect);
    if (engine::SceneObject* camera = made->Find("CamRoot/Camera"))
        if (auto* c = camera->GetComponent<engine::render::Camera>(); c && baseOrtho > 0) c->orthographicSize = baseOrtho * k;
    // The backdrop hangs on the camera: it grows with the view so no edge shows.
    if (engine::SceneObject* backdrop = made->Find("CamRoot/Camera/Background"))
        backdrop->GetTransform().SetLocalScale(baseBackdropScale * k);
}

// Looks for a turned or resized screen by polling; with the aspect unchanged, FrameForScreen
// returns before it searches for objects.
void CoinPresentScreen::Update() { FrameForScreen(); }

void CoinPresentScreen::DestroyPresent() {
    if (engine::SceneObject* p = present.Get()) engine::SceneObject::Destroy(p);
    present = nullptr;
    presentAnim = nullptr;
}

void CoinPresentScreen::OnEnable() {
    // A present left by an earlier visit is gone: this visit opens a fresh one.
    MakePresent();
    // A present made in Awake while the screen was hidden is inactive, and MakePresent returns
    // early for it, so it is switched on here.
    SetActive(present.Get(), true);
    if (GameManager* m = GameManager::instance.Get())
        if (Vehicle* v = m->playerVehicle.Get()) v->Owner().SetActive(false);
    CommonScreen::ToggleDistances(false);
    SetActive(rewardBanner.Get(), false);
    SetActive(prizeBanner.Get(), false);
    SetActive(togoBanner.Get(), false);
    if (!collected) {
        SetHint(hint.Get(), "present.open");
        SetActive(hint.Get(), true);
        if (auto* b = backButton.Get()) b->SetInteractable(true);
    }
    Gamepad::SetFirstButtonForNavigation(backButton.Get());
    Fader::FadeIn(0.2f, false, {});
}

void CoinPresentScreen::OnDestroy() {
    DestroyPresent();
    // A newer screen may have taken over the shared reference in its Awake; it is cleared only
    // when it still names this one.
    if (instance.Get() == this) instance = nullptr;
}

// One button with two jobs, told apart by collected. It is switched off at once and comes back in
// CollectCoins when the coins do not reach a prize.
void CoinPresentScreen::CollectPresent() {
    if (auto* b = backButton.Get()) b->SetInteractable(false);
    if (collecting) return;
    AudioManager::PlaySoundEffect(Sound::UI_Select);
    if (collected) {
        CommonScreen::ToggleDistances(true);
        HUDManager::GoToScreen(HUDManager::GameOver);
        DestroyPresent();
        return;
    }
    // Stays set until OpenPresent, so a call during the animation is dropped by the test above.
    collecting = true;
    SetActive(hint.Get(), false);
    if (engine::SceneObject* p = present.Get()) {
        if (engine::SceneObject* audio = p->Find("Audio"))
            if (auto* source = audio->GetComponent<engine::AudioSource>()) source->Play();
    }
    if (auto* anim = presentAnim.Get()) anim->SetTrigger("Open");
    else OpenPresent();  // a present without its animation opens at once
}

// Fixes and shows the amount but credits nothing; that is left to CollectCoins, so the doubler can
// still change it.
void CoinPresentScreen::OpenPresent() {
    if (collected) return;  // the animation's event, once
    collecting = false;
    collected = true;
    // Read before CollectCoins records this present, so zero means the first one. Without loaded
    // data the count is zero too, and the amount is 200.
    int before = GameData::IsLoaded() ? GameData::GetPresentsCollected() : 0;
    coins = PresentAmount(before, before <= 0 ? 0.0f : engine::Random::Value());
    AudioManager::PlaySoundEffect(coins >= 100 || before <= 0 ? Sound::PresentAwardLarge : Sound::PresentAwardMedium);
    SetText(rewardText.Get(), Translation::Format("gameoverscreen.bling", coins));
    ShowRewardBanner();
    if (engine::SceneObject* coin = coinIcon.Get()) {
        coin->SetActive(true);
        SetText(coin, std::to_string(coins));
        StartRoutine(present::GrowIn(engine::Ref<engine::Transform>(&coin->GetTransform()), coinScale, kCoinGrowSeconds));
    }
}

// Availability of the video is asked anew at each showing, so the doubler can be gone when the
// banner returns after a failed attempt.
void CoinPresentScreen::ShowRewardBanner() {
    SetActive(rewardBanner.Get(), true);
    if (auto* d = doublerBtn.Get()) d->Owner().SetActive(RewardedOffer::IsAvailable());
    if (auto* c = collectBtn.Get()) {
        c->Owner().SetActive(true);
        Gamepad::SetFirstButtonForNavigation(c);
    }
}

// Pays out once: the amount is copied and coins set to zero before anything else, so a second
// press returns at the first line.
void CoinPresentScreen::CollectCoins() {
    if (coins <= 0) return;
    int amount = coins;
    coins = 0;
    if (engine::SceneObject* point = blingPoint.Get())
        CoinBlinger::SpawnBling(CoinBlinger::InverseTransformPoint(point->GetTransform().Position()), amount, false);
    if (GameData::IsLoaded()) {
        GameData::AddPresentCoins(amount);
        GameData::SetPresentCollected();
        GameData::Save(false);
    }
    Analytics::PresentCollected(amount);
    SetActive(rewardBanner.Get(), false);
    // Read after the payout, so these coins already count towards the prize. If the total were 30
    // short of the cost, the text would say 30; without loaded data it names the full cost.
    int total = GameData::IsLoaded() ? GameData::GetTotalCoinCount() : 0;
    if (total < PrizeScreen::PRIZE_COST) {
        SetActive(togoBanner.Get(), true);
        SetText(togoText.Get(), Translation::Format("gameoverscreen.tillnextprize", PrizeScreen::PRIZE_COST - total));
        SetHint(hint.Get(), "present.continue");
        SetActive(hint.Get(), true);
        // The next press reaches CollectPresent with collected set, and so leads on to the
        // game-over screen.
        if (auto* b = backButton.Get()) {
            b->SetInteractable(true);
            Gamepad::SetFirstButtonForNavigation(b);
        }
    } else {
        SetActive(prizeBanner.Get(), true);
        Gamepad::SetFirstButtonForNavigation(prizeButton.Get());
    }
}

// This way out does not pass through CollectPresent, so it switches the distances back on and
// destroys the present itself.
void CoinPresentScreen::GoToPrize() {
    CommonScreen::ToggleDistances(true);
    HUDManager::GoToScreen(HUDManager::Prize);
    DestroyPresent();
    AudioManager::PlaySoundEffect(Sound::UI_Select);
}

void CoinPresentScreen::OnDoubledPressed() {
    SetActive(rewardBanner.Get(), false);
    engine::Ref<CoinPresentScreen> self = this;
    bool shown = RewardedOffer::Show(
        kDoublerPlacement, kDoublerReward, 1,
        [self](const std::string& rewardName, int amount) {
            CoinPresentScreen* s = self.Get();
            // The reward must carry the doubler's name and a positive amount. The amount is
            // otherwise unused, as DoubleCoins has a fixed factor of two.
            if (!s || rewardName != kDoublerReward || amount <= 0) return;
            s->DoubleCoins();
        },
        [self] {
            // Closed without the reward: the plain amount is still there to collect.
            CoinPresentScreen* s = self.Get();
            // After a granted reward CollectCoins has already set coins to zero, so closing the
            // video then does not bring the banner back.
            if (s && s->coins > 0) s->ShowRewardBanner();
        });
    // No video came up, so the banner hidden above returns with the plain amount.
    if (!shown) ShowRewardBanner();
}

// Doubled in place and paid in one go: 75 becomes 150, and CollectCoins credits, saves and reports
// 150.
void CoinPresentScreen::DoubleCoins() {
    if (coins <= 0) return;
    coins *= 2;
    CollectCoins();
}

}  // namespace vg
