#pragma once

namespace vg {

// The rider's dress. For now only the limb enumeration that costume props and the rig share; the
// dressing itself comes with its own issue.
class Costume {
public:
    enum Limb {
        Pelvis = 0, Chest, Head, ArmLeftUpper, ArmLeftLower, HandLeft, ArmRightUpper, ArmRightLower, HandRight,
        LegLeftUpper, LegLeftLower, FootLeft, LegRightUpper, LegRightLower, FootRight,
    };
    static constexpr int kLimbCount = 15;
};

}  // namespace vg
