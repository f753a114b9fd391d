#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"

namespace engine::ui {
class Image;
struct Sprite;
}  // namespace engine::ui

namespace vg {

class DownloadCache;
struct CacheSprite;

// The full-screen picture of the loading screens: the packaged default picture until the list of
// loading pictures (the master configuration's "loadingScreenConfig": a JSON array of objects
// with a "uri") is known; then each enable shows the picture fetched last and fetches the next,
// through a download cache of ten pictures, in an order shuffled afresh on each pass. Everything
// but the image on screen is shared by every loading screen of the process.
class LoadingBackground : public engine::Component {
public:
    static void Describe(engine::Fields<LoadingBackground>& f);
    static constexpr const char* kDefaultPicture = "Common/DefaultLoadingScreen";
    static constexpr const char* kCacheName = "LoadingScreenImages";

    engine::ui::Image* display = nullptr;

    static inline std::unique_ptr<DownloadCache> cache;
    static inline std::vector<std::string> filenames;
    static inline int index = 0;
    static inline std::shared_ptr<engine::ui::Sprite> loadedImage;
    static inline bool bInited = false, bIniting = false, bLoading = false, bDisabled = false;
    static inline int fetchCount = 0;  // pictures requested (tests)

    static void Setup();
    // A picture for the screen from a downloaded or packaged one.
    static std::shared_ptr<engine::ui::Sprite> ToSprite(const CacheSprite& sprite);
    // Tests: back to a fresh process.
    static void ResetForTests();

protected:
    void Awake() override;
    void OnEnable() override;

private:
    static void FetchNext();
};

}  // namespace vg
