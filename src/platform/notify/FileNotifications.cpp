#include "platform/notify/LocalNotifications.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/time/WallClock.h"
#include "platform/Settings.h"

namespace platform {

std::shared_ptr<LocalNotifications> LocalNotifications::MakeLocal() { return std::make_shared<FileNotifications>(); }

FileNotifications::FileNotifications()
    : file(DataFile(Settings::String("/notifications/scheduleFile", "notifications.json"))) {
    auto loaded = file.Load();
    if (!loaded.ok) problem = loaded.problem;
    activityClass = loaded.doc.value("activityClass", "");
    if (loaded.doc.contains("notifications") && loaded.doc["notifications"].is_array()) {
        for (const auto& n : loaded.doc["notifications"]) {
            if (!n.is_object()) continue;
            schedule.push_back({n.value("id", 0), n.value("fireAtMs", int64_t{0}), n.value("title", ""), n.value("text", ""),
                                n.value("icon", ""), n.value("channel", "")});
        }
    }
}

void FileNotifications::Save() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& n : schedule)
        list.push_back({{"id", n.id}, {"fireAtMs", n.fireAtMs}, {"title", n.title}, {"text", n.text}, {"icon", n.icon}, {"channel", n.channel}});
    if (!file.Save({{"activityClass", activityClass}, {"notifications", list}}))
        engine::LogError("notifications: the schedule cannot be written");
}

void FileNotifications::SetActivityClass(const std::string& className) {
    activityClass = className;
    Save();
}

void FileNotifications::SetNotification(int id, int64_t delayMs, const std::string& title, const std::string& text,
                                        const std::string& icon, const std::string& channel) {
    std::erase_if(schedule, [&](const ScheduledNotification& n) { return n.id == id; });
    schedule.push_back({id, engine::WallClock::UtcNow().ToUnixMilliseconds() + std::max<int64_t>(0, delayMs), title, text, icon, channel});
    std::stable_sort(schedule.begin(), schedule.end(), [](const auto& a, const auto& b) { return a.fireAtMs < b.fireAtMs; });
    Save();
}

void FileNotifications::Cancel(int id) {
    if (std::erase_if(schedule, [&](const ScheduledNotification& n) { return n.id == id; })) Save();
}

void FileNotifications::ClearAll() {
    schedule.clear();
    Save();
}

}  // namespace platform
