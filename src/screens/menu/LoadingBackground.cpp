/*
 * Puts a picture on the loading screens and fetches the next one ahead of time. The first enable
 * starts Setup, which takes the list's location from CloudConfig, downloads the JSON list and
 * fills `filenames`; later enables show `loadedImage` and call FetchNext. The state is static, so
 * a picture fetched during one loading screen serves the next, and the callbacks touch no
 * component that may be gone by then.
 */
#include "screens/menu/LoadingBackground.h"

#include <nlohmann/json.hpp>

#include "core/CacheSprite.h"
#include "core/DownloadCache.h"
#include "engine/core/Log.h"
#include "engine/random/Random.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/Sprite.h"
#include "services/CloudConfig.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::LoadingBackground, "LoadingBackground");

void LoadingBackground::Describe(engine::Fields<LoadingBackground>&) {}

std::shared_ptr<engine::ui::Sprite> LoadingBackground::ToSprite(const CacheSprite& sprite) {
    // A missing or empty texture gives null, which callers must test.
    if (!sprite.texture || sprite.texture->width <= 0 || sprite.texture->height <= 0) return nullptr;
    const CacheTexture& t = *sprite.texture;
    engine::render::Image image(t.width, t.height);
    image.Pixels() = t.pixels;
    auto texture = std::make_shared<engine::render::Texture2D>(std::move(image), false);
    // Clamping keeps filtering at the borders from blending in the opposite edge.
    texture->wrap = engine::render::WrapMode::Clamp;
    texture->name = t.name;
    return engine::ui::Sprite::Create(engine::ui::ToUiTexture(texture), {sprite.x, sprite.y, sprite.width, sprite.height},
                                      {sprite.pivotX, sprite.pivotY});
}

void LoadingBackground::Awake() {
    display = GetComponent<engine::ui::Image>();
    // The packaged picture is loaded only while no shared one exists: at first, or after a failed
    // fetch has cleared it.
    if (!loadedImage) {
        auto bytes = engine::Resources::Load<engine::TextAsset>(kDefaultPicture);
        if (bytes) {
            if (auto sprite = DownloadCache::LoadSprite(bytes->Bytes(), kDefaultPicture)) loadedImage = ToSprite(*sprite);
        } else {
            engine::LogWarning(std::string("default loading picture missing: ") + kDefaultPicture);
        }
    }
    if (display && loadedImage) display->SetSprite(loadedImage);
}

void LoadingBackground::OnEnable() {
    if (!bInited) {
        // The first loading screen starts the set-up; a feature found disabled stays so.
        if (!bDisabled) Setup();
        return;
    }
    // Shown before the next fetch starts; the fetch's callback changes `loadedImage` but not
    // `display`, so the picture does not change in mid-loading.
    if (display && loadedImage) display->SetSprite(loadedImage);
    FetchNext();
}

void LoadingBackground::Setup() {
    if (bIniting || bInited) return;
    if (!cache) cache = std::make_unique<DownloadCache>(kCacheName, true, 10, false);
    // Stays true when the list cannot be fetched or read, so the guard above stops later enables
    // from trying again.
    bIniting = true;
    CloudConfig::GetCurrent([](std::shared_ptr<const CloudConfig> config) {
        if (!config || !config->loadingScreenConfigUri || config->loadingScreenConfigUri->empty()) {
            bDisabled = true;
            bIniting = false;
            return;
        }
        cache->FetchText(*config->loadingScreenConfigUri, [](std::optional<std::string> text) {
            if (!text) return;  // the default picture stays for this process
            auto list = nlohmann::json::parse(*text, nullptr, false);
            if (list.is_discarded() || !list.is_array()) {
                engine::LogWarning("loading-picture list is not a JSON array");
                return;
            }
            std::vector<std::string> names;
            for (const auto& entry : list) {
                // One entry that is not an object rejects the whole list, while an object without
                // "uri" is just skipped.
                if (!entry.is_object()) {
                    engine::LogWarning("loading-picture list holds something that is not an object");
                    return;
                }
                if (!entry.contains("uri")) continue;
                names.push_back(entry["uri"].is_string() ? entry["uri"].get<std::string>() : std::string());
            }
            bIniting = false;
            if (names.empty()) {
                bDisabled = true;
                return;
            }
            filenames = std::move(names);
            bInited = true;
            FetchNext();
        });
    });
}

void LoadingBackground::FetchNext() {
    if (bLoading || filenames.empty() || !cache) return;
    // Index 0 starts a pass and shuffles. With 3 names the index runs 0, 1, 2, then (2 + 1) % 3 =
    // 0 shuffles again, so each name is requested once per pass.
    if (index == 0) {
        for (size_t i = 0; i < filenames.size(); ++i)
            std::swap(filenames[i], filenames[size_t(engine::Random::Range(0, int(filenames.size())))]);
    }
    bLoading = true;
    ++fetchCount;
    cache->FetchSprite(filenames[size_t(index)], [](std::shared_ptr<CacheSprite> sprite) {
        // A failed fetch leaves null, and OnEnable then keeps the sprite already on display. The
        // index still moves on, so a bad picture does not block the rest.
        loadedImage = sprite ? ToSprite(*sprite) : nullptr;
        bLoading = false;
        // The list may have been emptied by ResetForTests during the fetch; the test avoids a
        // modulo by zero.
        if (!filenames.empty()) index = (index + 1) % int(filenames.size());
    });
}

void LoadingBackground::ResetForTests() {
    cache.reset();
    filenames.clear();
    index = 0;
    loadedImage.reset();
    bInited = bIniting = bLoading = bDisabled = false;
    fetchCount = 0;
}

}  // namespace vg
