#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Color.h"

namespace engine::render {

// A CPU picture: RGBA, 8 bits a channel, rows from the top.
class Image {
public:
    Image() = default;
    Image(int width, int height, Color fill = Color::Clear());

    int Width() const { return width; }
    int Height() const { return height; }
    bool Empty() const { return width == 0 || height == 0; }
    std::vector<uint8_t>& Pixels() { return pixels; }
    const std::vector<uint8_t>& Pixels() const { return pixels; }

    // (0, 0) is the top-left pixel; reads outside the picture give a clear colour.
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, const Color& c);
    const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * 4; }
    void FlipVertically();

    // Decodes PNG or JPEG (any size up to 4096x4096). False and a reason on bad data.
    bool Decode(const uint8_t* data, size_t size, std::string& error);
    std::vector<uint8_t> EncodePng() const;
    std::vector<uint8_t> EncodeJpeg(int quality = 90) const;
    // Writes next to the target and renames into place; false and a reason when it fails.
    bool WritePng(const std::string& file, std::string& error) const;
    bool WriteJpeg(const std::string& file, int quality, std::string& error) const;

    static constexpr int kMaxDecodeEdge = 4096;

private:
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// 8-bit channel from a float, rounding half to even.
uint8_t ToByte(float v);

}  // namespace engine::render
