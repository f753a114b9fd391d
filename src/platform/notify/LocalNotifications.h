#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/JsonFile.h"

namespace platform {

struct ScheduledNotification {
    int id = 0;
    int64_t fireAtMs = 0;  // Unix milliseconds, UTC
    std::string title;
    std::string text;
    std::string icon;
    std::string channel;
};

// The app's native notifier: local notifications by id, each replacing an earlier one with the
// same id.
class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;
    static std::shared_ptr<LocalNotifications> MakeLocal();

    virtual void SetActivityClass(const std::string& className) = 0;
    virtual void SetNotification(int id, int64_t delayMs, const std::string& title, const std::string& text,
                                 const std::string& icon, const std::string& channel = "Notification") = 0;
    virtual void Cancel(int id) = 0;
    virtual void ClearAll() = 0;
    virtual std::vector<ScheduledNotification> Scheduled() const = 0;
};

// Keeps the schedule in the file "/notifications/scheduleFile" of the data folder.
class FileNotifications : public LocalNotifications {
public:
    FileNotifications();
    void SetActivityClass(const std::string& className) override;
    void SetNotification(int id, int64_t delayMs, const std::string& title, const std::string& text,
                         const std::string& icon, const std::string& channel) override;
    void Cancel(int id) override;
    void ClearAll() override;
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
