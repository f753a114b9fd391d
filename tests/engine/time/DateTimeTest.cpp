/*
 * Dates, time spans and the wall clock are checked against known calendar facts. Everything rests
 * on ticks of 100 nanoseconds, from which the fields, Unix time, file time and text forms are
 * derived. Equality compares the ticks and ignores the kind, so the kind is checked separately
 * where it matters. The time zone and the clock override are process-wide, and the tests that
 * change them put them back.
 */
#include "engine/time/DateTime.h"
#include "engine/time/WallClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using engine::DateTime;
using engine::DateTimeKind;
using engine::TimeSpan;

TEST(DateTime, FieldsAndTicks) {
    DateTime epoch(1970, 1, 1, 0, 0, 0, 0, DateTimeKind::Utc);
    EXPECT_EQ(epoch.Ticks(), DateTime::kUnixEpochTicks);
    EXPECT_EQ(DateTime(1601, 1, 1).Ticks(), DateTime::kFileTimeEpochTicks);
    // A millisecond is 10,000 ticks. This value is the first tick of the last millisecond, so
    // 9,999 more reach the maximum.
    EXPECT_EQ(DateTime(9999, 12, 31, 23, 59, 59, 999).Ticks() + 9999, DateTime::kMaxTicks);

    DateTime d(2024, 2, 29, 13, 45, 30, 123);
    EXPECT_EQ(d.Year(), 2024);
    EXPECT_EQ(d.Month(), 2);
    EXPECT_EQ(d.Day(), 29);
    EXPECT_EQ(d.Hour(), 13);
    EXPECT_EQ(d.Minute(), 45);
    EXPECT_EQ(d.Second(), 30);
    EXPECT_EQ(d.Millisecond(), 123);
    // January's 31 days plus 29 in February make 60.
    EXPECT_EQ(d.DayOfYear(), 60);
    EXPECT_EQ(d.GetDayOfWeek(), engine::DayOfWeek::Thursday);
    EXPECT_EQ(DateTime(1, 1, 1).GetDayOfWeek(), engine::DayOfWeek::Monday);
    EXPECT_EQ(DateTime(2023, 12, 31).DayOfYear(), 365);

    EXPECT_FALSE(DateTime::TryCreate(2023, 2, 29));
    EXPECT_FALSE(DateTime::TryCreate(2024, 13, 1));
    EXPECT_FALSE(DateTime::TryCreate(0, 1, 1));
    // A century year is a leap year only when 400 divides it, so 2000 has a 29 February and 1900
    // does not.
    EXPECT_TRUE(DateTime::TryCreate(2000, 2, 29));
    EXPECT_FALSE(DateTime::TryCreate(1900, 2, 29));
}

TEST(DateTime, ArithmeticAndComparison) {
    DateTime d(2024, 1, 31, 10, 0, 0);
    // The day is clamped to the length of the target month: 31 January plus one month is 29
    // February, and two months back is 30 November.
    EXPECT_EQ(d.AddMonths(1), DateTime(2024, 2, 29, 10, 0, 0));
    EXPECT_EQ(d.AddMonths(-2), DateTime(2023, 11, 30, 10, 0, 0));
    EXPECT_EQ(d.AddYears(1).Year(), 2025);
    // The fraction counts: 1.5 days are 36 hours, which lead from 10:00 on 31 January to 22:00 on
    // 1 February.
    EXPECT_EQ(d.AddDays(1.5), DateTime(2024, 2, 1, 22, 0, 0));
    EXPECT_EQ(d.AddSeconds(-36000), DateTime(2024, 1, 31));
    EXPECT_EQ((DateTime(2024, 3, 1) - DateTime(2024, 2, 28)).Days(), 2);
    EXPECT_LT(DateTime(2024, 3, 1), DateTime(2024, 3, 2));
    // Results beyond either end of the range stop at that end and do not wrap or throw.
    EXPECT_EQ(DateTime::MaxValue().AddDays(10), DateTime::MaxValue());
    EXPECT_EQ(DateTime::MinValue().AddDays(-10), DateTime::MinValue());
    EXPECT_EQ(TimeSpan::FromSeconds(1.5).ticks, 15'000'000);
    // The fraction has seven digits, one per tick place, so 5 ms prints as 0050000. It is left out
    // when zero, as the next line shows.
    EXPECT_EQ(TimeSpan(1, 2, 3, 4, 5).ToString(), "1.02:03:04.0050000");
    EXPECT_EQ(TimeSpan::FromMinutes(-90).ToString(), "-01:30:00");
    EXPECT_DOUBLE_EQ(TimeSpan(0, 1, 30, 0).TotalHours(), 1.5);
}

TEST(DateTime, UnixAndFileTimeConversions) {
    struct Case {
        int64_t unixSeconds;
        DateTime date;
    };
    // The rows cover a leap day, the largest 32-bit time, a moment before 1970 and the last second
    // of year 9999.
    const Case cases[] = {
        {0, DateTime(1970, 1, 1, 0, 0, 0, 0, DateTimeKind::Utc)},
        {951782400, DateTime(2000, 2, 29, 0, 0, 0, 0, DateTimeKind::Utc)},
        {2147483647, DateTime(2038, 1, 19, 3, 14, 7, 0, DateTimeKind::Utc)},
        {-86400, DateTime(1969, 12, 31, 0, 0, 0, 0, DateTimeKind::Utc)},
        {253402300799, DateTime(9999, 12, 31, 23, 59, 59, 0, DateTimeKind::Utc)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTime::FromUnixSeconds(c.unixSeconds), c.date) << c.unixSeconds;
        EXPECT_EQ(c.date.ToUnixSeconds(), c.unixSeconds);
        EXPECT_EQ(DateTime::FromUnixSeconds(c.unixSeconds).Kind(), DateTimeKind::Utc);
    }
    EXPECT_EQ(DateTime(1969, 12, 31, 23, 59, 59, 500).ToUnixMilliseconds(), -500);
    // Division that truncates toward zero would give 0 here and place the moment after the epoch.
    EXPECT_EQ(DateTime(1969, 12, 31, 23, 59, 59, 500).ToUnixSeconds(), -1);  // floor
    EXPECT_EQ(DateTime::FromUnixMilliseconds(1700000000123).Millisecond(), 123);
    // 2009-02-13 23:31:30 UTC = Unix 1234567890 = file time 128790414900000000.
    EXPECT_EQ(DateTime::FromUnixSeconds(1234567890).ToFileTimeUtc(), 128790414900000000);
    EXPECT_EQ(DateTime::FromFileTimeUtc(128790414900000000).ToUnixSeconds(), 1234567890);
}

TEST(DateTime, LocalAndUtcFollowTheSystemZone) {
    const char* old = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer serves only to tell whether the variable was set.
    std::string saved = old ? old : "";
    setenv("TZ", "Australia/Sydney", 1);
    // The C library keeps its own copy of the zone, so it must be told to read TZ again after each
    // change.
    tzset();
    // January is daylight saving time in Sydney, 11 hours ahead of UTC, and July is standard time,
    // 10 hours ahead. A single fixed offset would fail one of the two.
    DateTime summer(2024, 1, 15, 0, 0, 0, 0, DateTimeKind::Utc);
    EXPECT_EQ(summer.ToLocal(), DateTime(2024, 1, 15, 11, 0, 0));
    EXPECT_EQ(summer.ToLocal().Kind(), DateTimeKind::Local);
    DateTime winter(2024, 7, 15, 0, 0, 0, 0, DateTimeKind::Utc);
    EXPECT_EQ(winter.ToLocal(), DateTime(2024, 7, 15, 10, 0, 0));
    EXPECT_EQ(winter.ToLocal().ToUtc(), winter);
    EXPECT_EQ(summer.ToLocal().ToUtc(), summer);
    EXPECT_EQ(summer.ToLocal().Format("o"), "2024-01-15T11:00:00.0000000+11:00");
    // An unset variable is removed again and not set to empty text, since those are different
    // states.
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(DateTime, FormatsStandardAndCustomPatterns) {
    DateTime d(2024, 3, 5, 14, 7, 9, 250, DateTimeKind::Utc);
    EXPECT_EQ(d.Format("R"), "Tue, 05 Mar 2024 14:07:09 GMT");
    // The ending follows the kind: "Z" for UTC, nothing for unspecified and an offset for local
    // time.
    EXPECT_EQ(d.Format("o"), "2024-03-05T14:07:09.2500000Z");
    EXPECT_EQ(d.WithKind(DateTimeKind::Unspecified).Format("o"), "2024-03-05T14:07:09.2500000");
    EXPECT_EQ(d.Format("yyyy-MM-dd"), "2024-03-05");
    EXPECT_EQ(d.Format("s"), "2024-03-05T14:07:09");
    EXPECT_EQ(d.Format("u"), "2024-03-05 14:07:09Z");
    EXPECT_EQ(d.Format("dd MMMM yyyy"), "05 March 2024");
    EXPECT_EQ(d.Format("d MMMM yyyy", "fr"), "5 mars 2024");
    // Russian needs the genitive month name after a day number, so the name differs from its
    // dictionary form.
    EXPECT_EQ(d.Format("dd MMMM yyyy", "ru"), "05 марта 2024");
    EXPECT_EQ(d.Format("d MMMM yyyy", "pt-PT"), "5 março 2024");
    // An unknown language code falls back to English names.
    EXPECT_EQ(d.Format("d MMMM", "xx"), "5 March");
    EXPECT_EQ(d.Format("dddd h:mm tt"), "Tuesday 2:07 PM");
    EXPECT_EQ(d.Format("HH:mm:ss.fff"), "14:07:09.250");
    // F drops trailing zeros, so 250 ms prints as ".25". With no milliseconds the decimal point
    // goes too, as the next line shows.
    EXPECT_EQ(d.Format("ss.FFF"), "09.25");
    EXPECT_EQ(DateTime(2024, 3, 5, 14, 7, 9).Format("ss.FFF"), "09");
    // Quotes and backslashes turn pattern letters into plain text.
    EXPECT_EQ(d.Format("'Day' d \\o\\f yy"), "Day 5 of 24");
    // A lone "d" selects the standard short date; inside a longer pattern it is the day number.
    EXPECT_EQ(d.Format("d"), "5/03/2024");
    EXPECT_EQ(d.Format("G"), "5/03/2024 2:07:09 PM");
    for (const char* code : {"en", "cs", "zh-CN", "ja", "fr", "de", "ko", "it", "ru", "zh-TW", "sv", "da", "vi",
                             "id", "th", "es", "no", "pt-PT"}) {
        for (int m = 1; m <= 12; ++m) EXPECT_FALSE(DateTime::MonthName(m, code).empty()) << code;
    }
}

TEST(DateTime, ParsesInvariantPatterns) {
    auto r = DateTime::ParseRfc1123("Tue, 05 Mar 2024 14:07:09 GMT");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, DateTime(2024, 3, 5, 14, 7, 9));
    EXPECT_EQ(r->Kind(), DateTimeKind::Utc);
    EXPECT_EQ(DateTime::ParseRfc1123(r->Format("R")), r);
    EXPECT_TRUE(DateTime::ParseRfc1123("  tue, 05 mar 2024 14:07:09 gmt "));
    // The fields have fixed widths and must agree with each other: a one-digit day, a missing GMT,
    // hour 24 or a weekday that does not match the date is refused.
    const char* badRfc[] = {"Wed, 05 Mar 2024 14:07:09 GMT",  // wrong weekday
                            "Tue, 5 Mar 2024 14:07:09 GMT", "Tue, 05 Mar 2024 14:07:09", "Tue, 32 Mar 2024 14:07:09 GMT",
                            "Tue, 05 Mar 2024 24:07:09 GMT", "", "garbage"};
    for (const char* b : badRfc) EXPECT_FALSE(DateTime::ParseRfc1123(b)) << b;

    EXPECT_EQ(DateTime::ParseExact("2024-03-05", "yyyy-MM-dd"), DateTime(2024, 3, 5));
    EXPECT_FALSE(DateTime::ParseExact("2024-3-5", "yyyy-MM-dd"));
    // The text fits the pattern, but February has no 30th, so the date itself is refused.
    EXPECT_FALSE(DateTime::ParseExact("2024-02-30", "yyyy-MM-dd"));
    EXPECT_EQ(DateTime::ParseExact("5/3/2024", "d/M/yyyy"), DateTime(2024, 3, 5));  // day first

    // The added 1,234,567 ticks are 0.1234567 seconds, so all seven decimals must survive.
    // Rounding to milliseconds would lose the last four.
    DateTime precise = DateTime(2024, 3, 5, 14, 7, 9, 0, DateTimeKind::Utc).AddTicks(1234567);
    auto o = DateTime::ParseIso8601(precise.Format("o"));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->Ticks(), precise.Ticks());
    EXPECT_EQ(o->Kind(), DateTimeKind::Utc);
    auto unspecified = DateTime::ParseIso8601("2024-03-05T14:07:09.0000000");
    ASSERT_TRUE(unspecified);
    EXPECT_EQ(unspecified->Kind(), DateTimeKind::Unspecified);
    auto offset = DateTime::ParseIso8601("2024-03-05T14:07:09.0000000+02:00");
    ASSERT_TRUE(offset);
    // Text with an offset becomes local time, whose clock reading depends on the machine's zone.
    // The check below therefore goes through UTC: 14:07:09 less two hours is 12:07:09.
    EXPECT_EQ(offset->Kind(), DateTimeKind::Local);
    EXPECT_EQ(offset->ToUtc(), DateTime(2024, 3, 5, 12, 7, 9));
}

TEST(WallClock, CanBeMovedByTests) {
    DateTime before = engine::WallClock::UtcNow();
    EXPECT_EQ(before.Kind(), DateTimeKind::Utc);
    EXPECT_GT(before.Year(), 2020);
    engine::WallClock::SetOverride([] { return DateTime(2030, 6, 1, 12, 0, 0, 0, DateTimeKind::Utc); });
    EXPECT_EQ(engine::WallClock::UtcNow(), DateTime(2030, 6, 1, 12, 0, 0));
    // Now follows the override as well, converted to local time.
    EXPECT_EQ(engine::WallClock::Now().Kind(), DateTimeKind::Local);
    EXPECT_EQ(engine::WallClock::Now().ToUtc(), DateTime(2030, 6, 1, 12, 0, 0));
    // The override would outlive this test and freeze the clock for later ones.
    engine::WallClock::ClearOverride();
    EXPECT_GE(engine::WallClock::UtcNow(), before);
}

}  // namespace
