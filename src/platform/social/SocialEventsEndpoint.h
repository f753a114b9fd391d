#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/Task.h"

namespace platform {

// The social network's app events (install, launch): a form POST to its endpoint.
class SocialEventsEndpoint {
public:
    virtual ~SocialEventsEndpoint() = default;
    static std::shared_ptr<SocialEventsEndpoint> MakeLocal();
    // Posts "event" and the other form fields. The task completes with the HTTP status whenever
    // the endpoint answered (whatever the status) and faults on a network error.
    virtual std::shared_ptr<Task<int>> SendEvent(const std::string& appId, const std::string& eventName,
                                                 const std::map<std::string, std::string>& fields = {}) = 0;
};

// Posts to "<"/socialAppEvents/address">/<app id>/activities" with the engine's
// HTTP client. Without an address the event is only recorded ("/socialAppEvents/file") and the
// task completes with status 0.
class LocalSocialEventsEndpoint : public SocialEventsEndpoint {
public:
    ~LocalSocialEventsEndpoint() override { *alive = false; }
    std::shared_ptr<Task<int>> SendEvent(const std::string& appId, const std::string& eventName,
                                         const std::map<std::string, std::string>& fields) override;

private:
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace platform
