#pragma once

#include <cstdint>
#include <string>

namespace vg {

// One symbol written in an alternative of a rule, produced a count in [min, max] times.
struct SymbolRange {
    int32_t min = 1;
    int32_t max = 1;
    std::string symbol;

    bool operator==(const SymbolRange&) const = default;
};

}  // namespace vg
