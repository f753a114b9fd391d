/*
 * Turns the screen's size or dpi into a scale factor for the root canvas on the same object.
 * Handle reads the screen, asks the virtual ComputeScaleFactor and filters the answer. The layout
 * run calls it just before placing the canvas, so a new factor counts in that same pass.
 */
#include "engine/ui/CanvasScaler.h"

#include <cmath>

#include "engine/input/Screen.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(CanvasScaler, "CanvasScaler");

void CanvasScaler::Describe(Fields<CanvasScaler>& f) {
    f.Field("uiScaleMode", &CanvasScaler::uiScaleMode);
    f.Field("scaleFactor", &CanvasScaler::scaleFactor);
    f.Field("referenceResolution", &CanvasScaler::referenceResolution);
    f.Field("screenMatchMode", &CanvasScaler::screenMatchMode);
    f.Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
    f.Field("physicalUnitDpi", &CanvasScaler::physicalUnitDpi);
    f.Field("fallbackScreenDpi", &CanvasScaler::fallbackScreenDpi);
}

void CanvasScaler::Handle() {
    auto* canvas = GetComponent<Canvas>();
    if (!canvas || !canvas->IsRootCanvas() || canvas->renderMode == RenderMode::WorldSpace) return;
    glm::vec2 screen{static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
    float f = ComputeScaleFactor(screen);
    // A zero-sized screen or zero physicalUnitDpi can yield 0, infinity or NaN; the canvas then
    // keeps its last factor. This also covers overrides.
    if (std::isfinite(f) && f > 0 && f != canvas->ScaleFactor()) canvas->SetScaleFactor(f);
}

float CanvasScaler::ComputeScaleFactor(glm::vec2 screen) const {
    switch (uiScaleMode) {
        case ScaleMode::ConstantPixelSize:
            return scaleFactor;
        case ScaleMode::ConstantPhysicalSize: {
            // A screen dpi of zero or less counts as unknown.
            float dpi = Screen::Dpi() > 0 ? Screen::Dpi() : fallbackScreenDpi;
            return dpi / physicalUnitDpi;
        }
        case ScaleMode::ScaleWithScreenSize:
            break;
    }
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    float wx = screen.x / referenceResolution.x, wy = screen.y / referenceResolution.y;
    switch (screenMatchMode) {
        // Canvas units never fall below the reference on either axis: 1600x600 against 800x600
        // gives min(2, 1) = 1.
        case MatchMode::Expand: return std::min(wx, wy);
        // The reverse: max(2, 1) = 2 leaves 800x300 units, within the reference.
        case MatchMode::Shrink: return std::max(wx, wy);
        case MatchMode::MatchWidthOrHeight: break;
    }
    // Blend in log space so that doubling one side and halving the other cancel out.
    float t = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    float logW = std::log2(wx), logH = std::log2(wy);
    // For 1600x300 against 800x600 at t = 0.5, the logs 1 and -1 meet at 0, giving scale 1.
    return std::pow(2.0f, logW + (logH - logW) * t);
}

}  // namespace engine::ui
