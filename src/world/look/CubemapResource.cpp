/*
 * Loads six square pictures and copies them into one cube map, either in a single call or as a
 * routine spread over frames. Both ways share the same steps: Target picks the map, DecodeFace
 * makes each image, PutFace copies it, and Apply runs once after the sixth face. The first failure
 * ends the load with a null callback and without Apply, though faces already copied stay in the
 * map.
 */
#include "world/look/CubemapResource.h"

#include "core/Global.h"
#include "engine/core/Log.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"

namespace vg {

using engine::render::CubeFace;
using engine::render::CubeFormat;
using engine::render::CubeMap;
using engine::render::Image;

Image CubemapResource::DecodeFace(const engine::TextAsset* bytes, bool shrink, std::string& error) {
    if (!bytes || bytes->Size() == 0) {
        error = "missing";
        return {};
    }
    Image image;
    if (!image.Decode(bytes->Data(), bytes->Size(), error) || image.Empty() || image.Width() != image.Height()) {
        // A picture that decodes but is not square leaves the error empty, so the reason is filled
        // in here; a decoder message is kept.
        if (error.empty()) error = "not a square picture";
        return {};
    }
    if (!shrink) return image;
    engine::render::Texture2D mips(std::move(image), true);
    // A picture one pixel wide has no level 1 to return.
    if (mips.Width() < 2) {
        error = "too small to halve";
        return {};
    }
    return mips.Level(1);
}

namespace {

// An existing map is returned as it is, and size is then ignored. Otherwise shrink halves by
// integer division: 512 gives 256, while 1 gives 0 and so no map.
std::shared_ptr<CubeMap> Target(std::shared_ptr<CubeMap> existing, int size, bool shrink) {
    if (existing) return existing;
    const int edge = shrink ? size / 2 : size;
    if (edge < 1) return nullptr;
    return std::make_shared<CubeMap>(edge, shrink ? CubeFormat::RGB565 : CubeFormat::RGB24);
}

bool PutFace(CubeMap& cube, int face, const Image& image, const std::string& path) {
    std::string error;
    if (cube.SetFace(static_cast<CubeFace>(face), image, error)) return true;
    engine::LogError("cube map face " + path + ": " + error);
    return false;
}

}  // namespace

void CubemapResource::LoadFromResources(const std::string& pathPrefix, int size, bool shrink,
                                        std::shared_ptr<CubeMap> existing, bool async, Callback callback) {
    auto cube = Target(std::move(existing), size, shrink);
    if (!cube) {
        engine::LogError("cube map " + pathPrefix + ": no size");
        if (callback) callback(nullptr);
        return;
    }
    // Without an app root to run the routine, the load falls through to the loop below, and the
    // callback then runs before this function returns.
    if (async && Global::instance) {
        Global::instance->StartRoutine(LoadRoutine(pathPrefix, std::move(cube), shrink, async, std::move(callback)));
        return;
    }
    for (int f = 0; f < 6; ++f) {
        const std::string path = pathPrefix + std::to_string(f);
        std::string error;
        Image face = DecodeFace(engine::Resources::Load<engine::TextAsset>(path).get(), shrink, error);
        if (face.Empty()) engine::LogError("cube map face " + path + ": " + error);
        // PutFace logs its own error, so only an empty face is logged above.
        if (face.Empty() || !PutFace(*cube, f, face, path)) {
            if (callback) callback(nullptr);
            return;
        }
    }
    cube->Apply();
    if (callback) callback(cube);
}

// Takes its arguments by value because the routine goes on after the caller's own strings and
// pointers are gone.
engine::Routine CubemapResource::LoadRoutine(std::string pathPrefix, std::shared_ptr<CubeMap> cube, bool shrink, bool async,
                                             Callback callback) {
    for (int f = 0; f < 6; ++f) {
        const std::string path = pathPrefix + std::to_string(f);
        std::shared_ptr<engine::TextAsset> bytes;
        if (async) {
            auto request = engine::Resources::LoadAsync<engine::TextAsset>(path);
            co_await request;
            bytes = request->Asset();
        } else {
            bytes = engine::Resources::Load<engine::TextAsset>(path);
        }
        std::string error;
        Image face = DecodeFace(bytes.get(), shrink, error);
        // Drops this reference to the encoded bytes before the waits below, so the routine does
        // not hold them across frames.
        bytes.reset();
        if (face.Empty()) engine::LogError("cube map face " + path + ": " + error);
        if (face.Empty()) {
            if (callback) callback(nullptr);
            co_return;
        }
        // Decoding and copying fall in different frames, and the wait after the copy puts the next
        // face's load in a later one.
        co_await engine::NextFrame{};
        if (!PutFace(*cube, f, face, path)) {
            if (callback) callback(nullptr);
            co_return;
        }
        co_await engine::NextFrame{};
    }
    cube->Apply();
    if (callback) callback(cube);
}

}  // namespace vg
