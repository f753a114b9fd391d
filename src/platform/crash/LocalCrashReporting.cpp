/*
 * Turns exceptions, log lines and custom keys into one-line JSON records and appends them to the
 * log file. Each record is built under the lock and handed to Write, which queues it in memory
 * until the delayed step of Start has run and writes to disk from then on. That step drains the
 * queue, takes over the engine's exception handler and then raises onReady.
 */
#include "platform/crash/LocalCrashReporting.h"

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/time/WallClock.h"
#include "platform/Dispatch.h"
#include "platform/JsonFile.h"
#include "platform/Settings.h"

namespace platform {

std::shared_ptr<CrashReporting> CrashReporting::MakeLocal() { return std::make_shared<LocalCrashReporting>(); }

LocalCrashReporting::LocalCrashReporting() : path(DataFile(Settings::String("/crashReporting/file", "crash/crash.log"))) {}

LocalCrashReporting::~LocalCrashReporting() {
    *alive = false;
    if (handlerInstalled) engine::SetExceptionHandler({});
}

void LocalCrashReporting::Start() {
    if (started) return;
    started = true;
    std::weak_ptr<bool> live = alive;
    Dispatch::PostAfter(Settings::Number("/crashReporting/startSeconds", 0.1), [this, live] {
        // The reporter may be gone by the time this runs; the expired pointer keeps the step from
        // touching it.
        if (live.expired()) return;
        {
            std::lock_guard lock(mutex);
            // Set before the loop: with ready still false, Write would push onto early while it is
            // being walked.
            ready = true;
            for (const auto& line : early) Write(line);
            early.clear();
        }
        // Outside the lock, since an onReady listener may log at once and one thread cannot take
        // this mutex twice.
        engine::SetExceptionHandler([this](std::exception_ptr e, std::string_view where) { LogException(e, std::string(where)); });
        handlerInstalled = true;
        onReady.Raise();
    });
}

void LocalCrashReporting::Write(const std::string& line) {
    if (!ready) {
        early.push_back(line);
        return;
    }
    JsonLinesFile file(path);
    file.Append(nlohmann::json::parse(line));
    if (!file.Flush() && !engine::Files::IsReadOnly(path))
        writeWarning.Failed("crash reporting: the log file " + path + " cannot be written; its lines are lost");
}

void LocalCrashReporting::LogException(const std::string& type, const std::string& message, const std::string& stackTrace) {
    std::lock_guard lock(mutex);
    Write(nlohmann::json{{"time", engine::WallClock::UtcNow().ToUnixMilliseconds()},
                         {"kind", "exception"},
                         {"type", type},
                         {"message", message},
                         {"stackTrace", stackTrace},
                         {"keys", keys}}
              .dump());
}

void LocalCrashReporting::LogException(std::exception_ptr error, const std::string& where) {
    // The place of the catch goes into the record's stackTrace field.
    LogException("exception", engine::DescribeException(error), where);
}

void LocalCrashReporting::Log(const std::string& message) {
    std::lock_guard lock(mutex);
    Write(nlohmann::json{{"time", engine::WallClock::UtcNow().ToUnixMilliseconds()}, {"kind", "log"}, {"message", message}}.dump());
}

void LocalCrashReporting::SetCustomKey(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex);
    // Stored before the record is written, so later exception records carry the key too; a
    // repeated key takes the newest value.
    keys[key] = value;
    Write(nlohmann::json{{"time", engine::WallClock::UtcNow().ToUnixMilliseconds()}, {"kind", "key"}, {"key", key}, {"value", value}}.dump());
}

void LocalCrashReporting::SetUserId(const std::string& id) { SetCustomKey("userId", id); }

}  // namespace platform
