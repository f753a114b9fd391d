#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "platform/JsonFile.h"
#include "platform/config/RemoteConfig.h"

namespace platform {

// The local remote-config service. The remote document is a flat JSON object of key to value
// (or {"entries": {...}}) at "/remoteConfig/address": "file:<resource path>", a file path, or an
// http(s) address fetched with the engine's HTTP client. A fetch takes
// "/remoteConfig/fetchLatencySeconds" and fails once it runs past "/remoteConfig/fetchTimeoutSeconds";
// "/remoteConfig/fault" makes it fail. Active values and the installation id are kept in the data
// folder across starts.
class LocalRemoteConfig : public RemoteConfig {
public:
    LocalRemoteConfig();
    ~LocalRemoteConfig() override;

    void SetDefaults(const std::map<std::string, std::string>& defaults) override;
    std::shared_ptr<Task<>> Fetch(double minCacheAgeSeconds) override;
    std::shared_ptr<Task<bool>> Activate() override;
    ConfigValue GetValue(const std::string& key) const override;
    std::vector<std::string> Keys() const override;
    LastFetchStatus FetchStatus() const override { return status; }
    std::shared_ptr<Task<std::string>> GetInstallationToken(bool forceRefresh) override;
    const std::string& InstallationId() const override { return installationId; }

    // Test control, over the settings: the document itself, the latency, a fault.
    struct Script {
        std::optional<nlohmann::json> document;
        std::optional<double> latencySeconds;
        std::optional<std::string> fault;
    } script;
    const std::string& Problem() const { return problem; }
    int RemoteFetches() const { return remoteFetches; }  // fetches that went to the address

private:
    void Finish(const std::shared_ptr<Task<>>& task, std::optional<nlohmann::json> doc, const std::string& error);
    std::optional<nlohmann::json> ReadLocalDocument(const std::string& address, std::string& error) const;
    void Save();

    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    JsonFile state;
    std::map<std::string, std::string> defaults;
    std::map<std::string, std::string> active;
    std::optional<std::map<std::string, std::string>> fetched;
    int64_t lastFetchMs = 0;
    LastFetchStatus status = LastFetchStatus::NoFetchYet;
    std::string installationId;
    std::string token;
    std::string problem;
    int remoteFetches = 0;
};

}  // namespace platform
