#pragma once

namespace vg {

// The pickups on the road: coins and power-ups placed from spawn points by a chance table.
//
// Open seam: only the kinds and their names are here; placement, collection and the chance table
// come with the pickups work.
class PickupManager {
public:
    // A kind's index (0 to 6) is the bit number of its flag.
    enum PickupType : int {
        CoinPickup = 1,
        CrashEffectPickup = 2,
        ArmorPickup = 4,
        ShieldPickup = 8,
        LMGPickup = 16,
        LauncherPickup = 32,
        HourglassPickup = 64,
    };

    static const char* PickupTypeName(PickupType type) {
        switch (type) {
            case CoinPickup: return "CoinPickup";
            case CrashEffectPickup: return "CrashEffectPickup";
            case ArmorPickup: return "ArmorPickup";
            case ShieldPickup: return "ShieldPickup";
            case LMGPickup: return "LMGPickup";
            case LauncherPickup: return "LauncherPickup";
            case HourglassPickup: return "HourglassPickup";
        }
        return "";
    }
    static PickupType IndexToPickupType(int index) { return static_cast<PickupType>(1 << index); }
};

}  // namespace vg
