#pragma once

#include <string>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"

namespace vg {

// Placed in a scene: starts the engine's online-services core with an environment name when it
// starts. A failed start is ignored; the game runs without those services.
class InitialiseGamingServices : public engine::Component {
public:
    static void Describe(engine::Fields<InitialiseGamingServices>& f);
    std::string environment = "production";

private:
    void Start() override;
    engine::Routine Initialise();
};

// Settings of the app-analytics service; nothing reads them on this platform.
class AnalyticsServiceManager : public engine::Component {
public:
    static void Describe(engine::Fields<AnalyticsServiceManager>& f);
    std::string measurementId = "G-XXXXXXXXXX";
    std::string apiSecret = "placeholder";  // a placeholder, not a secret
    bool isSandbox = false;
    bool isDebug = false;
    float flushIntervalSeconds = 60;
    float autoSaveIntervalSeconds = 300;
    bool trackExceptions = true;
};

}  // namespace vg
