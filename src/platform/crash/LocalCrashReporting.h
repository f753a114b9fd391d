#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/OnceWarning.h"
#include "platform/crash/CrashReporting.h"

namespace platform {

// Writes to the log file "/crashReporting/file" in the data folder, one line a record
// ("exception", "log", "key"), each kept on disk at once. Once started it also takes the
// exceptions the engine catches (engine::SetExceptionHandler) until it goes away. Workers
// report exceptions through it while the main thread sets keys: its records are taken under a lock.
class LocalCrashReporting : public CrashReporting {
public:
    LocalCrashReporting();
    ~LocalCrashReporting() override;

    void Start() override;
    bool IsReady() const override { return ready; }
    void LogException(const std::string& type, const std::string& message, const std::string& stackTrace) override;
    void LogException(std::exception_ptr error, const std::string& where) override;
    void Log(const std::string& message) override;
    void SetCustomKey(const std::string& key, const std::string& value) override;
    void SetUserId(const std::string& id) override;

    const std::string& FilePath() const { return path; }
    std::map<std::string, std::string> CustomKeys() const {
        std::lock_guard lock(mutex);
        return keys;
    }

private:
    void Write(const std::string& line);  // under `mutex`
    mutable std::mutex mutex;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::string path;
    bool started = false;
    std::atomic<bool> ready = false;
    bool handlerInstalled = false;
    std::vector<std::string> early;  // before ready
    static inline engine::OnceWarning writeWarning;  // every reporter writes one log file
    std::map<std::string, std::string> keys;
};

}  // namespace platform
