/*
 * Checks the text helpers against tables of inputs and expected results. The comparisons go by
 * exact bytes, so case counts and UTF-8 text needs no special treatment. Number parsing has to
 * ignore the C locale of the process, which is why one test switches it to German for its duration
 * and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "core/TavrelString.h"

TEST(TavrelString, OrdinalTests) {
    // In "{{0}m to go" the search for "{0}m" matches one character at index 0, fails on the second
    // brace and has to start again at index 1, where it succeeds.
    struct Case {
        const char* str;
        const char* sub;
        bool starts, ends, contains;
    } cases[] = {
        {"car.sprinter", "", true, true, false},  // Contains: callers pass a non-empty text
        {"", "", true, true, false},
        {"", "a", false, false, false},
        {"car.sprinter", "car.", true, false, true},
        {"car.sprinter", "sprinter", false, true, true},
        {"car", "car.sprinter", false, false, false},
        {"Car.Sprinter", "car.", false, false, false},  // ordinal: case counts
        {"{{0}m to go", "{0}m", false, false, true},     // a failed partial match is retried
        {"distance {0}m", "{0}m", false, true, true},
        {"ünïcode", "ün", true, false, true},
    };
    for (const auto& c : cases) {
        // With an empty sub only StartsWith and EndsWith are called, and both must hold; the
        // contains column is not read for those rows.
        if (*c.sub) {
            EXPECT_EQ(vg::TavrelString::StartsWith(c.str, c.sub), c.starts) << c.str << " / " << c.sub;
            EXPECT_EQ(vg::TavrelString::EndsWith(c.str, c.sub), c.ends) << c.str << " / " << c.sub;
        } else {
            EXPECT_TRUE(vg::TavrelString::StartsWith(c.str, c.sub));
            EXPECT_TRUE(vg::TavrelString::EndsWith(c.str, c.sub));
        }
        if (*c.sub) {
            EXPECT_EQ(vg::TavrelString::Contains(c.str, c.sub), c.contains) << c.str << " / " << c.sub;
        }
    }
    EXPECT_TRUE(vg::TavrelString::Compare("", ""));
    EXPECT_TRUE(vg::TavrelString::Compare("id.42", "id.42"));
    EXPECT_FALSE(vg::TavrelString::Compare("id.42", "id.420"));
    EXPECT_FALSE(vg::TavrelString::Compare("ID.42", "id.42"));
    EXPECT_EQ(vg::TavrelString::Replace("ads-rewards--powerup_duration", '-', '_'), "ads_rewards__powerup_duration");
}

TEST(TavrelString, ParsesNumbersInTheFixedCultureWhateverTheDeviceLanguage) {
    // A device language whose decimal separator is a comma changes nothing.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the string behind the returned pointer.
    std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    // The comma is a group separator and the point the decimal one, so "1,000.5" is 1000.5 even
    // under the German locale.
    struct FloatCase {
        const char* text;
        float value;
    } floats[] = {
        {"1.5", 1.5f}, {"-0.25", -0.25f}, {" 42 ", 42.0f}, {"1,000.5", 1000.5f}, {"+3", 3.0f}, {"1e3", 1000.0f},
        {"2.5E-1", 0.25f}, {".5", 0.5f},
    };
    for (auto c : floats) EXPECT_FLOAT_EQ(vg::TavrelString::ParseFloat(c.text), c.value) << c.text;
    for (const char* bad : {"", " ", "1,5x", "abc", "1.2.3", "--1", "1 2"}) {
        EXPECT_THROW(vg::TavrelString::ParseFloat(bad), vg::ParseError) << "\"" << bad << "\"";
    }

    struct IntCase {
        const char* text;
        int value;
    } ints[] = {{"0", 0}, {"17", 17}, {"-17", -17}, {" 8 ", 8}, {"+5", 5}, {"2147483647", 2147483647}};
    for (auto c : ints) EXPECT_EQ(vg::TavrelString::ParseInt(c.text), c.value) << c.text;
    // Integers are stricter than floats: "1,000" and "1e3" are refused here. 2147483647 is the
    // largest int, and one more throws instead of wrapping.
    for (const char* bad : {"", "1.5", "1,000", "2147483648", "x1", "1e3"}) {
        EXPECT_THROW(vg::TavrelString::ParseInt(bad), vg::ParseError) << "\"" << bad << "\"";
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}
