#include "store/AdMediation.h"

#include "platform/Services.h"
#include "platform/ads/AdMediation.h"

namespace vg {

void AdMediation::Describe(engine::Fields<AdMediation>& f) { f.Operation("ShowDebugger", &AdMediation::ShowDebugger); }

ENGINE_REGISTER_COMPONENT(AdMediation, "AdMediation");

void AdMediation::Awake() {
    ++started;
    auto& network = platform::Services::Get<platform::AdMediation>();
    if (!network.IsInitialised()) network.Initialise();
}

void AdMediation::ShowDebugger() { platform::Services::Get<platform::AdMediation>().ShowDebugger(); }

}  // namespace vg
