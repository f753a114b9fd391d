/*
 * Records attribution calls as JSON lines and plays back the conversion notice that a real service
 * would send. Start schedules one delayed callback, which reports failure or loads the state file
 * to decide whether this is the install's first launch. SendEvent only records, and does so
 * whether or not Initialise or Start was called.
 */
#include "platform/attribution/LocalAttribution.h"

#include "engine/core/Log.h"
#include "engine/time/WallClock.h"
#include "platform/Dispatch.h"
#include "platform/Settings.h"
#include "engine/io/JsonRead.h"

namespace platform {

std::shared_ptr<Attribution> Attribution::MakeLocal() { return std::make_shared<LocalAttribution>(); }

LocalAttribution::LocalAttribution()
    : file(DataFile(Settings::String("/attribution/file", "attribution.jsonl"))),
      state(DataFile(Settings::String("/attribution/stateFile", "attribution_state.json"))) {}

LocalAttribution::~LocalAttribution() {
    *alive = false;
    // Record leaves writing to the background, so this last flush covers lines still in the
    // buffer.
    file.Flush();
}

void LocalAttribution::Record(nlohmann::json line) {
    line["time"] = engine::WallClock::UtcNow().ToUnixMilliseconds();
    // Appended before the move below, which leaves line without its contents.
    file.Append(line);
    records.push_back(std::move(line));
    file.FlushInBackground();  // the launch records two lines; the frame does not wait for the disk
}

void LocalAttribution::Initialise(const std::string& devKey, const std::string& appId) {
    // The key itself is never written anywhere; only whether one was given.
    initialised = !devKey.empty() && !appId.empty();
    Record({{"call", "init"}, {"appId", appId}, {"hasDevKey", !devKey.empty()}});
}

void LocalAttribution::Start() {
    // Only the first call counts; a repeat neither records a line nor raises a second conversion
    // notice.
    if (started) return;
    started = true;
    Record({{"call", "start"}});
    std::weak_ptr<bool> live = alive;
    Dispatch::PostAfter(Settings::Number("/attribution/conversionSeconds", 0.5), [this, live] {
        if (live.expired()) return;
        // Tested when the delay ends, not when Start is called, so an Initialise made within the
        // default 0.5 seconds after Start still counts.
        if (!initialised) return onConversionDataFail.Raise("the SDK was started without a developer key and app id");
        const std::string file = state.Path();
        // The values read here are discarded; the reads only let JsonMembers report members it
        // cannot accept, and that error is handed to Load as the verdict on the document.
        auto loaded = state.Load([&file](const nlohmann::json& doc) {
            engine::JsonMembers m(doc, file);
            m.Get("launched", false);
            m.Get("installTime", int64_t{0});
            return m.Error();
        });
        // A missing "launched" reads as false, so an install without a state file counts as a
        // first launch.
        bool first = !engine::JsonMembers(loaded.doc, file).Get("launched", false);
        if (first) {
            loaded.doc["launched"] = true;
            loaded.doc["installTime"] = engine::WallClock::UtcNow().ToUnixMilliseconds();
            // Saved before the notice is raised, so handlers run with the launch already noted.
            // The next start then reads true and reports "false" for is_first_launch.
            state.Save(loaded.doc);
        }
        onConversionDataSuccess.Raise(Data{{"af_status", "Organic"}, {"is_first_launch", first ? "true" : "false"}});
    });
}

void LocalAttribution::SendEvent(const std::string& name, const Data& values) {
    Record({{"call", "event"}, {"name", name}, {"values", values}});
}

}  // namespace platform
