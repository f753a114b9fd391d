#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

// The engine's few log lines go to standard error unless a sink is set (tests capture them).
// Never pass secrets, keys or personal data.
void Log(LogLevel level, std::string_view message);
inline void LogInfo(std::string_view message) { Log(LogLevel::Info, message); }
inline void LogWarning(std::string_view message) { Log(LogLevel::Warning, message); }
inline void LogError(std::string_view message) { Log(LogLevel::Error, message); }

using LogSink = std::function<void(LogLevel, std::string_view)>;
void SetLogSink(LogSink sink);  // empty restores standard error

// Every exception the engine catches in a callback, routine or work item ends up here. The crash
// reporting stand-in (or the game's analytics facade) installs the handler; the default logs it.
using ExceptionHandler = std::function<void(std::exception_ptr, std::string_view where)>;
void SetExceptionHandler(ExceptionHandler handler);
void ReportException(std::exception_ptr error, std::string_view where);

// Runs `fn`, reporting and swallowing anything it throws. Returns false when it threw.
template <class Fn>
bool Guarded(std::string_view where, Fn&& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        ReportException(std::current_exception(), where);
        return false;
    }
}

// Describes an exception_ptr's message for a log line.
std::string DescribeException(std::exception_ptr error);

}  // namespace engine
