#pragma once

#include "engine/scene/Component.h"

namespace vg {

// The player's vehicle (and its replay ghost and garage display copy).
class Vehicle : public engine::Component {
public:
    // The ability a vehicle brings to every run.
    enum Ability { None = -2, Money = -1, Missiles = 0, Shield = 1, Armor = 2, LMG = 3, Hourglass = 4, HeadStart = 5 };
    static constexpr int GAME_ABILITY_COUNT = 5;
};

}  // namespace vg
