/*
 * Keeps the notification schedule in memory and mirrors it to a JSON file. The constructor fills
 * the members from the file; after that a change edits the vector first and then calls Save, which
 * queues the whole schedule as the new file content, so the getters answer from memory. Entries
 * leave only by replacement, Cancel or ClearNotifications; one whose time has passed stays in the
 * list.
 */
#include "platform/notify/LocalNotifications.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/OnceWarning.h"
#include "engine/time/WallClock.h"
#include "platform/Settings.h"
#include "engine/io/Files.h"
#include "engine/io/JsonRead.h"

namespace platform {

std::shared_ptr<LocalNotifications> LocalNotifications::MakeLocal() { return std::make_shared<FileNotifications>(); }

FileNotifications::FileNotifications()
    : file(DataFile(Settings::String("/notifications/scheduleFile", "notifications.json"))) {
    const std::string path = file.Path();
    // One reader serves twice: as the check that Load runs on a document, with throwaway targets,
    // and then to fill the members. It returns the error text so that Load can judge the document
    // by it.
    auto read = [&path](const nlohmann::json& doc, std::string& activity, std::vector<ScheduledNotification>& into) {
        engine::JsonMembers m(doc, path);
        m.Read("activityClass", activity);
        if (const auto* list = m.Array("notifications")) {
            for (const auto& n : *list) {
                if (!n.is_object()) continue;
                engine::JsonMembers e(n, path);
                ScheduledNotification s{e.Get("id", 0),        e.Get("fireAtMs", int64_t{0}), e.Get("title", ""),
                                        e.Get("text", ""),     e.Get("icon", ""),             std::nullopt,
                                        e.Get("kind", "")};
                std::string extra;
                // Save writes null for an unset extra, so null and a missing key both leave it
                // unset, while an empty string remains a set value.
                if (e.Has("extra") && !n["extra"].is_null() && e.Read("extra", extra)) s.extra = extra;
                if (!e.Ok()) {
                    // The first bad entry ends the list; those before it are already in `into`.
                    m.Fail("notifications", "holds a bad entry (" + e.Error() + ")");
                    break;
                }
                into.push_back(std::move(s));
            }
        }
        return m.Error();
    };
    auto loaded = file.Load([&read](const nlohmann::json& doc) {
        std::string activity;
        std::vector<ScheduledNotification> list;
        return read(doc, activity, list);
    });
    if (!loaded.ok) problem = loaded.problem;
    read(loaded.doc, activityClass, schedule);
}

void FileNotifications::Save() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& n : schedule) {
        nlohmann::json j = {{"id", n.id}, {"fireAtMs", n.fireAtMs}, {"title", n.title}, {"text", n.text}, {"icon", n.icon}, {"kind", n.kind}};
        j["extra"] = n.extra ? nlohmann::json(*n.extra) : nlohmann::json();
        list.push_back(std::move(j));
    }
    // On the background writer: a launch schedules several reminders in a row, and each save
    // made durable on the main thread held the frame up by milliseconds. The last one asked is
    // the file's content, a quit waits for it, and reading the file back waits for it too.
    // Said once (every schedule change saves); a read-only folder was said at start.
    file.SaveInBackground({{"activityClass", activityClass}, {"notifications", list}}, [path = file.Path()](bool saved) {
        // The callback holds a copy of the path and not `this`, so it needs nothing from the
        // object when the write ends.
        static engine::OnceWarning writeWarning;
        if (!saved && !engine::Files::IsReadOnly(path))
            writeWarning.Failed("notifications: the schedule cannot be written; it is kept in memory");
    });
}

void FileNotifications::SetActivityClassName(const std::string& className) {
    activityClass = className;
    Save();
}

void FileNotifications::SetNotification(int id, int64_t delayMs, const std::string& title, const std::string& text,
                                        const std::string& smallIcon, const std::optional<std::string>& extra,
                                        const std::string& kind) {
    // Dropping the old entry first keeps ids unique: setting id 7 twice leaves only the second.
    std::erase_if(schedule, [&](const ScheduledNotification& n) { return n.id == id; });
    // A negative delay counts as zero: at 1000000 ms a delay of -5000 gives 1000000, and 2500
    // gives 1002500.
    schedule.push_back({id, engine::WallClock::UtcNow().ToUnixMilliseconds() + std::max<int64_t>(0, delayMs), title, text,
                        smallIcon, extra, kind});
    // Stable, so entries due at the same millisecond stay in the order they were set.
    std::stable_sort(schedule.begin(), schedule.end(), [](const auto& a, const auto& b) { return a.fireAtMs < b.fireAtMs; });
    Save();
}

void FileNotifications::Cancel(int id) {
    // erase_if returns how many it removed, so an unknown id causes no write.
    if (std::erase_if(schedule, [&](const ScheduledNotification& n) { return n.id == id; })) Save();
}

void FileNotifications::ClearNotifications() {
    schedule.clear();
    Save();
}

}  // namespace platform
