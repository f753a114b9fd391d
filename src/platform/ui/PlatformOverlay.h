#pragma once

#include <memory>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class SceneObject;
}

namespace platform {

// The local services' own screens, drawn above every canvas of the game: the full-screen ad
// panel, the purchase sheet, the game-services screens, the ad debugger, toasts, banner strips
// and the developer menu (F10). It reads the local services' state every frame and answers their
// decision hooks with what the person tapped, so a windowed run behaves like the phone and a test
// can drive it with taps. One persistent object, kept across scene loads.
//
// Windowed runs install it when a local service first needs it; headless runs only when asked
// (tests), so that headless services keep deciding by themselves.
class PlatformOverlay : public engine::Component {
public:
    static constexpr int kSortOrder = 30000;  // above the game's canvases
    static constexpr const char* kObjectName = "PlatformOverlay";

    // Creates the overlay when there is none and returns it.
    static PlatformOverlay& Install();
    // Install(), but only in a windowed run of an initialised engine.
    static void InstallIfWindowed();
    static PlatformOverlay* Instance();

    bool DeveloperMenuOpen() const;
    void SetDeveloperMenuOpen(bool open);
    // The root of the overlay's canvas (children: AdPanel, Sheet, GameServices, Debugger, Toast,
    // Banners, DeveloperMenu).
    engine::SceneObject& Root() const { return Owner(); }

    PlatformOverlay();
    ~PlatformOverlay() override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void EnsureEventSystem();
    struct Impl;
    std::unique_ptr<Impl> impl;
    engine::Ref<engine::SceneObject> eventSystem;  // the overlay's own, for scenes without one
};

}  // namespace platform
