/*
 * Turns PNG and JPEG bytes into shared textures. Decode runs the engine's decoder under the size
 * limit and moves the pixels into a new texture; MakeLoader wraps it so that packaged images load
 * the same way.
 */
#include "core/CacheTexture.h"

#include "engine/render/ImageDecode.h"

#include <climits>
#include <cstring>

namespace vg {

std::shared_ptr<CacheTexture> CacheTexture::Decode(const std::vector<uint8_t>& bytes, std::string name,
                                                   std::string* error) {
    auto fail = [&](std::string message) -> std::shared_ptr<CacheTexture> {
        // Callers may pass no error string; the message is then dropped.
        if (error) *error = std::move(message);
        return nullptr;
    };
    // The decoder reads the header first: the declared size decides whether decoding may allocate at all.
    engine::render::DecodedPicture picture;
    std::string why;
    // Limiting both sides to 4096 also keeps the area within kMaxPixels.
    if (!engine::render::DecodePicture(bytes.data(), bytes.size(), {kMaxDimension, kMaxDimension}, picture, why))
        return fail("image could not be decoded: " + why);
    auto texture = std::make_shared<CacheTexture>();
    texture->name = std::move(name);
    texture->width = picture.width;
    texture->height = picture.height;
    texture->pixels = std::move(picture.rgba);
    return texture;
}

engine::ResourceLoader CacheTexture::MakeLoader() {
    engine::ResourceLoader loader;
    loader.extensions = {".png", ".jpg", ".jpeg"};
    loader.read = [](const engine::ResourceFile& file, std::vector<uint8_t>&& bytes,
                     std::string& error) -> std::shared_ptr<void> {
        // The resource's path becomes the texture's name.
        return Decode(bytes, file.path, &error);
    };
    return loader;
}

}  // namespace vg
