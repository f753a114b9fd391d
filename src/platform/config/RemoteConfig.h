#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Task.h"

namespace platform {

// Where a remote-config value came from.
enum class ConfigSource { Static, Default, Remote };

struct ConfigValue {
    ConfigSource source = ConfigSource::Static;
    std::string text;  // "" for a static value

    const std::string& StringValue() const { return text; }
    bool BooleanValue() const;  // "true", "1", "yes", "on" (any case)
    int64_t LongValue() const;  // 0 when the text is not a number
    double DoubleValue() const;
};

enum class LastFetchStatus { NoFetchYet, Success, Failure, Pending };

// The remote-config service: Fetch brings the remote document (no more often than the minimum
// cache age allows), Activate makes the fetched values the active ones, GetValue reads a value
// with its source. The installation id stays with the install; its token can be refreshed.
class RemoteConfig {
public:
    virtual ~RemoteConfig() = default;
    static std::shared_ptr<RemoteConfig> MakeLocal();

    virtual void SetDefaults(const std::map<std::string, std::string>& defaults) = 0;
    virtual std::shared_ptr<Task<>> Fetch(double minCacheAgeSeconds) = 0;
    virtual std::shared_ptr<Task<bool>> Activate() = 0;  // true when the active values changed
    virtual ConfigValue GetValue(const std::string& key) const = 0;
    virtual std::vector<std::string> Keys() const = 0;  // active remote keys and defaults
    virtual LastFetchStatus FetchStatus() const = 0;
    virtual std::shared_ptr<Task<std::string>> GetInstallationToken(bool forceRefresh) = 0;
    virtual const std::string& InstallationId() const = 0;
};

}  // namespace platform
