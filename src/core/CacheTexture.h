#pragma once

#include "engine/resources/Resources.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vg {

// An image decoded from downloaded or packaged PNG/JPEG bytes: RGBA8 pixels, rows top first,
// wrap mode clamp. The renderer uploads it when it draws the sprite. Decoding refuses images
// beyond the dimension limits instead of allocating for them.
class CacheTexture {
public:
    static constexpr int kMaxDimension = 4096;
    static constexpr int64_t kMaxPixels = 4096ll * 4096ll;

    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4
    bool clampWrap = true;

    // Nothing (and *error set) for anything that is not a PNG or JPEG within the limits.
    static std::shared_ptr<CacheTexture> Decode(const std::vector<uint8_t>& bytes, std::string name,
                                                std::string* error = nullptr);
    // Packaged images (".png", ".jpg", ".jpeg").
    static engine::ResourceLoader MakeLoader();
};

}  // namespace vg
