#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::ui {
class Text;
class Button;
class Toggle;
}  // namespace engine::ui

namespace vg {

// The hidden debugger screen reached from the settings: switches the debug overlays, opens the ad
// network's own debugger, lists store products with their prices and mails the installation id.
// It changes no game state.
class DebuggerScreen : public engine::Component {
public:
    static void Describe(engine::Fields<DebuggerScreen>& f);

    // The product ids the product button lists. The game leaves it unset, and the button then
    // does nothing.
    static inline std::function<std::vector<std::string>()> GetIAPids;

    // Shows the screen, made from its template the first time ("Gruvel/UI/DebuggerScreen", kept
    // across scene loads); the settings screen's hidden tester taps call it.
    static DebuggerScreen* Open();
    static inline engine::Ref<DebuggerScreen> instance;
    static constexpr const char* kTemplate = "Gruvel/UI/DebuggerScreen";
    static constexpr const char* INSTALL_ID_BUTTON = "InstallId";
    std::string installIdLabel = "Installation id";

    void goBack();
    void pressAdMediation();
    void pressLoadingTimes(bool value);
    void pressFrameRate(bool value);
    void pressAdDebugger(bool value);
    void pressIAP();
    void pressInstallId();

    // URL escaping with every "+" written as "%20" (mail programs read "+" literally).
    static std::string MyEscapeURL(const std::string& url);

    std::string Text() const;

private:
    void Awake() override;
    void OnDestroy() override;
    void Start() override;
    void SetText(const std::string& text);

    engine::Ref<engine::SceneObject> textField;
    std::vector<engine::Subscription> wiring;
};

// Two lines of text over the game: any code may write them during a frame's updates, and they
// show for that frame (each line clears itself every frame unless told otherwise).
class DebugCanvas : public engine::Component {
public:
    static void Describe(engine::Fields<DebugCanvas>& f);
    static inline std::string line1, line2;
    static inline engine::Color color1 = engine::Color::White(), color2 = engine::Color::White();
    bool clear1OnUpdate = true;
    bool clear2OnUpdate = true;

private:
    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    std::vector<engine::Ref<engine::SceneObject>> labels;
};

// A published graph drawer for debugging; created on first request.
class DebugGraph : public engine::Component {
public:
    static void Describe(engine::Fields<DebugGraph>& f);
    static DebugGraph* GetInstance();
    static DebugGraph* instance() { return published.Get(); }
    float shadowOffset = 1;
    static constexpr float SHADE_SCALE = 5;

private:
    void Awake() override;
    void OnDestroy() override;
    static inline engine::Ref<DebugGraph> published;
};

// Shells kept for scenes that name them; they do nothing.
class ConfigureAllCostumes : public engine::Component {
public:
    static void Describe(engine::Fields<ConfigureAllCostumes>&) {}
};
class CycleCars : public engine::Component {
public:
    static void Describe(engine::Fields<CycleCars>&) {}
};
class SpawnAllCars : public engine::Component {
public:
    static void Describe(engine::Fields<SpawnAllCars>&) {}
};

}  // namespace vg
