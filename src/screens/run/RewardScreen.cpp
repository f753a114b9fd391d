/*
 * Runs an overlay that scales in, plays the reward track, sells two offers and scales out again.
 * Awake wires the offer buttons, OnEnable hooks up the paid-offers panel and the store events, and
 * Start plays the first grow. Two flags steer the rest: grown tells which way the screen last
 * went, and shrunkForPanel marks a shrink that the panel asked for, so that a finished transaction
 * can bring the screen back. Growing and shrinking block touches first and release them from a
 * one-shot tween event, or at once when there is no tween.
 */
#include "screens/run/RewardScreen.h"

#include <cmath>

#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/input/Screen.h"
#include "engine/resources/Template.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Case.h"
#include "engine/ui/Image.h"
#include "run/AudioManager.h"
#include "screens/items/ItemPreviewSystem.h"
#include "screens/run/GameOverScreen.h"
#include "screens/run/RewardPanel.h"
#include "services/CloudSettings.h"
#include "store/IAPPanel.h"
#include "store/RewardedOffer.h"
#include "ui/PropertyTweens.h"
#include "ui/ChildParts.h"

namespace vg::GameOver {

ENGINE_REGISTER_COMPONENT(RewardScreen, "RewardScreen");

namespace {

using parts::OwnerOf;
using parts::SetActive;

// A null object, or one whose transform is not a RectTransform, is left alone, which lets callers
// pass the result of Find unchecked.
void Place(engine::SceneObject* o, glm::vec2 min, glm::vec2 max) {
    auto* r = o ? dynamic_cast<engine::RectTransform*>(&o->GetTransform()) : nullptr;
    if (!r) return;
    r->SetAnchorMin(min);
    r->SetAnchorMax(max);
}

}  // namespace

void RewardScreen::Describe(engine::Fields<RewardScreen>& f) {
    f.Field("iapTimers", &RewardScreen::iapTimers);
    f.Field("rewardPanel", &RewardScreen::rewardPanel);
    f.Field("scaler", &RewardScreen::scaler);
    f.Field("headStartBtn", &RewardScreen::headStartBtn);
    f.Field("upgradeBtn", &RewardScreen::upgradeBtn);
    f.Field("touchBlocker", &RewardScreen::touchBlocker);
    // The field name previewRig fills previewRigTemplate. The private member called previewRig
    // holds the live copy made in Awake and is not a field here.
    f.Field("previewRig", &RewardScreen::previewRigTemplate);
}

bool RewardScreen::unclaimedReward() const {
    const RewardPanel* p = rewardPanel.Get();
    return p && p->unclaimedReward();
}

int RewardScreen::UpgradeCost() { return CloudSettings::GetInt("upgrade-tier-1-cost", 25); }
int RewardScreen::HeadStartCost() { return CloudSettings::GetInt("headstart-cost", 50); }

// One value for the label and the grant, so the button never promises what it does not give: the
// granted key first, the label's own (misspelt) key as its default.
int RewardScreen::HeadStartLength() {
    // A label of 749.6 rounds to 750, which then serves when headstart-length is not set. A
    // non-finite label gives 750 too, since lround has no usable result for it, and a negative
    // length comes out as 0.
    float label = CloudSettings::GetFloat("headstart-lenght", 750);
    int fallback = std::isfinite(label) ? static_cast<int>(std::lround(label)) : 750;
    return std::max(0, CloudSettings::GetInt("headstart-length", fallback));
}

void RewardScreen::Awake() {
    if (TweenScale* t = scaler.Get()) {
        // GrowCallback and ShrinkCallback start this tween after subscribing to its events, so it
        // must not play by itself before then.
        t->playOnAwake = false;
        t->resetOnDisable = false;
    }
    // The live preview renders through the scene's preview system; a scene without one (the game
    // scene) gets the standard rig, kept as long as this screen.
    if (!ItemPreviewSystem::instance.Get() && previewRigTemplate)
        if (engine::SceneObject* rig = engine::Instantiate(*previewRigTemplate)) previewRig = rig;
    // Set before SetupOffers because the upgrade's price callback reads this member. That price is
    // fixed for the screen's life, whereas the head start's is read from the settings on each
    // call.
    upgradeCost = UpgradeCost();
    SetupOffers();
    UnblockTouch();
}

void RewardScreen::OnDestroy() {
    // Holds only a rig made in Awake, so a preview system that belongs to the scene is left alone.
    if (engine::SceneObject* rig = previewRig.Get()) engine::SceneObject::Destroy(rig);
}

void RewardScreen::ShowOfferAd(const std::string& rewardName, OfferButton::AdResult result) {
    if (showAd) {
        showAd(rewardName, 1, std::move(result));
    } else if (GameOverScreen* s = GameOverScreen::instance.Get()) {
        s->ShowAd(rewardName, 1, std::move(result));
    } else {
        RewardedOffer::Show(rewardName, rewardName, 1, std::move(result));
    }
}

void RewardScreen::SetupOffers() {
    // The callbacks hold a Ref and look the screen up on each call, because a video can end after
    // the screen is gone and a captured this would then dangle.
    engine::Ref<RewardScreen> self = this;
    if (OfferButton* b = upgradeBtn.Get()) {
        // Shows the level the player would reach, not the current one: a stored level of 2 reads
        // as 3, and with no data loaded it reads as 1.
        auto levelText = [] {
            int level = GameData::IsLoaded() ? GameData::GetPowerupUpgradeLevel() : 0;
            return engine::ToUpper(Translation::Format("gameover.offer.poweruplevel", level + 1));
        };
        b->Set(
            "gameover.offer.powerups", [self] { return self.Get() ? self.Get()->upgradeCost : 25; }, levelText, levelText,
            [self] {
                if (!GameData::IsLoaded()) return;
                GameData::SetPowerupUpgradeLevel(GameData::GetPowerupUpgradeLevel() + 1);
                // The upgrade's own button is refreshed (and animated) by the button itself.
                if (RewardScreen* s = self.Get())
                    if (OfferButton* other = s->headStartBtn.Get()) other->UpdateButton(false);
            },
            [self](OfferButton::AdResult result) {
                RewardScreen* s = self.Get();
                if (!s) return;
                // Taken by video only once the video has paid: a closed video leaves the offer open.
                s->ShowOfferAd(kUpgradeReward, [self, result](const std::string& name, int amount) {
                    // The flag is set before the result is passed on, so a button that refreshes
                    // from that result already sees the offer as taken. The result is passed on
                    // even for amount 0 or a destroyed screen, so the button learns of either
                    // outcome.
                    if (RewardScreen* live = self.Get(); live && amount > 0) live->upgradePurchases = true;
                    if (result) result(name, amount);
                });
            },
            [self] { return self.Get() && self.Get()->upgradePurchases; }, [] { return true; },
            [] { return (GameData::IsLoaded() ? GameData::GetPowerupUpgradeLevel() : 0) + 1; });
    }
    if (OfferButton* b = headStartBtn.Get()) {
        auto label = [] { return "+" + std::to_string(HeadStartLength()); };
        // Whether this offer is taken is read from GameData, not from a flag on the screen as for
        // the upgrade, so a head start already waiting counts as taken when the screen is next
        // created.
        b->Set(
            "gameover.offer.headstart", [] { return HeadStartCost(); }, label, label,
            [self] {
                if (!GameData::IsLoaded()) return;
                GameData::ScheduleFreeHeadStart(HeadStartLength());
                if (RewardScreen* s = self.Get())
                    if (OfferButton* other = s->upgradeBtn.Get()) other->UpdateButton(false);
            },
            [self](OfferButton::AdResult result) {
                if (RewardScreen* s = self.Get()) s->ShowOfferAd(kHeadStartReward, std::move(result));
            },
            [] { return GameData::IsLoaded() && GameData::HasFreeHeadStart() > 0; }, [] { return true; },
            [] { return HeadStartLength(); });
    }
    SetActive(OwnerOf(upgradeBtn), true);
    SetActive(OwnerOf(headStartBtn), true);
}

void RewardScreen::Start() { Grow(); }

void RewardScreen::OnEnable() {
    // This lambda captures the bare pointer, so it relies on OnDisable dropping the subscription.
    transactionSub = StoreManager::TransactionUpdateEvent.Subscribe(
        [this](const std::string& product, StoreManager::SKPaymentTransactionState state) {
            OnTransactionUpdate(product, state);
        });
    if (IAPPanel* p = iapTimers.Get()) {
        engine::Ref<RewardScreen> self = this;
        p->onButtonPressed = [self] {
            if (RewardScreen* s = self.Get()) {
                // Without this mark, OnTransactionUpdate would leave the screen shrunk after the
                // purchase ends.
                s->shrunkForPanel = true;
                s->ShrinkCallback();
            }
        };
        p->onIapPopupClose = [self] {
            if (RewardScreen* s = self.Get()) s->GrowCallback();
        };
    }
    ChangeDriver(GameData::IsLoaded() ? GameData::GetDriver() : 0);
}

void RewardScreen::OnDisable() {
    transactionSub = {};
    scalerBegin = {};
    scalerEnd = {};
    if (IAPPanel* p = iapTimers.Get()) {
        p->onButtonPressed = nullptr;
        p->onIapPopupClose = nullptr;
    }
}

void RewardScreen::Update() { ApplyOrientation(); }

void RewardScreen::ApplyOrientation() {
    // A square screen counts as landscape. The stored value starts at -1, which matches neither
    // result, so the first Update always lays the screen out; later ones return early until the
    // shape changes.
    int now = engine::Screen::Height() > engine::Screen::Width() ? 1 : 0;
    if (now == orientation) return;
    orientation = now;
    engine::SceneObject* root = scaler.Get() ? &scaler.Get()->Owner() : &Owner();
    bool portrait = now == 1;
    // Landscape: the track on the left, the offers on the right. Portrait: the track on top.
    Place(root->Find("Track"), portrait ? glm::vec2{0.03f, 0.5f} : glm::vec2{0.02f, 0.04f},
          portrait ? glm::vec2{0.97f, 0.98f} : glm::vec2{0.5f, 0.96f});
    // The two areas never overlap: in landscape the track ends at 0.5 and the offers start at
    // 0.52, and in portrait the offers stop at 0.49 under a track that starts at 0.5.
    Place(root->Find("Offers"), portrait ? glm::vec2{0.03f, 0.02f} : glm::vec2{0.52f, 0.04f},
          portrait ? glm::vec2{0.97f, 0.49f} : glm::vec2{0.98f, 0.96f});
}

void RewardScreen::ChangeDriver(int driver) {
    if (IAPPanel* p = iapTimers.Get()) p->ChangeDriver(driver);
}

void RewardScreen::Initialise(std::function<void(bool)> transactionStatus) {
    if (IAPPanel* p = iapTimers.Get()) p->Initialise(std::move(transactionStatus));
}

void RewardScreen::OnTransactionUpdate(const std::string& productIdentifier,
                                       StoreManager::SKPaymentTransactionState state) {
    IAPPanel* p = iapTimers.Get();
    // Worked out before IapPurchaseSuccess runs, so the match uses the product the panel held when
    // the event came. An empty product never matches.
    bool panelsProduct = p && !p->product.empty() && p->product == productIdentifier;
    if (state == StoreManager::Purchased && p) p->IapPurchaseSuccess(productIdentifier);
    // A purchase the panel started has ended, well or not: the screen comes back.
    bool final = state != StoreManager::Purchasing;
    // The popup's close callback can grow the screen as well; testing both flags keeps the tween
    // from being played a second time.
    if (final && panelsProduct && shrunkForPanel && !grown) GrowCallback();
}

void RewardScreen::UpdateOfferButtons() {
    if (OfferButton* b = headStartBtn.Get()) b->UpdateButton(false);
    if (OfferButton* b = upgradeBtn.Get()) b->UpdateButton(false);
}

// ---------------------------------------------------------------- growing and shrinking

void RewardScreen::BlockTouch() {
    if (auto* b = touchBlocker.Get()) {
        // Catching touches takes an active object and a raycast target. UnblockTouch turns off
        // just the second, so the object stays active, and TouchBlocked tests for both.
        b->Owner().SetActive(true);
        b->raycastTarget = true;
    }
}

void RewardScreen::UnblockTouch() {
    if (auto* b = touchBlocker.Get()) b->raycastTarget = false;
}

bool RewardScreen::TouchBlocked() const {
    const auto* b = touchBlocker.Get();
    return b && b->raycastTarget && b->Owner().ActiveInHierarchy();
}

void RewardScreen::ShowContent(bool show) {
    SetActive(OwnerOf(rewardPanel), show);
    SetActive(OwnerOf(headStartBtn), show);
    SetActive(OwnerOf(upgradeBtn), show);
}

void RewardScreen::Grow() {
    // The sound belongs to this entry alone: a return from the panel calls GrowCallback directly
    // and does not play it.
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_WooshIn);
    GrowCallback();
}

void RewardScreen::GrowCallback() {
    BlockTouch();
    // Turns true as the tween starts, not when it ends, which is why AnimateProgression also asks
    // the tween for its state.
    grown = true;
    shrunkForPanel = false;
    scalerBegin = {};
    scalerEnd = {};
    RewardPanel* panel = rewardPanel.Get();
    if (panel && (panel->initialised() || panel->trackComplete())) ShowContent(true);
    TweenScale* t = scaler.Get();
    if (!t) {
        UnblockTouch();
        return;
    }
    // Old subscriptions are dropped above, so a grow that interrupts a shrink cannot trigger the
    // shrink's begin handler and hide the content. This one removes itself at the first end.
    scalerEnd = t->onEnd.Subscribe([this] {
        scalerEnd = {};
        UnblockTouch();
    });
    t->SetForward(true);
    t->ResetAndPlay(true);
}

void RewardScreen::ShrinkCallback() {
    BlockTouch();
    grown = false;
    scalerBegin = {};
    scalerEnd = {};
    TweenScale* t = scaler.Get();
    if (!t) {
        ShowContent(false);
        UnblockTouch();
        return;
    }
    // Subscribed before ReverseAndPlay so that a begin raised straight away is not missed. The
    // branch without a tween takes the same two steps at once.
    scalerBegin = t->onBegin.Subscribe([this] {
        scalerBegin = {};
        ShowContent(false);
        // Nothing else would let touches through again: the panel's purchase sheet needs them.
        UnblockTouch();
    });
    t->ReverseAndPlay();
}

void RewardScreen::Shrink() {
    if (RewardPanel* p = rewardPanel.Get()) p->Shrink();
    if (OfferButton* b = headStartBtn.Get()) b->Shrink();
    if (OfferButton* b = upgradeBtn.Get()) b->Shrink();
    // An inactive screen still passes the shrink to its panel and buttons, but skips its own tween
    // and keeps its flags.
    if (Owner().ActiveInHierarchy()) ShrinkCallback();
}

// ---------------------------------------------------------------- the progression

engine::Routine RewardScreen::AnimateProgression(float distance) {
    // The routine lives across frames, so after each wait it looks up the screen again, and later
    // the panel, rather than keep pointers from before.
    engine::Ref<RewardScreen> self = this;
    RewardPanel* panel = rewardPanel.Get();
    if (!panel) co_return;
    panel->Owner().SetActive(true);
    if (!panel->Initialise(distance)) {
        panel->GameOver();
        co_return;
    }
    while (true) {
        RewardScreen* s = self.Get();
        if (!s) co_return;
        TweenScale* t = s->scaler.Get();
        // The wait ends once the tween has stopped at its end with grown set, or at once without a
        // tween. If the screen is shrunk meanwhile, grown is false and the track holds until it
        // grows again.
        if (!t || (!t->IsPlaying() && t->IsAtEnd() && s->grown)) break;
        co_await engine::NextFrame{};
    }
    RewardScreen* s = self.Get();
    RewardPanel* live = s ? s->rewardPanel.Get() : nullptr;
    if (!live) co_return;
    live->UpdateItemPreview();
    co_await live->StartRewardProgression();
}

}  // namespace vg::GameOver
