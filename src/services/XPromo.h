#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/event/Event.h"
#include "engine/time/DateTime.h"
#include "services/TavrelMessages.h"

namespace engine::ui {
struct Sprite;
}

namespace vg {

class DownloadCache;

// Cross-promotion of another of our games. The master configuration's "xpromoconfig" names a
// file whose "ANDROID" entry describes the game; once read (and its icon fetched) a tray
// notification invites the player, and its tap opens a popup leading to the game's store page,
// or before the release date only announcing it. The end-of-run banners read the same fields.
//
// The store address goes through the platform opener, which takes only http and https; the body
// patterns are formatted by a formatter that leaves a bad placeholder as written.
class XPromo {
public:
    static constexpr const char* NOTIFICATION_ID = "PLAY_XPROMO";

    std::string url;           // the promoted game's store page
    std::string game;          // its display name
    std::string analyticsTag;  // label of the analytics event
    std::string iconURL;
    std::string promoImageURL;
    engine::DateTime availableDate = engine::DateTime(engine::DateTime::kUnixEpochTicks, engine::DateTimeKind::Utc);
    std::string availableMsg = "XXX";
    std::string unavailableMsg = "XXX";
    bool loaded = false;
    std::shared_ptr<engine::ui::Sprite> xPromoSprite;
    engine::Event<> onUpdatedInfo;  // raised when the entry was read and again when the icon came

    // The one promotion; made on first use, which starts reading the file.
    static XPromo& instance();

    void Load();
    // Reads a promotion entry; a version above 1 or a missing required key leaves it unloaded.
    void Set(const nlohmann::json& entry);
    // Released: no date, or the date (midnight UTC) has passed. Compared in UTC.
    bool available() const;
    const std::string& bodyMsg() const { return available() ? availableMsg : unavailableMsg; }

    static void SetupXPromoNotification();
    static void RefreshXPromoNotification();
    void FillNotification(TavrelMessages::Notification& note) const;
    // The popup the notification's tap shows.
    TavrelMessages::Popup MakePopup() const;

    static inline std::shared_ptr<TavrelMessages::Notification> xpromoNotification;

    static void ResetForTests();

private:
    XPromo();
    DownloadCache& Cache();
    std::shared_ptr<DownloadCache> cache;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    static inline bool subscribed = false;
};

}  // namespace vg
