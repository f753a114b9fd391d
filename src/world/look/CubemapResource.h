#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/render/Image.h"
#include "engine/routine/Routine.h"

namespace engine {
class TextAsset;
}
namespace engine::render {
class CubeMap;
}

namespace vg {

// Builds a cube map from six packaged JPEG faces, prefix + face number (0 to 5: +X, -X, +Y, -Y,
// +Z, -Z), each read as raw bytes. Spread over frames on the app root (at once without one, or
// when not asked to run in the background): one face is read, decoded and copied per couple of
// frames. `shrink` halves the edge and packs 16-bit colour (low-memory devices). Given an
// existing cube map of the right edge, the faces go into it. The callback gets the applied map,
// or none when a face is missing, does not decode or does not fit the edge (logged as an error).
class CubemapResource {
public:
    using Callback = std::function<void(std::shared_ptr<engine::render::CubeMap>)>;
    static void LoadFromResources(const std::string& pathPrefix, int size, bool shrink,
                                  std::shared_ptr<engine::render::CubeMap> existing, bool async, Callback callback);
    // Decodes a square face; on `shrink` its half-size mip level. Empty (with `error`) on failure.
    static engine::render::Image DecodeFace(const engine::TextAsset* bytes, bool shrink, std::string& error);

private:
    static engine::Routine LoadRoutine(std::string pathPrefix, std::shared_ptr<engine::render::CubeMap> cube, bool shrink,
                                       bool async, Callback callback);
};

}  // namespace vg
