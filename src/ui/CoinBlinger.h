#pragma once

#include <glm/vec2.hpp>

namespace vg {

// The reward-coin flight to the HUD coin counter. For now only its entry point, which flies
// nothing until the coin flight exists.
class CoinBlinger {
public:
    static void SpawnBling(glm::vec2 /*startPosition*/, int /*amount*/, bool /*isStars*/) {}
};

}  // namespace vg
