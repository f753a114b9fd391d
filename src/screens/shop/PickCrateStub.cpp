/*
 * Sells a prize crate by coins or by a rewarded video, with both paths ending on the prize screen.
 * The button callbacks lead to the two press handlers; the coin path charges before it changes
 * screen, while the video path grants the crate in its reward callback and restores interaction in
 * its close callback. Refresh sets visibility and colours when the card is enabled, and Update
 * afterwards tracks only the video button.
 */
#include "screens/shop/PickCrateStub.h"

#include "data/GameData.h"
#include "data/ShopItemDataSet.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "screens/menu/PrizeScreen.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/GameOverScreen.h"
#include "screens/run/HUDManager.h"
#include "store/AdConfiguration.h"
#include "store/AdMediation.h"
#include "store/RewardedOffer.h"
#include "ui/CoinBlinger.h"
#include "ui/Fader.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(PickCrateStub, "PickCrateStub");

namespace {
// Falls back to the prize screen's constant when the shop data is not available.
int CrateCost() {
    auto shop = ShopItemDataSet::instance();
    return shop ? shop->crateCost : PrizeScreen::PRIZE_COST;
}
}  // namespace

void PickCrateStub::Describe(engine::Fields<PickCrateStub>& f) {
    f.Field("coinBtn", &PickCrateStub::coinBtn);
    f.Field("adBtn", &PickCrateStub::adBtn);
    f.Field("coinCostTxt", &PickCrateStub::coinCostTxt);
    f.Operation("OnCoinButtonPressed", &PickCrateStub::OnCoinButtonPressed);
    f.Operation("OnAdButtonPressed", &PickCrateStub::OnAdButtonPressed);
}

void PickCrateStub::Awake() {
    // The handlers are subscribed for good, so they hold a Ref and look the card up on each click
    // instead of keeping a raw pointer that could outlive it.
    engine::Ref<PickCrateStub> self(this);
    if (auto* b = coinBtn.Get())
        b->onClick.SubscribeForever([self] {
            if (PickCrateStub* s = self.Get()) s->OnCoinButtonPressed();
        });
    if (auto* b = adBtn.Get())
        b->onClick.SubscribeForever([self] {
            if (PickCrateStub* s = self.Get()) s->OnAdButtonPressed();
        });
}

void PickCrateStub::Start() {
    cost = CrateCost();
    if (auto* t = coinCostTxt.Get()) t->SetText(std::to_string(cost));
}

void PickCrateStub::OnEnable() { Refresh(); }

void PickCrateStub::Update() {
    // The state is written only when it differs from availability, so SetActive is not called
    // every frame.
    if (engine::ui::Button* b = adBtn.Get(); b && b->Owner().ActiveSelf() != RewardedOffer::IsAvailable())
        b->Owner().SetActive(!b->Owner().ActiveSelf());
}

void PickCrateStub::Refresh() {
    // With no prize left to win the whole card switches itself off, and the later steps still run
    // on it.
    Owner().SetActive(PrizeScreen::HasPrizePool());
    if (auto* t = coinCostTxt.Get()) {
        // Unloaded game data is shown in red like a short balance, matching the press handler,
        // which refuses to sell then.
        bool short_ = !GameData::IsLoaded() || GameData::GetTotalCoinCount() < CrateCost();
        t->SetColor(short_ ? engine::Color{1, 0, 0, 1} : engine::Color{1, 1, 1, 1});
    }
    if (auto* b = adBtn.Get()) b->Owner().SetActive(RewardedOffer::IsAvailable());
}

void PickCrateStub::OnCoinButtonPressed() {
    // A press can come before Start has read the price, when cost is still 0; charging that would
    // give the crate away.
    if (cost <= 0) cost = CrateCost();
    if (!GameData::IsLoaded()) return;
    if (GameData::GetTotalCoinCount() < cost) {
        AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
        // The screen changes in the fade's completion callback, so the swap happens once the
        // fade-out has finished.
        Fader::FadeOut(0.25f, false, [] {
            HUDManager::GoToScreen(HUDManager::IAPShop);
            Fader::FadeIn(0.25f, false, {});
        });
        return;
    }
    // The pool may have run dry since the card was shown: nothing is charged for an empty crate.
    if (!PrizeScreen::HasPrizePool()) {
        AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Error);
        Owner().SetActive(false);
        return;
    }
    // The balance check above does not replace this result: when the spend is refused, nothing has
    // been recorded, played or opened yet.
    if (!GameData::SpendCoinsOnPrize(cost)) return;
    PrizeScreen::paidCoins = cost;
    CoinBlinger::SpendCoins(cost);
    AudioManager::PlaySoundEffect(AudioManager::SoundType::MissilePickup);
    CommonScreen::ToggleDimmer(false);
    HUDManager::GoToScreen(HUDManager::Prize);
    Fader::FadeIn(0.1f, true, {});
}

// The video goes through the shared rewarded-video convention: muted while it shows, the crate
// granted at most once and only for an amount above 0.
void PickCrateStub::OnAdButtonPressed() {
    if (!RewardedOffer::IsAvailable()) return;
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    // Interaction is switched off before the video is requested and comes back through the close
    // callback. That callback also handles a card destroyed in the meantime by reaching the
    // game-over screen directly.
    if (GameOverScreen* g = GameOverScreen::instance.Get()) g->EnableInteraction(false);
    engine::Ref<PickCrateStub> self(this);
    RewardedOffer::Show(
        GruvelAdUnits::CRATE_AD_PRIZE, GruvelAdUnits::CRATE_AD_REWARD_NAME, GruvelAdUnits::CRATE_AD_REWARD_COUNT,
        [self](const std::string& name, int amount) {
            if (PickCrateStub* s = self.Get()) s->OnAdWatched(name, amount);
        },
        [self] {
            if (PickCrateStub* s = self.Get()) s->OnAdClosed();
            else if (GameOverScreen* g = GameOverScreen::instance.Get()) g->EnableInteraction(true);
        });
}

// An amount of 0 or less grants nothing, and OnAdClosed still restores sound and input on its own.
void PickCrateStub::OnAdWatched(const std::string& /*rewardName*/, int rewardAmount) {
    if (rewardAmount <= 0) return;
    AdConfiguration::DelayInterstitialAd();
    AudioManager::PlaySoundEffect(AudioManager::SoundType::MissilePickup);
    CommonScreen::ToggleDimmer(false);
    HUDManager::GoToScreen(HUDManager::Prize);
    Fader::FadeIn(0.1f, false, {});
}

void PickCrateStub::OnAdClosed() {
    GameManager::UnmuteGame();
    if (GameOverScreen* g = GameOverScreen::instance.Get()) g->EnableInteraction(true);
}

}  // namespace vg
