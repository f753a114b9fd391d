/*
 * Builds a 55-entry table from a seed and produces each number by subtracting one entry from
 * another. All public draws go through Sample, which overwrites the entry it used, so the order
 * and number of calls decide every later value. Seeds can also come from a mixer fed by the clock
 * or a fixed base, plus a process-wide counter.
 */
#include "engine/random/SeededRandom.h"

#include <atomic>
#include <chrono>
#include <climits>

namespace engine {

namespace {
constexpr int32_t kBig = INT32_MAX;
constexpr int32_t kSeed = 161803398;

// The reference set-up relies on 32-bit wrap-around; do it in unsigned arithmetic.
int32_t Sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

std::atomic<uint32_t> counter{0};
std::atomic<int64_t> base{-1};  // -1: the clock; else the seed base as an unsigned 32-bit value
}  // namespace

int SeededRandom::VaryingSeed() {
    int64_t b = base.load();
    auto now = b >= 0 ? static_cast<uint64_t>(b) : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The counter makes two calls within one clock tick, or on the same base, give different
    // seeds.
    uint64_t mix = now ^ (static_cast<uint64_t>(counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull);
    mix ^= mix >> 31;
    mix *= 0xBF58476D1CE4E5B9ull;
    mix ^= mix >> 29;
    return static_cast<int>(static_cast<uint32_t>(mix) & 0x7FFFFFFF);
}

void SeededRandom::SetVaryingSeedBase(std::optional<int> seed) {
    // Restarting the count makes the same base hand out the same series of seeds again.
    counter = 0;
    // Going through unsigned keeps negative seeds apart from the -1 marker: a seed of -1 is stored
    // as 4294967295.
    base = seed ? static_cast<int64_t>(static_cast<uint32_t>(*seed)) : -1;
}

SeededRandom::SeededRandom() : SeededRandom(VaryingSeed()) {}

SeededRandom::SeededRandom(int seed) {
    // A seed and its negative give the same sequence. INT32_MIN has no positive counterpart, so it
    // shares INT32_MAX's.
    int32_t subtraction = seed == INT32_MIN ? INT32_MAX : (seed < 0 ? -seed : seed);
    int32_t mj = Sub(kSeed, subtraction);
    table[55] = mj;
    int32_t mk = 1;
    for (int i = 1; i < 55; ++i) {
        // 21 and 55 share no factor, so i from 1 to 54 visits each slot from 1 to 54 once; slot 0
        // stays unused.
        int ii = (21 * i) % 55;
        table[ii] = mk;
        mk = Sub(mj, mk);
        if (mk < 0) mk = Add(mk, kBig);
        mj = table[ii];
    }
    for (int k = 1; k < 5; ++k) {
        for (int i = 1; i < 56; ++i) {
            table[i] = Sub(table[i], table[1 + (i + 30) % 55]);
            if (table[i] < 0) table[i] = Add(table[i], kBig);
        }
    }
    inext = 0;
    inextp = 21;
}

int SeededRandom::Sample() {
    // Both indices wrap from 55 to 1. The first draw reads slots 1 and 22.
    if (++inext >= 56) inext = 1;
    if (++inextp >= 56) inextp = 1;
    int32_t value = Sub(table[inext], table[inextp]);
    // Keeps the result below kBig, so NextDouble cannot reach 1.
    if (value == kBig) --value;
    if (value < 0) value = Add(value, kBig);
    table[inext] = value;
    return value;
}

int SeededRandom::Next() { return Sample(); }

// Dividing by kBig instead could round the last bit differently and change the sequence.
double SeededRandom::NextDouble() { return Sample() * (1.0 / kBig); }

// Degenerate ranges still draw, so that a caller's later draws stay where the reference has them.
int SeededRandom::Next(int maxExclusive) {
    double sample = NextDouble();
    if (maxExclusive <= 0) return 0;
    return static_cast<int>(sample * maxExclusive);
}

int SeededRandom::Next(int minInclusive, int maxExclusive) {
    double sample = NextDouble();
    if (maxExclusive <= minInclusive) return minInclusive;
    // Computed in 64 bits since the difference can exceed an int. For Next(10, 20), a sample of
    // 0.55 gives 10 + 5 = 15.
    int64_t range = static_cast<int64_t>(maxExclusive) - minInclusive;
    return static_cast<int>(minInclusive + static_cast<int64_t>(sample * static_cast<double>(range)));
}

}  // namespace engine
