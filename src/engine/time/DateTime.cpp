/*
 * Calendar arithmetic, time zone conversion, formatting and parsing on a single tick count that
 * starts at 0001-01-01. Calendar fields are worked out from the ticks on demand through a day
 * number relative to 1970, and creation goes the other way. Arithmetic saturates at the ends of
 * the supported range instead of wrapping. Formatting and parsing share the same pattern letters
 * and expand one-letter standard patterns first. The kind travels with the ticks and decides
 * whether a conversion applies an offset; local offsets come from the C library.
 */
#include "engine/time/DateTime.h"

#include "engine/text/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace engine {

namespace {

constexpr int64_t kDaysTo1970 = 719162;  // days from 0001-01-01 to 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, so the leap day is the last day of the year and month lengths
    // follow one formula. January and February belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days, and 719468 is the distance from 0000-03-01 to
    // 1970-01-01. For 1970-01-01 the year is 1969, era 4, yoe 369, doy 306 and doe 135080, so
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil. Day 0 becomes 719468, which is era 4 and doe 135080; from that
// come yoe 369, doy 306 and mp 10, so the date is day 1 of month 1, and the year is 369 + 1600 + 1
// = 1970.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int64_t Clamp(int64_t ticks) { return ticks < 0 ? 0 : (ticks > DateTime::kMaxTicks ? DateTime::kMaxTicks : ticks); }

// Addition that saturates: when the sum doesn't fit, the sign of b tells which end was passed. A
// sum that fits may still lie outside the date range, so callers clamp it afterwards.
int64_t SafeAdd(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? DateTime::kMaxTicks : 0;
    return r;
}

// Rounds to whole milliseconds, halves away from zero, before converting to ticks: 1.5 ms becomes
// 2 ms and -1.5 ms becomes -2 ms. Finer fractions need AddTicks.
int64_t RoundedTicks(double value, int64_t scale) {
    double ms = value * (static_cast<double>(scale) / TimeSpan::kTicksPerMillisecond);
    ms = ms < 0 ? std::ceil(ms - 0.5) : std::floor(ms + 0.5);
    double ticks = ms * TimeSpan::kTicksPerMillisecond;
    // Casting a double outside the int64 range is undefined, so large values are caught first. The
    // negated comparison is also true for NaN, which therefore gives INT64_MAX.
    if (!(ticks < 9.2e18)) return INT64_MAX;
    if (!(ticks > -9.2e18)) return INT64_MIN;
    return static_cast<int64_t>(ticks);
}

// Division that rounds down, where C++ rounds toward zero. With -1 and 1000 the quotient 0 is
// corrected to -1, which keeps instants before 1970 in the right second.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Offset of local time from UTC at a UTC instant, in seconds.
long LocalOffsetAtUtc(int64_t unixSeconds) {
    time_t t = static_cast<time_t>(unixSeconds);
    std::tm tm{};
    // If the C library can't convert the instant, local time is taken to equal UTC.
    if (!localtime_r(&t, &tm)) return 0;
    return tm.tm_gmtoff;
}

// Indexed by day of the week with Sunday at 0, both when writing and when matching in ParseExact.
// Day names stay English whatever language is asked for.
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kEnglishMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};

// The code is compared exactly, so "fr" is found but "FR" and "fr-FR" are not. All twelve names
// must be given, because MonthName turns the chosen pointer into a string_view without a null
// test.
struct Language {
    const char* code;
    const char* months[12];
};

// The form used in "d MMMM yyyy" (genitive where the language has one).
const Language kLanguages[] = {
    {"en", {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
            "November", "December"}},
    {"cs", {"ledna", "února", "března", "dubna", "května", "června", "července", "srpna", "září", "října",
            "listopadu", "prosince"}},
    {"zh-CN", {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"}},
    {"ja", {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"}},
    {"fr", {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre",
            "novembre", "décembre"}},
    {"de", {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
            "November", "Dezember"}},
    {"ko", {"1월", "2월", "3월", "4월", "5월", "6월", "7월", "8월", "9월", "10월", "11월", "12월"}},
    {"it", {"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto", "settembre",
            "ottobre", "novembre", "dicembre"}},
    {"ru", {"января", "февраля", "марта", "апреля", "мая", "июня", "июля", "августа", "сентября", "октября",
            "ноября", "декабря"}},
    {"zh-TW", {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"}},
    {"sv", {"januari", "februari", "mars", "april", "maj", "juni", "juli", "augusti", "september", "oktober",
            "november", "december"}},
    {"da", {"januar", "februar", "marts", "april", "maj", "juni", "juli", "august", "september", "oktober",
            "november", "december"}},
    {"vi", {"tháng 1", "tháng 2", "tháng 3", "tháng 4", "tháng 5", "tháng 6", "tháng 7", "tháng 8", "tháng 9",
            "tháng 10", "tháng 11", "tháng 12"}},
    {"id", {"Januari", "Februari", "Maret", "April", "Mei", "Juni", "Juli", "Agustus", "September", "Oktober",
            "November", "Desember"}},
    {"th", {"มกราคม", "กุมภาพันธ์", "มีนาคม", "เมษายน", "พฤษภาคม", "มิถุนายน", "กรกฎาคม", "สิงหาคม", "กันยายน",
            "ตุลาคม", "พฤศจิกายน", "ธันวาคม"}},
    {"es", {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre",
            "noviembre", "diciembre"}},
    {"no", {"januar", "februar", "mars", "april", "mai", "juni", "juli", "august", "september", "oktober",
            "november", "desember"}},
    {"pt-PT", {"janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro",
               "outubro", "novembro", "dezembro"}},
};

// The width counts digits without the sign, so -5 at width 2 is "-05". Longer numbers are never
// cut, which is why two-digit years are reduced before they get here.
void Pad(std::string& out, int64_t value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out.push_back('-');
    for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back('0');
    out += digits;
}

// Only a one-character pattern is a standard form: "d" means a whole short date, while "dd" is
// just the padded day. Unknown single letters pass through as custom patterns. The "GMT" in R and
// the "Z" in u are quoted text, so formatting with them converts nothing and the value should
// already be in UTC.
std::string_view Expand(std::string_view pattern) {
    if (pattern.size() != 1) return pattern;
    switch (pattern[0]) {
        case 'R': case 'r': return "ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";
        case 'o': case 'O': return "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffK";
        case 's': return "yyyy'-'MM'-'dd'T'HH':'mm':'ss";
        case 'u': return "yyyy'-'MM'-'dd HH':'mm':'ss'Z'";
        case 'd': return "d/MM/yyyy";
        case 'D': return "dddd, d MMMM yyyy";
        case 'g': return "d/MM/yyyy h:mm tt";
        case 'G': return "d/MM/yyyy h:mm:ss tt";
        case 't': return "h:mm tt";
        case 'T': return "h:mm:ss tt";
        default: return pattern;
    }
}

// Needs i inside the pattern and returns at least 1, so the pattern loops always move on.
size_t RunLength(std::string_view p, size_t i) {
    size_t n = 1;
    while (i + n < p.size() && p[i + n] == p[i]) ++n;
    return n;
}

// The sign is taken off first, so hours and minutes are split from a positive number. An offset of
// 19800 seconds gives "+5", "+05" or "+05:30"; the first two forms drop the minutes.
std::string OffsetText(long seconds, int form) {  // form 1: "+h", 2: "+hh", 3: "+hh:mm"
    std::string out = seconds < 0 ? "-" : "+";
    long mag = seconds < 0 ? -seconds : seconds;
    long hours = mag / 3600, minutes = mag / 60 % 60;
    Pad(out, hours, form == 1 ? 1 : 2);
    if (form == 3) {
        out.push_back(':');
        Pad(out, minutes, 2);
    }
    return out;
}

}  // namespace

TimeSpan TimeSpan::FromDays(double v) { return TimeSpan(RoundedTicks(v, kTicksPerDay)); }
TimeSpan TimeSpan::FromHours(double v) { return TimeSpan(RoundedTicks(v, kTicksPerHour)); }
TimeSpan TimeSpan::FromMinutes(double v) { return TimeSpan(RoundedTicks(v, kTicksPerMinute)); }
TimeSpan TimeSpan::FromSeconds(double v) { return TimeSpan(RoundedTicks(v, kTicksPerSecond)); }
TimeSpan TimeSpan::FromMilliseconds(double v) { return TimeSpan(RoundedTicks(v, kTicksPerMillisecond)); }

// Writes an optional sign, days and a dot when there are any, hh:mm:ss, and seven fraction digits
// when the seconds aren't whole. One and a half days is "1.12:00:00".
std::string TimeSpan::ToString() const {
    std::string out;
    // Negated as unsigned, because the most negative int64 has no positive counterpart.
    uint64_t mag = ticks < 0 ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
    if (ticks < 0) out.push_back('-');
    uint64_t days = mag / kTicksPerDay;
    if (days > 0) out += std::to_string(days) + ".";
    Pad(out, static_cast<int64_t>(mag / kTicksPerHour % 24), 2);
    out.push_back(':');
    Pad(out, static_cast<int64_t>(mag / kTicksPerMinute % 60), 2);
    out.push_back(':');
    Pad(out, static_cast<int64_t>(mag / kTicksPerSecond % 60), 2);
    if (mag % kTicksPerSecond != 0) {
        out.push_back('.');
        Pad(out, static_cast<int64_t>(mag % kTicksPerSecond), 7);
    }
    return out;
}

bool DateTime::IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DateTime::DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // With 0 days in an invalid month, no day number can pass a check against this result.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

std::optional<DateTime> DateTime::TryCreate(int year, int month, int day, int hour, int minute, int second,
                                            int millisecond, DateTimeKind kind) {
    // The month is tested before DaysInMonth is asked. Second 60 is refused, so leap seconds can't
    // be represented.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return std::nullopt;
    // Moves the day number from 1970 to 0001-01-01, which makes that date day 0 and its midnight
    // tick 0.
    int64_t days = DaysFromCivil(year, month, day) + kDaysTo1970;
    int64_t ticks = days * TimeSpan::kTicksPerDay + hour * TimeSpan::kTicksPerHour +
                    minute * TimeSpan::kTicksPerMinute + second * TimeSpan::kTicksPerSecond +
                    millisecond * TimeSpan::kTicksPerMillisecond;
    return DateTime(ticks, kind);
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                   DateTimeKind kind) {
    // Invalid parts raise no error here: the assignment is skipped and only the kind follows the
    // arguments. Use TryCreate when the caller has to know.
    if (auto dt = TryCreate(year, month, day, hour, minute, second, millisecond, kind)) *this = *dt;
    kind_ = kind;
}

int DateTime::Year() const {
    int y, m, d;
    // Whole days since 0001-01-01, shifted to the 1970 base that CivilFromDays expects. The time
    // of day falls away in the division.
    CivilFromDays(ticks_ / TimeSpan::kTicksPerDay - kDaysTo1970, y, m, d);
    return y;
}
int DateTime::Month() const {
    int y, m, d;
    CivilFromDays(ticks_ / TimeSpan::kTicksPerDay - kDaysTo1970, y, m, d);
    return m;
}
int DateTime::Day() const {
    int y, m, d;
    CivilFromDays(ticks_ / TimeSpan::kTicksPerDay - kDaysTo1970, y, m, d);
    return d;
}
int DateTime::DayOfYear() const {
    int64_t days = ticks_ / TimeSpan::kTicksPerDay;
    // Subtracts the day number of 1 January of the same year, so that day is 1 and 1 February is
    // 32.
    return static_cast<int>(days - (DaysFromCivil(Year(), 1, 1) + kDaysTo1970)) + 1;
}

// The other Add methods, apart from AddMonths, end here, so they share the clamping and keep the
// kind.
DateTime DateTime::AddTicks(int64_t ticks) const { return DateTime(Clamp(SafeAdd(ticks_, ticks)), kind_); }
DateTime DateTime::AddMilliseconds(double v) const { return AddTicks(RoundedTicks(v, TimeSpan::kTicksPerMillisecond)); }
DateTime DateTime::AddSeconds(double v) const { return AddTicks(RoundedTicks(v, TimeSpan::kTicksPerSecond)); }
DateTime DateTime::AddMinutes(double v) const { return AddTicks(RoundedTicks(v, TimeSpan::kTicksPerMinute)); }
DateTime DateTime::AddHours(double v) const { return AddTicks(RoundedTicks(v, TimeSpan::kTicksPerHour)); }
DateTime DateTime::AddDays(double v) const { return AddTicks(RoundedTicks(v, TimeSpan::kTicksPerDay)); }

DateTime DateTime::AddMonths(int months) const {
    int y, m, d;
    CivilFromDays(ticks_ / TimeSpan::kTicksPerDay - kDaysTo1970, y, m, d);
    // Months are counted in one running number, so year changes need no special case. January 2024
    // is 24288; one month less is 24287, which splits into year 2023 and remainder 11, so
    // December.
    int64_t index = static_cast<int64_t>(y) * 12 + (m - 1) + months;
    int64_t ny = FloorDiv(index, 12);
    int nm = static_cast<int>(index - ny * 12) + 1;
    if (ny < 1) return DateTime(0, kind_);
    if (ny > 9999) return DateTime(kMaxTicks, kind_);
    // A day the target month lacks becomes its last day: 31 January 2024 plus one month is 29
    // February. Adding the month back therefore doesn't always restore the date.
    int nd = std::min(d, DaysInMonth(static_cast<int>(ny), nm));
    auto date = TryCreate(static_cast<int>(ny), nm, nd, 0, 0, 0, 0, kind_);
    // The date is always present, because year, month and day were brought into range above. The
    // time of day is carried over unchanged.
    return DateTime(date->Ticks() + ticks_ % TimeSpan::kTicksPerDay, kind_);
}

DateTime DateTime::FromUnixSeconds(int64_t seconds) {
    // The limits are compared in seconds, before multiplying, so extreme input can't overflow the
    // product.
    if (seconds > (kMaxTicks - kUnixEpochTicks) / TimeSpan::kTicksPerSecond) return DateTime(kMaxTicks, DateTimeKind::Utc);
    if (seconds < -kUnixEpochTicks / TimeSpan::kTicksPerSecond) return DateTime(0, DateTimeKind::Utc);
    return DateTime(kUnixEpochTicks + seconds * TimeSpan::kTicksPerSecond, DateTimeKind::Utc);
}
DateTime DateTime::FromUnixMilliseconds(int64_t ms) {
    if (ms > (kMaxTicks - kUnixEpochTicks) / TimeSpan::kTicksPerMillisecond) return DateTime(kMaxTicks, DateTimeKind::Utc);
    if (ms < -kUnixEpochTicks / TimeSpan::kTicksPerMillisecond) return DateTime(0, DateTimeKind::Utc);
    return DateTime(kUnixEpochTicks + ms * TimeSpan::kTicksPerMillisecond, DateTimeKind::Utc);
}
DateTime DateTime::FromFileTimeUtc(int64_t fileTime) {
    // A negative file time gives the file time epoch itself. Other values are already in ticks and
    // only need the epoch added.
    if (fileTime < 0) return DateTime(kFileTimeEpochTicks, DateTimeKind::Utc);
    return DateTime(Clamp(SafeAdd(kFileTimeEpochTicks, fileTime)), DateTimeKind::Utc);
}
// Reads the ticks as they stand, whatever the kind, so a Local value has to go through ToUtc first
// to give the true instant. Rounds down: half a second before 1970 is -1.
int64_t DateTime::ToUnixSeconds() const { return FloorDiv(ticks_ - kUnixEpochTicks, TimeSpan::kTicksPerSecond); }
int64_t DateTime::ToUnixMilliseconds() const {
    return FloorDiv(ticks_ - kUnixEpochTicks, TimeSpan::kTicksPerMillisecond);
}
int64_t DateTime::ToFileTimeUtc() const { return ticks_ - kFileTimeEpochTicks; }

// An Unspecified value is treated as UTC here, while ToUtc treats it as local time.
DateTime DateTime::ToLocal() const {
    if (kind_ == DateTimeKind::Local) return *this;
    long offset = LocalOffsetAtUtc(ToUnixSeconds());
    return DateTime(Clamp(ticks_ + offset * TimeSpan::kTicksPerSecond), DateTimeKind::Local);
}

DateTime DateTime::ToUtc() const {
    if (kind_ == DateTimeKind::Utc) return *this;
    // Find the offset by asking at the local time read as UTC, then once more at the result,
    // which settles near daylight-saving changes.
    int64_t localSeconds = ToUnixSeconds();
    long offset = LocalOffsetAtUtc(localSeconds);
    // In Central Europe on the spring change day, local 01:30 is first looked up as 01:30 UTC,
    // when summer time (+2) already applies. The second lookup, at 23:30 UTC, finds +1, and the
    // result is the correct 00:30 UTC.
    offset = LocalOffsetAtUtc(localSeconds - offset);
    return DateTime(Clamp(ticks_ - offset * TimeSpan::kTicksPerSecond), DateTimeKind::Utc);
}

// Returns a view of static text, empty for an invalid month. Languages not in the table get the
// English names.
std::string_view DateTime::MonthName(int month, std::string_view language) {
    if (month < 1 || month > 12) return {};
    for (const auto& l : kLanguages) {
        if (language == l.code) return l.months[month - 1];
    }
    return kEnglishMonths[month - 1];
}

std::string DateTime::Format(std::string_view pattern, std::string_view language) const {
    pattern = Expand(pattern);
    std::string out;
    int y, mo, d;
    CivilFromDays(ticks_ / TimeSpan::kTicksPerDay - kDaysTo1970, y, mo, d);
    int64_t fraction = ticks_ % TimeSpan::kTicksPerSecond;
    // Evaluated only when a pattern asks for an offset. A Local value is converted first because
    // the lookup needs a UTC instant; an Unspecified one is looked up as if its ticks were UTC.
    auto localOffset = [&] {
        if (kind_ == DateTimeKind::Utc) return 0L;
        return LocalOffsetAtUtc(kind_ == DateTimeKind::Local ? ToUtc().ToUnixSeconds() : ToUnixSeconds());
    };
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        size_t n = RunLength(pattern, i);
        switch (c) {
            case 'd':
                // One or two letters write the number, three the short name and more the full
                // name. Months below follow the same scheme, but only their full names use the
                // requested language.
                if (n <= 2) Pad(out, d, static_cast<int>(n));
                else {
                    std::string_view name = kDayNames[static_cast<int>(GetDayOfWeek())];
                    out += n == 3 ? name.substr(0, 3) : name;
                }
                break;
            case 'M':
                if (n <= 2) Pad(out, mo, static_cast<int>(n));
                else if (n == 3) out += std::string_view(kEnglishMonths[mo - 1]).substr(0, 3);
                else out += MonthName(mo, language);
                break;
            case 'y':
                // For the year 2005, "y" gives "5", "yy" gives "05" and "yyyy" gives "2005".
                if (n == 1) Pad(out, y % 100, 1);
                else if (n == 2) Pad(out, y % 100, 2);
                else Pad(out, y, static_cast<int>(n));
                break;
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            case 'h': Pad(out, Hour() % 12 == 0 ? 12 : Hour() % 12, n >= 2 ? 2 : 1); break;
            case 'H': Pad(out, Hour(), n >= 2 ? 2 : 1); break;
            case 'm': Pad(out, Minute(), n >= 2 ? 2 : 1); break;
            case 's': Pad(out, Second(), n >= 2 ? 2 : 1); break;
            case 'f':
            case 'F': {
                size_t digits = n > 7 ? 7 : n;
                std::string text;
                // Padded to seven digits before cutting, so leading zeros survive: 500000 ticks
                // are "0500000", and "ff" gives "05". Digits are cut off, not rounded.
                Pad(text, fraction, 7);
                text.resize(digits);
                if (c == 'F') {
                    while (!text.empty() && text.back() == '0') text.pop_back();
                    // When "F" leaves no digits at all, the decimal point written just before is
                    // taken back.
                    if (text.empty() && !out.empty() && out.back() == '.') out.pop_back();
                }
                out += text;
                break;
            }
            case 't': {
                const char* designator = Hour() < 12 ? "AM" : "PM";
                out += n == 1 ? std::string(1, designator[0]) : std::string(designator);
                break;
            }
            // An Unspecified value writes nothing for "K", while "z" always writes an offset.
            case 'K':
                if (kind_ == DateTimeKind::Utc) out += "Z";
                else if (kind_ == DateTimeKind::Local) out += OffsetText(localOffset(), 3);
                break;
            case 'z': out += OffsetText(localOffset(), n >= 3 ? 3 : static_cast<int>(n)); break;
            case '\'':
            case '"': {
                // Quoted text is copied up to the same quote character, or to the end if it is
                // never closed. The position is set here and the run length skipped, because two
                // adjacent quotes count as a run but are an empty literal.
                size_t end = pattern.find(c, i + 1);
                if (end == std::string_view::npos) end = pattern.size();
                out.append(pattern.substr(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
            case '\\':
                if (i + 1 < pattern.size()) out.push_back(pattern[i + 1]);
                i += 2;
                continue;
            default:
                out.append(pattern.substr(i, n));
                break;
        }
        i += n;
    }
    return out;
}

// Walks the pattern while pos moves through the text, and gives nothing at the first mismatch.
// Fields the pattern doesn't mention keep their defaults, so a time alone lands on 0001-01-01.
// Names are matched in English only.
std::optional<DateTime> DateTime::ParseExact(std::string_view text, std::string_view pattern) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Must be noted before Expand replaces the letter: the expanded pattern has "GMT" as plain
    // quoted text, which wouldn't mark the result as UTC.
    bool rfc = pattern == "R" || pattern == "r";
    pattern = Expand(pattern);
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int hour12 = -1;
    bool pm = false, hasDesignator = false;
    int64_t fraction = 0;
    int dayOfWeek = -1;
    std::optional<long> offset;  // seconds east of UTC
    bool utcMark = false;
    size_t pos = 0;
    // Takes digits up to maxDigits and succeeds if there were at least minDigits. The upper limit
    // is what lets "yyyyMMdd" split "20240131" without separators.
    auto number = [&](size_t minDigits, size_t maxDigits, int64_t& value) {
        size_t start = pos;
        value = 0;
        while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos++] - '0');
        }
        return pos - start >= minDigits;
    };
    // A length of 0 compares whole names, and 3 compares only their first three letters. The
    // position moves only on a match.
    auto word = [&](const char* const* names, size_t count, size_t length, int& index) {
        for (size_t k = 0; k < count; ++k) {
            std::string_view name = names[k];
            if (length) name = name.substr(0, length);
            if (EqualsIgnoreAsciiCase(text.substr(pos, name.size()), name)) {
                index = static_cast<int>(k);
                pos += name.size();
                return true;
            }
        }
        return false;
    };
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        size_t n = RunLength(pattern, i);
        int64_t v = 0;
        switch (c) {
            case 'd':
                if (n <= 2) {
                    // A single letter accepts one or two digits, a double letter needs both.
                    // Ranges are left to TryCreate at the end.
                    if (!number(n, 2, v)) return std::nullopt;
                    day = static_cast<int>(v);
                } else if (!word(kDayNames, 7, n == 3 ? 3 : 0, dayOfWeek)) {
                    return std::nullopt;
                }
                break;
            case 'M':
                if (n <= 2) {
                    if (!number(n, 2, v)) return std::nullopt;
                    month = static_cast<int>(v);
                } else {
                    int index;
                    if (!word(kEnglishMonths, 12, n == 3 ? 3 : 0, index)) return std::nullopt;
                    month = index + 1;
                }
                break;
            case 'y':
                if (!number(n <= 2 ? n : n, n <= 2 ? 2 : (n > 4 ? n : 4), v)) return std::nullopt;
                // Two-digit years below 50 belong to the 2000s: 49 is 2049 and 50 is 1950.
                year = static_cast<int>(n <= 2 ? (v < 50 ? 2000 + v : 1900 + v) : v);
                break;
            case 'H': if (!number(n, 2, v)) return std::nullopt; hour = static_cast<int>(v); break;
            case 'h': if (!number(n, 2, v)) return std::nullopt; hour12 = static_cast<int>(v); break;
            case 'm': if (!number(n, 2, v)) return std::nullopt; minute = static_cast<int>(v); break;
            case 's': if (!number(n, 2, v)) return std::nullopt; second = static_cast<int>(v); break;
            case 'f':
            case 'F': {
                size_t start = pos;
                // "f" needs exactly as many digits as letters, while "F" accepts fewer or none.
                if (!number(c == 'f' ? n : 0, n, v)) return std::nullopt;
                // Scales the digits up to ticks, seven places after the point: "25" becomes
                // 2500000, a quarter of a second.
                for (size_t k = pos - start; k < 7; ++k) v *= 10;
                fraction = v;
                break;
            }
            case 't':
                hasDesignator = true;
                if (EqualsIgnoreAsciiCase(text.substr(pos, n == 1 ? 1 : 2), n == 1 ? "P" : "PM")) pm = true;
                else if (!EqualsIgnoreAsciiCase(text.substr(pos, n == 1 ? 1 : 2), n == 1 ? "A" : "AM")) return std::nullopt;
                pos += n == 1 ? 1 : 2;
                break;
            case 'K':
            case 'z':
                // Accepts "Z" or a signed offset for both letters. With neither present, "K"
                // matches nothing and goes on, but "z" fails.
                if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
                    utcMark = true;
                    ++pos;
                } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
                    int sign = text[pos++] == '-' ? -1 : 1;
                    int64_t hh = 0, mm = 0;
                    if (!number(1, 2, hh)) return std::nullopt;
                    if (pos < text.size() && text[pos] == ':') ++pos;
                    // The colon and the minutes are both optional, so "+05:30", "+0530" and "+05"
                    // are all read. With a minimum of 0 digits this call can't fail.
                    number(0, 2, mm);
                    if (hh > 14 || mm > 59) return std::nullopt;
                    // The sign applies to hours and minutes together: "-03:30" is -12600 seconds.
                    offset = sign * (hh * 3600 + mm * 60);
                } else if (c == 'z') {
                    return std::nullopt;
                }
                break;
            case '\'':
            case '"': {
                size_t end = pattern.find(c, i + 1);
                if (end == std::string_view::npos) end = pattern.size();
                std::string_view literal = pattern.substr(i + 1, end - i - 1);
                // Quoted text matches regardless of ASCII case, whereas escaped and unquoted
                // characters must match exactly.
                if (!EqualsIgnoreAsciiCase(text.substr(pos, literal.size()), literal)) return std::nullopt;
                pos += literal.size();
                i = end + 1;
                continue;
            }
            case '\\':
                if (i + 1 >= pattern.size() || pos >= text.size() || text[pos] != pattern[i + 1]) return std::nullopt;
                ++pos;
                i += 2;
                continue;
            default:
                for (size_t k = 0; k < n; ++k) {
                    if (pos >= text.size() || text[pos] != c) return std::nullopt;
                    ++pos;
                }
                break;
        }
        i += n;
    }
    // Text left over after the pattern ends is an error, not ignored.
    if (pos != text.size()) return std::nullopt;
    if (hour12 >= 0) {
        if (hour12 < 1 || hour12 > 12) return std::nullopt;
        // 12 wraps to 0 before the afternoon is added, so 12 AM is hour 0 and 12 PM is hour 12. If
        // the pattern has both "h" and "H", the 12-hour value wins.
        hour = hour12 % 12 + (pm ? 12 : 0);
    } else if (hasDesignator && pm && hour < 12) {
        // With a 24-hour field, PM only lifts hours below 12: 2 PM becomes 14 and 14 PM stays 14.
        hour += 12;
    }
    // Catches everything the digits alone allowed, such as minute 75 or 30 February.
    auto date = TryCreate(year, month, day, hour, minute, second, 0,
                          rfc || utcMark ? DateTimeKind::Utc : DateTimeKind::Unspecified);
    if (!date) return std::nullopt;
    // A weekday in the text is a check, not a source: it must agree with the date.
    if (dayOfWeek >= 0 && static_cast<int>(date->GetDayOfWeek()) != dayOfWeek) return std::nullopt;
    // The fraction is added as ticks because TryCreate only takes whole milliseconds.
    DateTime result = date->AddTicks(fraction);
    if (offset) {
        // Subtracting the offset gives UTC, so 12:00 with +02:00 is 10:00 UTC. The result is then
        // handed back as local time of this machine, not in the offset that was written.
        result = DateTime(Clamp(result.Ticks() - *offset * TimeSpan::kTicksPerSecond), DateTimeKind::Utc).ToLocal();
    }
    return result;
}

}  // namespace engine
