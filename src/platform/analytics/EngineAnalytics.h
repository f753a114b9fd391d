#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace platform {

// The engine's own analytics: custom events with an optional dictionary and store transactions.
class EngineAnalytics {
public:
    using Value = std::variant<std::string, int64_t, double, bool>;
    virtual ~EngineAnalytics() = default;
    static std::shared_ptr<EngineAnalytics> MakeLocal();

    virtual void CustomEvent(const std::string& name) = 0;
    virtual void CustomEvent(const std::string& name, const std::map<std::string, Value>& data) = 0;
    virtual void Transaction(const std::string& productId, double price, const std::string& currency,
                             const std::string& transactionId, const std::string& signature) = 0;
    virtual void Flush() = 0;
};

}  // namespace platform
