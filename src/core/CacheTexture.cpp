#include "core/CacheTexture.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <climits>
#include <cstring>

namespace vg {

std::shared_ptr<CacheTexture> CacheTexture::Decode(const std::vector<uint8_t>& bytes, std::string name,
                                                   std::string* error) {
    auto fail = [&](std::string message) -> std::shared_ptr<CacheTexture> {
        if (error) *error = std::move(message);
        return nullptr;
    };
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return fail("no image data");
    int w = 0, h = 0, channels = 0;
    const auto* data = bytes.data();
    int size = static_cast<int>(bytes.size());
    // The header first: the declared size decides whether decoding may allocate at all.
    if (!stbi_info_from_memory(data, size, &w, &h, &channels)) return fail("not a PNG or JPEG image");
    if (w <= 0 || h <= 0 || w > kMaxDimension || h > kMaxDimension || int64_t(w) * h > kMaxPixels)
        return fail("image of " + std::to_string(w) + "x" + std::to_string(h) + " exceeds the size limits");
    stbi_uc* pixels = stbi_load_from_memory(data, size, &w, &h, &channels, 4);
    if (!pixels) return fail(std::string("image could not be decoded: ") + stbi_failure_reason());
    auto texture = std::make_shared<CacheTexture>();
    texture->name = std::move(name);
    texture->width = w;
    texture->height = h;
    texture->pixels.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return texture;
}

engine::ResourceLoader CacheTexture::MakeLoader() {
    engine::ResourceLoader loader;
    loader.extensions = {".png", ".jpg", ".jpeg"};
    loader.read = [](const engine::ResourceFile& file, std::vector<uint8_t>&& bytes,
                     std::string& error) -> std::shared_ptr<void> {
        return Decode(bytes, file.path, &error);
    };
    return loader;
}

}  // namespace vg
