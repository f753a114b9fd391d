/*
 * Turns server items into timed bonus periods and moves each through its life. ParseBonus has
 * FromItem check an item and build its notification and popup, then stores the period by id. The
 * static Process updates the period from the server clock and, on a change or when forced, acts on
 * the answer kept in the preferences: it shows the popup, announces activation, or announces the
 * end and clears the answer. The popup's button stores acceptance and forces another Process,
 * which closes the loop.
 */
#include "store/BonusPeriodHandler.h"

#include <charconv>
#include <vector>

#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/prefs/Prefs.h"
#include "platform/Settings.h"

namespace vg {

namespace {

// A missing key reads as empty text; where the difference matters, Has is asked first.
std::string Value(const std::map<std::string, std::string>& data, const char* key) {
    auto it = data.find(key);
    return it == data.end() ? std::string() : it->second;
}

bool Has(const std::map<std::string, std::string>& data, const char* key) { return data.count(key) != 0; }

std::string PrefKey(const std::string& id) { return std::string(BonusPeriodHandler::kPrefPrefix) + id; }

}  // namespace

// Tells three cases apart: no value for text that is not a version, false for a version that is
// too new, true otherwise. "0.9.3" gives the parts 0, 9 and 3 and is accepted at once because 0 is
// below the major version 1.
std::optional<bool> BonusPeriodHandler::VersionSupported(const std::string& text) {
    std::vector<int> parts;
    size_t begin = 0;
    // The comparison includes the end of the text, so empty text and a trailing dot as in "1."
    // reach the empty-part test and are rejected.
    while (begin <= text.size()) {
        size_t dot = text.find('.', begin);
        size_t stop = dot == std::string::npos ? text.size() : dot;
        if (stop == begin) return std::nullopt;
        int value = 0;
        auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + stop, value);
        // The whole part must be consumed, so "1a" fails, as do negative numbers and those too
        // large for an int.
        if (ec != std::errc() || ptr != text.data() + stop || value < 0) return std::nullopt;
        parts.push_back(value);
        if (dot == std::string::npos) break;
        begin = dot + 1;
    }
    if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
    if (parts[0] != BonusPeriod::kHandlerVersionMajor) return parts[0] < BonusPeriod::kHandlerVersionMajor;
    if (parts[1] != BonusPeriod::kHandlerVersionMinor) return parts[1] < BonusPeriod::kHandlerVersionMinor;
    for (size_t i = 2; i < parts.size(); ++i)
        if (parts[i] != 0) return false;  // 1.0.1 is newer than 1.0
    return true;
}

std::optional<engine::DateTime> BonusPeriodHandler::ParseDate(const std::string& text) {
    static const char* const patterns[] = {"d/M/yyyy H:mm:ss", "d/M/yyyy h:mm:ss tt", "d/M/yyyy H:mm",
                                           "d/M/yyyy h:mm tt",  "d/M/yyyy",            "yyyy-MM-ddTHH:mm:ss"};
    for (const char* pattern : patterns) {
        // The first pattern that fits wins, so "3/4/2024" is 3 April. The clock time is only
        // labelled as UTC, not shifted.
        if (auto date = engine::DateTime::ParseExact(text, pattern)) return date->WithKind(engine::DateTimeKind::Utc);
    }
    // ISO text that no pattern took may carry its own offset, so here the time is converted to
    // UTC.
    if (auto date = engine::DateTime::ParseIso8601(text)) return date->ToUtc();
    return std::nullopt;
}

std::optional<BonusPeriodHandler::BonusPeriod> BonusPeriodHandler::BonusPeriod::FromItem(
    const std::map<std::string, std::string>& item) {
    BonusPeriod period;
    period.data = item;
    if (!Has(item, "version")) return std::nullopt;
    std::optional<bool> supported = VersionSupported(Value(item, "version"));
    if (!supported || !*supported) return std::nullopt;
    // An absent bound keeps the widest default and leaves the window open on that side, but a
    // bound that is present and unreadable rejects the item.
    if (Has(item, "time-start")) {
        auto start = ParseDate(Value(item, "time-start"));
        if (!start) return std::nullopt;
        period.start = *start;
    }
    if (Has(item, "time-end")) {
        auto end = ParseDate(Value(item, "time-end"));
        if (!end) return std::nullopt;
        period.end = *end;
    }
    if (!Has(item, "type")) return std::nullopt;
    period.type = Value(item, "type");
    if (!Has(item, "id") || Value(item, "id").empty()) return std::nullopt;
    std::string id = Value(item, "id");
    period.thisGame = Has(item, "product-bundle") && Value(item, "product-bundle") == platform::Settings::String("/packageId");

    // The tray notification: a tap shows the period's popup.
    auto notification = std::make_shared<TavrelMessages::Notification>();
    notification->priority = TavrelMessages::Priority::High;
    notification->persist = true;
    notification->autoCancel = false;
    notification->id = Value(item, "title");
    notification->title = Value(item, "title");
    notification->sub = Has(item, "subtitle") ? Value(item, "subtitle") : "t9n:notification.expand";
    notification->image.url = Value(item, "url");
    notification->image.sdf = true;
    notification->tint = engine::Color{0, 0, 1, 1};
    // The large picture replaces the address set above and is not drawn as an SDF image.
    if (Has(item, "image-lrg")) {
        notification->image.url = Value(item, "image-lrg");
        notification->image.sdf = false;
    }
    // Captures the id and looks the period up at the tap, because the local period is moved into
    // the map and its entry may be replaced later.
    notification->tapAction = [id] {
        auto it = periods.find(id);
        if (it != periods.end()) it->second.ShowPopup();
    };

    auto popup = std::make_shared<TavrelMessages::Popup>();
    popup->head = Value(item, "header");
    popup->body = Value(item, "body");
    popup->icon.url = Has(item, "image-lrg") ? Value(item, "image-lrg") : Value(item, "image");
    popup->icon.scale = 1;
    std::vector<TavrelMessages::Popup::ButtonInfo> buttons(1);
    if (period.thisGame) {
        buttons[0].label = Translation::Get("popup.okay");
        buttons[0].action = [id] {
            // The acceptance is stored first, then processing is forced: `active` has usually not
            // changed at this moment, and without force onActivated would not be raised.
            ActivateBonus(id);
            BonusPeriodHandler::Process(id, true);
        };
    } else {
        // A period for another game gets a button with a label and no action, so it cannot be
        // accepted here.
        buttons[0].label = Translation::Get("startscreen.xPromotion.no");
    }
    popup->buttons = std::move(buttons);

    period.notification = std::move(notification);
    period.popup = std::move(popup);
    period.id = std::move(id);
    return period;
}

bool BonusPeriodHandler::BonusPeriod::Process() {
    engine::DateTime now = GameData::ServerTime();
    bool was = active;
    // Both ends are exclusive: for a window from 10:00 to 12:00, the period is inactive at exactly
    // 10:00 and at exactly 12:00.
    if (now > start) active = now < end;
    else active = false;
    return was != active;
}

void BonusPeriodHandler::BonusPeriod::EnableNotification(bool value) const {
    if (!notification) return;
    if (value) TavrelMessages::AddNotification(notification);
    else TavrelMessages::RemoveNotification(notification->id);
}

bool BonusPeriodHandler::BonusPeriod::ShowPopup() const {
    if (!onShowDialog || !popup) return false;
    onShowDialog(popup);
    return true;
}

bool BonusPeriodHandler::ParseBonus(const std::map<std::string, std::string>& data) {
    std::optional<BonusPeriod> period = BonusPeriod::FromItem(data);
    if (!period) return false;
    std::string id = period->id;
    // A replacement starts inactive, so its next Process inside the window counts as a change. The
    // stored answer survives: an accepted period is announced again, and a popup already seen is
    // not repeated.
    periods.insert_or_assign(id, std::move(*period));
    return true;
}

void BonusPeriodHandler::ActivateBonus(const std::string& id) { engine::Prefs::SetInt(PrefKey(id), 1); }

int BonusPeriodHandler::StoredAnswer(const std::string& id) { return engine::Prefs::GetInt(PrefKey(id), -1); }

void BonusPeriodHandler::Process(const std::string& id, bool force) {
    auto it = periods.find(id);
    if (it == periods.end()) return;
    BonusPeriod& period = it->second;
    bool changed = period.Process();
    // With nothing new, listeners of onProcess still hear of the period, but the tray, popup and
    // answer are left alone.
    if (!force && !changed) {
        onProcess.Raise(period);
        return;
    }
    int answer = StoredAnswer(id);
    period.EnableNotification(period.active);
    if (!period.active) {
        onDeactivated.Raise(period);
        // Forgets the answer once the period is inactive, so a later window under the same id asks
        // again.
        engine::Prefs::SetInt(PrefKey(id), -1);
    } else if (answer == -1) {
        // Only a popup that was handed over counts as seen. Without a dialog hook the period is
        // set inactive again, so the next Process sees a change and makes another attempt.
        if (period.ShowPopup()) engine::Prefs::SetInt(PrefKey(id), 0);
        else period.SetInactive();
    } else if (answer == 1) {
        onActivated.Raise(period);
    }
    onProcess.Raise(period);
}

}  // namespace vg
