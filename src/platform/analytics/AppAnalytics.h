/*
 * Interface through which the game logs named events and user properties without knowing the
 * backend; MakeLocal supplies the recording implementation.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// The app-analytics SDK: named events with typed parameters.
class AppAnalytics {
public:
    struct Parameter {
        std::string name;
        // The alternative held here decides the JSON type the local service writes: int64_t 3
        // becomes 3, double 3.0 becomes 3.0.
        std::variant<std::string, int64_t, double> value;
    };
    virtual ~AppAnalytics() = default;
    static std::shared_ptr<AppAnalytics> MakeLocal();

    virtual void LogEvent(const std::string& name, const std::vector<Parameter>& parameters = {}) = 0;
    virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
    virtual void Flush() = 0;
};

}  // namespace platform
