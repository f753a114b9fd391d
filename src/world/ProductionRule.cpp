/*
 * Hands out one alternative of a rule, by the first condition that holds or by weight.
 */
#include "world/ProductionRule.h"

namespace vg {

const Production ProductionRule::emptyProduction{};

const Production& ProductionRule::GetProduction(double value, int32_t state) const {
    if (HasConditions()) {
        for (size_t i = 0; i < conditions.size(); ++i) {
            if (conditions[i].SatisfiedBy(state)) return productions[i];
        }
        return conditions.size() < productions.size() ? productions[conditions.size()] : emptyProduction;
    }
    if (productions.empty()) return emptyProduction;
    float d = probabilityTotal * static_cast<float>(value);
    const size_t last = productions.size() - 1;
    // Weights 1 and 3, value 0.5: d is 2, above 1, so the last is returned untested; rounding
    // cannot leave nothing chosen.
    for (size_t i = 0; i < last; ++i) {
        if (d <= probabilities[i]) return productions[i];
        d -= probabilities[i];
    }
    return productions[last];
}

}  // namespace vg
