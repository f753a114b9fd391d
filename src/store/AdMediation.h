#pragma once

#include <string>

#include "engine/scene/Component.h"

namespace vg {

// Ad mediation: added to the app root's object once the age popup is closed, which starts the
// mediation network. Ad units, consent and pacing come with the ads.
class AdMediation : public engine::Component {
public:
    static void Describe(engine::Fields<AdMediation>& f);

    static inline int started = 0;  // how many times mediation was started in this process
    // Identifiers the start-up hands over from the settings (never logged).
    static inline std::string sdkKey, rewardedUnit, secondNetworkAppKey, thirdNetworkGameId;

    // Opens the mediation network's own debugger screen.
    void ShowDebugger();

protected:
    void Awake() override;
};

}  // namespace vg
