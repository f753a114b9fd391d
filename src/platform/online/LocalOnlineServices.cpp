/*
 * Imitates a start-up that takes time: Initialise moves the state to Initialising, and a delayed
 * callback settles both the state and the task. The state is set before the task completes, so
 * whoever waits on the task finds it up to date.
 */
#include "platform/online/OnlineServices.h"

#include "platform/Dispatch.h"
#include "platform/Settings.h"

namespace platform {

std::shared_ptr<OnlineServices> OnlineServices::MakeLocal() { return std::make_shared<LocalOnlineServices>(); }

std::shared_ptr<Task<>> LocalOnlineServices::Initialise(const std::string& env) {
    // Calls made during a start share its task, whatever name they pass.
    if (state == OnlineServicesState::Initialising && running) return running;
    auto task = Task<>::Make();
    if (state == OnlineServicesState::Initialised) {
        // Already initialised: the name is not looked at, and the result still arrives later
        // through Dispatch, not inside this call.
        Dispatch::Post([task] { task->SetResult({}); });
        return task;
    }
    state = OnlineServicesState::Initialising;
    running = task;
    std::weak_ptr<bool> live = alive;
    Dispatch::PostAfter(Settings::Number("/onlineServices/initialiseSeconds", 0.2), [this, live, task, env] {
        // Must come before any use of members, since the object may be destroyed during the delay.
        if (live.expired()) return task->SetCanceled();
        running.reset();
        bool known = false;
        auto list = Settings::Value("/onlineServices/environments");
        if (list.is_array())
            for (const auto& e : list)
                if (e.is_string() && e.get<std::string>() == env) known = true;
        std::string fault = Settings::String("/onlineServices/fault");
        // A configured fault wins over the name check, and either failure returns to
        // Uninitialised, so a later call can try again.
        if (!fault.empty() || !known) {
            state = OnlineServicesState::Uninitialised;
            return task->SetFaulted(!fault.empty() ? fault : "unknown environment \"" + env + "\"");
        }
        state = OnlineServicesState::Initialised;
        environment = env;
        task->SetResult({});
    });
    return task;
}

}  // namespace platform
