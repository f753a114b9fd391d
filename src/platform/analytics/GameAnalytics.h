#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace platform {

// The game-analytics SDK: design, resource and business events after Initialise (the game and
// secret keys are settings the implementation reads itself).
class GameAnalytics {
public:
    enum class FlowType { Source = 1, Sink = 2 };
    using Field = std::variant<std::string, double>;
    virtual ~GameAnalytics() = default;
    static std::shared_ptr<GameAnalytics> MakeLocal();

    virtual void Initialise() = 0;
    virtual bool IsInitialised() const = 0;
    // "Category:Sub:Event" ids.
    virtual void DesignEvent(const std::string& eventId, std::optional<double> value = std::nullopt,
                             const std::map<std::string, Field>& customFields = {}) = 0;
    virtual void ResourceEvent(FlowType flow, const std::string& currency, double amount, const std::string& itemType,
                               const std::string& itemId) = 0;
    virtual void BusinessEvent(const std::string& currency, int amountInCents, const std::string& itemType,
                               const std::string& itemId, const std::string& cartType, const std::string& receipt = "",
                               const std::string& signature = "") = 0;
    virtual void Flush() = 0;
};

}  // namespace platform
