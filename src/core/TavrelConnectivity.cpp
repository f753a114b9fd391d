/*
 * Answers two questions: whether the device reports a connection, and whether a known file can be
 * fetched with the expected content. Both settings live in one static object, filled from a
 * resource on first access and handed out by reference, so a value assigned later stays in force.
 * PingTest reads them when it starts a request.
 */
#include "core/TavrelConnectivity.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "core/Global.h"
#include "core/TavrelHttp.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/resources/Resources.h"
#include "engine/io/JsonRead.h"

namespace vg {

namespace {
struct Settings {
    bool read = false;
    std::string storage;
    std::string token;
};

Settings& ConnectivitySettings() {
    static Settings settings;
    if (!settings.read) {
        // Set before loading, so a missing or broken resource is tried, and warned about, only
        // once.
        settings.read = true;
        if (auto text = engine::Resources::Load<engine::TextAsset>("Platform/connectivity")) {
            // With exceptions turned off, malformed text gives a discarded value, which fails the
            // is_object test below.
            auto json = nlohmann::json::parse(text->Text(), nullptr, false);
            if (json.is_object()) {
                engine::JsonMembers m(json, "Platform/connectivity");
                m.Read("configurationStorage", settings.storage);
                m.Read("reachabilityToken", settings.token);
                if (!m.Ok()) engine::LogWarning(m.Error());
            } else {
                engine::LogWarning("Platform/connectivity: not a JSON object");
            }
        }
    }
    return settings;
}

}  // namespace

std::string& TavrelConnectivity::ConfigurationStorage() { return ConnectivitySettings().storage; }
std::string& TavrelConnectivity::ReachabilityToken() { return ConnectivitySettings().token; }

TavrelConnectivity::NetworkReachability TavrelConnectivity::Reachability() {
    // The device answers only yes or no, so the carrier network value is never returned.
    return engine::Device::InternetReachable() ? NetworkReachability::ReachableViaLocalAreaNetwork
                                               : NetworkReachability::NotReachable;
}

void TavrelConnectivity::PingTest(std::function<void(bool)> onResult) {
    if (!onResult) return;
    const std::string& base = ConfigurationStorage();
    if (base.empty() || !Global::instance) {
        if (Global::instance) {
            // Answers on the next frame, after PingTest has returned; without a Global there is
            // nothing to schedule on, so the callback runs at once.
            Global::After(engine::NextFrame{}, [onResult] { onResult(false); });
        } else {
            onResult(false);
        }
        return;
    }
    auto exchange = TavrelHttp::Request("GET", base + (base.ends_with("/") ? "" : "/") + "common/Test.json");
    // The token is copied now, so changing the setting during the request does not affect the
    // comparison.
    exchange->onResponse = [token = ReachabilityToken(), onResult](TavrelHttp& http) {
        std::string body = http.text ? *http.text : http.bytes ? std::string(http.bytes->begin(), http.bytes->end()) : "";
        // An unset token always gives false; otherwise an empty body would match it.
        onResult(!http.errorMessage && !token.empty() && body == token);
    };
}

}  // namespace vg
