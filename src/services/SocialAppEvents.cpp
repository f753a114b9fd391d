/*
 * Reports app launches to Facebook, preceded by an install event until one has been accepted.
 * OnLaunch checks the stored install mark and asks the platform for the advertising id; the answer
 * starts a routine on the app root that sends the events one after the other. Both events carry
 * the same tracking fields.
 */
#include "services/SocialAppEvents.h"

#include <nlohmann/json.hpp>

#include "core/Global.h"
#include "engine/device/Device.h"
#include "engine/prefs/Prefs.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/android/AndroidBridge.h"
#include "platform/social/SocialEventsEndpoint.h"

namespace vg {

void SocialAppEvents::FillFacebookTrackingData(Form& data, const std::string& advertisingId, bool trackingEnabled) {
    // The id is left out entirely when tracking is off, while the flag below is sent in both
    // cases.
    if (trackingEnabled) data["advertiser_id"] = advertisingId;
    data["advertiser_tracking_enabled"] = trackingEnabled ? "1" : "0";
    data["application_tracking_enabled"] = "1";
    data["bundle_id"] = engine::Device::PackageId();
    data["bundle_version"] = engine::Device::AppVersion();
    data["bundle_short_version"] = engine::Device::AppVersion();
}

void SocialAppEvents::OnLaunch(const std::string& appId) {
    const bool newInstall = !engine::Prefs::HasKey(INSTALLED_PREF);
    platform::Services::Get<platform::AndroidBridge>().GetAdvertisingId(
        [appId, newInstall](const std::string& id, bool trackingEnabled) {
            // The answer may come when there is no app root to run the routine; nothing is sent
            // then, and the install mark stays unset.
            if (Global::instance) Global::instance->StartRoutine(OnLaunchReportToFacebook(appId, newInstall, id, trackingEnabled));
        });
}

// The strings are taken by value because the routine outlives the callback that starts it;
// references would dangle after the first wait.
engine::Routine SocialAppEvents::OnLaunchReportToFacebook(std::string appId, bool newInstall, std::string advertisingId,
                                                          bool trackingEnabled) {
    auto& endpoint = platform::Services::Get<platform::SocialEventsEndpoint>();
    if (newInstall) {
        Form install;
        FillFacebookTrackingData(install, advertisingId, trackingEnabled);
        auto task = endpoint.SendEvent(appId, "MOBILE_APP_INSTALL", install);
        co_await task;
        // Only an accepting answer marks the install as reported; anything else is sent again
        // next launch.
        if (task->IsCompleted() && task->Result() >= 200 && task->Result() < 300) {
            engine::Prefs::SetInt(INSTALLED_PREF, 1);
            engine::Prefs::Save();
        }
    }
    // Sent whatever became of the install event, but only after its wait has ended.
    Form launch;
    FillFacebookTrackingData(launch, advertisingId, trackingEnabled);
    const auto seconds = static_cast<int32_t>(engine::WallClock::UtcNow().ToUnixMilliseconds() / 1000);
    // The form field holds JSON as text, an array with one object, such as
    // [{"_eventName":"fb_mobile_activate_app","_logTime":1700000000}].
    launch["custom_events"] = nlohmann::json::array({{{"_eventName", "fb_mobile_activate_app"}, {"_logTime", seconds}}}).dump();
    auto task = endpoint.SendEvent(appId, "CUSTOM_APP_EVENTS", launch);
    co_await task;
}

}  // namespace vg
