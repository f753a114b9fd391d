#pragma once

#include <map>
#include <string>

#include "engine/routine/Routine.h"

namespace vg {

// Reports the app's install (until the network accepts it) and every launch to the social
// network's app-events endpoint with form POSTs, without that network's SDK.
class SocialAppEvents {
public:
    using Form = std::map<std::string, std::string>;

    // Asks for the advertising id, then runs the report routine on the app root.
    static void OnLaunch(const std::string& appId);
    static engine::Routine OnLaunchReportToFacebook(std::string appId, bool newInstall, std::string advertisingId,
                                                    bool trackingEnabled);
    static void FillFacebookTrackingData(Form& data, const std::string& advertisingId, bool trackingEnabled);

    static constexpr const char* INSTALLED_PREF = "Installed";
};

}  // namespace vg
