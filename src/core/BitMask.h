#pragma once

#include <cstdint>
#include <vector>

namespace vg {

// A growable bit set: bit n is bit n % 8 (least significant first) of byte n / 8.
struct BitMask {
    std::vector<uint8_t> mask;

    // Both grow the bytes to cover `n` first (to n / 8 + 1 bytes, zero-filled).
    bool Has(int n) {
        Grow(n);
        return (mask[n / 8] >> (n % 8)) & 1;
    }
    void Set(int n, bool on) {
        Grow(n);
        uint8_t bit = static_cast<uint8_t>(1u << (n % 8));
        mask[n / 8] = on ? (mask[n / 8] | bit) : (mask[n / 8] & ~bit);
    }

private:
    void Grow(int n) {
        size_t needed = static_cast<size_t>(n) / 8 + 1;
        if (mask.size() < needed) mask.resize(needed, 0);
    }
};

}  // namespace vg
