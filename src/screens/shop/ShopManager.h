#pragma once

// The shop: the shop panel of scene 4 (ShopManager), its vehicle, costume and pack tabs
// (ShopTabs), the prize crates' reveal scene (PrizeScreenCameraController) and the after-run
// hub's crate card (PickCrateStub). The prize screen itself is the HUD screen in
// src/screens/menu/PrizeScreen.
//
// Wiring and its limits:
// - The pack tab opens the pack screens of the shop panel ("ShopPanel/Packs", its
//   `allPacksScreen` field; else AllPacksScreen::instance).
// - The game leaves the shop's "vehicle" and "costume" deep links unregistered: no start-up step
//   calls VehicleShopUI/CostumeShopUI::RegisterDeeplinkHandlers.
// - The cutscene's front-end camera is switched only when the scene holds a Cutscene.
// - The backdrop table names 14 world themes; a theme past it asks for no picture, and the sky
//   ring keeps the picture it last showed (at first the Forest picture the scene names).
// - The sky ring's pictures and the ability dioramas are written by tools/dioramas/shop_backdrops.py
//   and tools/layouts/shop_scene.py (which also writes the gallery scene from the shop scene).

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace engine {
class Transform;
namespace render {
class Material;
class MeshRenderer;
}  // namespace render
namespace ui {
class CanvasGroup;
}
}  // namespace engine

namespace vg {

class VehicleShopUI;
class CostumeShopUI;
class PackShopUI;

// The root of the shop panel: two tabs (vehicles and costumes) over a backdrop of freshly
// generated road sections and a sky ring in the world theme's colours, a button to the prize
// crates, Return and the controller's back. It holds the shop's process-wide state and decides
// how the shop is left: back to Home in the same scene, or a reload of the game scene when the
// equipped vehicle or costume changed.
class ShopManager : public engine::Component {
public:
    static void Describe(engine::Fields<ShopManager>& f);

    // Packs: the purchase packs on offer, the tab the "Packs" button opens.
    enum class State : int32_t { Neutral = 0, Vehicles = 1, Costume = 2, Packs = 3 };
    static constexpr int kTabCount = 3;
    static constexpr std::array<std::string_view, 14> kBackdropNames{
        "Forest", "Desert", "Snow", "Acid", "Apoc", "Halloween", "Xmas",
        "China",  "Japan",  "Noir", "Retro", "Indy", "July",      "Outback"};

    // ---- process-wide state (survives scene loads) ----
    static inline engine::Ref<ShopManager> instance;
    static inline State state = State::Neutral;
    static inline int selectedTheme = 0;  // the map location browsed
    static inline bool returnToMain = true;
    static inline int originalTheme = -1;  // the world theme to restore on Back; -1 none
    static inline bool exiting = false;
    // Set while a tab opened for one item shows; cleared whenever the panel is disabled.
    static inline std::function<void()> onBack;

    // ---- layout ----
    engine::Ref<VehicleShopUI> vehicleShop;
    engine::Ref<CostumeShopUI> costumeShop;
    engine::Ref<PackShopUI> packShop;
    std::vector<engine::Ref<engine::Transform>> tabAnchors;  // the places of the visible tab buttons, in order
    engine::Ref<engine::SceneObject> dioramaRoot;            // its child "DioramaSections" is the template
    std::shared_ptr<engine::render::Material> secretMaterial;
    engine::Ref<engine::render::MeshRenderer> SkyRing;
    // The panel is the shop scene's own (not a panel inside the game scene): leaving it to Home
    // goes back to the game scene, whose menu the player came from.
    bool ownScene = false;

    int currentVehicleID = -1, currentCostumeID = -1;
    int LastLoadedTheme = -1;

    void SetState(State newState);
    void SetState(int newState) { SetState(State(newState)); }
    void Back();
    void ExitShop();
    void GoToPrizeScreen();
    void ShowCommonUI(bool show);
    void EnableInteraction(bool on);
    void CleanUp();
    static int GetCurrentThemeIndex();
    // Opens the shop panel of the current scene on one vehicle (`shopState` 0) or costume (any
    // other) by catalogue index. An index outside the catalogue is ignored.
    static void OpenPackItem(int shopState, int itemIndex, const std::string& packID, bool returnToMainMenu);
    static std::vector<int> GetCostumesForDriver(int driver, const std::vector<int>& costumeIDs);
    void SwitchTabs();
    // "Backdrop_" and the theme's name; empty outside the table.
    static std::string BackdropImageName(int themeIndex);

    engine::SceneObject* ScreenControls() const { return screenControls.Get(); }
    engine::ui::CanvasGroup* CanvasGroup() const { return canvasGroup.Get(); }
    engine::SceneObject* PrizeButton() const { return prizeButtonObj.Get(); }
    // 0 Vehicles, 1 Costumes, 2 Packs.
    engine::SceneObject* TabButton(int i) const { return i >= 0 && i < kTabCount ? tabButtons[size_t(i)].Get() : nullptr; }
    engine::SceneObject* SectionsCopy() const { return sectionsRootCopy.Get(); }
    int BackdropBuilds() const { return backdropBuilds; }
    int SkyRingLoads() const { return skyRingLoads; }
    void ChangePrizeWheelButtonState();

    static void ResetForTests();
    // Portrait screens move the prize button under Return, narrow the tab row and keep each tab's
    // action and inspection buttons apart; landscape puts the layout's own places back.
    void ApplyOrientation();
    bool PortraitLayout() const { return portraitLayout; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Setup();
    void PrepareStateChange(bool frontEndOn);
    void ResetTabs();
    void SwitchTheme();
    void SetUpDiorama();
    void SetupSkyring();

    engine::Ref<engine::ui::CanvasGroup> canvasGroup;
    engine::Ref<engine::SceneObject> screenControls, prizeButtonObj;
    std::array<engine::Ref<engine::SceneObject>, kTabCount> tabButtons;
    engine::Ref<engine::SceneObject> sectionsRoot, sectionsRootCopy;
    bool setup = false;
    int backdropBuilds = 0, skyRingLoads = 0;
    struct Place {
        std::string path;
        glm::vec2 anchorMin, anchorMax, pivot, position, size;
    };
    std::vector<Place> landscapePlaces;  // read from the layout when it wakes
    std::vector<std::pair<engine::Ref<engine::SceneObject>, glm::vec3>> landscapeRigs;  // carousel cameras
    bool portraitLayout = false;
};

// In the shop scene: opens the shop panel on the tab asked for as the scene starts.
class ShopScene : public engine::Component {
public:
    static void Describe(engine::Fields<ShopScene>&) {}

protected:
    void Start() override;
};

}  // namespace vg
