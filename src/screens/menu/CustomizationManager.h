#pragma once

#include <array>
#include <vector>

#include "core/RootPlatform.h"
#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace engine {
class Animator;
}
namespace engine::render {
class Camera;
}
namespace engine::ui {
class CanvasGroup;
}

namespace vg {

class VehicleScreen;
class CostumeScreen;
class ThemeScreen;
class CarSelection;
class PowerupSelectPopup;

// The root of the customization scene: three states (costumes, vehicles, themes), each with its
// screen, props and two camera viewpoints; the camera glides between them, the driver button
// switches the driver, and `Exit` leaves for the game scene through the bridge scene.
//
// A state without a screen in the scene opens the vehicle tab instead. What the tabs leave out:
// see src/screens/garage/TabSelectionScreen.h.
class CustomizationManager : public engine::Component {
public:
    static void Describe(engine::Fields<CustomizationManager>& f);

    enum class State : int32_t { Costumes = 0, Vehicles = 1, Themes = 2 };
    struct Setup {
        static void Describe(engine::Fields<Setup>& f);
        engine::Ref<engine::SceneObject> screen;
        engine::Ref<engine::SceneObject> props;
        engine::Ref<engine::Transform> portraitTarget;
        engine::Ref<engine::Transform> landscapeTarget;
        engine::Ref<engine::Animator> tab;
        std::vector<engine::Ref<engine::SceneObject>> misc;
        void SetActive(bool on) const;
    };

    static inline engine::Ref<CustomizationManager> instance;
    static inline State openTo = State::Costumes;
    static inline bool exiting = false;

    std::vector<Setup> setups;
    engine::Ref<engine::Transform> cameraRoot;
    float transitionSpeed = 0.12f;
    float landscapeFOVReference = 70;
    float portraitFOVReference = 90;
    engine::Ref<engine::SceneObject> backgroundTint;
    engine::Ref<engine::Transform> canvasRoot;
    engine::Ref<VehicleScreen> vehicleScreen;
    engine::Ref<CostumeScreen> costumeScreen;
    engine::Ref<ThemeScreen> themeScreen;
    engine::Ref<CarSelection> carSelection;

    void SetState(State screen) { SetState(static_cast<int>(screen)); }
    void SetState(int screenIndex);
    State CurrentState() const { return current; }
    // Leaves for the game scene; `quickStart` starts a run at once.
    void Exit(bool quickStart);
    void EnableInteraction(bool on);
    void ResetTabs();
    void OnDriverChanged();
    // The Upgrade button: the power-up popup with its shop.
    void OnUpgradeClicked();
    PowerupSelectPopup* PowerupPopup() const { return powerupPopup.Get(); }
    // True while the power-up popup is open over the tabs, or its BACK closed it this frame: the
    // popup takes the controller's BACK, and the tabs leave it alone.
    static bool HoldsBack();
    // The camera's field of view for a screen of that size.
    float FieldOfView(int width, int height) const;
    float CameraProgression() const { return cameraProgression; }

    // Chooses the next theme, prepares or frees its sky, and loads the game scene through the
    // bridge scene.
    static void ExitToGame();
    // Opens the customization scene on `openTo` (through the game's scene change when a run's
    // scene is loaded, else through the bridge scene).
    static void LoadScene();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    void RestartGlide(ScreenOrientation orientation);
    void ShowDriverIcons();
    bool HasScreen(int state) const;

    State current = State::Vehicles;
    engine::Ref<engine::Transform> currentCameraTarget;
    engine::Ref<engine::render::Camera> cameraObj;
    engine::Ref<engine::ui::CanvasGroup> canvasGroup;
    engine::Ref<PowerupSelectPopup> powerupPopup;
    float cameraProgression = 2;
    bool glidingWide = true;
    engine::Subscription orientationChanged;
};

}  // namespace vg
