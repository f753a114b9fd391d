#pragma once

namespace vg {

// The prize-crate screen. For now only its price.
class PrizeScreen {
public:
    static constexpr int PRIZE_COST = 200;  // coins per spin
};

}  // namespace vg
