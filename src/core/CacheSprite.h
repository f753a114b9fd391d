#pragma once

#include "core/CacheTexture.h"

#include <memory>

namespace vg {

// A sprite on a cache texture: a rectangle in pixels (origin lower left) and a pivot relative to
// it (0,0 = lower-left corner).
struct CacheSprite {
    std::shared_ptr<CacheTexture> texture;
    float x = 0, y = 0, width = 0, height = 0;
    float pivotX = 0, pivotY = 0;
};

}  // namespace vg
