/*
 * Offers a revive and hands the choice to the caller as a number: the video's reward amount, 1 for
 * a free revive, 0 for a cancel. Show stores the callback and starts Opening, which holds the
 * buttons back until its animation is over. The pressed button's handler answers through Report,
 * and Hide then plays the closing animation and deactivates the object. The stored callback
 * doubles as the sign that an answer is still owed.
 */
#include "screens/run/ReviveScreen.h"

#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "store/AdConfiguration.h"
#include "store/AdMediation.h"
#include "ui/BaseTween.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ReviveScreen, "ReviveScreen");

void ReviveScreen::Describe(engine::Fields<ReviveScreen>& f) {
    f.Field("okButton", &ReviveScreen::okButton);
    f.Field("cancelButton", &ReviveScreen::cancelButton);
    f.Field("freeButton", &ReviveScreen::freeButton);
    f.Field("textBox", &ReviveScreen::textBox);
}

void ReviveScreen::Awake() {
    if (auto* b = okButton.Get()) b->onClick.SubscribeForever([this] { Revive(); });
    if (auto* b = cancelButton.Get()) b->onClick.SubscribeForever([this] { Cancel(); });
    if (auto* b = freeButton.Get()) b->onClick.SubscribeForever([this] { FreeRevive(); });
}

// Works through the CanvasGroup on this object; without one it has no effect.
void ReviveScreen::EnableInteraction(bool enable) {
    if (auto* cg = GetComponent<engine::ui::CanvasGroup>()) {
        cg->interactable = enable;
        cg->blocksRaycasts = enable;
    }
}

void ReviveScreen::Show(std::function<void(int)> onResult) {
    Owner().SetActive(true);
    active = true;
    result = std::move(onResult);
    // IsLoaded is tested first, so HasFreeRevive is not asked of data that is not there. The
    // result picks one of two buttons, the text and the controller's first button together: with a
    // free revive, freeButton shows and okButton hides.
    bool free = GameData::IsLoaded() && GameData::HasFreeRevive();
    if (auto* b = okButton.Get()) b->Owner().SetActive(!free);
    if (auto* b = freeButton.Get()) b->Owner().SetActive(free);
    if (auto* b = cancelButton.Get()) b->Owner().SetActive(true);
    if (auto* t = textBox.Get())
        t->SetText(Translation::Get(free ? "gameoverscreen.revive.available" : "gameoverscreen.revive.popup"));
    Gamepad::SetFirstButtonForNavigation(free ? freeButton.Get() : okButton.Get());
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_WooshIn);
    StartRoutine(Opening());
}

// Input is off for half a second and then for as long as the glow plays. Without a glow tween, the
// half second is the whole wait.
engine::Routine ReviveScreen::Opening() {
    EnableInteraction(false);
    co_await engine::Seconds{0.5f};
    engine::SceneObject* glow = Owner().Find("Margins/Dialog/BG/CoinGlow");
    if (BaseTween* t = glow ? glow->GetComponent<BaseTween>() : nullptr) {
        t->ResetAndPlay(true);
        while (t->IsPlaying()) co_await engine::NextFrame{};
    }
    EnableInteraction(true);
}

// The callback is moved out and result cleared before the call, so a second Report does nothing,
// and a Show made from inside the callback keeps the new callback it stores.
void ReviveScreen::Report(int value) {
    std::function<void(int)> answer = std::move(result);
    result = nullptr;
    if (answer) answer(value);
}

// result stays set until the video answers, so here the disabled input, not the first check, holds
// off a second press.
void ReviveScreen::Revive() {
    if (!result) return;
    EnableInteraction(false);
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    GameManager::MuteGame();
    engine::Ref<ReviveScreen> self = this;
    AdMediation::ShowRewardedVideo(
        [self](const std::string&, int amount) {
            // This and UnmuteGame below stand outside the self check: they concern the whole game
            // and must happen even if the screen is gone by then.
            if (amount > 0) AdConfiguration::DelayInterstitialAd();
            if (auto* s = self.Get()) s->Report(amount);
        },
        [self] {
            GameManager::UnmuteGame();
            if (auto* s = self.Get()) s->Hide();
        },
        GruvelAdUnits::REVIVE_AD_PLACEMENT_NAME, GruvelAdUnits::REVIVE_AD_REWARD_NAME, GruvelAdUnits::REVIVE_AD_REWARD_COUNT);
}

void ReviveScreen::FreeRevive() {
    if (!result) return;
    EnableInteraction(false);
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    // Report clears result, so a press during the closing animation stops at the check above.
    Report(1);
    Hide();
}

void ReviveScreen::Cancel() {
    if (!result) return;
    EnableInteraction(false);
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Button_Back);
    Report(0);
    Hide();
}

// Returns at once; the closing goes on over the next frames.
void ReviveScreen::Hide() { StartRoutine(Closing()); }

engine::Routine ReviveScreen::Closing() {
    engine::SceneObject* dialog = Owner().Find("Margins/Dialog");
    if (BaseTween* t = dialog ? dialog->GetComponent<BaseTween>() : nullptr) {
        t->ReverseAndPlay();
        while (t->IsPlaying()) co_await engine::NextFrame{};
    }
    // active stays true until the reversed animation ends, so the screen counts as open while it
    // closes. With no tween on the dialog it closes immediately.
    active = false;
    Owner().SetActive(false);
}

}  // namespace vg
