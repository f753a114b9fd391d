/*
 * Tables pin the exact text that Format and ToString produce and the exact values that the number
 * parsers return. Each loop compares rows with non-fatal EXPECT macros, so one failing row does
 * not hide the later ones. A failed parse is expected as an empty optional, and a placeholder that
 * cannot be filled is expected to stay as written, so callers get a value and not an exception.
 * The last test joins the two directions by parsing what ToString printed.
 */
#include "engine/text/Format.h"
#include "engine/text/Numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

using engine::Format;

TEST(Format, PlaceholdersAlignmentAndFormats) {
    // Both members are finished strings, so Format runs while the table is being built. A throw
    // there would end the test before any row is compared.
    struct Case {
        std::string got, want;
    };
    // Alignment is a minimum width: positive pads on the left, negative on the right, and longer
    // text is not cut. Rounding comes before grouping and sign, so 999.5 under N0 becomes 1000 and
    // then "1,000", while -0.4 under F0 becomes a plain "0". In a two-part pattern the second part
    // formats the magnitude of a negative value, so -1.5 gives "(1.50)" without a minus. X shows a
    // negative int as its 32-bit two's complement.
    const Case cases[] = {
        {Format("{0}", 5), "5"},
        {Format("{1} {0}", "a", "b"), "b a"},
        {Format("{0}{0}", 7), "77"},
        {Format("[{0,5}]", 42), "[   42]"},
        {Format("[{0,-5}]", 42), "[42   ]"},
        {Format("[{0,3}]", "abcdef"), "[abcdef]"},
        {Format("[{0,4}]", "é"), "[   é]"},  // pads by code points
        {Format("{0:00}", 7), "07"},
        {Format("{0:00}:{1:00}", 3, 5), "03:05"},
        {Format("{0:D2}", 7), "07"},
        {Format("{0:D2}", -7), "-07"},
        {Format("{0:F1}", 2.25), "2.3"},
        {Format("{0:f2}", 1.0f), "1.00"},
        {Format("{0:F}", 3), "3.00"},
        {Format("{0:N0}", 1234567), "1,234,567"},
        {Format("{0:N2}", 1234.5), "1,234.50"},
        {Format("{0:N0}", 999.5), "1,000"},
        {Format("{0:0.0}", 3.14159), "3.1"},
        {Format("{0:#,0}", 1234567), "1,234,567"},
        {Format("{0:#,0}", 0), "0"},
        {Format("{0:#.##}", 0.5), ".5"},
        {Format("{0:0.##}", 2.0), "2"},
        {Format("{0:0%}", 0.25), "25%"},
        {Format("{0:P0}", 0.5), "50%"},
        {Format("{0:X}", 255), "FF"},
        {Format("{0:x4}", 255), "00ff"},
        {Format("{0:X}", -1), "FFFFFFFF"},
        {Format("{0:E2}", 12345.0), "1.23E+004"},
        {Format("{0,6:F1}", 2.0), "   2.0"},
        {Format("{0}", true), "True"},
        {Format("{0}", 'x'), "x"},
        {Format("{0}", 0.1f), "0.1"},
        {Format("{0}", 0.1), "0.1"},
        {Format("{0}", 1e15), "1E+15"},
        {Format("{0}", 123456789012345.0), "123456789012345"},
        {Format("{0}", 0.0001), "0.0001"},
        {Format("{0}", 0.00001), "1E-05"},
        {Format("{0}", -2.5f), "-2.5"},
        {Format("{0}", INT64_MIN), "-9223372036854775808"},
        {Format("{0}", 4000000000u), "4000000000"},
        {Format("{0:F0}", -0.4), "0"},
        {Format("{0:F2}", 0.125), "0.13"},  // half away from zero
        {Format("{0:F0}", 2.5), "3"},
        {Format("{0:0}", -2.5), "-3"},
        {Format("{0:0.00;(0.00)}", -1.5), "(1.50)"},
        {Format("{0:'#'0}", 5), "#5"},
        {Format("{0:ab}", "text"), "text"},  // text ignores formats
        {Format("{{0}} {0}", 1), "{0} 1"},
        {Format("}}{{", 1), "}{"},
        {Format(std::string("{0}-{1}"), std::string("a"), std::string_view("b")), "a-b"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, MalformedOrMissingPlaceholdersStayAsWritten) {
    // One argument is supplied below, so index 5 is out of range. The index 99999999999 does not
    // fit a 32-bit integer and must be refused without wrapping round to a valid one.
    const char* patterns[] = {"{",   "{0",   "{x}", "{5}", "}{",  "{0:", "{0,}", "{0,x}",
                              "{-1}", "{ 0}", "{0:F2", "}",   "{}",  "a{b", "{0,-}", "{99999999999}"};
    for (const char* p : patterns) {
        // The comparison sits inside the no-throw check, so an exception counts as a failure for
        // this pattern and the loop still reaches the next.
        EXPECT_NO_THROW({
            std::string out = Format(p, 1);
            EXPECT_EQ(out, p) << p;
        });
    }
    EXPECT_EQ(Format("{0", 1), "{0");
    // An unusable placeholder does not stop the scan: "{5}" is copied and the later "{0}" is still
    // replaced.
    EXPECT_EQ(Format("{5} and {0}", 1), "{5} and 1");
    EXPECT_EQ(Format("{0:D2}", 2.5), "{0:D2}");  // D needs an integer
    EXPECT_EQ(Format("{0:Q}", 1), "{0:Q}");
    EXPECT_EQ(Format("{0} {1}"), "{0} {1}");
    // The inner brace ends the attempt to read the outer placeholder. "{0:" is copied, "{1}"
    // becomes 2 and the last "}" is copied, which gives "{0:2}".
    EXPECT_EQ(Format("{0:{1}}", 1, 2), "{0:2}");
}

TEST(Numbers, ParsesEnAu) {
    struct IntCase {
        const char* text;
        std::optional<int> want;
    };
    // The limits are tried on both sides: 2147483647 parses, and 2147483648 gives no value instead
    // of wrapping. Spaces may surround the number but not split the sign from the digits, and a
    // comma may not come first.
    const IntCase ints[] = {
        {"42", 42},      {"  -17 ", -17},   {"+3", 3},        {"1,234", 1234},  {"1,234,567", 1234567},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {"2147483648", std::nullopt},
        {"", std::nullopt}, {" ", std::nullopt}, {"12a", std::nullopt}, {"1.5", std::nullopt},
        {",1", std::nullopt}, {"--1", std::nullopt}, {"- 1", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto& c : ints) EXPECT_EQ(engine::ParseInt(c.text), c.want) << c.text;
    EXPECT_EQ(engine::ParseInt64("9,223,372,036,854,775,807"), INT64_MAX);
    EXPECT_EQ(engine::ParseInt64("9223372036854775808"), std::nullopt);

    struct RealCase {
        const char* text;
        std::optional<double> want;
    };
    // A point needs a digit on at least one side, so "5." and ".5" parse but "." does not.
    // Leftover text fails the whole input: "1e" is not read as 1.
    const RealCase reals[] = {
        {"1.5", 1.5},       {" -0.25 ", -0.25}, {"1,234.5", 1234.5}, {".5", 0.5},    {"5.", 5.0},
        {"1e3", 1000.0},    {"2.5E-2", 0.025},  {"+7", 7.0},         {"1,5", 15.0},  // "," is a group separator
        {"", std::nullopt}, {".", std::nullopt}, {"1.2.3", std::nullopt}, {"1e", std::nullopt},
        {"abc", std::nullopt}, {"1.5f", std::nullopt}, {"1 5", std::nullopt},
    };
    // Equality is exact, with no tolerance, so the parser must give the same double as the
    // literal.
    for (const auto& c : reals) EXPECT_EQ(engine::ParseDouble(c.text), c.want) << c.text;
    EXPECT_EQ(engine::ParseFloat("0.1"), 0.1f);
    // NaN is unequal to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(*engine::ParseDouble("NaN")));
    EXPECT_EQ(engine::ParseDouble("-Infinity"), -std::numeric_limits<double>::infinity());
    // A real number that is too large becomes infinity, unlike an integer, which gives no value.
    EXPECT_EQ(engine::ParseDouble("1e400"), std::numeric_limits<double>::infinity());
}

TEST(Numbers, PrintsShortestRoundTripByDefault) {
    EXPECT_EQ(engine::ToString(0.1f), "0.1");
    EXPECT_EQ(engine::ToString(1.0 / 3.0), "0.3333333333333333");
    EXPECT_EQ(engine::ToString(100.0), "100");
    EXPECT_EQ(engine::ToString(-0.0), "0");
    EXPECT_EQ(engine::ToString(1e7f), "1E+07");
    // Size alone does not choose the exponent form: 1e7f has one significant digit and prints as
    // "1E+07", while this larger float needs eight digits and prints in full.
    EXPECT_EQ(engine::ToString(16777216.0f), "16777216");
    EXPECT_EQ(engine::ToString(std::nan("")), "NaN");
    EXPECT_EQ(engine::ToString(1234.5678, "N2"), "1,234.57");
    EXPECT_EQ(engine::ToString(12, "D4"), "0012");
    EXPECT_EQ(engine::ToString(1.5, "bogus{"), "bogus{");  // a custom pattern of literals
    EXPECT_EQ(engine::ToString(1.5, "Q"), "1.5");          // unusable -> default
    // The list includes the smallest subnormal and the largest finite double, where one lost digit
    // would change the value or overflow.
    for (double v : {0.1, 1e-300, 123456.789, 5e-324, 1.7976931348623157e308}) {
        EXPECT_EQ(engine::ParseDouble(engine::ToString(v)), v);
    }
}

}  // namespace
