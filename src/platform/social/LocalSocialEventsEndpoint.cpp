/*
 * Logs a social event and, when an address is configured, posts it as a form. The exchange runs on
 * its own while a per-frame callback polls it and completes the task.
 */
#include "platform/social/SocialEventsEndpoint.h"

#include "engine/net/Http.h"
#include "engine/time/WallClock.h"
#include "platform/Dispatch.h"
#include "platform/JsonFile.h"
#include "platform/Settings.h"

namespace platform {

std::shared_ptr<SocialEventsEndpoint> SocialEventsEndpoint::MakeLocal() { return std::make_shared<LocalSocialEventsEndpoint>(); }

std::shared_ptr<Task<int>> LocalSocialEventsEndpoint::SendEvent(const std::string& appId, const std::string& eventName,
                                                           const std::map<std::string, std::string>& fields) {
    auto task = Task<int>::Make();
    const std::string address = Settings::String("/socialAppEvents/address");
    JsonLinesFile log(DataFile(Settings::String("/socialAppEvents/file", "social_events.jsonl")));
    // Logged before sending, so "posted" tells that an address was set, not that the request
    // succeeded.
    log.Append({{"time", engine::WallClock::UtcNow().ToUnixMilliseconds()}, {"event", eventName}, {"posted", !address.empty()}});
    log.FlushInBackground();
    if (address.empty()) {
        // With no address the result is 0, which no HTTP response uses as its status.
        Dispatch::Post([task] { task->SetResult(0); });
        return task;
    }
    engine::HttpForm form;
    form.Add("event", eventName);
    for (const auto& [k, v] : fields) form.Add(k, v);
    std::string url = address;
    // Avoids a double slash: an address ending in "/v1/" with app id 42 ends in
    // "/v1/42/activities".
    if (!url.empty() && url.back() == '/') url.pop_back();
    url.append("/").append(engine::HttpForm::Escape(appId)).append("/activities");
    engine::HttpRequest request = form.MakePost(url);
    request.timeoutSeconds = Settings::Number("/socialAppEvents/timeoutSeconds", 10);
    auto exchange = engine::HttpExchange::Start(std::move(request));
    std::weak_ptr<bool> live = alive;
    Dispatch::EveryFrame([live, task, exchange] {
        // Returning true keeps the poll for the next frame and false ends it. Once the endpoint is
        // gone the request is aborted and the task cancelled.
        if (live.expired()) {
            exchange->Abort();
            task->SetCanceled();
            return false;
        }
        if (!exchange->IsDone()) return true;
        const auto& r = exchange->Response();
        if (r.TransportOk()) {
            // Any HTTP status is a result, 404 included; only a transport failure faults the task.
            task->SetResult(r.status);
        } else {
            task->SetFaulted(r.error);
        }
        return false;
    });
    return task;
}

}  // namespace platform
