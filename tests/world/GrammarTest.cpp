/*
 * Parses small rule texts and checks what comes out, first as rules, labels and choices, then as
 * the symbols a producer expands from them. MustParse turns a text into shared rules, and a
 * SequenceProducer walks those rules from an axiom, drawing its choices and counts from a seeded
 * generator. The producer tests that check draws run a second generator with the same seed and
 * make the expected draws by hand. When both then give the same next number, the producer took
 * neither more nor fewer draws than the trace. That order of draws is part of the contract,
 * because a seed must keep giving the same sequence.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/random/SeededRandom.h"
#include "world/GenerationRules.h"
#include "world/SequenceProducer.h"

using vg::GenerationRules;
using vg::SequenceProducer;

namespace {

// A fatal assertion cannot be used in a function that returns a value, so a failed parse is only
// recorded and null goes back. A test that goes on to use the rules has to stop itself with
// ASSERT_TRUE.
std::shared_ptr<GenerationRules> MustParse(const std::string& text) {
    std::string error;
    auto rules = GenerationRules::Parse(text, error);
    EXPECT_TRUE(rules) << error << "\n" << text;
    return rules;
}

// Collects symbols until the producer returns null or the limit is reached. The limit is what ends
// a grammar whose rule names itself last, since such a sequence never runs out.
std::vector<std::string> Produce(const std::shared_ptr<GenerationRules>& rules, const std::string& axiom, int seed,
                                 int32_t state = 0, size_t limit = 100) {
    SequenceProducer producer(rules, axiom, std::make_shared<engine::SeededRandom>(seed), state);
    std::vector<std::string> out;
    while (out.size() < limit) {
        const std::string* s = producer.GetNextSymbol();
        if (!s) break;
        out.push_back(*s);
    }
    return out;
}

// Joins the symbol names with single spaces and drops their counts. An empty production gives an
// empty string, which the choice table uses for "no alternative applies".
std::string Symbols(const vg::Production& p) {
    std::string out;
    for (const auto& r : p) out += (out.empty() ? "" : " ") + r.symbol;
    return out;
}

}  // namespace

// ---------------------------------------------------------------- parsing

TEST(Grammar, ParsesHeadsAlternativesCountsAndLineEnds) {
    // The text mixes the three line endings on purpose. A blank line ends a rule but a comment
    // line does not, so "%1 -Bend" still belongs to Level although two comments stand before it.
    auto rules = MustParse(
        "# comment\r\n"
        "\r\n"
        "Level [a b]\r"
        "%2.5 Straight:3 Bend:0-2 Level\n"
        "#skipped\n"
        "\t# skipped too\n"
        "%1 -Bend\n"
        "\n"
        "Other [ c ]\n"
        "(night !snow) N\n"
        "() Always\n"
        "Z");
    ASSERT_TRUE(rules);
    const vg::ProductionRule* level = rules->TryGetRule("Level");
    ASSERT_TRUE(level);
    ASSERT_EQ(level->productions.size(), 2u);
    EXPECT_FALSE(level->HasConditions());
    // The total is the sum of the weights, 2.5 + 1.
    EXPECT_FLOAT_EQ(level->probabilityTotal, 3.5f);
    // A single count n is held as the range n to n, so "Straight:3" is 3..3, while a symbol
    // without a count is 1..1.
    EXPECT_EQ(level->productions[0][0], (vg::SymbolRange{3, 3, "Straight"}));
    EXPECT_EQ(level->productions[0][1], (vg::SymbolRange{0, 2, "Bend"}));
    EXPECT_EQ(level->productions[0][2], (vg::SymbolRange{1, 1, "Level"}));
    EXPECT_EQ(level->productions[1][0].symbol, "-Bend");
    // Labels take one bit each in order of first appearance: a is 1, b is 2 and c is 4, so Level's
    // mode is 3. States are numbered apart from modes and start again at 1.
    EXPECT_EQ(level->mode, rules->modes.at("a") | rules->modes.at("b"));

    const vg::ProductionRule* other = rules->TryGetRule("Other");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->mode, rules->modes.at("c"));
    // The plain "Z" adds no entry here; it is the default that follows the two conditioned
    // alternatives.
    ASSERT_EQ(other->conditions.size(), 2u);
    EXPECT_EQ(other->conditions[0].requirements, rules->states.at("night"));
    EXPECT_EQ(other->conditions[0].exclusions, rules->states.at("snow"));
    EXPECT_EQ(other->conditions[1], vg::ConditionFlags{});
    EXPECT_EQ(rules->states.at("night"), 1);
    EXPECT_EQ(rules->states.at("snow"), 2);
    EXPECT_EQ(rules->modes.at("a"), 1);
    EXPECT_EQ(rules->modes.at("c"), 4);
    // Level is missing from the set because it heads a rule. "-Bend" is a symbol of its own, apart
    // from "Bend".
    EXPECT_EQ(rules->GetTerminalSymbolsSet(), (std::set<std::string>{"Straight", "Bend", "-Bend", "N", "Always", "Z"}));
}

TEST(Grammar, ModeLabelsInEveryBracketStyle) {
    struct Case {
        const char* head;
        std::vector<std::string> labels;
    } cases[] = {
        {"R [x]", {"x"}}, {"R [x y]", {"x", "y"}}, {"R [ x y ]", {"x", "y"}}, {"R [x y ]", {"x", "y"}},
        {"R [ x]", {"x"}}, {"R []", {}},
    };
    for (const auto& c : cases) {
        // The extra line "S" gives the rule an alternative, without which the text would be
        // refused for another reason.
        auto rules = MustParse(std::string(c.head) + "\nS");
        ASSERT_TRUE(rules) << c.head;
        int32_t expected = 0;
        for (const auto& l : c.labels) expected |= rules->modes.at(l);
        EXPECT_EQ(rules->TryGetRule("R")->mode, expected) << c.head;
        // The number of labels shows that spaces next to a bracket do not create an empty label.
        EXPECT_EQ(rules->modes.size(), c.labels.size()) << c.head;
    }
}

TEST(Grammar, MalformedTextsAreRejectedWithAClearError) {
    std::string labels33;
    // Labels s0 to s32 make 33, one more than a 32-bit mask can hold.
    for (int i = 0; i < 33; ++i) labels33 += "(s" + std::to_string(i) + ") X\n";
    std::string modes33;
    // Here each label sits in a rule of its own, so the limit is seen to count over the whole text
    // and not per rule.
    for (int i = 0; i < 33; ++i) modes33 += "R" + std::to_string(i) + " [m" + std::to_string(i) + "]\nX\n\n";
    // Each text is wrong in one way, and "mentions" is a piece of the message that names it.
    // Checking the piece makes sure the text was refused for the expected reason and not for some
    // earlier one.
    struct Case {
        std::string text;
        std::string mentions;
    } cases[] = {
        {"A\nx\n\nA\ny", "second rule"},
        {"A [x y\nz", "closing \"]\""},
        {"A x]\nz", "[ ]"},
        {"A [x] extra\nz", "after the mode labels"},
        {"A\n(night X", "closing \")\""},
        {"A\n( night) X", "alone"},
        {"A\n   \n", "blank"},
        {"A\n\t", "blank"},
        {"A\n%heavy X", "bad weight"},
        {"A\n%-1 X", "bad weight"},
        {"A\nX:two", "bad count"},
        {"A\nX:1-b", "bad count"},
        {"A\nX:3-1", "bad count"},
        {"A\nX:-1", "bad count"},
        {"A\nX:2147483647", "bad count"},  // a count of int's maximum overflowed the draw of max + 1
        {"A\nX:0-2147483647", "bad count"},
        {"A\nX:1001", "counts are 0..1000"},
        {"A\nplain\n(night) N", "after a plain one"},
        {"A\n%2 w\n(night) N", "after a plain one"},
        {"A\n\nB\nx", "no alternatives"},
        {"A", "no alternatives"},
        {"A\nx  y", "empty symbol"},
        {"A\n(! ) x", "empty \"!\""},
        {"A [a  b]\nx", "empty mode label"},
        {"A\n" + labels33, "\"s32\" is the 33rd"},
        {modes33, "\"m32\" is the 33rd"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto rules = GenerationRules::Parse(c.text, error);
        EXPECT_FALSE(rules) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << "error \"" << error << "\" for:\n" << c.text;
        EXPECT_NE(error.find("line "), std::string::npos) << error;
    }
}

TEST(Grammar, ThirtyTwoLabelsOfEachKindStillLoad) {
    std::string text = "A\n";
    for (int i = 0; i < 32; ++i) text += "(s" + std::to_string(i) + ") X\n";
    auto rules = MustParse(text);
    ASSERT_TRUE(rules);
    // The 32nd label takes the sign bit, so its value is negative and must be tested with a mask,
    // not with "greater than zero". The shift is done on an unsigned 1 to keep it out of the sign
    // of an int.
    EXPECT_EQ(rules->states.at("s31"), static_cast<int32_t>(1u << 31));
}

// ---------------------------------------------------------------- choices

TEST(Grammar, WeightedAndConditionedChoices) {
    // The weights of W add up to 4, so a drawn value v is compared as 4v: 0.26 gives 1.04, which
    // is past X's weight of 1 and falls to Y.
    auto rules = MustParse(
        "W\n%1 X\n%3 Y\n\n"
        "C\n(night) N\n(!night) D\nZ\n\n"
        "Def\n(night) N\nZ\n\n"
        "Only\n(night) N\n\n"
        "One\n%7 S\n");
    ASSERT_TRUE(rules);
    const int32_t night = rules->states.at("night");
    struct Case {
        const char* rule;
        double value;
        int32_t state;
        const char* expected;
    } cases[] = {
        {"W", 0.25, 0, "X"},   // d = 1.0 is not above the first weight
        {"W", 0.26, 0, "Y"},
        {"W", 0.0, 0, "X"},
        {"W", 0.999, 0, "Y"},
        {"C", 0.5, night, "N"},
        {"C", 0.5, 0, "D"},
        {"Def", 0.5, 0, "Z"},
        {"Def", 0.5, night, "N"},
        {"Only", 0.5, 0, ""},  // no default: the empty alternative
        {"Only", 0.5, night, "N"},
        {"One", 0.99, 0, "S"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Symbols(rules->TryGetRule(c.rule)->GetProduction(c.value, c.state)), c.expected)
            << c.rule << " " << c.value << " " << c.state;
    }
    // Z of "C" is never chosen whatever the state.
    EXPECT_EQ(rules->GetReachableTerminalSet({"C"}, 0), (std::set<std::string>{"D"}));
    // Reachability follows the state, so night swaps D for N. Weights do not narrow it: W below
    // reports both of its symbols.
    EXPECT_EQ(rules->GetReachableTerminalSet({"C"}, night), (std::set<std::string>{"N"}));
    EXPECT_EQ(rules->GetReachableTerminalSet({"W"}, 0), (std::set<std::string>{"X", "Y"}));
}

TEST(Grammar, ConditionFlagsAndLabelLookups) {
    // Bits 0 and 2 are required and bit 3 is excluded. 0b0111 passes because extra bits do no
    // harm, 0b0100 lacks bit 0, and 0b1101 carries the excluded bit.
    vg::ConditionFlags flags{0b0101, 0b1000};
    EXPECT_TRUE(flags.SatisfiedBy(0b0101));
    EXPECT_TRUE(flags.SatisfiedBy(0b0111));
    EXPECT_FALSE(flags.SatisfiedBy(0b0100));
    EXPECT_FALSE(flags.SatisfiedBy(0b1101));
    EXPECT_TRUE(vg::ConditionFlags{}.SatisfiedBy(-1));

    auto rules = MustParse("A [fast slow]\n(night) x\n(snow !night) y\nz");
    ASSERT_TRUE(rules);
    // A label the rules never mention adds no bit, so callers may pass states this grammar does
    // not know.
    EXPECT_EQ(rules->GetLogicState({"snow", "unknown"}), rules->states.at("snow"));
    EXPECT_EQ(rules->GetLogicState({}), 0);
    // A leading "!" sends the label to the exclusions. The two names without a mode in the text
    // leave both masks untouched.
    auto modes = rules->GetModeFlags({"slow", "!fast", "!nothing", "other"});
    EXPECT_EQ(modes.requirements, rules->modes.at("slow"));
    EXPECT_EQ(modes.exclusions, rules->modes.at("fast"));
}

TEST(Grammar, HashIsOfTheExactText) {
    const std::string a = "# v1\nLevel\nS Level\n";
    const std::string b = "# v2\nLevel\nS Level\n";
    auto ra = MustParse(a), rb = MustParse(b);
    EXPECT_EQ(ra->hash, GenerationRules::GetHashFromText(a));
    // The two texts differ only in a comment and parse to the same rules, yet the hashes must
    // differ.
    EXPECT_NE(ra->hash, rb->hash);
    EXPECT_EQ(GenerationRules::GetHashFromText(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(ra->hash.size(), 32u);
}

// ---------------------------------------------------------------- expansion

TEST(Producer, DrawOrderOfOneExpansionMatchesAHandWrittenTrace) {
    auto rules = MustParse("A\n%1 x B:0-2\n%3 y\n\nB\nz:2\n");
    ASSERT_TRUE(rules);
    // A seed whose first draw picks "x B:0-2" (4 v <= 1) and whose count draw for B gives 2.
    int seed = -1;
    // The search replays the producer's first three draws for each candidate seed, so the test
    // needs no fixed number that depends on the generator's inner workings. The upper bound of
    // Next is exclusive: Next(0, 3) gives 0, 1 or 2.
    for (int s = 1; s < 10000 && seed < 0; ++s) {
        engine::SeededRandom r(s);
        if (4.0f * static_cast<float>(r.NextDouble()) > 1.0f) continue;
        r.Next(1, 2);
        if (r.Next(0, 3) == 2) seed = s;
    }
    ASSERT_GE(seed, 0);

    auto rng = std::make_shared<engine::SeededRandom>(seed);
    SequenceProducer producer(rules, "A", rng, 0);
    std::vector<std::string> got;
    while (const std::string* s = producer.GetNextSymbol()) got.push_back(*s);
    // One x, then two copies of B with two z each.
    EXPECT_EQ(got, (std::vector<std::string>{"x", "z", "z", "z", "z"}));

    // The trace: axiom NextDouble; Next(1, 2) for x; Next(0, 3) for B; then per B copy its
    // NextDouble and Next(2, 3) for z:2. Nothing else.
    engine::SeededRandom ref(seed);
    ref.NextDouble();
    ref.Next(1, 2);
    EXPECT_EQ(ref.Next(0, 3), 2);
    for (int copy = 0; copy < 2; ++copy) {
        ref.NextDouble();
        // A fixed count still costs a draw, even though Next(2, 3) can only give 2.
        EXPECT_EQ(ref.Next(2, 3), 2);
    }
    EXPECT_EQ(rng->Next(), ref.Next()) << "the producer drew more or fewer numbers than the trace";
}

TEST(Producer, EndlessSelfTailInConstantDepthWithGoldenSequence) {
    auto rules = MustParse("Level\n%1 a Level\n%1 b Level\n");
    ASSERT_TRUE(rules);
    const int seed = 12345;
    SequenceProducer producer(rules, "Level", std::make_shared<engine::SeededRandom>(seed), 0);
    engine::SeededRandom ref(seed);
    std::string expected, got;
    double first = ref.NextDouble();
    for (int i = 0; i < 5000; ++i) {
        // Per symbol: the choice drew before it, then Next(1, 2) for the terminal and for "Level".
        double v = i == 0 ? first : ref.NextDouble();
        // Both weights are 1, so the total is 2 and a value up to 0.5 picks "a".
        char want = 2.0f * static_cast<float>(v) <= 1.0f ? 'a' : 'b';
        ref.Next(1, 2);
        ref.Next(1, 2);
        const std::string* s = producer.GetNextSymbol();
        ASSERT_TRUE(s);
        if (i < 16) {
            expected += want;
            got += *s;
        }
        ASSERT_EQ((*s)[0], want) << "symbol " << i;
        // A rule named last must replace its parent on the stack. If it were pushed on top, the
        // depth would grow with each of the 5000 symbols.
        ASSERT_LE(producer.StackDepth(), 1u);
    }
    EXPECT_EQ(got, expected);
}

TEST(Producer, EdgeCases) {
    auto rules = MustParse(
        "Zero\nR:0-2 end\n\n"
        "Fixed\nR:1 end\n\n"
        "Outer [c]\nInner\n\n"
        "Inner [a b]\nT\n\n"
        "Plain [p]\nT\n");
    ASSERT_TRUE(rules);
    // A 0..2 range takes one draw even when it yields nothing, like a fixed count of 1.
    for (const char* axiom : {"Zero", "Fixed"}) {
        // Many seeds are tried so that the 0..2 range meets its different counts, zero among them.
        for (int seed = 1; seed < 40; ++seed) {
            auto rng = std::make_shared<engine::SeededRandom>(seed);
            SequenceProducer producer(rules, axiom, rng, 0);
            while (producer.GetNextSymbol()) {
            }
            engine::SeededRandom ref(seed);
            for (int i = 0; i < 3; ++i) ref.Next();  // axiom, range of R, range of "end"
            ASSERT_EQ(rng->Next(), ref.Next()) << axiom << " seed " << seed;
        }
    }
    // A non-rule axiom yields nothing, not even itself, and draws nothing.
    auto rng = std::make_shared<engine::SeededRandom>(5);
    SequenceProducer none(rules, "T", rng, 0);
    EXPECT_EQ(none.GetNextSymbol(), nullptr);
    // The next number equals the first one of a fresh generator with the same seed.
    EXPECT_EQ(rng->Next(), engine::SeededRandom(5).Next());
    // Mode bits gather through every head on the path.
    SequenceProducer outer(rules, "Outer", std::make_shared<engine::SeededRandom>(1), 0);
    int32_t mode = 0;
    const std::string* t = outer.GetNextSymbol(mode);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, "T");
    // T is reached through Outer and then Inner, so c joins a and b.
    EXPECT_EQ(mode, rules->modes.at("a") | rules->modes.at("b") | rules->modes.at("c"));
    EXPECT_EQ(outer.GetNextSymbol(mode), nullptr);
    // The mode is written at the end of the sequence too, so a caller does not keep the bits of
    // the last symbol.
    EXPECT_EQ(mode, 0);
    // Reset starts again from the axiom with a new generator.
    SequenceProducer plain(rules, "Plain", std::make_shared<engine::SeededRandom>(1), 0);
    EXPECT_EQ(*plain.GetNextSymbol(mode), "T");
    EXPECT_EQ(mode, rules->modes.at("p"));
    EXPECT_EQ(plain.GetNextSymbol(), nullptr);
    plain.Reset("Plain", std::make_shared<engine::SeededRandom>(2));
    EXPECT_EQ(*plain.GetNextSymbol(), "T");
}

TEST(Producer, SameSeedSameSequenceDifferentSeedDiffers) {
    auto rules = MustParse("Level\n%3 A Body Level\n%1 -B Level\n\nBody [traffic]\n(snow) S:1-2\nT:2\n");
    ASSERT_TRUE(rules);
    auto one = Produce(rules, "Level", 99, 0, 500);
    auto two = Produce(rules, "Level", 99, 0, 500);
    auto other = Produce(rules, "Level", 100, 0, 500);
    EXPECT_EQ(one, two);
    EXPECT_NE(one, other);
    // Under snow Body takes its conditioned alternative S; without it the default T is taken, so S
    // must not appear in the first run.
    auto snowy = Produce(rules, "Level", 99, rules->states.at("snow"), 500);
    EXPECT_NE(std::find(snowy.begin(), snowy.end(), "S"), snowy.end());
    EXPECT_EQ(std::find(one.begin(), one.end(), "S"), one.end());
}
