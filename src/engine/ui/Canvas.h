#pragma once

#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/RectTransform.h"

namespace engine::ui {

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// The root of a UI tree. A root overlay canvas covers the screen: its world space is screen pixels
// (origin bottom left) and its rectangle is the screen divided by the scale factor ("canvas
// units"). Nested canvases draw inside their parent unless they override the sort order (a popup
// above its screen).
class Canvas : public Component {
public:
    static constexpr int executionOrder = -1000;
    static void Describe(Fields<Canvas>& f);

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    bool overrideSorting = false;   // nested canvases only
    float planeDistance = 100;      // camera canvases
    Ref<Component> worldCamera;     // camera canvases: the renderer's camera component
    float referencePixelsPerUnit = 100;

    float ScaleFactor() const { return scaleFactor; }
    void SetScaleFactor(float value);

    bool IsRootCanvas() const;
    Canvas* RootCanvas();
    // The order this canvas draws and hit-tests at: its own for roots and overriding canvases.
    int SortOrder() const;
    // The canvas whose draw list this canvas's graphics join (itself when root or overriding).
    Canvas* DrawCanvas();
    RectTransform& GetRectTransform() const;
    // Root canvases: the screen area in pixels.
    Rect PixelRect() const;

    // Conversions for overlay and camera canvases. Canvas points are in the root canvas's local
    // space (canvas units, origin at the canvas centre).
    glm::vec2 ScreenToCanvasPoint(glm::vec2 screen) const;
    glm::vec2 CanvasToScreenPoint(glm::vec2 canvasPoint) const;
    // A world point of this canvas's tree to screen pixels, and a screen point onto the canvas plane.
    glm::vec2 WorldToScreenPoint(const glm::vec3& world) const;
    bool ScreenToWorldPoint(glm::vec2 screen, glm::vec3& world) const;

    // The renderer's conversions for camera canvases (overlay maths when unset).
    static inline std::function<glm::vec2(const Canvas&, const glm::vec3&)> cameraWorldToScreen;
    static inline std::function<bool(const Canvas&, glm::vec2, glm::vec3&)> cameraScreenToWorld;

    // Enabled canvases in enabling order.
    static const std::vector<Canvas*>& All();

    // Engine use: places a root canvas over the screen at its scale factor.
    void PlaceRoot();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    float scaleFactor = 1;
};

}  // namespace engine::ui
