#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/time/DateTime.h"

namespace vg {

// Typed reads of remote configuration, each with the caller's default, and the fetch and
// activate cycle that keeps the values fresh (every 15 minutes; retries after 1, 3, 9, then 15).
class CloudSettings {
public:
    static std::string GetString(std::string_view key, const std::string& defaultValue);
    static int GetInt(std::string_view key, int defaultValue);
    static float GetFloat(std::string_view key, float defaultValue);
    static bool GetBoolean(std::string_view key, bool defaultValue);

    // Starts a cycle now (start-up, and Refresh when one is due).
    static void Setup();
    // Called every frame by the app root.
    static void Refresh();

    static inline engine::Event<> onRefresh;
    static inline std::string InstanceId;

    static constexpr double kCycleMinutes = 15;
    static constexpr double kCacheAgeSeconds = 180;
    static constexpr int kMaxRetryMinutes = 15;

    // The value text of a key in the active set, when the service has one ("-" looked up as "_").
    static std::optional<std::string> GetConfigValue(std::string_view key);

    // State, readable by tests and the debug screen.
    static std::optional<engine::DateTime> Expiry() { return expiry; }
    static int RetryDelay() { return retryDelay; }
    static void Reset();

private:
    static engine::Routine Cycle();
    static engine::Routine FetchInstanceId();

    static inline std::optional<engine::DateTime> expiry;
    static inline int retryDelay = 1;
    static inline bool fetchingInstanceId = false;
};

}  // namespace vg
