#pragma once

#include <string>
#include <vector>

namespace vg {

// For looking at the abilities and crash effects in a real run: "--ability NAME" (repeatable)
// grants Missiles, Shield, Armor, LMG or Hourglass at every launch, or gives the rider a crash
// effect (HamsterBall, LowGravity, RocketPack, BombBoost) or a costume object trail (Christmas,
// Pumpkins); "--crash-after SECONDS" crashes the vehicle that long after the launch; "--costume ID"
// dresses the rider in a costume of the catalogue.
struct AbilityShowcase {
    // Takes the showcase options out of `args`; false with `error` for a bad one.
    static bool TakeArguments(std::vector<std::string>& args, std::string& error);
    static void Usage();
};

}  // namespace vg
