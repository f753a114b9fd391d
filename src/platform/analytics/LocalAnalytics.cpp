/*
 * Turns analytics calls into JSON events and keeps them in memory and in one JSON lines file per
 * service. Each service method builds an object with a "type" field and passes it to its own
 * recorder, which stamps the time, appends it to the file buffer and keeps a recent copy. Lines
 * reach the disk on pause, on quit, on destruction, on an explicit Flush, or in the background
 * after a run of events. The game service also has a gate: until Initialise succeeds, its events
 * are counted and discarded.
 */
#include "platform/analytics/LocalAnalytics.h"

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/OnceWarning.h"
#include "engine/io/Files.h"
#include "engine/time/WallClock.h"
#include "platform/Settings.h"

namespace platform {

AnalyticsRecorder::AnalyticsRecorder(std::string filePath) : file(std::move(filePath)) {
    // Both handlers capture a bare this, so the subscriptions must not outlive the recorder;
    // holding them as members ties the two lifetimes together. Resuming also raises onPause, with
    // false, and needs no flush.
    onPause = engine::Engine::onPause.Subscribe([this](bool paused) {
        if (paused) Flush();
    });
    onQuit = engine::Engine::onQuit.Subscribe([this] { Flush(); });
}

// Runs while the file member still exists, so lines recorded since the last flush are written
// before it goes.
AnalyticsRecorder::~AnalyticsRecorder() { Flush(); }

void AnalyticsRecorder::Record(nlohmann::json event) {
    // Stamped when the event is recorded, so a late flush does not shift its time.
    event["time"] = engine::WallClock::UtcNow().ToUnixMilliseconds();
    // The file gets its copy first because the event is moved into the memory list below. Trimming
    // that list therefore loses nothing from the file: at 128 events the oldest 64 are erased and
    // the new one makes 65.
    file.Append(event);
    // The latest events stay in memory; older ones are in the file.
    if (events.size() >= 2 * kKept) events.erase(events.begin(), events.begin() + static_cast<long>(events.size() - kKept));
    events.push_back(std::move(event));
    // A failed background write hands its lines back; they go again with the next one.
    if (++sinceFlush >= kFlushEvery) {
        // With kFlushEvery at 128, the 128th event since the last flush starts a background write
        // and the count begins again.
        sinceFlush = 0;
        file.FlushInBackground();
    }
}

bool AnalyticsRecorder::Flush() {
    // Every recorder flushes into one folder: one line a session.
    static engine::OnceWarning writeWarning;
    // Reset before the attempt, so after a failed flush the background write still waits for a
    // full run of new events rather than retrying on the next one.
    sinceFlush = 0;
    if (file.Flush()) return true;
    // A read-only data folder was reported once at start-up.
    if (!engine::Files::IsReadOnly(file.Path()))
        writeWarning.Failed("analytics: events could not be written; they are kept for the next flush");
    return false;
}

namespace {

// Visits the held alternative so that numbers and booleans keep their JSON type instead of
// becoming text. One template serves the differing variants of all three services.
template <class Variant>
nlohmann::json ToJson(const Variant& v) {
    return std::visit([](const auto& x) { return nlohmann::json(x); }, v);
}

// For service "app" the setting read is "/analytics/app/file"; the fallback name applies when it
// is not set, and DataFile turns either into the path to use.
std::string FileSetting(const char* service, const char* fallback) {
    return DataFile(Settings::String(std::string("/analytics/") + service + "/file", fallback));
}

}  // namespace

std::shared_ptr<EngineAnalytics> EngineAnalytics::MakeLocal() { return std::make_shared<LocalEngineAnalytics>(); }
std::shared_ptr<AppAnalytics> AppAnalytics::MakeLocal() { return std::make_shared<LocalAppAnalytics>(); }
std::shared_ptr<GameAnalytics> GameAnalytics::MakeLocal() { return std::make_shared<LocalGameAnalytics>(); }

LocalEngineAnalytics::LocalEngineAnalytics() : recorder(FileSetting("engine", "analytics/engine.jsonl")) {}

void LocalEngineAnalytics::CustomEvent(const std::string& name) { recorder.Record({{"type", "custom"}, {"name", name}}); }

void LocalEngineAnalytics::CustomEvent(const std::string& name, const std::map<std::string, Value>& data) {
    // Starts as an empty object because a default json value is null; an empty dictionary is thus
    // recorded as {}, while the overload without data leaves the field out.
    nlohmann::json d = nlohmann::json::object();
    for (const auto& [k, v] : data) d[k] = ToJson(v);
    recorder.Record({{"type", "custom"}, {"name", name}, {"data", d}});
}

void LocalEngineAnalytics::Transaction(const std::string& productId, double price, const std::string& currency,
                                       const std::string& transactionId, const std::string& signature) {
    // The signature itself stays out of the file; only whether one was supplied is recorded.
    recorder.Record({{"type", "transaction"},
                     {"productId", productId},
                     {"price", price},
                     {"currency", currency},
                     {"transactionId", transactionId},
                     {"signed", !signature.empty()}});
}

LocalAppAnalytics::LocalAppAnalytics() : recorder(FileSetting("app", "analytics/app.jsonl")) {}

void LocalAppAnalytics::LogEvent(const std::string& name, const std::vector<Parameter>& parameters) {
    nlohmann::json p = nlohmann::json::object();
    // Parameters come as a list but are stored by name, so when a name is repeated the last value
    // wins.
    for (const auto& param : parameters) p[param.name] = ToJson(param.value);
    recorder.Record({{"type", "event"}, {"name", name}, {"parameters", p}});
}

void LocalAppAnalytics::SetUserProperty(const std::string& name, const std::string& value) {
    recorder.Record({{"type", "userProperty"}, {"name", name}, {"value", value}});
}

LocalGameAnalytics::LocalGameAnalytics() : recorder(FileSetting("game", "analytics/game.jsonl")) {}

void LocalGameAnalytics::Initialise() {
    // A repeated call must not record a second session_start.
    if (initialised) return;
    // With either key empty the service stays uninitialised, so events keep being dropped, and a
    // later call checks the settings again.
    if (Settings::String("/analytics/game/gameKey").empty() || Settings::String("/analytics/game/secretKey").empty()) {
        engine::LogError("game analytics: the game or secret key is missing from the platform settings");
        return;
    }
    initialised = true;
    // Goes straight to the recorder, as the session line is not subject to the Ready gate.
    recorder.Record({{"type", "session_start"}, {"build", Settings::String("/analytics/game/build", "")}});
}

// Has a side effect: each refusal adds one to the dropped count. Call it once per event, and use
// IsInitialised for a plain query.
bool LocalGameAnalytics::Ready() {
    if (!initialised) ++dropped;
    return initialised;
}

void LocalGameAnalytics::DesignEvent(const std::string& eventId, std::optional<double> value,
                                     const std::map<std::string, Field>& customFields) {
    if (!Ready()) return;
    nlohmann::json e = {{"type", "design"}, {"eventId", eventId}};
    // The field is left out when no value was given, so a reader can tell an explicit 0 from no
    // value. Custom fields are likewise left out when empty.
    if (value) e["value"] = *value;
    if (!customFields.empty()) {
        nlohmann::json f = nlohmann::json::object();
        for (const auto& [k, v] : customFields) f[k] = ToJson(v);
        e["customFields"] = f;
    }
    recorder.Record(e);
}

void LocalGameAnalytics::ResourceEvent(FlowType flow, const std::string& currency, double amount,
                                       const std::string& itemType, const std::string& itemId) {
    if (!Ready()) return;
    // The direction is carried by "flow" alone; the amount is written as passed, with no sign
    // change for a sink.
    recorder.Record({{"type", "resource"},
                     {"flow", flow == FlowType::Source ? "Source" : "Sink"},
                     {"currency", currency},
                     {"amount", amount},
                     {"itemType", itemType},
                     {"itemId", itemId}});
}

void LocalGameAnalytics::BusinessEvent(const std::string& currency, int amountInCents, const std::string& itemType,
                                       const std::string& itemId, const std::string& cartType,
                                       const std::string& receipt, const std::string& signature) {
    if (!Ready()) return;
    // The amount stays in whole cents, so 499 is written as 499. Receipt and signature are reduced
    // to flags and their contents are not stored.
    recorder.Record({{"type", "business"},
                     {"currency", currency},
                     {"amount", amountInCents},
                     {"itemType", itemType},
                     {"itemId", itemId},
                     {"cartType", cartType},
                     {"hasReceipt", !receipt.empty()},
                     {"signed", !signature.empty()}});
}

}  // namespace platform
