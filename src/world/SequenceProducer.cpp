/*
 * Expands grammar rules with an explicit stack instead of recursion. The top context hands out its
 * next symbol: one with a rule pushes a new context, one without is returned as a terminal. Reset
 * must seed the stack from the axiom before symbols can be drawn.
 */
#include "world/SequenceProducer.h"

#include "engine/random/SeededRandom.h"

namespace vg {

const std::string* ProductionContext::GetNextSymbol(engine::SeededRandom& rng, bool& isTail) {
    isTail = false;
    const size_t count = production->size();
    while (current < count) {
        const SymbolRange& range = (*production)[current];
        // A range of 2 to 3 calls Next(2, 4), whose upper bound is exclusive. If the count comes
        // out as 0, the range is passed over, though its draw is spent.
        if (produced == 0) toProduce = rng.Next(range.min, range.max + 1);
        if (produced < toProduce) {
            ++produced;
            isTail = produced == toProduce && current == count - 1;
            return &range.symbol;
        }
        produced = 0;
        ++current;
    }
    isTail = true;
    return nullptr;
}

SequenceProducer::SequenceProducer(std::shared_ptr<const GenerationRules> rules, const std::string& axiom,
                                   std::shared_ptr<engine::SeededRandom> rng, int32_t state)
    : rules(std::move(rules)), state(state) {
    Reset(axiom, std::move(rng));
}

void SequenceProducer::Reset(const std::string& axiom, std::shared_ptr<engine::SeededRandom> newRng) {
    rng = newRng ? std::move(newRng) : std::make_shared<engine::SeededRandom>();
    contextStack.clear();
    // With null rules or an axiom that has no rule the stack stays empty, so GetNextSymbol returns
    // null at once; the axiom itself is not emitted.
    if (!rules) return;
    if (const ProductionRule* rule = rules->TryGetRule(axiom)) {
        double value = rng->NextDouble();
        ProductionContext context;
        context.production = &rule->GetProduction(value, state);
        context.mode = rule->mode;
        contextStack.push_back(context);
    }
}

const std::string* SequenceProducer::GetNextSymbol(int32_t& mode) {
    while (!contextStack.empty()) {
        bool isTail = false;
        const std::string* symbol = contextStack.back().GetNextSymbol(*rng, isTail);
        const int32_t contextMode = contextStack.back().mode;
        // The mode was copied above because this pop destroys the context. The symbol stays valid,
        // as it points into the rules.
        if (isTail) contextStack.pop_back();
        if (!symbol) continue;
        const ProductionRule* rule = rules->TryGetRule(*symbol);
        if (!rule) {
            mode = contextMode;
            return symbol;
        }
        double value = rng->NextDouble();
        ProductionContext context;
        context.production = &rule->GetProduction(value, state);
        // Mode bits accumulate down the expansion: a context with 1 expanding a rule with 4 gives
        // 5.
        context.mode = contextMode | rule->mode;
        contextStack.push_back(context);
    }
    mode = 0;
    return nullptr;
}

}  // namespace vg
