/*
 * Log text is checked at two levels: LogText escapes control characters and cuts at a byte limit,
 * and a long line sent through LogWarning must reach the sink bounded and unbroken.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/LogText.h"

TEST(LogText, EscapesControlCharactersAndCutsOnACharacterBoundary) {
    // The limit counts input bytes. In "t\xc3\xa9t" with limit 2 the cut would split a two-byte
    // character, so one byte is kept and three are reported.
    struct Case {
        std::string in;
        size_t limit;
        std::string out;
    } cases[] = {
        {"plain text", 200, "plain text"},
        {"two\nlines\r\tand \x1b[31mcolour\x7f", 200, "two\\nlines\\r\\tand \\x1b[31mcolour\\x7f"},
        {"abcdef", 3, "abc... (3 more bytes)"},
        {"\xc3\xa9t\xc3\xa9", 1, "... (5 more bytes)"},  // not half of the first character
        {"t\xc3\xa9t", 2, "t... (3 more bytes)"},
        {"", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::LogText(c.in, c.limit), c.out) << c.in;
}

TEST(LogText, EveryLogLineIsBounded) {
    std::vector<std::string> lines;
    // The sink refers to the local vector, so it is removed before the ASSERT below can leave the
    // test.
    engine::SetLogSink([&](engine::LogLevel, std::string_view line) { lines.emplace_back(line); });
    engine::LogWarning("link: " + std::string(100'000, 'x') + "\nforged: line");
    engine::SetLogSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].size(), engine::kMaxLogLine + 40);
    EXPECT_EQ(lines[0].find('\n'), std::string::npos);
    EXPECT_NE(lines[0].find("more bytes)"), std::string::npos) << lines[0].substr(0, 100);
}
