#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "world/GenerationRules.h"
#include "world/ProductionContext.h"

namespace engine {
class SeededRandom;
}

namespace vg {

// Expands an axiom depth-first into terminal symbols, one at a time, drawing every choice from
// the given generator: one NextDouble per rule expanded, one Next(min, max + 1) per symbol range
// when it is first reached, nothing else. Tail contexts are dropped before their last symbol is
// expanded, so a rule that ends with its own symbol runs for ever in constant depth.
class SequenceProducer {
public:
    // A null generator is replaced by a fresh unseeded one.
    SequenceProducer(std::shared_ptr<const GenerationRules> rules, const std::string& axiom,
                     std::shared_ptr<engine::SeededRandom> rng, int32_t state);

    void Reset(const std::string& axiom, std::shared_ptr<engine::SeededRandom> rng);

    // The next terminal and its mode bits; null (mode 0) once the expansion is exhausted. The
    // text stays valid while the rules live.
    const std::string* GetNextSymbol(int32_t& mode);
    const std::string* GetNextSymbol() {
        int32_t mode = 0;
        return GetNextSymbol(mode);
    }

    size_t StackDepth() const { return contextStack.size(); }
    int32_t State() const { return state; }
    const std::shared_ptr<engine::SeededRandom>& Rng() const { return rng; }

private:
    std::shared_ptr<const GenerationRules> rules;
    std::shared_ptr<engine::SeededRandom> rng;
    int32_t state = 0;
    std::vector<ProductionContext> contextStack;
};

}  // namespace vg
