#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
namespace render {
class Material;
class MeshRenderer;
}  // namespace render
namespace ui {
class Image;
}
}  // namespace engine

namespace vg {

using ImageBytes = std::shared_ptr<const std::vector<uint8_t>>;

// The background loading shared by the packaged-picture loaders: one path's bytes from the
// process-wide cache, or from a background load of the packaged resource (paths are written with
// their ".jpg"/".png", which resource addressing leaves out). Runs on the app root, so a load
// finishes even when its requester is disabled; the requester checks it still exists.
struct PackagedPictureLoads {
    using Cache = std::map<std::string, ImageBytes>;
    // Loads each path in order until one exists: a missing one waits a frame before the next.
    // `deliver` gets the first found path's bytes; nothing is called when every path fails.
    static engine::RoutineHandle Start(engine::Component& requester, Cache& cache, std::vector<std::string> paths,
                                       std::function<void(ImageBytes)> deliver);
    static std::string ResourcePathOf(const std::string& path);
    // Background loads started (tests count them).
    static inline int backgroundLoads = 0;
};

// Shows a packaged JPEG or PNG on the UI image of its object, decoded when the screen shows it.
// A subclass gives the resource path pattern ({0}: the image name, the object's name unless
// OverrideImageName is set); without one the path is the name itself.
class BaseAsyncResourceImageLoader : public engine::Component {
public:
    static void Describe(engine::Fields<BaseAsyncResourceImageLoader>& f);

    std::string OverrideImageName;
    static inline PackagedPictureLoads::Cache data;  // path to bytes, never emptied

    virtual std::optional<std::string> GetResourceFormat() { return std::nullopt; }

    // Loads a packaged picture into any UI image.
    static void LoadImage(engine::ui::Image* image, const std::string& filepath);
    // The path resolved when the component started.
    const std::string& ResolvedPath() const { return path; }

protected:
    void Start() override;

private:
    std::string path;
    engine::ui::Image* image = nullptr;
};

// Gives the mesh renderer of its object a material showing a packaged picture. A subclass gives
// the path pattern ({0} the folder, {1} the name when it gives folders; else {0} the name), the
// folders to try in order, and the shader.
class BaseAsyncResourceTextureLoader : public engine::Component {
public:
    static void Describe(engine::Fields<BaseAsyncResourceTextureLoader>& f);

    std::string OverrideImageName;
    static inline PackagedPictureLoads::Cache data;
    static inline std::map<std::string, std::shared_ptr<engine::render::Material>> templates;

    virtual std::optional<std::string> GetResourceFormat() { return std::nullopt; }
    virtual std::optional<std::vector<std::string>> GetFolders() { return std::nullopt; }
    virtual std::optional<std::string> GetShaderName() { return std::nullopt; }

protected:
    void Start() override { Load(); }
    void Load();

private:
    engine::render::MeshRenderer* meshRenderer = nullptr;
    int loads = 0;  // a picture that arrives after a later request is dropped
};

// A banner picture: `path` + "/{0}.jpg".
class BannerLoader : public BaseAsyncResourceImageLoader {
public:
    static void Describe(engine::Fields<BannerLoader>& f);
    std::string path;
    std::optional<std::string> GetResourceFormat() override { return path + "/{0}.jpg"; }
};

// The shop's backdrop: the common folder first, then the game's own.
class DioramaBackgroundLoader : public BaseAsyncResourceTextureLoader {
public:
    static void Describe(engine::Fields<DioramaBackgroundLoader>& f) { f.Inherit<BaseAsyncResourceTextureLoader>(); }
    std::optional<std::string> GetResourceFormat() override { return "{0}/Dioramas/Backgrounds/{1}.jpg"; }
    std::optional<std::vector<std::string>> GetFolders() override;
    std::optional<std::string> GetShaderName() override { return "Unlit/Texture"; }
    // Loads again with the current name and folders.
    void Refresh() { Load(); }
};

}  // namespace vg
