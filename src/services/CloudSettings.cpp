/*
 * Reads remote configuration values as typed settings and keeps them fresh. The getters go through
 * GetConfigValue and fall back to the caller's default when a value is absent or does not parse.
 * Refresh compares the clock with `expiry`; when due, Setup moves `expiry` on and starts Cycle,
 * which fetches, activates and tells listeners, or brings `expiry` nearer for a retry. The
 * routines need Global::instance.
 */
#include "services/CloudSettings.h"

#include <cmath>
#include <limits>

#include "core/Global.h"
#include "engine/text/Numbers.h"
#include "engine/text/TextUtil.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/config/RemoteConfig.h"

namespace vg {

namespace {

engine::DateTime Now() { return engine::WallClock::UtcNow(); }

engine::DateTime MinutesFromNow(double minutes) { return Now() + engine::TimeSpan::FromMinutes(minutes); }

// Three outcomes: " Yes " is true, an empty text is false, and an unknown word such as "maybe" is
// nothing, so that GetBoolean uses its default.
std::optional<bool> ParseFlag(const std::string& text) {
    std::string t(engine::Trim(text));
    for (const char* yes : {"1", "true", "t", "yes", "y", "on"})
        if (engine::EqualsIgnoreAsciiCase(t, yes)) return true;
    for (const char* no : {"0", "false", "f", "no", "n", "off", ""})
        if (engine::EqualsIgnoreAsciiCase(t, no)) return false;
    return std::nullopt;
}

}  // namespace

void CloudSettings::Reset() {
    expiry.reset();
    retryDelay = 1;
    InstanceId.clear();
    fetchingInstanceId = false;
    onRefresh.Clear();
}

std::optional<std::string> CloudSettings::GetConfigValue(std::string_view key) {
    std::string serviceKey(key);
    for (char& c : serviceKey)
        if (c == '-') c = '_';
    platform::ConfigValue value = platform::Services::Get<platform::RemoteConfig>().GetValue(serviceKey);
    // A Static source means the service holds no value for the key. Testing the source, not the
    // text, lets a value that is really empty reach the caller.
    if (value.source == platform::ConfigSource::Static) return std::nullopt;
    return value.text;
}

std::string CloudSettings::GetString(std::string_view key, const std::string& defaultValue) {
    auto text = GetConfigValue(key);
    return text ? *text : defaultValue;
}

int CloudSettings::GetInt(std::string_view key, int defaultValue) {
    auto text = GetConfigValue(key);
    if (!text) return defaultValue;
    auto value = engine::ParseInt64(*text);
    // A value that does not fit is no value: the caller's default applies.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(*value);
}

float CloudSettings::GetFloat(std::string_view key, float defaultValue) {
    auto text = GetConfigValue(key);
    if (!text) return defaultValue;
    auto value = engine::ParseDouble(*text);
    // The range is tested before the cast because converting a double beyond float's range, such
    // as 1e39, is undefined.
    if (!value || !std::isfinite(*value) || std::abs(*value) > std::numeric_limits<float>::max()) return defaultValue;
    return static_cast<float>(*value);
}

bool CloudSettings::GetBoolean(std::string_view key, bool defaultValue) {
    auto text = GetConfigValue(key);
    if (!text) return defaultValue;
    auto value = ParseFlag(*text);
    return value ? *value : defaultValue;
}

void CloudSettings::Setup() {
    // Moved on before the routine starts, so the next frames' Refresh calls do not start a second
    // cycle.
    expiry = MinutesFromNow(kCycleMinutes);
    if (Global::instance) Global::instance->StartRoutine(Cycle());
}

void CloudSettings::Refresh() {
    if (!expiry) expiry = Now();  // first use
    if (Now() >= *expiry) Setup();
}

engine::Routine CloudSettings::Cycle() {
    auto& service = platform::Services::Get<platform::RemoteConfig>();
    auto fetch = service.Fetch(kCacheAgeSeconds);
    // The fetch gets about ten seconds in all and is then looked at once; one that is still
    // running takes the retry branch.
    co_await engine::RealSeconds{1};
    co_await engine::NextFrame{};
    co_await engine::RealSeconds{9};
    if (fetch->IsCompleted()) {
        service.Activate();  // not awaited: listeners hear of it ten seconds on
        co_await engine::RealSeconds{10};
        onRefresh.Raise();
        retryDelay = 1;
    } else {
        expiry = MinutesFromNow(retryDelay);
        // Starting from 1 the waits are 1, 3 and 9 minutes, then 27 is cut to 15. A completed
        // fetch sets the delay back to 1.
        retryDelay = std::min(retryDelay * 3, kMaxRetryMinutes);
    }
    // The flag keeps a later cycle from asking twice while a request runs. A failure also leaves a
    // text in InstanceId, so it too ends the asking.
    if (InstanceId.empty() && !fetchingInstanceId && Global::instance) {
        fetchingInstanceId = true;
        Global::instance->StartRoutine(FetchInstanceId());
    }
}

engine::Routine CloudSettings::FetchInstanceId() {
    auto token = platform::Services::Get<platform::RemoteConfig>().GetInstallationToken(true);
    while (!token->IsDone()) co_await engine::EndOfFrame{};
    if (token->IsCompleted()) {
        InstanceId = token->Result();
    } else {
        InstanceId = std::string("Cancelled: ") + (token->IsCanceled() ? "True" : "False") +
                     " Faulted: " + (token->IsFaulted() ? "True" : "False");
    }
    fetchingInstanceId = false;
}

}  // namespace vg
