#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace engine {

// Knuth's subtractive generator (55-entry table, lags 21 and 55), bit-exact with the classic
// seeded generator that the road, the sections and the traffic spawners draw from. Replays
// rebuild the world from the seed, so the draws must never change.
class SeededRandom {
public:
    explicit SeededRandom(int seed);
    SeededRandom();  // a varying seed (clock and a process counter)

    // The varying seed of the constructor above. Once a base is set (a seeded session, which
    // draws everything from its seed) it comes from the base and the counter, not the clock;
    // nothing goes back to the clock.
    static int VaryingSeed();
    static void SetVaryingSeedBase(std::optional<int> base);

    int Next();                                   // [0, 2^31 - 1)
    double NextDouble();                          // Next() / (2^31 - 1), in [0, 1)
    int Next(int maxExclusive);                   // int(NextDouble() * max); 0 for max <= 0 (still draws)
    int Next(int minInclusive, int maxExclusive); // min + int(NextDouble() * (max - min)); min when max <= min

private:
    int Sample();

    std::array<int32_t, 56> table{};
    int inext = 0;
    int inextp = 21;
};

}  // namespace engine
