/*
 * Keeps a debug overlay in step with one static flag. Awake records the component in `instance`;
 * Activate and DeActivate change the flag and push it through Apply to the panel, the label and
 * the object itself. OnEnable applies the flag again, so an overlay enabled while the flag is off
 * switches itself off. While getText is set, Update rewrites the label from Text().
 */
#include "store/AdsDebugger.h"

#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Text.h"
#include "run/GameManager.h"
#include "store/AdConfiguration.h"
#include "store/AdMediation.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(AdsDebugger, "AdsDebugger");

void AdsDebugger::Describe(engine::Fields<AdsDebugger>& f) {
    f.Field("buttonPanel", &AdsDebugger::buttonPanel);
    f.Operation("TryPlayInterstitial", &AdsDebugger::InterstitialPressed);
    f.Operation("TryPlayRewarded", &AdsDebugger::RewardedPressed);
}

void AdsDebugger::Awake() {
    if (engine::SceneObject* t = Owner().Find("Text")) legacyText = t->GetComponent<engine::ui::Text>();
    instance = this;
}

void AdsDebugger::OnDestroy() {
    // Cleared only if it still points here, so destroying an older overlay keeps a newer one
    // registered.
    if (instance == this) instance = nullptr;
}

void AdsDebugger::Activate() {
    debugMode = true;
    // Without an overlay the flag is still kept, and OnEnable applies it later.
    if (instance) instance->Apply();
}

void AdsDebugger::DeActivate() {
    debugMode = false;
    if (instance) instance->Apply();
}

void AdsDebugger::Apply() {
    if (engine::SceneObject* panel = buttonPanel.Get()) panel->SetActive(debugMode);
    if (engine::ui::Text* text = legacyText.Get()) text->Owner().SetActive(debugMode);
    Owner().SetActive(debugMode);
}

void AdsDebugger::TryPlayInterstitial() {
    AdConfiguration::ProcessInterstitial(true, true);
    if (instance) instance->StartRoutine(AdConfiguration::TryShowInterstitial());
}

void AdsDebugger::TryPlayRewarded() {
    GameManager::MuteGame();
    // The first callback ignores the reward; the second undoes the mute above.
    AdMediation::ShowRewardedVideo([](const std::string&, int) {}, [] { GameManager::UnmuteGame(); }, "test-reward",
                                   "test", 1);
}

std::string AdsDebugger::Text() {
    if (!getText) return {};
    return lastInterResult + "\n" + lastError + "\n\n" + getText();
}

void AdsDebugger::Update() {
    if (!getText) return;
    if (engine::ui::Text* text = legacyText.Get()) text->SetText(Text());
}

}  // namespace vg
