#include "core/TavrelConnectivity.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "core/Global.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/net/Http.h"
#include "engine/resources/Resources.h"

namespace vg {

namespace {
constexpr double kPingTimeoutSeconds = 20;
constexpr uint64_t kPingMaxBody = 64 * 1024;

struct Settings {
    bool read = false;
    std::string storage;
    std::string token;
};

Settings& ConnectivitySettings() {
    static Settings settings;
    if (!settings.read) {
        settings.read = true;
        if (auto text = engine::Resources::Load<engine::TextAsset>("Platform/connectivity")) {
            auto json = nlohmann::json::parse(text->Text(), nullptr, false);
            if (json.is_object()) {
                settings.storage = json.value("configurationStorage", "");
                settings.token = json.value("reachabilityToken", "");
            } else {
                engine::LogWarning("Platform/connectivity: not a JSON object");
            }
        }
    }
    return settings;
}

engine::Routine AwaitPing(std::shared_ptr<engine::HttpExchange> exchange, std::string token,
                          std::function<void(bool)> onResult) {
    while (!exchange->IsDone()) co_await engine::NextFrame{};
    const auto& response = exchange->Response();
    bool ok = response.TransportOk() && response.status >= 200 && response.status < 300 && !token.empty() &&
              response.BodyText() == token;
    onResult(ok);
}
}  // namespace

std::string& TavrelConnectivity::ConfigurationStorage() { return ConnectivitySettings().storage; }
std::string& TavrelConnectivity::ReachabilityToken() { return ConnectivitySettings().token; }

TavrelConnectivity::NetworkReachability TavrelConnectivity::Reachability() {
    return engine::Device::InternetReachable() ? NetworkReachability::ReachableViaLocalAreaNetwork
                                               : NetworkReachability::NotReachable;
}

void TavrelConnectivity::PingTest(std::function<void(bool)> onResult) {
    if (!onResult) return;
    const std::string& base = ConfigurationStorage();
    if (base.empty() || !Global::instance) {
        if (Global::instance) {
            Global::After(engine::NextFrame{}, [onResult] { onResult(false); });
        } else {
            onResult(false);
        }
        return;
    }
    engine::HttpRequest request;
    request.url = base + (base.ends_with("/") ? "" : "/") + "common/Test.json";
    request.timeoutSeconds = kPingTimeoutSeconds;
    request.maxBodyBytes = kPingMaxBody;
    Global::instance->StartRoutine(AwaitPing(engine::HttpExchange::Start(std::move(request)), ReachabilityToken(),
                                             std::move(onResult)));
}

}  // namespace vg
