#pragma once

#include <memory>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class SceneObject;
class Transform;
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

    // The game-over screen's map slots: the current theme's location on the scene's diorama
    // (made from the template on first use), and its removal.
    static bool ShowForCurrentLocation(GameOverScreen& screen);
    static void HideCurrent();
    static inline engine::Ref<UIMapDiorama> sceneDiorama;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Routine Reveal();
};

}  // namespace vg
