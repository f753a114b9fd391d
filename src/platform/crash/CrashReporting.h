#pragma once

#include <exception>
#include <memory>
#include <string>

#include "engine/event/Event.h"

namespace platform {

// Crash reporting: exceptions, log lines and custom keys. It is ready once its start routine has
// run (onReady, a later frame); what arrives before is kept and written then.
class CrashReporting {
public:
    virtual ~CrashReporting() = default;
    static std::shared_ptr<CrashReporting> MakeLocal();

    virtual void Start() = 0;
    virtual bool IsReady() const = 0;
    virtual void LogException(const std::string& type, const std::string& message, const std::string& stackTrace = "") = 0;
    virtual void LogException(std::exception_ptr error, const std::string& where) = 0;
    virtual void Log(const std::string& message) = 0;
    virtual void SetCustomKey(const std::string& key, const std::string& value) = 0;
    virtual void SetUserId(const std::string& id) = 0;

    engine::Event<> onReady;
};

}  // namespace platform
