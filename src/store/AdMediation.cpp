#include "store/AdMediation.h"

#include "platform/Services.h"
#include "engine/core/Log.h"
#include "platform/ads/AdMediation.h"
#include "store/AgeEntry.h"

namespace vg {

void AdMediation::Describe(engine::Fields<AdMediation>& f) { f.Operation("ShowDebugger", &AdMediation::ShowDebugger); }

ENGINE_REGISTER_COMPONENT(AdMediation, "AdMediation");

void AdMediation::Awake() {
    ++started;
    // Players aged 1 to 15 get no ad network at all. Only the outcome is logged, never the age.
    if (AgeEntry::AdsRestricted()) {
        engine::LogInfo("ads: restricted for this player; no ad network started");
        return;
    }
    auto& network = platform::Services::Get<platform::AdMediation>();
    if (!network.IsInitialised()) network.Initialise();
}

void AdMediation::ShowDebugger() { platform::Services::Get<platform::AdMediation>().ShowDebugger(); }

}  // namespace vg
