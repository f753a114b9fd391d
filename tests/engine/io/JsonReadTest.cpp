/*
 * Checks that JSON values are refused, not converted, when they do not fit the C++ type they are
 * read into. One test sends a table of JSON texts through JsonTo for seven target types and
 * compares only the yes or no answer. The other reads several members of one object in turn
 * through JsonMembers, which keeps state between reads, so the order of its calls decides which
 * error is reported at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "engine/io/JsonRead.h"

namespace {

template <class T>
bool Reads(const char* text) {
    // The converted value is dropped, so a row says nothing about what was stored.
    T out{};
    return engine::JsonTo(nlohmann::json::parse(text), out);
}

// Floating targets are checked for range, not exactness: 9223372036854775807 has no exact float
// yet is accepted, while 1e300 is beyond the largest float, about 3.4e38. Integers must not wrap:
// 18446744073709551615 is refused as int64_t instead of becoming -1.
TEST(JsonRead, TypesRangesAndFinitenessAreCheckedNeverCast) {
    struct Case {
        const char* json;
        bool asInt, asInt64, asUint8, asFloat, asDouble, asBool, asString;
    } cases[] = {
        {"42", true, true, true, true, true, false, false},
        {"-1", true, true, false, true, true, false, false},
        {"256", true, true, false, true, true, false, false},
        {"2.0", true, true, true, true, true, false, false},  // an integral value written with a point
        {"2.5", false, false, false, true, true, false, false},
        {"1e300", false, false, false, false, true, false, false},
        {"2147483648", false, true, false, true, true, false, false},
        {"9223372036854775807", false, true, false, true, true, false, false},
        {"18446744073709551615", false, false, false, true, true, false, false},
        {"9.3e18", false, false, false, true, true, false, false},
        {"true", false, false, false, false, false, true, false},
        {"1", true, true, true, true, true, false, false},  // 1 is no bool
        {"\"1\"", false, false, false, false, false, false, true},
        {"null", false, false, false, false, false, false, false},
        {"[1]", false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Reads<int>(c.json), c.asInt) << c.json;
        EXPECT_EQ(Reads<int64_t>(c.json), c.asInt64) << c.json;
        EXPECT_EQ(Reads<uint8_t>(c.json), c.asUint8) << c.json;
        EXPECT_EQ(Reads<float>(c.json), c.asFloat) << c.json;
        EXPECT_EQ(Reads<double>(c.json), c.asDouble) << c.json;
        EXPECT_EQ(Reads<bool>(c.json), c.asBool) << c.json;
        EXPECT_EQ(Reads<std::string>(c.json), c.asString) << c.json;
    }
}

TEST(JsonRead, MembersKeepTheFirstErrorNamingTheFileAndTheKey) {
    auto doc = nlohmann::json::parse(R"({"count": "x", "ratio": 1e300, "name": "ok", "level": 12})");
    engine::JsonMembers m(doc, "ledger.json");
    int count = 3, level = 0;
    float ratio = 0.5f;
    std::string name;
    EXPECT_FALSE(m.Read("count", count));
    EXPECT_EQ(count, 3) << "a refused value leaves the default";
    EXPECT_FALSE(m.Read("ratio", ratio));
    EXPECT_TRUE(m.Read("name", name));
    // An absent key counts as success.
    EXPECT_TRUE(m.Read("missing", level));
    // 12 fits an int, but the limits passed here narrow the range to 0 to 10.
    EXPECT_FALSE(m.Read("level", level, 0, 10));
    EXPECT_EQ(level, 0);
    EXPECT_FALSE(m.Ok());
    // Three reads have failed by now; the later two must not replace this message.
    EXPECT_EQ(m.Error(), "ledger.json: \"count\" must be an integer in [-2147483648, 2147483647]");
    EXPECT_EQ(engine::JsonMembers(nlohmann::json::array(), "x.json").Error(), "x.json: expected a JSON object");
}

}  // namespace
