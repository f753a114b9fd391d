/*
 * Pins the seeded generator to known sequences and checks the ranges and repeatability of both
 * random sources. SeededRandom objects carry their own state, but those made without a seed depend
 * on a static seed base that a test can set and must clear again. Random is one shared generator,
 * so its tests call InitState wherever the draws have to repeat.
 */
#include "engine/random/Random.h"
#include "engine/random/SeededRandom.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

namespace {

// A seed with its consecutive Next() results from a fresh generator. In the table a seed's sign
// makes no difference: -42 gives the row of 42, and INT_MIN, which has no positive int
// counterpart, gives that of INT_MAX.
struct Golden {
    int seed;
    std::vector<int> next;
};

// First draws of Next() for a range of seeds. Seeds 0, 1 and 42 are the widely published
// values; the others were re-derived from the reference algorithm independently of this code.
// INT_MAX and INT_MIN reach the 32-bit wrap-around of the set-up: they differ from seed 0 only
// in the third draw.
const Golden kGolden[] = {
    {0, {1559595546, 1755192844, 1649316166, 1198642031, 442452829}},
    {1, {534011718, 237820880, 1002897798, 1657007234, 1412011072}},
    {-1, {534011718, 237820880, 1002897798, 1657007234, 1412011072}},
    {42, {1434747710, 302596119, 269548474, 1122627734, 361709742}},
    {-42, {1434747710, 302596119, 269548474, 1122627734, 361709742}},
    {INT_MAX, {1559595546, 1755192844, 1649316172, 1198642031, 442452829}},
    {INT_MIN, {1559595546, 1755192844, 1649316172, 1198642031, 442452829}},
    {161803399, {613510103, 1016357251, 1046844936, 471173604, 1073983017}},
    {123456789, {1091672793, 381850644, 1335622286, 865414785, 1968738143}},
};

TEST(SeededRandom, ReproducesTheGoldenSequences) {
    for (const auto& golden : kGolden) {
        engine::SeededRandom random(golden.seed);
        for (size_t i = 0; i < golden.next.size(); ++i) {
            EXPECT_EQ(random.Next(), golden.next[i]) << "seed " << golden.seed << " draw " << i;
        }
    }
}

TEST(SeededRandom, DerivedDrawsUseOneStepEach) {
    // Next(n) and Next(a, b) are int(NextDouble() * range), one generator step per draw.
    engine::SeededRandom a(42);
    std::vector<int> hundred;
    for (int i = 0; i < 5; ++i) hundred.push_back(a.Next(100));
    // The first raw draw for seed 42 is 1434747710; divided by INT_MAX it is 0.668, and times 100
    // it truncates to 66.
    EXPECT_EQ(hundred, (std::vector<int>{66, 14, 12, 52, 16}));

    engine::SeededRandom b(7);
    std::vector<int> ranged;
    for (int i = 0; i < 5; ++i) ranged.push_back(b.Next(-10, 10));
    // The lower end is added after truncation: -3 comes from int(d * 20) = 7, then 7 - 10.
    EXPECT_EQ(ranged, (std::vector<int>{-3, 7, 3, -9, -3}));

    engine::SeededRandom c(0);
    // Dividing by INT_MAX gives about 0.726 for this first draw.
    EXPECT_DOUBLE_EQ(c.NextDouble(), 1559595546 * (1.0 / INT_MAX));
}

TEST(SeededRandom, DegenerateRangesStillAdvanceTheSequence) {
    engine::SeededRandom random(0);
    EXPECT_EQ(random.Next(0), 0);
    EXPECT_EQ(random.Next(5, 5), 5);
    // This is the third golden value of seed 0: the two calls above used up the first two,
    // although their results were fixed. Skipping those steps would shift all later draws.
    EXPECT_EQ(random.Next(), 1649316166);
}

TEST(SeededRandom, FullIntRangeStaysInsideBounds) {
    engine::SeededRandom random(3);
    for (int i = 0; i < 10000; ++i) {
        // The width, 4294967295, does not fit in an int, so it has to be computed in a wider type.
        // The upper end stays exclusive.
        int v = random.Next(INT_MIN, INT_MAX);
        EXPECT_LT(v, INT_MAX);
        double d = random.NextDouble();
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
    }
}

TEST(SeededRandom, UnseededInstancesDiffer) {
    engine::SeededRandom a, b;
    std::vector<int> da, db;
    for (int i = 0; i < 4; ++i) {
        da.push_back(a.Next());
        db.push_back(b.Next());
    }
    // Compares four draws at once, so a single chance match does not fail the test.
    EXPECT_NE(da, db);
}

// A seeded session's seedless generators follow its seed: the same base gives the same ones in
// the same order, another base others; without a base they vary again.
TEST(SeededRandom, UnseededInstancesFollowASessionsSeedBase) {
    auto firstThree = [] {
        std::vector<int> out;
        // A new generator for each draw, so the three numbers compare seeds, not one generator's
        // sequence.
        for (int i = 0; i < 3; ++i) out.push_back(engine::SeededRandom().Next());
        return out;
    };
    engine::SeededRandom::SetVaryingSeedBase(4);
    std::vector<int> a = firstThree();
    // Setting the same base again also restarts the order in which seeds are handed out.
    engine::SeededRandom::SetVaryingSeedBase(4);
    EXPECT_EQ(firstThree(), a);
    EXPECT_NE(a[0], a[1]) << "each instance its own seed";
    engine::SeededRandom::SetVaryingSeedBase(5);
    EXPECT_NE(firstThree(), a);
    // Besides being tested here, this clears the static base, which would otherwise carry over
    // into later tests.
    engine::SeededRandom::SetVaryingSeedBase(std::nullopt);
    std::vector<int> clock1 = firstThree();
    EXPECT_NE(clock1, a);
    EXPECT_NE(engine::SeededRandom().Next(), engine::SeededRandom().Next());
}

TEST(Random, RangesRespectTheirEnds) {
    // With a fixed seed the 2000 draws are the same on each run, so the count of distinct values
    // below cannot fail by chance.
    engine::Random::InitState(1234);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = engine::Random::Range(-2, 3);
        EXPECT_GE(v, -2);
        EXPECT_LT(v, 3);
        seen.insert(v);
        float f = engine::Random::Range(1.5f, 2.5f);
        EXPECT_GE(f, 1.5f);
        EXPECT_LE(f, 2.5f);
        float value = engine::Random::Value();
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
    // The integer range leaves out its upper end: -2, -1, 0, 1 and 2 make five. The float range
    // may return its upper end.
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(engine::Random::Range(4, 4), 4);
}

TEST(Random, ReseedingRepeatsTheDraws) {
    engine::Random::InitState(99);
    float first = engine::Random::Value();
    // Both calls draw from the same state, so the replay must make them in the same order.
    int second = engine::Random::Range(0, 1000);
    engine::Random::InitState(99);
    EXPECT_EQ(engine::Random::Value(), first);
    EXPECT_EQ(engine::Random::Range(0, 1000), second);
}

// Sets no seed, as these bounds must hold from whatever state earlier tests left. The small
// margins allow for float rounding.
TEST(Random, GeometricDrawsHaveTheirShape) {
    for (int i = 0; i < 1000; ++i) {
        EXPECT_LE(glm::length(engine::Random::InsideUnitSphere()), 1.0001f);
        EXPECT_LE(glm::length(engine::Random::InsideUnitCircle()), 1.0001f);
        EXPECT_NEAR(glm::length(engine::Random::OnUnitSphere()), 1.0f, 1e-4f);
        EXPECT_NEAR(glm::length(engine::Random::Rotation()), 1.0f, 1e-4f);
    }
}

}  // namespace
