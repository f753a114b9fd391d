#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "platform/JsonFile.h"

namespace platform {

// What an analytics service keeps: its latest events in memory (at least kKept of them, at most
// twice that, so a session of many runs does not pile them up; tests read Events()) and every
// event as JSON lines in its file in the data folder, appended when flushed. The engine's pause
// and quit notices flush; so does going away. A session that never pauses (runs one after
// another) hands its lines to the background writer every kFlushEvery events, so they do not
// pile up in memory either and the frame that logs does not wait for the disk.
class AnalyticsRecorder {
public:
    explicit AnalyticsRecorder(std::string filePath);
    ~AnalyticsRecorder();

    static constexpr size_t kKept = 64;
    static constexpr size_t kFlushEvery = 2 * kKept;

    void Record(nlohmann::json event);  // adds the UTC time ("time", Unix milliseconds)
    bool Flush();
    const std::vector<nlohmann::json>& Events() const { return events; }
    size_t Unflushed() const { return file.Buffered(); }
    const std::string& FilePath() const { return file.Path(); }

private:
    JsonLinesFile file;
    std::vector<nlohmann::json> events;
    size_t sinceFlush = 0;  // events recorded since the last flush was asked for
    engine::Subscription onPause;
    engine::Subscription onQuit;
};

}  // namespace platform
