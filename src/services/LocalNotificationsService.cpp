/*
 * Turns the game's reminder texts into delayed requests to the native notifier. Pausing or
 * quitting runs SetLocalNotifications, which clears the old requests and calls the virtual
 * CreateLocalNotifications, and coming back only clears. The create methods build a notification
 * with an absolute fire date, and ScheduleLocalNotification turns that date into a delay and takes
 * the next id from the shared count.
 */
#include "services/LocalNotificationsService.h"

#include "core/Global.h"
#include "core/Translation.h"
#include "engine/device/Device.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/notify/LocalNotifications.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::LocalNotificationsService, "LocalNotificationsService");
ENGINE_REGISTER_COMPONENT(vg::GruvelLocalNotificationsService, "GruvelLocalNotificationsService");

namespace {
platform::LocalNotifications& Notifier() { return platform::Services::Get<platform::LocalNotifications>(); }
constexpr const char* ACTIVITY_CLASS = "com.tavrelgames.extension.TavrelPlayerActivity";
}  // namespace

void LocalNotificationsService::InitJavaObject() {
    // Start, clearing and scheduling all come through here, so the activity class is set before
    // the first request even when Start has not run yet.
    if (notifierReady) return;
    Notifier().SetActivityClassName(ACTIVITY_CLASS);
    notifierReady = true;
}

void LocalNotificationsService::ClearLocalNotifications() {
    InitJavaObject();
    Notifier().ClearNotifications();
}

void LocalNotificationsService::SetLocalNotifications() {
    // Clearing must come first, or it would wipe the reminders just made. It also keeps a quit
    // after a pause from leaving two sets.
    ClearLocalNotifications();
    CreateLocalNotifications();
}

void LocalNotificationsService::CreateGiftNotification(engine::TimeSpan timeTillGift, const std::string& msg,
                                                       const std::string& action) {
    LocalPushNotification n;
    n.alertBody = msg;
    n.fireDate = engine::WallClock::UtcNow() + timeTillGift;
    n.soundName = defaultSoundName;
    if (!action.empty()) {
        n.hasAction = true;
        n.alertAction = action;
    }
    ScheduleLocalNotification(n);
}

void LocalNotificationsService::CreateRetentionNotifications(const std::vector<int>& days, const std::vector<std::string>& messages) {
    const auto now = engine::WallClock::UtcNow();
    // Stops at the shorter list, so a day without a message gets no reminder.
    for (size_t i = 0; i < days.size() && i < messages.size(); ++i) {
        LocalPushNotification n;
        n.alertBody = messages[i];
        n.fireDate = now.AddDays(days[i]);
        n.soundName = defaultSoundName;
        ScheduleLocalNotification(n);
    }
}

void LocalNotificationsService::CreateRetentionNotifications(const std::vector<int>& days, const std::string& message) {
    CreateRetentionNotifications(days, std::vector<std::string>(days.size(), message));
}

void LocalNotificationsService::ScheduleLocalNotification(const LocalPushNotification& notification) {
    InitJavaObject();
    // Ids 1 to 9; later requests are dropped while the count keeps growing until the next reset.
    if (++notificationsCount > MAX_NOTIFICATIONS) return;
    // The delay needs 64 bits: 30 days are 2,592,000,000 ms, more than a 32-bit int holds.
    const auto delayMs = static_cast<int64_t>((notification.fireDate - engine::WallClock::UtcNow()).TotalMilliseconds());
    Notifier().SetNotification(notificationsCount, delayMs, engine::Device::ProductName(), notification.alertBody, "tavrel_icon",
                               std::nullopt, "Notification");
}

void LocalNotificationsService::OnApplicationPause(bool paused) {
    if (paused) {
        SetLocalNotifications();
    } else {
        ClearLocalNotifications();
    }
}

void LocalNotificationsService::OnApplicationQuit() { SetLocalNotifications(); }

void GruvelLocalNotificationsService::Create() {
    if (published || !Global::instance) return;
    Global::instance->Owner().AddComponent<GruvelLocalNotificationsService>();
}

void GruvelLocalNotificationsService::Awake() {
    if (!published) published = this;
}

void GruvelLocalNotificationsService::OnDestroy() {
    // Only the published instance withdraws itself; another copy going away leaves the reference
    // alone.
    if (published.Get() == this) published = nullptr;
}

void GruvelLocalNotificationsService::CreateLocalNotifications() {
    // The base sets the count back to 0, so the four reminders get ids 1 to 4 each time. Without
    // it a third round would get only id 9 before the limit drops the rest.
    LocalNotificationsService::CreateLocalNotifications();
    std::vector<std::string> texts;
    for (int i = 1; i <= 4; ++i) texts.push_back(Translation::Get("pushnotifications.vorny.retention." + std::to_string(i)));
    CreateRetentionNotifications(std::vector<int>(std::begin(RETENTION_DAYS), std::end(RETENTION_DAYS)), texts);
}

void GruvelLocalNotificationsService::CreateTrialExpireNotification(int totalMinutes, int remainingMinutes) {
    if (remainingMinutes >= totalMinutes) return;
    // A 60 minute trial with 10 minutes remaining gives a reminder 50 minutes from now.
    CreateGiftNotification(engine::TimeSpan::FromMinutes(totalMinutes - remainingMinutes),
                           Translation::Format("localnotifications.trial.vehicle.expiration.1", remainingMinutes), "");
}

}  // namespace vg
