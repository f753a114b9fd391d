#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/event/Event.h"
#include "engine/math/Color.h"

namespace engine::ui {
struct Sprite;
}

namespace vg {

class DownloadCache;

// Talks to the player outside the screens, and runs the server's message files.
//
// The store: tray notifications by id (the tray and the home screen listen to notificationAdded
// and notificationRemoved), the popup event the HUD's dialogs show, and the banners offered to the
// end-of-run banner rotation. The game's own code fills it too (coded notifications, seasons,
// cross-promotion, bonus periods).
//
// The message files: small JSON files named by the remote values "messages" and
// "messages-global" (comma-separated, default "default") in the two folders the master
// configuration names, fetched through the cache "messages". A file applies when the app version
// lies inside its "minimum-version".."maximum-version" and its "platforms" name ours; its
// messages' actions ("Link", "Deeplink", "Notification", "Popup", "Banner", "Bonus-Period") run
// once in file order, and are revoked when the file leaves the list or its text changes (the MD5
// of the text tells). Revoking takes notifications and banners back; links, deep links, popups
// and bonus periods are not undone.
//
// Server files are not signed: they arrive over TLS from our own folders. What they can reach
// is bounded here: "res:" images only from the packaged tree (the download cache confines them),
// links only http and https (the platform opener refuses the rest), deep links only into the
// game's registered commands, texts through a formatter that never throws. A "Bonus-Period" only
// offers a time-limited multiplier the player accepts; it grants no coins or items by itself.
//
// Main thread only.
//
// Around the live content:
// - GetBanners (the shipped file offers the template "SeasonBanner") is what the end-of-run
//   banner slots read through BannerSystem::serverBanners, beside XPromo's fields.
// - The home screen counts the tray (GetNotificationsCount, notificationAdded,
//   notificationRemoved) for its button and carries its own "NotificationArea"; the start screen
//   shows the tray too.
// - BonusPeriodHandler keeps the periods "Bonus-Period" hands it; the store presents them.
// - TavrelCloudSave is complete and dormant: nothing calls Create or registers a file.
class TavrelMessages {
public:
    using Json = nlohmann::ordered_json;  // entry order matters: actions run in file order

    // Plain records, so callers can write them as braced lists.
    struct ImageInfo {
        std::string url;                            // may be empty; "res:" names a packaged image
        std::shared_ptr<engine::ui::Sprite> image;  // already loaded, may be none
        bool sdf = false;                           // draw as a distance-field image
        float scale = 1;
        engine::Color color{1, 1, 1, 1};  // tint

        // From an image object ("url", "sdf", "color", "scale"); anything else leaves it as it is.
        void Parse(const Json& value);
    };

    struct Popup {
        struct ButtonInfo {
            std::string label;  // plain text or a "t9n:" key
            std::function<void()> action;
            ImageInfo image;
            bool hasImage = false;
            engine::Color color{1, 1, 1, 1};  // kept; the dialogs do not use it
        };
        std::string head, body;
        ImageInfo icon;
        std::string templateName;  // layout name; kept, the dialogs do not use it
        std::optional<std::vector<ButtonInfo>> buttons;
        int defaultBtn = -1;  // kept, the dialogs do not use it
        std::function<void()> onAbort;
        std::function<void()> onClose;

        // The texts as shown: "t9n:" keys translated.
        std::string GetHead() const;
        std::string GetBody() const;
        // From a popup action's data; false for no object.
        bool Parse(const Json& data);
    };

    // A tray notification.
    enum class Priority { VeryLow = 0, Low = 1, Normal = 2, High = 3, VeryHigh = 4 };
    struct Notification {
        std::string id;
        std::function<void()> tapAction;
        std::function<void()> dismissAction;
        bool autoCancel = true;  // a tap also removes it
        bool persist = false;    // the player cannot close or displace it
        Priority priority = Priority::Normal;
        std::string title;  // plain text or a "t9n:" key
        std::string sub;    // the card's second line
        ImageInfo image;
        engine::Color tint{1, 1, 1, 1};  // the icon's colour; (0, 0, 0, 0) hides the card's default image
        engine::Event<> OnUpdate;  // raised when its content changed
        engine::Event<> onRemove;  // raised when it leaves the store, or a tray hides it to make room

        std::string GetTitle() const;
        std::string GetSubTitle() const;
        void OnRemove() const { onRemove.Raise(); }
        // From a notification action's data; false without a non-empty "id". Server
        // notifications have Normal priority; a flag is set when its key is present at all.
        bool Parse(const Json& data);
    };

    struct Banner {
        std::string id;
        std::string templateName;  // the banner layout the rotation looks up
        Json data;                 // the whole object, for the layout's own keys
        std::map<std::string, ImageInfo> images;
        std::map<std::string, engine::Color> colors;
        std::function<void()> action;  // run when tapped

        // False without a non-empty "id" and "template".
        bool Parse(const Json& data);
    };

    struct Action {
        using Delegate = std::function<void(const Action&, bool activate)>;
        Delegate actionDelegate;  // none for an unknown type
        std::string type;
        Json data;

        void Init(const std::string& type, const Json& data);
        void Invoke() const {
            if (actionDelegate) actionDelegate(*this, true);
        }
        void Revoke() const {
            if (actionDelegate) actionDelegate(*this, false);
        }
        // One action per entry of the object, in entry order (values that are not objects are
        // kept without a handler).
        static std::vector<Action> ParseArray(const Json& object);
        // An action object ({"Type": {...}}; the last entry counts) as a callback running it.
        static std::function<void()> ToCallback(const Json& object);
        static const std::map<std::string, Delegate>& delegateLookup();
    };

    struct Message {
        std::vector<Action> actions;
        Json data;

        static Message Parse(const Json& object);
        // None for no array; elements that are not objects are skipped.
        static std::optional<std::vector<Message>> ParseArray(const Json& array);
        void InvokeActions() const;
        void RevokeActions() const;
    };

    struct MessagesFile {
        std::string filehash;
        std::vector<Message> processedMessages;

        // Parses and filters the file, then runs its messages; a file that stops early keeps none.
        void Start(const std::string& address, const std::string& text);
        void End();
    };

    // ---- the store ----

    // A server popup to show (the HUD's dialogs show it; a null popup is ignored).
    static inline engine::Event<const Popup*> showPopup;
    static inline engine::Event<std::shared_ptr<Notification>> notificationAdded;
    static inline engine::Event<> notificationRemoved;

    // Stores under the id, replacing a held one; notificationAdded only for a new id.
    static void AddNotification(std::shared_ptr<Notification> notification);
    // Raises the notification's onRemove, forgets it, raises notificationRemoved; unknown ids
    // are ignored.
    static void RemoveNotification(const std::string& id);
    static std::shared_ptr<Notification> GetNotification(const std::string& id);
    // In the order added.
    static std::vector<std::shared_ptr<Notification>> Notifications();
    // None when nothing was ever added; highest priority first when prioritize (equal
    // priorities keep the order added).
    static std::optional<std::vector<std::shared_ptr<Notification>>> GetNotifications(bool prioritize);
    static int GetNotificationsCount();
    static void ClearNotifications() { notifications.clear(); }

    // Raises showPopup; nothing when nobody listens.
    static void ShowPopup(const Popup& popup);

    static void AddBanner(std::shared_ptr<Banner> banner);
    // Takes a banner out again (a revoked message's banner stops being offered).
    static void RemoveBanner(const std::string& id);
    static std::optional<std::vector<std::shared_ptr<Banner>>> GetBanners();

    // ---- the message files ----

    // Started once at start-up: listens to the remote values' refresh and asks for the master
    // configuration.
    static void GetMessagesFromServer();
    static void RefreshMessagesFromServer();
    static void ProcessMessage(const Message& msg) { msg.InvokeActions(); }
    static void UnProcessMessage(const Message& msg) { msg.RevokeActions(); }

    // The addresses the remote values name now (empty slots left out).
    static std::vector<std::string> MessageAddresses();
    static const std::map<std::string, MessagesFile>& ProcessedFiles() { return processedMessages; }
    // Raised with a file's address once its fetch ended and its text was handled (or not given).
    static inline engine::Event<const std::string&> onFileFetched;

    // ---- helpers ----

    // Lower-case hexadecimal MD5 of the text's UTF-8 bytes.
    static std::string GetHashFromText(const std::string& text);
    // "RRGGBB" or "RRGGBBAA", optionally after "0x"; anything else gives white.
    static engine::Color GetColorFromHex(const std::optional<std::string>& text);
    // Two to four numbers separated by points; none when it does not read. A missing part
    // counts lower than 0 (1.2 < 1.2.0).
    static std::optional<std::vector<int>> ParseVersion(const std::string& text);
    static int CompareVersions(const std::vector<int>& a, const std::vector<int>& b);
    // Whether a file's "minimum-version", "maximum-version" and "platforms" let it apply here.
    static bool PassesFilters(const Json& file, const std::string& appVersion, const std::string& platform);

    // The download cache of message images (made on first use of the service).
    static inline std::shared_ptr<DownloadCache> imageCache;
    static DownloadCache& ImageCache();

    static inline std::string localFolderUri, globalFolderUri;

    // Forgets every notification, banner, processed file, listener and cache (tests).
    static void ResetForTests();

private:
    static void HandleFetchedFile(const std::string& address, const std::optional<std::string>& text);

    static inline std::vector<std::shared_ptr<Notification>> notifications;  // in the order added
    static inline bool notificationsEverAdded = false;
    static inline std::vector<std::shared_ptr<Banner>> banners;
    static inline bool bannersEverAdded = false;
    static inline std::shared_ptr<DownloadCache> cache;  // "messages"
    static inline std::map<std::string, MessagesFile> processedMessages;
    static inline bool listening = false;
    static inline std::shared_ptr<int> generation = std::make_shared<int>(0);
};

}  // namespace vg
