#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// A length of time in ticks of 100 ns.
struct TimeSpan {
    static constexpr int64_t kTicksPerMillisecond = 10'000;
    static constexpr int64_t kTicksPerSecond = 10'000'000;
    static constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
    static constexpr int64_t kTicksPerHour = 60 * kTicksPerMinute;
    static constexpr int64_t kTicksPerDay = 24 * kTicksPerHour;

    int64_t ticks = 0;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(int64_t ticks_) : ticks(ticks_) {}
    constexpr TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds = 0)
        : ticks(days * kTicksPerDay + hours * kTicksPerHour + minutes * kTicksPerMinute +
                seconds * kTicksPerSecond + milliseconds * kTicksPerMillisecond) {}

    // Rounded to the nearest millisecond, like the classic time-span factories.
    static TimeSpan FromDays(double v);
    static TimeSpan FromHours(double v);
    static TimeSpan FromMinutes(double v);
    static TimeSpan FromSeconds(double v);
    static TimeSpan FromMilliseconds(double v);

    int Days() const { return static_cast<int>(ticks / kTicksPerDay); }
    int Hours() const { return static_cast<int>(ticks / kTicksPerHour % 24); }
    int Minutes() const { return static_cast<int>(ticks / kTicksPerMinute % 60); }
    int Seconds() const { return static_cast<int>(ticks / kTicksPerSecond % 60); }
    int Milliseconds() const { return static_cast<int>(ticks / kTicksPerMillisecond % 1000); }
    double TotalDays() const { return static_cast<double>(ticks) / kTicksPerDay; }
    double TotalHours() const { return static_cast<double>(ticks) / kTicksPerHour; }
    double TotalMinutes() const { return static_cast<double>(ticks) / kTicksPerMinute; }
    double TotalSeconds() const { return static_cast<double>(ticks) / kTicksPerSecond; }
    double TotalMilliseconds() const { return static_cast<double>(ticks) / kTicksPerMillisecond; }

    // "[-][d.]hh:mm:ss[.fffffff]"
    std::string ToString() const;

    constexpr TimeSpan operator+(TimeSpan o) const { return TimeSpan(ticks + o.ticks); }
    constexpr TimeSpan operator-(TimeSpan o) const { return TimeSpan(ticks - o.ticks); }
    constexpr TimeSpan operator-() const { return TimeSpan(-ticks); }
    friend constexpr auto operator<=>(TimeSpan, TimeSpan) = default;
};

enum class DateTimeKind { Unspecified, Utc, Local };
enum class DayOfWeek { Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

// A date and time: ticks of 100 ns since 0001-01-01 00:00 in the proleptic Gregorian calendar,
// plus whether it is UTC, local time or unspecified. Comparisons look at the ticks only.
class DateTime {
public:
    static constexpr int64_t kMaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
    static constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;
    static constexpr int64_t kFileTimeEpochTicks = 504'911'232'000'000'000;  // 1601-01-01

    constexpr DateTime() = default;
    constexpr explicit DateTime(int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified)
        : ticks_(ticks < 0 ? 0 : (ticks > kMaxTicks ? kMaxTicks : ticks)), kind_(kind) {}
    // Out-of-range fields give nothing; see TryCreate. The constructor gives MinValue then.
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0,
             DateTimeKind kind = DateTimeKind::Unspecified);
    static std::optional<DateTime> TryCreate(int year, int month, int day, int hour = 0, int minute = 0,
                                             int second = 0, int millisecond = 0,
                                             DateTimeKind kind = DateTimeKind::Unspecified);

    static constexpr DateTime MinValue() { return DateTime(0); }
    static constexpr DateTime MaxValue() { return DateTime(kMaxTicks); }
    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month);  // 0 for a month outside 1..12

    int64_t Ticks() const { return ticks_; }
    DateTimeKind Kind() const { return kind_; }
    DateTime WithKind(DateTimeKind kind) const { return DateTime(ticks_, kind); }

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return static_cast<int>(ticks_ / TimeSpan::kTicksPerHour % 24); }
    int Minute() const { return static_cast<int>(ticks_ / TimeSpan::kTicksPerMinute % 60); }
    int Second() const { return static_cast<int>(ticks_ / TimeSpan::kTicksPerSecond % 60); }
    int Millisecond() const { return static_cast<int>(ticks_ / TimeSpan::kTicksPerMillisecond % 1000); }
    DayOfWeek GetDayOfWeek() const { return static_cast<DayOfWeek>((ticks_ / TimeSpan::kTicksPerDay + 1) % 7); }
    int DayOfYear() const;
    DateTime Date() const { return DateTime(ticks_ - ticks_ % TimeSpan::kTicksPerDay, kind_); }
    TimeSpan TimeOfDay() const { return TimeSpan(ticks_ % TimeSpan::kTicksPerDay); }

    // Results are clamped to [MinValue, MaxValue].
    DateTime AddTicks(int64_t ticks) const;
    DateTime Add(TimeSpan span) const { return AddTicks(span.ticks); }
    DateTime AddMilliseconds(double v) const;
    DateTime AddSeconds(double v) const;
    DateTime AddMinutes(double v) const;
    DateTime AddHours(double v) const;
    DateTime AddDays(double v) const;
    DateTime AddMonths(int months) const;  // the day is clamped to the new month's length
    DateTime AddYears(int years) const { return AddMonths(years * 12); }

    DateTime operator+(TimeSpan s) const { return Add(s); }
    DateTime operator-(TimeSpan s) const { return AddTicks(-s.ticks); }
    TimeSpan operator-(const DateTime& o) const { return TimeSpan(ticks_ - o.ticks_); }
    friend bool operator==(const DateTime& a, const DateTime& b) { return a.ticks_ == b.ticks_; }
    friend auto operator<=>(const DateTime& a, const DateTime& b) { return a.ticks_ <=> b.ticks_; }

    // Unix time and Windows file time (100 ns since 1601-01-01 UTC); the results are UTC.
    static DateTime FromUnixSeconds(int64_t seconds);
    static DateTime FromUnixMilliseconds(int64_t milliseconds);
    static DateTime FromFileTimeUtc(int64_t fileTime);
    int64_t ToUnixSeconds() const;       // floor
    int64_t ToUnixMilliseconds() const;  // floor
    int64_t ToFileTimeUtc() const;

    // Conversions with the system time zone. Unspecified counts as local for ToUtc and as UTC
    // for ToLocal, like the classic date type.
    DateTime ToLocal() const;
    DateTime ToUtc() const;

    // The value is formatted as it is (convert with ToUtc first for "R" and "u").
    // Standard patterns: "R"/"r" (RFC 1123, "ddd, dd MMM yyyy HH:mm:ss 'GMT'"),
    // "o"/"O" (round trip "yyyy-MM-ddTHH:mm:ss.fffffffK"), "s" (sortable), "u" (universal
    // sortable), "d" (short date "d/MM/yyyy"), "D" (long date "dddd, d MMMM yyyy"), "g", "G"
    // (general "d/MM/yyyy h:mm tt" / "d/MM/yyyy h:mm:ss tt"; the en-AU patterns). Anything else is a custom pattern: d dd
    // ddd dddd M MM MMM MMMM y yy yyy yyyy h hh H HH m mm s ss f..fffffff F..FFFFFFF t tt K z
    // zz zzz, ':' and '/' and any other character, 'quoted' text and \-escaped characters.
    // `language` is one of the game's 18 language codes ("en", "fr", "zh-CN" ...) for month
    // names; unknown codes use English.
    std::string Format(std::string_view pattern, std::string_view language = "en") const;
    std::string ToString() const { return Format("G"); }

    // Invariant parsing of an exact pattern (the same tokens, English names, case-insensitive
    // names); spaces around the text are allowed. "R" gives UTC; "o" with "Z" gives UTC, with
    // an offset gives local time converted from it, without either gives Unspecified.
    static std::optional<DateTime> ParseExact(std::string_view text, std::string_view pattern);
    static std::optional<DateTime> ParseRfc1123(std::string_view text) { return ParseExact(text, "R"); }
    static std::optional<DateTime> ParseIso8601(std::string_view text) { return ParseExact(text, "o"); }

    // Month names (nominative, or the form used after a day where the language has one).
    static std::string_view MonthName(int month, std::string_view language = "en");

private:
    int64_t ticks_ = 0;
    DateTimeKind kind_ = DateTimeKind::Unspecified;
};

}  // namespace engine
