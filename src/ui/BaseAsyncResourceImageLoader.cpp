/*
 * Gets packaged pictures onto UI images and mesh renderers without loading them in the calling
 * frame. Each loader switches its target off, builds one or more candidate paths and hands them
 * with a callback to PackagedPictureLoads::Start, whose routine takes the bytes from the cache or
 * from a background load. The callback then decodes the bytes, sets the sprite or material and
 * switches the target on again. Since the requester may be gone by then, callbacks hold a Ref and
 * look their component up again. When no path is found or decoding fails, the target stays off.
 */
#include "ui/BaseAsyncResourceImageLoader.h"

#include "core/Global.h"
#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/routine/Routine.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Format.h"
#include "engine/ui/Image.h"
#include "engine/ui/RenderBridge.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(BannerLoader, "BannerLoader");
ENGINE_REGISTER_COMPONENT(DioramaBackgroundLoader, "DioramaBackgroundLoader");

namespace {

// Paths and callback are taken by value so that they live in the routine's own frame after Start
// has returned. The cache is only pointed to, so it must outlive the load, as the loaders' static
// caches do.
engine::Routine LoadPaths(PackagedPictureLoads::Cache* cache, std::vector<std::string> paths,
                          std::function<void(ImageBytes)> deliver) {
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        // Only found pictures are cached, not misses. With paths {A, B} and just B cached, A is
        // looked up again and a frame passes before B is delivered.
        if (auto it = cache->find(path); it != cache->end()) {
            deliver(it->second);
            co_return;
        }
        std::string resource = PackagedPictureLoads::ResourcePathOf(path);
        if (engine::Resources::IsValidPath(resource) && engine::Resources::Exists(resource)) {
            ++PackagedPictureLoads::backgroundLoads;
            auto request = engine::Resources::LoadAsync<engine::TextAsset>(resource);
            co_await request;
            // A load that ends without an asset is treated like a missing resource: the loop goes
            // on to the next path.
            if (request->Asset()) {
                // Another load of the same path may have finished meanwhile: keep the first.
                auto [it, added] = cache->emplace(path, std::make_shared<const std::vector<uint8_t>>(request->Asset()->Bytes()));
                deliver(it->second);
                co_return;
            }
        }
        if (i + 1 < paths.size()) co_await engine::NextFrame{};
    }
}

// A whole-texture sprite with its pivot at the bottom left.
std::shared_ptr<engine::ui::Sprite> SpriteOf(const ImageBytes& bytes, bool clamp, const std::string& name) {
    // The cache holds the encoded bytes, so each call decodes them anew and two images showing the
    // same path get separate textures.
    std::string error;
    auto texture = engine::render::Texture2D::Decode(bytes->data(), bytes->size(), false, error);
    if (!texture) {
        engine::LogError("packaged picture " + name + ": " + error);
        return nullptr;
    }
    // Clamping keeps filtering at the border from blending in pixels of the opposite edge.
    if (clamp) texture->wrap = engine::render::WrapMode::Clamp;
    texture->name = name;
    engine::Rect whole{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
    return engine::ui::Sprite::Create(engine::ui::ToUiTexture(texture), whole, {0, 0});
}

}  // namespace

// Removes one known ending, matching case: "a/b.png" gives "a/b", while "a/b.PNG" stays as it is.
// A path that is nothing but an ending is also kept, since the result would be empty. The cache is
// keyed by the full path, before this step.
std::string PackagedPictureLoads::ResourcePathOf(const std::string& path) {
    for (const char* ext : {".jpg", ".jpeg", ".png", ".bytes"}) {
        std::string e(ext);
        if (path.size() > e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0) return path.substr(0, path.size() - e.size());
    }
    return path;
}

engine::RoutineHandle PackagedPictureLoads::Start(engine::Component& requester, Cache& cache, std::vector<std::string> paths,
                                                  std::function<void(ImageBytes)> deliver) {
    // Without a Global instance the requester itself hosts the routine.
    engine::Component& host = Global::instance ? static_cast<engine::Component&>(*Global::instance) : requester;
    return host.StartRoutine(LoadPaths(&cache, std::move(paths), std::move(deliver)));
}

// ---- image loader ----

void BaseAsyncResourceImageLoader::Describe(engine::Fields<BaseAsyncResourceImageLoader>& f) {
    f.Field("OverrideImageName", &BaseAsyncResourceImageLoader::OverrideImageName);
}

void BaseAsyncResourceImageLoader::Start() {
    image = GetComponent<engine::ui::Image>();
    // Hidden until the sprite is set, so the image doesn't show without its picture.
    if (image) image->SetEnabled(false);
    std::string name = OverrideImageName.empty() ? Owner().Name() : OverrideImageName;
    auto format = GetResourceFormat();
    // A pattern "Banners/{0}.jpg" and the name "Sale" give "Banners/Sale.jpg".
    path = format ? engine::Format(*format, name) : name;
    engine::Ref<BaseAsyncResourceImageLoader> self(this);
    PackagedPictureLoads::Start(*this, data, {path}, [self](ImageBytes bytes) {
        BaseAsyncResourceImageLoader* loader = self.Get();
        if (!loader) return;  // the requester is gone: the bytes stay cached
        // Looked up again instead of using the stored `image` pointer, because the component may
        // have been removed during the load.
        auto* target = loader->GetComponent<engine::ui::Image>();
        if (!target) return;
        if (auto sprite = SpriteOf(bytes, true, loader->path)) {
            target->SetSprite(sprite);
            target->SetEnabled(true);
        }
    });
}

// Needs no loader component, but shares the image loaders' cache, so a path loaded by either is
// ready for both. Unlike the component's own load, it leaves the texture's wrap mode as decoded.
void BaseAsyncResourceImageLoader::LoadImage(engine::ui::Image* image, const std::string& filepath) {
    if (!image) return;
    image->SetEnabled(false);
    engine::Ref<engine::ui::Image> target(image);
    PackagedPictureLoads::Start(*image, data, {filepath}, [target, filepath](ImageBytes bytes) {
        engine::ui::Image* img = target.Get();
        if (!img) return;
        if (auto sprite = SpriteOf(bytes, false, filepath)) {
            img->SetSprite(sprite);
            img->SetEnabled(true);
        }
    });
}

// ---- texture loader ----

void BaseAsyncResourceTextureLoader::Describe(engine::Fields<BaseAsyncResourceTextureLoader>& f) {
    f.Field("OverrideImageName", &BaseAsyncResourceTextureLoader::OverrideImageName);
}

// May be called repeatedly: each call hides the renderer, resolves name and folders afresh and
// outdates the loads before it.
void BaseAsyncResourceTextureLoader::Load() {
    meshRenderer = GetComponent<engine::render::MeshRenderer>();
    if (meshRenderer) meshRenderer->SetEnabled(false);
    std::string name = OverrideImageName.empty() ? Owner().Name() : OverrideImageName;
    std::string format = GetResourceFormat().value_or("{0}");
    std::vector<std::string> paths;
    if (auto folders = GetFolders()) {
        // With the folders "Common" and "X" and the name "Sky", the pattern "{0}/{1}.jpg" gives
        // "Common/Sky.jpg", then "X/Sky.jpg". An empty folder list gives no path, and the renderer
        // stays off.
        for (const std::string& folder : *folders) paths.push_back(engine::Format(format, folder, name));
    } else {
        paths.push_back(engine::Format(format, name));
    }
    engine::Ref<BaseAsyncResourceTextureLoader> self(this);
    int load = ++loads;
    PackagedPictureLoads::Start(*this, data, std::move(paths), [self, load, name](ImageBytes bytes) {
        BaseAsyncResourceTextureLoader* loader = self.Get();
        // If load 1 is still running when load 2 starts, `loads` is 2 and the callback holding 1
        // stops here, so a slow old picture can't replace the newer one.
        if (!loader || loader->loads != load) return;
        auto* renderer = loader->GetComponent<engine::render::MeshRenderer>();
        if (!renderer) return;
        std::string error;
        auto texture = engine::render::Texture2D::Decode(bytes->data(), bytes->size(), false, error);
        if (!texture) {
            engine::LogError("packaged picture: " + error);
            return;
        }
        std::string shader = loader->GetShaderName().value_or("Unlit/Texture");
        // One template material is made per shader name and shared by the texture loaders. Each
        // picture goes on a copy, so setting its texture doesn't change the template or other
        // objects.
        auto& templ = templates[shader];
        if (!templ) templ = std::make_shared<engine::render::Material>(shader);
        texture->name = name;
        auto material = std::make_shared<engine::render::Material>(*templ);
        material->SetTexture("_MainTex", texture);
        // Replaces the renderer's whole material list, not just its first entry.
        renderer->materials = {material};
        renderer->SetEnabled(true);
    });
}

std::optional<std::vector<std::string>> DioramaBackgroundLoader::GetFolders() {
    // A picture present in both folders comes from "Common", because the search stops at the first
    // one found.
    return std::vector<std::string>{"Common", Global::ResourceRoot().value_or("")};
}

// This `path` is the folder read from the layout. The base class has a private member of the same
// name for the resolved path, so the two don't overwrite each other.
void BannerLoader::Describe(engine::Fields<BannerLoader>& f) {
    f.Inherit<BaseAsyncResourceImageLoader>();
    f.Field("path", &BannerLoader::path);
}

}  // namespace vg
