#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "world/ConditionFlags.h"
#include "world/SymbolRange.h"

namespace vg {

using Production = std::vector<SymbolRange>;

// One rule of a rule file: its alternatives in file order, chosen either by weight or by the
// first condition that holds (conditioned rules keep their first plain alternative as default).
struct ProductionRule {
    std::string symbol;
    std::vector<Production> productions;
    std::vector<float> probabilities;       // weighted rules only
    float probabilityTotal = 0;             // their sum, single precision, in order
    std::vector<ConditionFlags> conditions; // conditioned rules only, one per conditioned alternative
    int32_t mode = 0;                       // mode bits of the head's labels

    static const Production emptyProduction;

    bool HasConditions() const { return !conditions.empty(); }
    // `value` in [0, 1) picks among weighted alternatives; `state` picks among conditioned ones.
    const Production& GetProduction(double value, int32_t state) const;
};

}  // namespace vg
