#include "platform/notify/LocalNotifications.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/time/WallClock.h"
#include "platform/Settings.h"
#include "engine/io/Files.h"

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
            ScheduledNotification s{n.value("id", 0), n.value("fireAtMs", int64_t{0}), n.value("title", ""),
                                    n.value("text", ""), n.value("icon", ""), std::nullopt, n.value("kind", "")};
            if (n.contains("extra") && n["extra"].is_string()) s.extra = n["extra"].get<std::string>();
            schedule.push_back(std::move(s));
        }
    }
}

void FileNotifications::Save() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& n : schedule) {
        nlohmann::json j = {{"id", n.id}, {"fireAtMs", n.fireAtMs}, {"title", n.title}, {"text", n.text}, {"icon", n.icon}, {"kind", n.kind}};
        j["extra"] = n.extra ? nlohmann::json(*n.extra) : nlohmann::json();
        list.push_back(std::move(j));
    }
    if (!file.Save({{"activityClass", activityClass}, {"notifications", list}}) && !engine::Files::IsReadOnly(file.Path()))
        engine::LogError("notifications: the schedule cannot be written");
}

void FileNotifications::SetActivityClassName(const std::string& className) {
    activityClass = className;
    Save();
}

void FileNotifications::SetNotification(int id, int64_t delayMs, const std::string& title, const std::string& text,
                                        const std::string& smallIcon, const std::optional<std::string>& extra,
                                        const std::string& kind) {
    std::erase_if(schedule, [&](const ScheduledNotification& n) { return n.id == id; });
    schedule.push_back({id, engine::WallClock::UtcNow().ToUnixMilliseconds() + std::max<int64_t>(0, delayMs), title, text,
                        smallIcon, extra, kind});
    std::stable_sort(schedule.begin(), schedule.end(), [](const auto& a, const auto& b) { return a.fireAtMs < b.fireAtMs; });
    Save();
}

void FileNotifications::Cancel(int id) {
    if (std::erase_if(schedule, [&](const ScheduledNotification& n) { return n.id == id; })) Save();
}

void FileNotifications::ClearNotifications() {
    schedule.clear();
    Save();
}

}  // namespace platform
