#pragma once

#include <memory>
#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class RectTransform;
class SceneObject;
class Transform;
struct Rect;
namespace render {
class Camera;
}
}  // namespace engine

namespace vg {

struct MapLocation;
class GameOverScreen;
class TweenScale;

// The progress panel's view of the map: the diorama of the finished run's location, drawn by its
// own camera stacked over the run's camera. Show puts the location's model ("Common/Map
// Dioramas/<name>", else "<root>/Map Dioramas/<name>") under `dioramaRoot` and reveals it after
// 0.25 s with a woosh, the camera and the scale tween; Hide switches both off and drops the model.
// While the object is enabled its camera is one of the run manager's UI cameras.
//
// Placement: on a landscape screen the view keeps the template's viewport, the right-hand corner
// beside the progress panel; on a portrait screen, where that corner lies on the panel, it takes
// the band under the panel inside the safe area (above it when that band is too thin). It
// follows the screen when its size or orientation changes.
//
// Template "Common/UIMapDiorama": the component with `dioramaRoot`, `myCamera` and `scaler` set.
class UIMapDiorama : public engine::Component {
public:
    static void Describe(engine::Fields<UIMapDiorama>& f);

    static constexpr float kRevealSeconds = 0.25f;

    engine::Ref<engine::Transform> dioramaRoot;
    engine::Ref<engine::render::Camera> myCamera;
    engine::Ref<TweenScale> scaler;
    engine::Ref<engine::SceneObject> diorama;

    engine::Transform* root() const { return dioramaRoot.Get(); }
    void Show(const MapLocation* location);
    void Hide();

    // Places the view beside `panel` (the progress panel) for the current screen.
    void PlaceBeside(engine::RectTransform* panel);
    // The portrait viewport (normalised x, y, width, height) for a panel at `panel` (screen
    // pixels, origin at the lower left) on a screen of `screen` pixels with its safe area.
    static glm::vec4 PortraitViewport(const engine::Rect& panel, glm::vec2 screen, const engine::Rect& safe);

    // The game-over screen's map slots: the current theme's location on the scene's diorama
    // (made from the template on first use), and its removal.
    static bool ShowForCurrentLocation(GameOverScreen& screen);
    // Reads the current place's diorama (and the view, before this scene made it) ahead on the
    // background reader nothing waits for (ReadAhead), while the results open: showing it then
    // finds its template parsed, or parses it there as before.
    static void ReadAheadForCurrentLocation();
    static void HideCurrent();
    static inline engine::Ref<UIMapDiorama> sceneDiorama;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    engine::Routine Reveal();
    void Place();
    engine::Ref<engine::RectTransform> panel_;
    std::optional<glm::vec4> landscapeViewport_;
    glm::ivec2 placedFor_{0, 0};
};

}  // namespace vg
