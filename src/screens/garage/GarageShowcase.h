#pragma once

#include <string>
#include <vector>

namespace vg {

class CustomizationManager;

// Command-line options for looking at the garage's screens: which customization tab opens, and a
// profile that owns every vehicle and costume for the visit (in memory; the save stays as it is
// unless a screen writes it).
class GarageShowcase {
public:
    // Takes "--garage-tab costumes|vehicles|themes|quick", "--garage-owned all|ID,ID", "--garage-driver 0|1",
    // "--garage-costume ID", "--garage-vehicle ID", "--garage-ability NAME", "--garage-trial ID" and
    // "--shop-tab money" (the game scene opens on the real-money shop) out of `args`; false with `error` set for a bad value.
    static bool TakeArguments(std::vector<std::string>& args, std::string& error);
    static void Usage();
    // Applies the asked ownership to the loaded profile; called by the garage scenes as they wake.
    static void Apply();
    // Opens the asked popup once the customization scene has started.
    static void Started(CustomizationManager& manager);

    static inline int tab = -1;
    static inline bool ownAll = false;
    static inline std::vector<std::string> owned;  // ids from "--garage-owned ID,ID"
    static inline int driver = -1;
    static inline std::string costume;
    static inline std::string vehicle, trialVehicle, popup, browse;
    static inline int ability = -1;
};

}  // namespace vg
