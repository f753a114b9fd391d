/*
 * Turns messages and caught exceptions into single escaped lines and hands them to a replaceable
 * sink or to standard error. ReportException tries the installed handler first and otherwise goes
 * through LogError to Log, which escapes the text before it takes its lock. The sink and the
 * handler have separate mutexes, and the handler runs with neither held, so it may log.
 */
#include "engine/core/Log.h"
#include "engine/core/LogText.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace engine {

namespace {
std::mutex logMutex;
LogSink logSink;
// Workers report their exceptions while the main thread may install or remove the handler.
std::mutex handlerMutex;
std::shared_ptr<const ExceptionHandler> exceptionHandler;
}  // namespace

std::string LogText(std::string_view outside, size_t limit) {
    std::string out;
    size_t end = std::min(limit, outside.size());
    // Never stop inside a UTF-8 sequence: back up over continuation bytes.
    if (end < outside.size())
        while (end > 0 && (static_cast<unsigned char>(outside[end]) & 0xC0) == 0x80) --end;
    out.reserve(end + 32);
    for (size_t i = 0; i < end; ++i) {
        // Read as signed, UTF-8 bytes from 0x80 up would be negative, pass the test for < 0x20 and
        // be escaped.
        unsigned char c = static_cast<unsigned char>(outside[i]);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    if (end < outside.size()) out += "... (" + std::to_string(outside.size() - end) + " more bytes)";
    return out;
}

void Log(LogLevel level, std::string_view message) {
    std::string line = LogText(message, kMaxLogLine);
    // Held while the sink runs, so lines arrive one at a time; a sink must not call Log or
    // SetLogSink, which would lock this mutex again.
    std::lock_guard lock(logMutex);
    if (logSink) {
        logSink(level, line);
        return;
    }
    const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    std::fprintf(stderr, "%s%s\n", prefix, line.c_str());
}

void SetLogSink(LogSink sink) {
    std::lock_guard lock(logMutex);
    logSink = std::move(sink);
}

void SetExceptionHandler(ExceptionHandler handler) {
    // An empty function becomes a null pointer, so ReportException need only test the pointer.
    auto next = handler ? std::make_shared<const ExceptionHandler>(std::move(handler)) : nullptr;
    std::lock_guard lock(handlerMutex);
    exceptionHandler = std::move(next);
}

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
    std::shared_ptr<const ExceptionHandler> handler;
    {
        std::lock_guard lock(handlerMutex);
        // The copy keeps the handler alive while it runs unlocked, even if SetExceptionHandler
        // replaces it meanwhile.
        handler = exceptionHandler;
    }
    if (handler) {
        try {
            (*handler)(error, where);
            return;
        } catch (...) {
            // A failing handler must not take the caller down; fall back to the log.
        }
    }
    LogError(std::string(where) + ": " + DescribeException(error));
}

}  // namespace engine
