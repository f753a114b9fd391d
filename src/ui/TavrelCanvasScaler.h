#pragma once

#include <glm/vec2.hpp>

#include "engine/ui/CanvasScaler.h"

namespace vg {

// The root canvas's scaler: the scale grows with the square root of the screen's area over the
// reference area, in steps of 1/8 below the reference and 1/4 above it (ties to even), so that
// a UI laid out for 1280x720 keeps its proportions on phones, tablets and TVs either way round.
class TavrelCanvasScaler : public engine::ui::CanvasScaler {
public:
    static void Describe(engine::Fields<TavrelCanvasScaler>& f);

    glm::vec2 referenceResolution{1280, 720};
    // The last screen size handled. The engine's canvas update runs the scaler every frame and
    // sets the factor only when it changes, so this is kept for layouts that read it.
    mutable glm::vec2 screenSize{0, 0};

    static float ScaleFor(glm::vec2 screen, glm::vec2 reference);

protected:
    float ComputeScaleFactor(glm::vec2 screen) const override;
};

}  // namespace vg
