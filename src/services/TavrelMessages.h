#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::ui {
struct Sprite;
}

namespace vg {

class DownloadCache;

// Server-driven notifications, popups and banners. Until the messages work builds the service,
// this holds the popup records the dialogs show and the slot for the message-image cache.
class TavrelMessages {
public:
    struct ImageInfo {
        std::string url;                            // may be empty
        std::shared_ptr<engine::ui::Sprite> image;  // already loaded, may be none
        bool sdf = false;                           // draw as a distance-field image
        float scale = 1;
    };

    struct Popup {
        struct ButtonInfo {
            std::string label;  // plain text or a "t9n:" key
            std::function<void()> action;
            ImageInfo image;
            bool hasImage = false;
        };
        std::string head, body;
        ImageInfo icon;
        std::optional<std::vector<ButtonInfo>> buttons;
        std::function<void()> onAbort;
        std::function<void()> onClose;

        // The texts as shown: "t9n:" keys translated.
        std::string GetHead() const;
        std::string GetBody() const;
    };

    // The download cache of message images; none until the service makes it.
    static inline std::shared_ptr<DownloadCache> imageCache;
};

}  // namespace vg
