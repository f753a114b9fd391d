// The road's generation rules: parsed, then expanded for a bounded number of symbols.
#include "FuzzSupport.h"
#include "engine/random/SeededRandom.h"
#include "world/GenerationRules.h"
#include "world/SequenceProducer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto rules = vg::GenerationRules::Parse(fuzz::Text(data, size), error);
    if (!rules || rules->rules.empty()) return 0;
    vg::SequenceProducer producer(rules, rules->rules.begin()->first, std::make_shared<engine::SeededRandom>(1), 0);
    for (int i = 0; i < 2000 && producer.GetNextSymbol(); ++i) {
    }
    return 0;
}
