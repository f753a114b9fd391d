#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/math/Color.h"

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

    // A tray notification.
    enum class Priority { VeryLow = 0, Low = 1, Normal = 2, High = 3, VeryHigh = 4 };
    struct Notification {
        std::string id;
        std::function<void()> tapAction;
        std::function<void()> dismissAction;
        bool autoCancel = true;
        bool persist = false;
        Priority priority = Priority::Normal;
        std::string title;  // plain text or a "t9n:" key
        std::string sub;
        ImageInfo image;
        engine::Color tint{1, 1, 1, 1};
        engine::Event<> OnUpdate;  // raised when its texts change
    };

    // A server popup to show (the HUD's dialogs show it; a null popup is ignored).
    static inline engine::Event<const Popup*> showPopup;

    // The tray's store by id: adding under a held id replaces the held notification.
    static void AddNotification(std::shared_ptr<Notification> notification);
    static void RemoveNotification(const std::string& id);
    static std::shared_ptr<Notification> GetNotification(const std::string& id);
    static std::vector<std::shared_ptr<Notification>> Notifications();
    static void ClearNotifications() { notifications.clear(); }
    static int GetNotificationsCount() { return static_cast<int>(notifications.size()); }
    // A notification with a new id arrived; one left the store.
    static inline engine::Event<const std::shared_ptr<Notification>&> notificationAdded;
    static inline engine::Event<> notificationRemoved;

    // Fetches the server's message files. Open seam: the runner comes with the messages work;
    // nothing is fetched yet.
    static void GetMessagesFromServer() {}

    // The download cache of message images; none until the service makes it.
    static inline std::shared_ptr<DownloadCache> imageCache;

private:
    static inline std::vector<std::shared_ptr<Notification>> notifications;  // in the order added
};

}  // namespace vg
