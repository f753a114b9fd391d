#pragma once

#include <map>
#include <string>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"

namespace vg {

// The attribution SDK's wrapper: initialised once at start-up with the developer key, it sends
// the game's in-app events and receives the SDK's conversion and app-open notices.
class TavrelAttribution : public engine::Component {
public:
    using Values = std::map<std::string, std::string>;
    static void Describe(engine::Fields<TavrelAttribution>&) {}

    // Adds the receiver to the app root, initialises the SDK with `devId` (the app ids are the
    // other platforms' and are not passed on) and starts it.
    static void Setup(const std::string& devId, const std::string& iosAppId, const std::string& androidPackageName);

    // "af_purchase"; `price` is read with the fixed en-AU rules: a price that is not a number
    // sends nothing.
    static void PurchaseEvent(const std::string& id, const std::string& currency, const std::string& price,
                              const std::string& quantity);
    static void ScoreEvent(const std::string& level, const std::string& score);
    static void AchievementEvent(const std::string& description);
    static void WatchRewardAdEvent(const std::string& placement, bool success);
    static void Event(const std::string& eventName, const Values& eventValues);

    // The last notice parsed from the SDK (conversion data, app-open attribution); not used further.
    static const Values& LastConversionData() { return conversionData; }

private:
    void OnEnable() override;
    void OnDisable() override;

    engine::Subscription conversionOk, conversionFail, appOpenOk, appOpenFail;
    static inline Values conversionData;
};

}  // namespace vg
