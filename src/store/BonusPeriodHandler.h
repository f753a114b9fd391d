#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/event/Event.h"
#include "engine/time/DateTime.h"
#include "services/TavrelMessages.h"

namespace vg {

// Server-driven bonus periods (double coins, double distance): a message item with the action
// "Bonus-Period" describes a window, its tray notification and its popup. The handler parses and
// stores periods by id and runs their life: active inside the window on the server clock, the
// popup shown once, the notification in the tray while active, and the save record told when a
// period the player accepted starts or ends. The player's answer outlives the process in the
// preference "offer.period.<id>": -1 none, 0 popup seen, 1 accepted.
//
// The run manager presents them: loading the save sets onShowDialog (the message dialog of the
// screen in front), and the game scene processes every stored period once a second.
class BonusPeriodHandler {
public:
    struct BonusPeriod {
        static constexpr int kHandlerVersionMajor = 1, kHandlerVersionMinor = 0;

        std::string id;
        std::string type;  // "coins", "miles" or "coins+miles"
        engine::DateTime start = engine::DateTime::MinValue();
        engine::DateTime end = engine::DateTime::MaxValue();
        std::map<std::string, std::string> data;
        bool active = false;
        bool thisGame = false;
        std::shared_ptr<TavrelMessages::Notification> notification;
        std::shared_ptr<TavrelMessages::Popup> popup;

        // Builds a period from a message item; none when the item is not whole (no id, no type,
        // no or a too new version, a version or date that cannot be read).
        static std::optional<BonusPeriod> FromItem(const std::map<std::string, std::string>& item);

        // Updates `active` from the server clock; true when it changed.
        bool Process();
        void EnableNotification(bool value) const;
        // Hands the popup to onShowDialog; false when no dialog hook is set.
        bool ShowPopup() const;
        void SetInactive() { active = false; }
    };

    static inline engine::Event<const BonusPeriod&> onProcess;
    static inline engine::Event<const BonusPeriod&> onActivated;
    static inline engine::Event<const BonusPeriod&> onDeactivated;
    static inline std::function<void(std::shared_ptr<TavrelMessages::Popup>)> onShowDialog;

    static inline std::map<std::string, BonusPeriod> periods;

    static constexpr const char* kPrefPrefix = "offer.period.";

    // Parses a "Bonus-Period" item and stores it under its id (replacing one with the same id);
    // false when the item was ignored.
    static bool ParseBonus(const std::map<std::string, std::string>& data);
    // The player accepted the period.
    static void ActivateBonus(const std::string& id);
    // The processing step of one stored period (by id); nothing for an unknown id.
    static void Process(const std::string& id, bool force);
    // The stored answer for a period.
    static int StoredAnswer(const std::string& id);

    // Reads a window date as the server writes it: day before month ("en-AU"), with or without
    // a time, or an ISO 8601 text. Times without a zone are server (UTC) times.
    static std::optional<engine::DateTime> ParseDate(const std::string& text);
    // "1.0", "0.9.3": two to four dot-separated whole numbers; true when not above the handler's.
    static std::optional<bool> VersionSupported(const std::string& text);

    static void ResetForTests() {
        periods.clear();
        onShowDialog = nullptr;
    }
};

}  // namespace vg
