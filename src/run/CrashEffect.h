#pragma once

#include <array>
#include <string_view>

#include "engine/scene/Fields.h"

namespace vg {

// The crash effects a costume brings (hamster ball, low gravity, rocket pack, bomb boost). For now
// only the enumeration and the by-name lookup the catalogues and the rider need; the effects
// themselves come with their own issue.
class CrashEffect {
public:
    enum Effect { None = 0, HamsterBall = 1, LowGravity = 2, RocketPack = 3, BombBoost = 4 };
    static constexpr int kEffectCount = 5;

    // The effect of a name ("HamsterBall"); None for a name outside the enumeration.
    static Effect FromName(std::string_view name);
    static const char* Name(Effect effect);

    // The scene's effect instances; until the effects are built there are none.
    static void LoadInstances() {}
    static void Activate(Effect) {}
};

}  // namespace vg

// Crash effects are written by name in data ("HamsterBall").
template <>
struct engine::EnumNames<vg::CrashEffect::Effect> {
    static constexpr std::array names{"None", "HamsterBall", "LowGravity", "RocketPack", "BombBoost"};
};
