#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/RectTransform.h"

namespace engine::ui {

// Clips every maskable graphic below to this rectangle (screen-aligned; a rotated mask clips to
// the box around its corners). Hits outside the clip go through.
class RectMask : public Component {
public:
    static void Describe(Fields<RectMask>& f);
    glm::vec4 padding{0};  // left, bottom, right, top, shrinking the clip
    // The clip in the canvas's world space.
    Rect WorldClip() const;
};

// A mask shaped by the graphic on its object: the graphic's rectangle clips the children; the
// graphic itself is drawn only when `showMaskGraphic`.
class Mask : public Component {
public:
    static void Describe(Fields<Mask>& f);
    bool showMaskGraphic = true;
    Rect WorldClip() const;
};

}  // namespace engine::ui
