#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/Task.h"

namespace platform {

// The social network's app events (install, launch): a form POST to its endpoint.
class SocialAppEvents {
public:
    virtual ~SocialAppEvents() = default;
    static std::shared_ptr<SocialAppEvents> MakeLocal();
    virtual std::shared_ptr<Task<int>> SendEvent(const std::string& eventName,
                                                 const std::map<std::string, std::string>& fields = {}) = 0;
};

// Posts "event", "application_id" and the fields to "/socialAppEvents/address" with the engine's
// HTTP client; the task's result is the HTTP status, a transport failure or a status other than
// 2xx faults it. Without an address the event is only recorded ("/socialAppEvents/file").
class LocalSocialAppEvents : public SocialAppEvents {
public:
    ~LocalSocialAppEvents() override { *alive = false; }
    std::shared_ptr<Task<int>> SendEvent(const std::string& eventName, const std::map<std::string, std::string>& fields) override;

private:
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace platform
