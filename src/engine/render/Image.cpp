/*
 * Holds the pixel access, decoding and saving for an 8-bit RGBA picture kept in one tightly packed
 * byte vector. Colours cross between float and byte form through ToByte and a division by 255.
 * Decode hands the input to DecodePicture and takes over its buffer. Saving runs the other way:
 * stb feeds encoded chunks to Append, and WriteAtomically puts the finished bytes on disk.
 */
#include "engine/render/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/render/ImageDecode.h"

// stb only writes pictures here; reading goes through libpng and libjpeg-turbo (ImageDecode.cpp).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace engine::render {

// Out-of-range values are clamped first, so the cast always gets 0 to 255 for ordinary numbers.
// For example, 0.5 scales to 127.5 and becomes 128, the even neighbour.
uint8_t ToByte(float v) {
    float x = std::clamp(v, 0.0f, 1.0f) * 255.0f;
    return static_cast<uint8_t>(std::nearbyint(x));  // default rounding mode: half to even
}

Image::Image(int w, int h, Color fill) : width(std::max(0, w)), height(std::max(0, h)) {
    // Widening before the multiplication keeps the byte count from overflowing int. Negative sizes
    // were already turned into 0, which gives an empty vector.
    pixels.resize(static_cast<size_t>(width) * height * 4);
    const uint8_t c[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
    for (size_t i = 0; i < pixels.size(); i += 4) std::copy(c, c + 4, pixels.begin() + i);
}

Color Image::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Color::Clear();
    // Four bytes a pixel, row by row: in a picture 10 wide, (3, 2) starts at byte (2 * 10 + 3) * 4
    // = 92.
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Image::SetPixel(int x, int y, const Color& c) {
    // Writes outside the picture are dropped silently.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
}

void Image::FlipVertically() {
    const size_t stride = static_cast<size_t>(width) * 4;
    // Stopping at half the height keeps rows from being swapped back. With 5 rows, 0 trades with 4
    // and 1 with 3, while row 2 stays.
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(pixels.begin() + y * stride, pixels.begin() + (y + 1) * stride,
                         pixels.begin() + (height - 1 - y) * stride);
}

bool Image::Decode(const uint8_t* data, size_t size, std::string& error) {
    DecodedPicture picture;
    // Decoding into a local picture leaves this image as it was when the data is rejected.
    if (!DecodePicture(data, size, {kMaxDecodeEdge, kMaxDecodeEdge}, picture, error)) return false;
    width = picture.width;
    height = picture.height;
    pixels = std::move(picture.rgba);
    return true;
}

namespace {
// stb may call this several times for one picture, so each chunk goes after the earlier ones.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

bool WriteAtomically(const std::string& file, const std::vector<uint8_t>& bytes, std::string& error) {
    if (bytes.empty()) {
        error = "nothing to write (empty picture)";
        return false;
    }
    // A temporary file beside the target lets the final rename stay within one directory. The
    // inner scope closes the stream before that rename.
    std::string temp = file + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + file;
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing pushes buffered bytes out, so a failed write shows in the stream state before
        // the target is replaced.
        out.flush();
        if (!out) {
            error = "cannot write " + file;
            out.close();
            std::filesystem::remove(temp);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        error = "cannot write " + file + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}
}  // namespace

std::vector<uint8_t> Image::EncodePng() const {
    std::vector<uint8_t> out;
    if (Empty()) return out;
    stbi_write_png_to_func(Append, &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

std::vector<uint8_t> Image::EncodeJpeg(int quality) const {
    std::vector<uint8_t> out;
    if (Empty()) return out;
    // The alpha channel is lost here, as JPEG cannot store it.
    stbi_write_jpg_to_func(Append, &out, width, height, 4, pixels.data(), std::clamp(quality, 1, 100));
    return out;
}

bool Image::WritePng(const std::string& file, std::string& error) const {
    return WriteAtomically(file, EncodePng(), error);
}

bool Image::WriteJpeg(const std::string& file, int quality, std::string& error) const {
    return WriteAtomically(file, EncodeJpeg(quality), error);
}

}  // namespace engine::render
