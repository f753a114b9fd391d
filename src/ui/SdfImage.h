#pragma once

#include "engine/ui/Image.h"

namespace vg {

// The signed-distance-field image: a UI image whose sprite holds a distance field, drawn with
// crisp edges at any scale. For now it draws like a plain image.
class SdfImage : public engine::ui::Image {
public:
    static void Describe(engine::Fields<SdfImage>& f) { f.Inherit<engine::ui::Image>(); }
};

}  // namespace vg
