/*
 * Turns the screen's area into one UI scale factor, so swapping width and height gives the same
 * result.
 */
#include "ui/TavrelCanvasScaler.h"

#include <cmath>

namespace vg {

ENGINE_REGISTER_COMPONENT(TavrelCanvasScaler, "TavrelCanvasScaler");

void TavrelCanvasScaler::Describe(engine::Fields<TavrelCanvasScaler>& f) {
    f.Field("referenceResolution", &TavrelCanvasScaler::referenceResolution);
    f.Field("screenSize", &TavrelCanvasScaler::screenSize);
}

float TavrelCanvasScaler::ScaleFor(glm::vec2 screen, glm::vec2 reference) {
    float refArea = reference.x * reference.y, area = screen.x * screen.y;
    if (refArea <= 0 || area <= 0) return 1;
    // For 1920x1080 against 1280x720, f is 1.5, already a whole number of quarters; 2400x1080
    // gives about 1.68, which becomes 1.75.
    float f = std::sqrt(area / refArea);
    // nearbyint rounds half to even in the default rounding mode.
    return refArea > area ? std::nearbyint(8 * f) / 8 : std::nearbyint(4 * f) / 4;
}

float TavrelCanvasScaler::ComputeScaleFactor(glm::vec2 screen) const {
    screenSize = screen;
    return ScaleFor(screen, referenceResolution);
}

}  // namespace vg
