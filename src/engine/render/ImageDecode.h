#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::render {

// Limits checked against a picture's header before anything is allocated for its pixels.
struct DecodeLimits {
    int maxWidth = 4096;
    int maxHeight = 4096;
};

struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, rows from the top
};

// Decodes PNG (libpng) or JPEG (libjpeg-turbo) from memory into RGBA. The header is read first and
// a picture larger than the limits is refused before its pixels are allocated; any malformed data
// gives false and a reason, never a crash. Progressive JPEGs with an absurd number of scans and
// PNGs with oversized chunks are refused too, so a crafted file cannot stall the decoder.
bool DecodePicture(const uint8_t* data, size_t size, const DecodeLimits& limits, DecodedPicture& out,
                   std::string& error);

// Whether the bytes start like a PNG or a JPEG file.
bool LooksLikePng(const uint8_t* data, size_t size);
bool LooksLikeJpeg(const uint8_t* data, size_t size);

}  // namespace engine::render
