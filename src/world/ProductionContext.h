#pragma once

#include <cstdint>
#include <string>

#include "world/ProductionRule.h"

namespace engine {
class SeededRandom;
}

namespace vg {

// One alternative being handed out, symbol by symbol.
struct ProductionContext {
    const Production* production = &ProductionRule::emptyProduction;
    size_t current = 0;   // the range being handed out
    int32_t toProduce = 0;
    int32_t produced = 0;
    int32_t mode = 0;

    // The next symbol of the alternative, or null when it is done. `isTail` is set when this
    // is the alternative's last symbol (or nothing is left), so the caller may drop the context
    // before expanding it.
    const std::string* GetNextSymbol(engine::SeededRandom& rng, bool& isTail);
};

}  // namespace vg
