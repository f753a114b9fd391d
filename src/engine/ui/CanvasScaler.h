#pragma once

#include <glm/vec2.hpp>

#include "engine/scene/Component.h"

namespace engine::ui {

class Canvas;

// Sets the scale factor of the root canvas on its object before each layout. The game's own
// scaler derives from this and overrides ComputeScaleFactor.
class CanvasScaler : public Component {
public:
    static constexpr int executionOrder = -1001;
    static void Describe(Fields<CanvasScaler>& f);

    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
    enum class MatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1;                    // constant pixel size
    glm::vec2 referenceResolution{800, 600};  // scale with screen size
    MatchMode screenMatchMode = MatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0;             // 0 width, 1 height, logarithmic in between
    float physicalUnitDpi = 96;               // constant physical size: dpi at scale 1
    float fallbackScreenDpi = 96;

    // Applies the factor to the canvas (the canvas update calls this for root canvases).
    void Handle();

protected:
    virtual float ComputeScaleFactor(glm::vec2 screenSize) const;
};

}  // namespace engine::ui
