#pragma once

#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/time/DateTime.h"

namespace vg {

// Schedules the app's local notifications through the native notifier: whatever was scheduled
// is cleared when the app goes to the background or quits and the reminders are scheduled anew;
// returning clears them. At most 9 notifications are handed over between two resets.
class LocalNotificationsService : public engine::Component {
public:
    static void Describe(engine::Fields<LocalNotificationsService>&) {}

    struct LocalPushNotification {
        bool hasAction = false;
        std::string alertAction;
        std::string alertBody;
        engine::DateTime fireDate;
        std::string soundName;
    };
    static inline std::string defaultSoundName;
    static constexpr int MAX_NOTIFICATIONS = 9;

    void InitJavaObject();
    void ClearLocalNotifications();
    void SetLocalNotifications();
    void RegisterForNotifications() {}
    void CreateGiftNotification(engine::TimeSpan timeTillGift, const std::string& msg, const std::string& action);
    void CreateRetentionNotifications(const std::vector<int>& daysToRetain, const std::vector<std::string>& messages);
    void CreateRetentionNotifications(const std::vector<int>& daysToRetain, const std::string& message);
    void ScheduleLocalNotification(const LocalPushNotification& notification);

    int NotificationsCount() const { return notificationsCount; }

protected:
    // The reminders of the game; the base only resets the count.
    virtual void CreateLocalNotifications() { notificationsCount = 0; }
    void Start() override { InitJavaObject(); }
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

    int notificationsCount = 0;

private:
    bool notifierReady = false;
};

// The game's reminders: come back after 5, 10, 15 and 30 days, and the end of a vehicle trial.
class GruvelLocalNotificationsService : public LocalNotificationsService {
public:
    static void Describe(engine::Fields<GruvelLocalNotificationsService>&) {}
    // Adds the service to the app root unless it is there.
    static void Create();
    static GruvelLocalNotificationsService* instance() { return published.Get(); }

    static constexpr int RETENTION_DAYS[4] = {5, 10, 15, 30};

    // One reminder `remainingMinutes` before a trial of `totalMinutes` ends (nothing when the
    // trial is shorter than that).
    void CreateTrialExpireNotification(int totalMinutes, int remainingMinutes);

protected:
    void CreateLocalNotifications() override;

private:
    void Awake() override;
    void OnDestroy() override;
    static inline engine::Ref<GruvelLocalNotificationsService> published;
};

}  // namespace vg
