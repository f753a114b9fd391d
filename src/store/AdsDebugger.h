#pragma once

#include <functional>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::ui {
class Text;
}

namespace vg {

// The testers' on-screen ad overlay: the last interstitial result, the last ad error and the
// pacing state, and two test buttons. Switched by hidden actions of the settings and debug
// screens; off for every process until switched on.
class AdsDebugger : public engine::Component {
public:
    static void Describe(engine::Fields<AdsDebugger>& f);

    static inline AdsDebugger* instance = nullptr;
    static inline std::function<std::string()> getText;
    static inline std::string lastError, lastInterResult;

    engine::Ref<engine::SceneObject> buttonPanel;

    static void Activate();
    static void DeActivate();
    static bool Active() { return debugMode; }
    // The overlay's text: result, error, then the provider's lines.
    static std::string Text();

    // The test buttons: an interstitial made due and tried at once (on the overlay), and a
    // rewarded video for the placement "test-reward" whose reward does nothing.
    static void TryPlayInterstitial();
    static void TryPlayRewarded();

    // The buttons' bindings.
    void InterstitialPressed() { TryPlayInterstitial(); }
    void RewardedPressed() { TryPlayRewarded(); }

protected:
    void Awake() override;
    void OnEnable() override { Apply(); }
    void Update() override;
    void OnDestroy() override;

private:
    void Apply();
    static inline bool debugMode = false;
    engine::Ref<engine::ui::Text> legacyText;
};

}  // namespace vg
