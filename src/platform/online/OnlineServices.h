#pragma once

#include <memory>
#include <string>

#include "platform/Task.h"

namespace platform {

enum class OnlineServicesState { Uninitialised, Initialising, Initialised };

// The engine's online-services core: initialised once with an environment name; may fail.
class OnlineServices {
public:
    virtual ~OnlineServices() = default;
    static std::shared_ptr<OnlineServices> MakeLocal();

    virtual std::shared_ptr<Task<>> Initialise(const std::string& environment) = 0;
    virtual OnlineServicesState State() const = 0;
    virtual const std::string& Environment() const = 0;
};

// Succeeds after "/onlineServices/initialiseSeconds" for an environment listed in
// "/onlineServices/environments"; fails for any other or when "/onlineServices/fault" is set.
class LocalOnlineServices : public OnlineServices {
public:
    ~LocalOnlineServices() override { *alive = false; }
    std::shared_ptr<Task<>> Initialise(const std::string& environment) override;
    OnlineServicesState State() const override { return state; }
    const std::string& Environment() const override { return environment; }

private:
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    OnlineServicesState state = OnlineServicesState::Uninitialised;
    std::string environment;
    std::shared_ptr<Task<>> running;
};

}  // namespace platform
