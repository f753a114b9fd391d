#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>

namespace engine {

namespace {
std::mutex logMutex;
LogSink logSink;
ExceptionHandler exceptionHandler;
}  // namespace

void Log(LogLevel level, std::string_view message) {
    std::lock_guard lock(logMutex);
    if (logSink) {
        logSink(level, message);
        return;
    }
    const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(message.size()), message.data());
}

void SetLogSink(LogSink sink) {
    std::lock_guard lock(logMutex);
    logSink = std::move(sink);
}

void SetExceptionHandler(ExceptionHandler handler) { exceptionHandler = std::move(handler); }

std::string DescribeException(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
    return "no exception";
}

void ReportException(std::exception_ptr error, std::string_view where) {
    if (exceptionHandler) {
        try {
            exceptionHandler(error, where);
            return;
        } catch (...) {
            // A failing handler must not take the caller down; fall back to the log.
        }
    }
    LogError(std::string(where) + ": " + DescribeException(error));
}

}  // namespace engine
