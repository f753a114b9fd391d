/*
 * Reads a promotion entry through two chained fetches and presents it as a tray notification with
 * a popup. Creating the single instance starts the chain: configuration, promotion file, Set, then
 * the icon. Set raises onUpdatedInfo, and the listener installed by SetupXPromoNotification
 * answers by creating or refilling the notification. The popup is built from the current fields
 * when the notification is tapped.
 */
#include "services/XPromo.h"

#include "core/DownloadCache.h"
#include "core/RootPlatform.h"
#include "core/Translation.h"
#include "engine/time/WallClock.h"
#include "services/Analytics.h"
#include "services/CloudConfig.h"
#include "ui/DynamicDialog.h"

namespace vg {

namespace {

// Gives access to the holder without creating the promotion, which instance() would do.
std::unique_ptr<XPromo>& Slot() {
    static std::unique_ptr<XPromo> slot;
    return slot;
}

std::string Text(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "dd MMMM yyyy" in the player's language.
std::string LongDate(engine::DateTime date) {
    // Two digits with a leading zero: the fifth of March 2024 reads "05 March 2024" in English.
    char day[8];
    std::snprintf(day, sizeof day, "%02d", date.Day());
    std::string language = Translation::instance().Language;
    return std::string(day) + " " + std::string(engine::DateTime::MonthName(date.Month(), language)) + " " +
           std::to_string(date.Year());
}

}  // namespace

XPromo::XPromo() = default;

XPromo& XPromo::instance() {
    auto& slot = Slot();
    if (!slot) {
        // The slot is filled before Load runs, so a callback that calls instance() during loading
        // finds this object instead of making another.
        slot.reset(new XPromo());
        slot->Cache();
        slot->Load();
    }
    return *slot;
}

DownloadCache& XPromo::Cache() {
    if (!cache) cache = std::make_shared<DownloadCache>("xpromo", true, 0, false);
    return *cache;
}

void XPromo::Load() {
    // The callbacks capture a raw this. The weak reference expires with the object's alive member,
    // so they must test it before touching any field.
    std::weak_ptr<int> live = alive;
    CloudConfig::GetCurrent([this, live](std::shared_ptr<const CloudConfig> config) {
        if (live.expired() || !config || !config->xpromoconfigUri || config->xpromoconfigUri->empty()) return;
        Cache().FetchText(*config->xpromoconfigUri, [this, live](std::optional<std::string> text) {
            if (live.expired() || !text) return;
            // With exceptions turned off, malformed text yields a discarded value, which the next
            // line rejects.
            auto doc = nlohmann::json::parse(*text, nullptr, false);
            if (doc.is_discarded() || !doc.is_object()) return;
            auto entry = doc.find("ANDROID");
            if (entry != doc.end() && entry->is_object()) Set(*entry);
        });
    });
}

void XPromo::Set(const nlohmann::json& entry) {
    auto version = entry.find("version");
    // Stops before any field changes. Version 1, a missing version or one that is not a number
    // continues; 1.5 or 2 does not.
    if (version != entry.end() && version->is_number() && version->get<double>() > 1) return;
    url = Text(entry, "url");
    game = Text(entry, "game_name");
    analyticsTag = Text(entry, "analytics_tag");
    iconURL = Text(entry, "icon_url");
    promoImageURL = Text(entry, "promo_image_url");
    // The epoch stands for "no date" and remains when the text is missing or does not parse;
    // available() tests for this exact value.
    availableDate = engine::DateTime(engine::DateTime::kUnixEpochTicks, engine::DateTimeKind::Utc);
    if (auto date = engine::DateTime::ParseExact(Text(entry, "available_date"), "yyyy-MM-dd"))
        availableDate = date->WithKind(engine::DateTimeKind::Utc);
    availableMsg = entry.contains("available_msg") ? Text(entry, "available_msg") : "XXX";
    unavailableMsg = entry.contains("unavailable_msg") ? Text(entry, "unavailable_msg") : "XXX";
    // A common text overrides both specific ones, even when it is empty or not a string.
    if (entry.contains("body_msg")) availableMsg = unavailableMsg = Text(entry, "body_msg");
    if (url.empty() || game.empty() || analyticsTag.empty() || iconURL.empty()) return;

    // On a first read loaded is still false here, so RefreshXPromoNotification returns early; a
    // raise after loaded is set can add the notification.
    onUpdatedInfo.Raise();
    std::weak_ptr<int> live = alive;
    Cache().FetchSprite(iconURL, [this, live](std::shared_ptr<CacheSprite> sprite) {
        if (live.expired()) return;
        xPromoSprite = DynamicDialog::FromCache(sprite);
        onUpdatedInfo.Raise();
    });
    loaded = true;
}

bool XPromo::available() const {
    if (availableDate.Ticks() == engine::DateTime::kUnixEpochTicks) return true;
    return availableDate < engine::WallClock::UtcNow();
}

void XPromo::SetupXPromoNotification() {
    XPromo& promo = instance();
    // The listeners are permanent, so a second setup call must not add them again.
    if (!subscribed) {
        subscribed = true;
        promo.onUpdatedInfo.SubscribeForever([] { RefreshXPromoNotification(); });
        Translation::onUpdateTranslationTable.SubscribeForever([] {
            // After the slot has been emptied, a language change must not create a new promotion
            // and start its fetches.
            if (Slot()) RefreshXPromoNotification();
        });
    }
    // Covers a promotion that finished loading before the listener existed.
    RefreshXPromoNotification();
}

void XPromo::RefreshXPromoNotification() {
    XPromo& promo = instance();
    if (!promo.loaded) return;
    // The same object is refilled for as long as it is held here, even after it has left the tray,
    // so a refresh does not bring back a removed notification.
    if (xpromoNotification) {
        promo.FillNotification(*xpromoNotification);
        xpromoNotification->OnUpdate();
        return;
    }
    auto note = std::make_shared<TavrelMessages::Notification>();
    promo.FillNotification(*note);
    TavrelMessages::AddNotification(note);
    xpromoNotification = note;
}

TavrelMessages::Popup XPromo::MakePopup() const {
    TavrelMessages::Popup popup;
    popup.head = game;
    // The pattern receives the game's name first, then "Now" or the written release date.
    popup.body = Translation::Format(bodyMsg(), game, available() ? std::string("Now") : LongDate(availableDate));
    popup.icon.url = promoImageURL.empty() ? iconURL : promoImageURL;
    popup.icon.sdf = false;
    popup.icon.scale = 1;
    std::vector<TavrelMessages::Popup::ButtonInfo> buttons;
    if (available()) {
        // The buttons own copies of these texts, so an open popup does not depend on later changes
        // to the promotion's fields.
        std::string tag = analyticsTag, address = url;
        buttons.push_back({Translation::Get("startscreen.xPromotion.no"), [tag] { Analytics::NotificationOffer(tag, false); }, {}, false});
        buttons.push_back({Translation::Get("startscreen.xPromotion.yes"),
                           [tag, address] {
                               Analytics::NotificationOffer(tag, true);
                               RootPlatform::Current().OpenURL(address);
                           },
                           {},
                           false});
    } else {
        // Before release the single button has no action, so the store address is not offered.
        buttons.push_back({Translation::Get("popup.okay"), nullptr, {}, false});
    }
    popup.buttons = std::move(buttons);
    return popup;
}

void XPromo::FillNotification(TavrelMessages::Notification& note) const {
    note.id = NOTIFICATION_ID;
    note.title = game;
    note.sub = "t9n:notification.expand";
    note.image = TavrelMessages::ImageInfo{iconURL, xPromoSprite, false, 1, engine::Color::White()};
    note.tint = engine::Color::White();
    note.persist = false;
    note.priority = TavrelMessages::Priority::Normal;
    // Building the popup at tap time lets a notification created before the release date show the
    // store buttons once that date has passed.
    note.tapAction = [] { TavrelMessages::ShowPopup(instance().MakePopup()); };
}

void XPromo::ResetForTests() {
    // Destroying the object also expires alive, which turns its pending fetch callbacks into
    // no-ops.
    Slot().reset();
    xpromoNotification.reset();
    subscribed = false;
}

}  // namespace vg
