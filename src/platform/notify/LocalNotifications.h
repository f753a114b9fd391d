#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/JsonFile.h"

namespace platform {

struct ScheduledNotification {
    int id = 0;
    int64_t fireAtMs = 0;  // Unix milliseconds, UTC
    std::string title;
    std::string text;
    std::string icon;       // the small icon's resource name
    std::optional<std::string> extra;  // the notifier's sixth argument, usually unset
    std::string kind;       // the seventh, "Notification"
};

// The app's native notifier: local notifications by id, each replacing an earlier one with the
// same id. Calls are synchronous, on the main thread.
class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;
    static std::shared_ptr<LocalNotifications> MakeLocal();

    virtual void SetActivityClassName(const std::string& className) = 0;  // the activity a tap opens
    virtual void SetNotification(int id, int64_t delayMs, const std::string& title, const std::string& text,
                                 const std::string& smallIcon, const std::optional<std::string>& extra = std::nullopt,
                                 const std::string& kind = "Notification") = 0;
    virtual void Cancel(int id) = 0;
    virtual void ClearNotifications() = 0;
    virtual const std::string& ActivityClassName() const = 0;
    virtual std::vector<ScheduledNotification> Scheduled() const = 0;
};

// Keeps the schedule in the file "/notifications/scheduleFile" of the data folder.
class FileNotifications : public LocalNotifications {
public:
    FileNotifications();
    void SetActivityClassName(const std::string& className) override;
    void SetNotification(int id, int64_t delayMs, const std::string& title, const std::string& text,
                         const std::string& smallIcon, const std::optional<std::string>& extra,
                         const std::string& kind) override;
    void Cancel(int id) override;
    void ClearNotifications() override;
    const std::string& ActivityClassName() const override { return activityClass; }
    std::vector<ScheduledNotification> Scheduled() const override { return schedule; }
    const std::string& Problem() const { return problem; }
    const std::string& FilePath() const { return file.Path(); }

private:
    void Save();
    JsonFile file;
    std::string activityClass;
    std::vector<ScheduledNotification> schedule;
    std::string problem;
};

}  // namespace platform
