/*
 * Starts the online services from a scene component and describes the fields of two components to
 * the engine. Start launches a routine that awaits the platform's initialisation with the
 * configured environment, while AnalyticsServiceManager merely carries values.
 */
#include "services/InitialiseGamingServices.h"

#include "engine/scene/ComponentType.h"
#include "platform/Services.h"
#include "platform/online/OnlineServices.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::InitialiseGamingServices, "InitialiseGamingServices");
ENGINE_REGISTER_COMPONENT(vg::AnalyticsServiceManager, "AnalyticsServiceManager");

void InitialiseGamingServices::Describe(engine::Fields<InitialiseGamingServices>& f) {
    // The quoted name is separate from the C++ member, so renaming one does not rename the other.
    f.Field("environment", &InitialiseGamingServices::environment);
}

void AnalyticsServiceManager::Describe(engine::Fields<AnalyticsServiceManager>& f) {
    f.Field("measurementId", &AnalyticsServiceManager::measurementId);
    f.Field("apiSecret", &AnalyticsServiceManager::apiSecret);
    f.Field("isSandbox", &AnalyticsServiceManager::isSandbox);
    f.Field("isDebug", &AnalyticsServiceManager::isDebug);
    f.Field("flushIntervalSeconds", &AnalyticsServiceManager::flushIntervalSeconds);
    f.Field("autoSaveIntervalSeconds", &AnalyticsServiceManager::autoSaveIntervalSeconds);
    f.Field("trackExceptions", &AnalyticsServiceManager::trackExceptions);
}

// Does not wait for the routine to finish, so other code cannot take the services as ready once
// this has returned.
void InitialiseGamingServices::Start() { StartRoutine(Initialise()); }

engine::Routine InitialiseGamingServices::Initialise() {
    auto task = platform::Services::Get<platform::OnlineServices>().Initialise(environment);
    co_await task;
    // A failure leaves the game without those services; nothing to show.
}

}  // namespace vg
