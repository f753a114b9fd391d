/*
 * Serves configuration values from three layers: activated remote values, defaults set by the
 * game, and an empty static value. Fetch obtains a document by script, HTTP or local file and
 * Finish parks it in fetched; nothing a reader sees changes until Activate moves it into active
 * and saves the state. Results arrive through tasks completed by Dispatch callbacks, which check a
 * weak pointer first where they touch this object. The time of the last successful fetch decides
 * whether a new one is needed.
 */
#include "platform/config/LocalRemoteConfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/OnceWarning.h"
#include "engine/crypto/Crypto.h"
#include "engine/io/Files.h"
#include "engine/io/JsonRead.h"
#include "engine/net/Http.h"
#include "engine/resources/Resources.h"
#include "engine/time/WallClock.h"
#include "platform/Dispatch.h"
#include "platform/Settings.h"

namespace platform {

bool ConfigValue::BooleanValue() const {
    std::string t;
    // The cast matters because std::tolower is undefined for negative char values. Text outside
    // the four accepted words, including the empty string, is false.
    for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t == "true" || t == "1" || t == "yes" || t == "on";
}

int64_t ConfigValue::LongValue() const {
    int64_t v = 0;
    // Whole integers are parsed directly, since going through double would lose digits above 2^53.
    // Other text falls through to the double: "42.9" stops at the point, is read as 42.9 and
    // truncates to 42, while "abc" gives 0.
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return v;
    double d = DoubleValue();
    return static_cast<int64_t>(d);
}

double ConfigValue::DoubleValue() const {
    try {
        size_t used = 0;
        double d = std::stod(text, &used);
        // std::stod accepts a numeric prefix, so the used length is compared: "12px" uses 2 of 4
        // characters and yields 0. Empty or out-of-range text throws and yields 0 too.
        return used == text.size() ? d : 0.0;
    } catch (...) {
        return 0.0;
    }
}

std::shared_ptr<RemoteConfig> RemoteConfig::MakeLocal() { return std::make_shared<LocalRemoteConfig>(); }

namespace {

std::string RandomHex(size_t bytes) { return engine::Crypto::ToHex(engine::Crypto::SecureRandomBytes(bytes)); }

// The document's values as texts, as the service hands them out.
std::optional<std::map<std::string, std::string>> Entries(const nlohmann::json& doc) {
    const nlohmann::json* entries = &doc;
    // Accepts values wrapped as {"entries": {"a": 1}} or placed directly as {"a": 1}. If "entries"
    // is not an object, it is treated as an ordinary key.
    if (doc.is_object() && doc.contains("entries") && doc["entries"].is_object()) entries = &doc["entries"];
    if (!entries->is_object()) return std::nullopt;
    std::map<std::string, std::string> out;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        if (it->is_string()) {
            // Strings are taken unquoted, as dump would add quotation marks. Numbers and booleans
            // use their JSON spelling, such as 1.5 or true, and a null becomes the text null.
            out[it.key()] = it->get<std::string>();
        } else if (it->is_primitive() && !it->is_null()) {
            out[it.key()] = it->dump();
        } else {
            out[it.key()] = it->dump();  // objects and arrays as JSON text
        }
    }
    return out;
}

nlohmann::json ToJson(const std::map<std::string, std::string>& m) { return nlohmann::json(m); }

// Reads back what ToJson wrote. Members that are not strings are skipped, and anything but an
// object gives an empty map.
std::map<std::string, std::string> FromJson(const nlohmann::json& j) {
    std::map<std::string, std::string> m;
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it->is_string()) m[it.key()] = it->get<std::string>();
    return m;
}

}  // namespace

LocalRemoteConfig::LocalRemoteConfig()
    : state(DataFile(Settings::String("/remoteConfig/stateFile", "remote_config_state.json"))) {
    const std::string file = state.Path();
    // Used twice: first on scratch variables as the check Load runs on a document, then on the
    // real members with the document Load returned. This keeps a rejected document from leaving
    // half-read values in the members.
    auto read = [&file](const nlohmann::json& doc, std::map<std::string, std::string>& active, int64_t& lastFetchMs,
                        std::string& installationId) {
        engine::JsonMembers m(doc, file);
        if (const auto* a = m.Object("active")) active = FromJson(*a);
        m.Read("lastFetchMs", lastFetchMs);
        m.Read("installationId", installationId);
        return m.Error();
    };
    auto loaded = state.Load([&read](const nlohmann::json& doc) {
        std::map<std::string, std::string> a;
        int64_t ms = 0;
        std::string id;
        return read(doc, a, ms, id);
    });
    if (!loaded.ok) problem = loaded.problem;
    read(loaded.doc, active, lastFetchMs, installationId);
    // On a first run 16 random bytes make a 32-digit id, saved at once so that the next start
    // finds the same one.
    if (installationId.empty()) {
        installationId = RandomHex(16);
        Save();
    }
}

LocalRemoteConfig::~LocalRemoteConfig() { *alive = false; }

void LocalRemoteConfig::Save() {
    // The document is a snapshot taken before the worker starts, so later changes to the members
    // do not race with the write. The completion callback captures only the path, not this, and so
    // does not depend on the object still existing. Values fetched but not activated are left out.
    nlohmann::json doc = {{"installationId", installationId}, {"active", ToJson(active)}, {"lastFetchMs", lastFetchMs}};
    // Written on a worker: a fetch's activation lands mid-run and the disk must not hold a frame.
    state.SaveInBackground(std::move(doc), [path = state.Path()](bool saved) {
        static engine::OnceWarning writeWarning;
        if (!saved && !engine::Files::IsReadOnly(path)) writeWarning.Failed("remote config: its state cannot be written");
    });
}

// Replaces the whole set: keys from an earlier call that are absent from d are gone.
void LocalRemoteConfig::SetDefaults(const std::map<std::string, std::string>& d) { defaults = d; }

std::optional<nlohmann::json> LocalRemoteConfig::ReadLocalDocument(const std::string& address, std::string& error) const {
    std::string path;
    if (address.rfind("file://", 0) == 0) {
        path = address.substr(7);
    } else if (address.rfind("file:", 0) == 0) {
        std::string resource = address.substr(5);
        // Find is given the extension separately, so "file:config/remote.json" is looked up as
        // "config/remote".
        if (resource.size() > 5 && resource.substr(resource.size() - 5) == ".json") resource.resize(resource.size() - 5);
        if (auto file = engine::Resources::Find(resource, {".json"})) path = file->file;
        if (path.empty()) {
            error = "no remote document at " + address;
            return std::nullopt;
        }
    } else {
        path = address;
    }
    auto text = engine::Files::ReadAllText(path);
    if (!text) {
        error = "cannot read the remote document";
        return std::nullopt;
    }
    // With exceptions turned off, malformed text yields a discarded value, which is not an object,
    // so the one test below covers bad syntax and a wrong top-level type.
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (!doc.is_object()) {
        error = "the remote document is not a JSON object";
        return std::nullopt;
    }
    return doc;
}

std::shared_ptr<Task<>> LocalRemoteConfig::Fetch(double minCacheAgeSeconds) {
    auto task = Task<>::Make();
    std::weak_ptr<bool> live = alive;
    const int64_t now = engine::WallClock::UtcNow().ToUnixMilliseconds();
    // With a minimum age of 3600 seconds, a fetch 600,000 ms ago is under 3,600,000 and counts as
    // fresh. Zero in lastFetchMs means no fetch yet, and a clock set back before the last fetch is
    // not taken as fresh. An age of 0 forces a fetch.
    if (lastFetchMs > 0 && now >= lastFetchMs && now - lastFetchMs < static_cast<int64_t>(minCacheAgeSeconds * 1000)) {
        // Young enough: the service answers from its cache without asking the server.
        Dispatch::Post([task] { task->SetResult({}); });
        return task;
    }
    // Reached only for real fetches; an answer from the cache leaves both the status and the
    // counter alone.
    status = LastFetchStatus::Pending;
    ++remoteFetches;
    const double latency = script.latencySeconds.value_or(Settings::Number("/remoteConfig/fetchLatencySeconds", 0.3));
    const double timeout = Settings::Number("/remoteConfig/fetchTimeoutSeconds", 10);
    const std::string fault = script.fault.value_or(Settings::String("/remoteConfig/fault"));
    // Simulated delay beyond the limit fails at the limit: 12 seconds against 10 reports a timeout
    // after 10. This comes first, so it wins over a fault, a scripted document and every kind of
    // address.
    if (latency > timeout) {
        Dispatch::PostAfter(timeout, [this, live, task] {
            if (!live.expired()) Finish(task, std::nullopt, "the fetch timed out");
        });
        return task;
    }
    if (!fault.empty()) {
        Dispatch::PostAfter(latency, [this, live, task, fault] {
            if (!live.expired()) Finish(task, std::nullopt, fault);
        });
        return task;
    }
    if (script.document) {
        // Copied now, so changing the script before the delay ends does not alter this fetch.
        auto doc = *script.document;
        Dispatch::PostAfter(latency, [this, live, task, doc] {
            if (!live.expired()) Finish(task, doc, "");
        });
        return task;
    }
    const std::string address = Settings::String("/remoteConfig/address");
    if (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0) {
        engine::HttpRequest request;
        request.url = address;
        request.timeoutSeconds = timeout;
        request.headers.push_back({"Accept", "application/json"});
        auto exchange = engine::HttpExchange::Start(std::move(request));
        // Polled each frame: returning true asks for another call, false ends the polling. The
        // simulated latency is not added here, as the request takes its own time.
        Dispatch::EveryFrame([this, live, task, exchange] {
            // With the config gone there is nobody to receive the answer, so the request is
            // aborted.
            if (live.expired()) {
                exchange->Abort();
                return false;
            }
            if (!exchange->IsDone()) return true;
            const auto& r = exchange->Response();
            // Transport errors are sorted out first because the status means something only once
            // an answer has arrived. After that only 200 is accepted, so even a 204 fails.
            if (!r.TransportOk()) {
                Finish(task, std::nullopt, r.errorKind == engine::HttpError::Timeout ? "the fetch timed out" : r.error);
            } else if (r.status != 200) {
                Finish(task, std::nullopt, "the server answered " + std::to_string(r.status));
            } else {
                auto doc = nlohmann::json::parse(r.BodyText(), nullptr, false);
                if (doc.is_object()) {
                    Finish(task, doc, "");
                } else {
                    Finish(task, std::nullopt, "the remote document is not a JSON object");
                }
            }
            return false;
        });
        return task;
    }
    Dispatch::PostAfter(latency, [this, live, task, address] {
        if (live.expired()) return;
        // The local document is read after the delay, so it is the file's content at that moment
        // that counts.
        std::string error;
        auto doc = ReadLocalDocument(address, error);
        Finish(task, doc, error);
    });
    return task;
}

// Common end of the remote fetch paths. A missing document or one without usable entries faults
// the task; the previous fetched values and fetch time then stay as they were.
void LocalRemoteConfig::Finish(const std::shared_ptr<Task<>>& task, std::optional<nlohmann::json> doc,
                               const std::string& error) {
    std::optional<std::map<std::string, std::string>> entries;
    if (doc) entries = Entries(*doc);
    if (!entries) {
        status = LastFetchStatus::Failure;
        task->SetFaulted(error.empty() ? "the remote document is malformed" : error);
        return;
    }
    // Only parked in memory: the fetch time is not saved until Activate saves it along with the
    // values, so a restart in between does not mistake the older stored values for fresh ones.
    fetched = std::move(entries);
    lastFetchMs = engine::WallClock::UtcNow().ToUnixMilliseconds();
    status = LastFetchStatus::Success;
    task->SetResult({});
}

std::shared_ptr<Task<bool>> LocalRemoteConfig::Activate() {
    auto task = Task<bool>::Make();
    std::weak_ptr<bool> live = alive;
    Dispatch::Post([this, live, task] {
        if (live.expired()) return task->SetCanceled();
        // Compared before active is overwritten. The result is false both when nothing was fetched
        // and when the fetched values equal the active ones.
        bool changed = fetched && *fetched != active;
        if (fetched) {
            active = *fetched;
            fetched.reset();
            // Saved even when the values are unchanged, because the newer fetch time has to be
            // kept as well.
            Save();
        }
        task->SetResult(changed);
    });
    return task;
}

ConfigValue LocalRemoteConfig::GetValue(const std::string& key) const {
    // Presence decides, not content: a remote key holding an empty string still hides the default.
    if (auto it = active.find(key); it != active.end()) return {ConfigSource::Remote, it->second};
    if (auto it = defaults.find(key); it != defaults.end()) return {ConfigSource::Default, it->second};
    return {ConfigSource::Static, ""};
}

std::vector<std::string> LocalRemoteConfig::Keys() const {
    // The set merges keys found in both layers and returns them in sorted order.
    std::set<std::string> keys;
    for (const auto& [k, _] : active) keys.insert(k);
    for (const auto& [k, _] : defaults) keys.insert(k);
    return {keys.begin(), keys.end()};
}

std::shared_ptr<Task<std::string>> LocalRemoteConfig::GetInstallationToken(bool forceRefresh) {
    auto task = Task<std::string>::Make();
    // A token of 48 hex digits is made on first use and reused until a refresh is forced. Save
    // does not include it, so it lasts only as long as this object.
    if (forceRefresh || token.empty()) token = RandomHex(24);
    // Copied for the callback, so a refresh before it runs does not change the answer to this
    // request.
    std::string t = token;
    Dispatch::Post([task, t] { task->SetResult(t); });
    return task;
}

}  // namespace platform
