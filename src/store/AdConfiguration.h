#pragma once

namespace vg {

// Interstitial pacing. For now only what the app root calls every frame.
class AdConfiguration {
public:
    // Called every frame by the app root; the pacing has nothing to refresh per frame.
    static void Refresh() {}
};

}  // namespace vg
