/*
 * Converts between text and numbers in one fixed notation, whatever the format asks for. Parsing
 * checks the grammar by hand, copies the accepted characters without separators into a buffer and
 * lets std::from_chars compute the value. Printing starts in ToString, which calls a TryFormat
 * function; ParseStandard then decides between a standard letter with precision and a custom
 * pattern. Rounding, grouping and padding work on strings of decimal digits, mostly through Fixed,
 * so the arithmetic on them is decimal rather than binary. No state is kept between calls.
 */
#include "engine/text/Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace engine {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Sign and digits with group separators -> "-123" without separators; nothing if malformed.
std::optional<std::string> CleanInteger(std::string_view text) {
    text = Trim(text);
    std::string out;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        if (text[0] == '-') out.push_back('-');
        text.remove_prefix(1);
    }
    bool anyDigit = false;
    // Commas are dropped wherever they follow a digit, and group sizes are not checked: "1,2,34"
    // gives "1234", while ",1" fails.
    for (char c : text) {
        if (IsDigit(c)) {
            out.push_back(c);
            anyDigit = true;
        } else if (c == ',' && anyDigit) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit) return std::nullopt;
    return out;
}

// CleanInteger has to run first because std::from_chars accepts neither white space, a leading '+'
// nor commas. A value that does not fit T, such as "3000000000" for a 32-bit int, comes back as a
// range error and so as nothing, never wrapped.
template <typename T>
std::optional<T> ParseIntegral(std::string_view text) {
    auto clean = CleanInteger(text);
    if (!clean) return std::nullopt;
    T value{};
    const char* begin = clean->data();
    const char* end = begin + clean->size();
    auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

// Walks the text once with index i, copying integer digits, fraction and exponent into out in a
// form std::from_chars accepts. Each stage stops at the first character it does not know, and the
// check after the exponent rejects whatever is left over.
template <typename T>
std::optional<T> ParseReal(std::string_view text) {
    text = Trim(text);
    std::string out;
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    // The sign has already been removed from body, so a signed "nan" is accepted too and the sign
    // has no effect.
    if (EqualsNoCase(body, "nan")) return std::numeric_limits<T>::quiet_NaN();
    // The byte sequence is the one NonFinite prints, so printed infinities of either sign can be
    // read back.
    if (EqualsNoCase(body, "infinity") || body == "\xE2\x88\x9E") {
        return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    }
    if (negative) out.push_back('-');
    size_t i = 0;
    bool intDigits = false, fracDigits = false;
    // A comma counts only after the first integer digit, and the fraction loop takes none:
    // "1,234.5" becomes "1234.5", but "1.2,3" fails because the comma is left over.
    while (i < body.size() && (IsDigit(body[i]) || (body[i] == ',' && intDigits))) {
        if (body[i] != ',') {
            out.push_back(body[i]);
            intDigits = true;
        }
        ++i;
    }
    if (i < body.size() && body[i] == '.') {
        out.push_back('.');
        ++i;
        while (i < body.size() && IsDigit(body[i])) {
            out.push_back(body[i++]);
            fracDigits = true;
        }
    }
    // One digit on either side of the point is enough, so "5." and ".5" pass, while "." and "e5"
    // stop here.
    if (!intDigits && !fracDigits) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        out.push_back('e');
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) out.push_back(body[i++]);
        bool expDigits = false;
        while (i < body.size() && IsDigit(body[i])) {
            out.push_back(body[i++]);
            expDigits = true;
        }
        // An 'e' must be followed by at least one digit, so "1e" and "1e+" are malformed rather
        // than read as 1.
        if (!expDigits) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    T value{};
    const char* begin = out.data();
    const char* end = begin + out.size();
    auto result = std::from_chars(begin, end, value);
    if (result.ptr != end) return std::nullopt;
    // On a range error std::from_chars leaves value unchanged, so the result is built here:
    // "-1e999" gives minus infinity and "-1e-999" gives negative zero.
    if (result.ec == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero.
        bool large = out.find("e-") == std::string::npos;
        T magnitude = large ? std::numeric_limits<T>::infinity() : T(0);
        return negative ? -magnitude : magnitude;
    }
    if (result.ec != std::errc()) return std::nullopt;
    return value;
}

// A number as decimal digits: integer part and fraction part, no sign.
struct Fixed {
    bool negative = false;
    std::string intPart = "0";
    // Its length is the number of fraction digits that get printed; when it is empty, Join leaves
    // out the decimal point as well.
    std::string fracPart;
};

// Rounds a decimal digit string (int + frac) half away from zero to `decimals` fraction digits.
Fixed RoundDigits(bool negative, std::string intPart, std::string frac, int decimals) {
    Fixed f;
    f.negative = negative;
    // Nothing has to be dropped here, so the fraction is only filled with zeros: "5" with three
    // decimals becomes "500".
    if (static_cast<int>(frac.size()) <= decimals) {
        frac.append(static_cast<size_t>(decimals) - frac.size(), '0');
        f.intPart = intPart;
        f.fracPart = frac;
    } else {
        // The first dropped digit alone decides the direction, which is what makes an exact half
        // go away from zero.
        bool up = frac[static_cast<size_t>(decimals)] >= '5';
        // Integer and kept fraction digits are joined so that a carry can cross the point. With
        // "99", "96" and one decimal, all is "999"; the carry turns it into "000", a '1' goes in
        // front, and intPart grows to three characters, so the split gives "100" and "0".
        std::string all = intPart + frac.substr(0, static_cast<size_t>(decimals));
        if (up) {
            int k = static_cast<int>(all.size()) - 1;
            while (k >= 0 && all[static_cast<size_t>(k)] == '9') all[static_cast<size_t>(k--)] = '0';
            if (k < 0) {
                all.insert(all.begin(), '1');
                intPart.insert(intPart.begin(), '0');  // keeps the split position
            } else {
                all[static_cast<size_t>(k)]++;
            }
        }
        f.intPart = all.substr(0, intPart.size());
        f.fracPart = all.substr(intPart.size());
    }
    // Leading zeros are stripped, but one digit stays, so intPart is never empty after rounding.
    size_t nz = f.intPart.find_first_not_of('0');
    f.intPart = nz == std::string::npos ? "0" : f.intPart.substr(nz);
    // A negative number that rounds to zero loses its sign: -0.004 with two decimals prints as
    // "0.00", not "-0.00".
    if (f.intPart == "0" && f.fracPart.find_first_not_of('0') == std::string::npos) f.negative = false;
    return f;
}

// Expects a finite value and a non-negative decimals. The sign is taken off first because
// RoundDigits works on bare digits.
Fixed FixedFromReal(double value, int decimals) {
    bool negative = std::signbit(value);
    double mag = std::fabs(value);
    // The largest double has 309 integer digits; with the point, decimals + 20 fraction digits and
    // the terminator that stays below decimals + 400.
    std::vector<char> buffer(static_cast<size_t>(decimals) + 400);
    // Twenty extra digits are printed so that RoundDigits makes the rounding decision, not
    // snprintf. 0.125 with two decimals arrives as "0.125000..." and becomes "0.13", while 2.675
    // is stored slightly below that value, arrives as "2.67499..." and becomes "2.67".
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals + 20, mag);
    std::string text(buffer.data());
    size_t dot = text.find('.');
    return RoundDigits(negative, text.substr(0, dot), dot == std::string::npos ? "" : text.substr(dot + 1), decimals);
}

// Rounds to `significant` digits first (custom formats see a real number at that precision).
double ToPrecision(double value, int significant) {
    if (!std::isfinite(value) || value == 0) return value;
    char buffer[64];
    // The %e form puts one digit before the point, hence significant - 1. At 7 digits 0.1f, which
    // widens to 0.100000001490..., is printed as 1.000000e-01 and read back as 0.1, so the noise
    // from widening does not reach the pattern.
    std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, value);
    return std::strtod(buffer, nullptr);
}

// Builds the result from the right and puts a comma after every third digit unless no digit is
// left: "1234567" gives "1,234,567" and "123" stays as it is. Empty input gives empty output,
// which ApplyCustom relies on when it hides a zero integer part.
std::string Group(const std::string& digits) {
    std::string out;
    int count = 0;
    for (size_t i = digits.size(); i-- > 0;) {
        out.insert(out.begin(), digits[i]);
        if (++count % 3 == 0 && i > 0) out.insert(out.begin(), ',');
    }
    return out;
}

std::string Join(const Fixed& f, bool group) {
    std::string out = f.negative ? "-" : "";
    out += group ? Group(f.intPart) : f.intPart;
    if (!f.fracPart.empty()) {
        out += '.';
        out += f.fracPart;
    }
    return out;
}

// Shortest round-trip digits and decimal exponent: value = 0.d1d2... x 10^pointPos.
void ShortestDigits(double value, bool isFloat, std::string& digits, int& pointPos) {
    char buffer[64];
    // The cast back to float matters: the shortest digits that identify 0.1f are just "1", whereas
    // the same value taken as a double needs many more.
    std::to_chars_result r = isFloat
        ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(std::fabs(value)), std::chars_format::scientific)
        : std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    std::string text(buffer, r.ptr);
    size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    int exponent = std::atoi(text.c_str() + e + 1);
    digits.clear();
    for (char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // Scientific notation has one digit before the point and pointPos counts from a point before
    // all digits, hence the + 1: 1500 is 1.5e+03, which gives digits "15" and pointPos 4.
    pointPos = exponent + 1;
}

std::string ExponentText(int exponent, int minDigits, bool plusSign) {
    // Pads only the digits, so the sign does not count towards minDigits: 5 with two digits gives
    // "+05" and -7 with three gives "-007".
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
    return (exponent < 0 ? "-" : (plusSign ? "+" : "")) + digits;
}

std::string NonFinite(double value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-\xE2\x88\x9E" : "\xE2\x88\x9E";
}

// General format: digits (already rounded) printed fixed or scientific, like "G".
std::string General(bool negative, const std::string& digits, int pointPos, int maxDigits, char expChar) {
    std::string out = negative ? "-" : "";
    if (digits == "0") return "0";
    int n = static_cast<int>(digits.size());
    // Taking the larger of n and maxDigits keeps a number in fixed form when all its digits are
    // integer digits, even if there are more than maxDigits. At the small end 0.0001 has pointPos
    // -3 and stays fixed, while 0.00001 has -4 and prints as "1E-05".
    if (pointPos > std::max(n, maxDigits) || pointPos < -3) {
        out += digits.substr(0, 1);
        if (n > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += expChar;
        out += ExponentText(pointPos - 1, 2, true);
    } else if (pointPos <= 0) {
        out += "0.";
        // pointPos is zero or negative here and counts the zeros after the point: 0.05 has digits
        // "5" and pointPos -1, so one zero is added.
        out.append(static_cast<size_t>(-pointPos), '0');
        out += digits;
    } else if (pointPos >= n) {
        // The digits end before the point, so the trailing zeros stripped earlier are put back:
        // "15" with pointPos 4 gives "1500".
        out += digits + std::string(static_cast<size_t>(pointPos - n), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(pointPos));
        out += '.';
        out += digits.substr(static_cast<size_t>(pointPos));
    }
    return out;
}

struct Standard {
    char letter = 0;
    // -1 means that no precision was given, which differs from an explicit 0: "F" prints two
    // decimals and "F0" none.
    int precision = -1;
};

// Checks only the shape, one letter and at most two digits, so "N2" gives N with 2. Callers still
// have to ask IsStandardLetter whether the letter is known. "0.00" or "D100" gives nothing and is
// treated as a custom pattern. The length limit keeps the precision at 99 or below, which bounds
// the buffers sized from it.
std::optional<Standard> ParseStandard(std::string_view format) {
    if (format.empty()) return Standard{'G', -1};
    char c = format[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return std::nullopt;
    if (format.size() > 3) return std::nullopt;
    int precision = -1;
    if (format.size() > 1) {
        precision = 0;
        for (char d : format.substr(1)) {
            if (!IsDigit(d)) return std::nullopt;
            precision = precision * 10 + (d - '0');
        }
    }
    return Standard{c, precision};
}

bool IsStandardLetter(char c) {
    switch (c) {
        case 'D': case 'd': case 'F': case 'f': case 'N': case 'n': case 'P': case 'p':
        case 'X': case 'x': case 'E': case 'e': case 'G': case 'g': case 'R': case 'r':
            return true;
        default:
            return false;
    }
}

// A parsed custom pattern (one section).
struct Custom {
    // Literal text from before the first digit placeholder goes to prefix, and text met later goes
    // to suffix.
    std::string prefix, suffix;
    int minInt = 0;        // zeros in the integer part counted from the first zero
    int minFrac = 0;       // up to the last zero of the fraction
    int maxFrac = 0;       // every placeholder of the fraction
    bool group = false;
    int scale = 0;         // powers of 1000 removed by commas before the point
    int percent = 0;       // each '%' multiplies by 100
    // When false, the section prints only its literal text and no digits of the value.
    bool anyPlaceholder = false;
};

// Cuts at each ';' that is neither quoted nor escaped and returns at least one section. Quotes and
// backslashes are copied along because ParseCustom has to interpret them again: "0;'a;b'" gives
// "0" and "'a;b'".
std::vector<std::string> SplitSections(std::string_view format) {
    std::vector<std::string> sections(1);
    char quote = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (quote) {
            if (c == quote) quote = 0;
            sections.back().push_back(c);
        } else if (c == '\\' && i + 1 < format.size()) {
            sections.back().push_back(c);
            sections.back().push_back(format[++i]);
        } else if (c == '\'' || c == '"') {
            quote = c;
            sections.back().push_back(c);
        } else if (c == ';') {
            sections.emplace_back();
        } else {
            sections.back().push_back(c);
        }
    }
    return sections;
}

Custom ParseCustom(std::string_view section) {
    Custom c;
    bool inFrac = false, seenZeroInt = false;
    int intPlaceholdersAfterZero = 0;
    int fracCount = 0;
    // The meaning of a comma depends on what follows, so it is only counted at first. An integer
    // placeholder after it turns on grouping ("#,0"), while the point or the end of the section
    // makes it a division by 1000 ("0,,").
    int pendingCommas = 0;
    std::string literal;
    // Chooses prefix or suffix by whether a placeholder has been seen, so it has to run before
    // anyPlaceholder is set; otherwise the "$" of "$0" would end up behind the number.
    auto flushLiteral = [&] {
        if (literal.empty()) return;
        (c.anyPlaceholder ? c.suffix : c.prefix) += literal;
        literal.clear();
    };
    for (size_t i = 0; i < section.size(); ++i) {
        char ch = section[i];
        if (ch == '0' || ch == '#') {
            flushLiteral();
            if (!c.suffix.empty()) {
                // digits after a literal: the literal stays at the end (simplified layout)
            }
            if (pendingCommas > 0 && !inFrac && c.anyPlaceholder) c.group = true;
            pendingCommas = 0;
            c.anyPlaceholder = true;
            if (inFrac) {
                ++fracCount;
                // The latest '0' sets the minimum, so "0.0#" gives minFrac 1 and maxFrac 2.
                if (ch == '0') c.minFrac = fracCount;
            } else {
                if (ch == '0') seenZeroInt = true;
                // Once a '0' has been seen, a '#' counts as well: both "#00" and "0#" give a
                // minimum of two digits.
                if (seenZeroInt) ++intPlaceholdersAfterZero;
            }
        } else if (ch == '.') {
            if (!inFrac) {
                if (pendingCommas > 0) c.scale += pendingCommas;
                pendingCommas = 0;
                inFrac = true;
            }
        } else if (ch == ',') {
            if (!inFrac) ++pendingCommas;
        } else if (ch == '%') {
            ++c.percent;
            // The sign is also literal text, so it prints where literals go in addition to scaling
            // the value.
            literal.push_back('%');
        } else if (ch == '\\' && i + 1 < section.size()) {
            literal.push_back(section[++i]);
        } else if (ch == '\'' || ch == '"') {
            size_t end = section.find(ch, i + 1);
            // A quote without its partner takes the rest of the section as literal text.
            if (end == std::string_view::npos) end = section.size();
            literal.append(section.substr(i + 1, end - i - 1));
            i = end;
        } else {
            literal.push_back(ch);
        }
    }
    if (!inFrac && pendingCommas > 0) c.scale += pendingCommas;
    flushLiteral();
    c.minInt = intPlaceholdersAfterZero;
    c.maxFrac = fracCount;
    return c;
}

std::string ApplyCustom(const Custom& c, double value, bool forceNoSign) {
    // Scaling comes before rounding, so the pattern's decimals apply to the scaled number: 0.256
    // with "0%" becomes 25.6 and prints as "26%".
    for (int i = 0; i < c.percent; ++i) value *= 100;
    for (int i = 0; i < c.scale; ++i) value /= 1000;
    // Rounds to the most decimals allowed, then the loop below drops trailing zeros down to
    // minFrac: 1.5 with "0.0#" goes from "50" to "5" and prints "1.5".
    Fixed f = FixedFromReal(value, c.maxFrac);
    while (static_cast<int>(f.fracPart.size()) > c.minFrac && f.fracPart.back() == '0') f.fracPart.pop_back();
    std::string intPart = f.intPart;
    // Without a '0' in the integer part a zero is not shown, so 0.5 with "#.##" prints ".5".
    if (intPart == "0" && c.minInt == 0) intPart.clear();
    while (static_cast<int>(intPart.size()) < c.minInt) intPart.insert(intPart.begin(), '0');
    // The sign goes in front of the prefix, so -5 with "$0" prints "-$5".
    std::string out = (f.negative && !forceNoSign) ? "-" : "";
    out += c.prefix;
    if (c.anyPlaceholder) {
        // Padding has already been done, so the added zeros are grouped too: 12 with "#,0000"
        // prints "0,012".
        out += c.group ? Group(intPart) : intPart;
        if (!f.fracPart.empty()) {
            out += '.';
            out += f.fracPart;
        }
    }
    out += c.suffix;
    return out;
}

std::optional<std::string> FormatCustom(std::string_view format, double value, bool isFloat) {
    if (!std::isfinite(value)) return NonFinite(value);
    // A real from a float is cut to 7 significant digits, everything else to 15, before a section
    // is chosen.
    value = ToPrecision(value, isFloat ? 7 : 15);
    std::vector<std::string> sections = SplitSections(format);
    if (sections.size() == 1 || value > 0 || (value == 0 && sections.size() < 3)) {
        if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
            return ApplyCustom(ParseCustom(sections[1]), -value, true);
        }
        return ApplyCustom(ParseCustom(sections[0]), value, false);
    }
    // Zero uses the third section, or the first if the third is empty.
    if (value == 0) return ApplyCustom(ParseCustom(sections[2].empty() ? sections[0] : sections[2]), 0, true);
    const std::string& negative = sections[1].empty() ? sections[0] : sections[1];
    // A negative section of its own gets the magnitude and no automatic sign, so -5 with "0;(0)"
    // prints "(5)". If that section is empty, the first one is used and the normal minus sign
    // stays.
    return ApplyCustom(ParseCustom(negative), sections[1].empty() ? value : -value, !sections[1].empty());
}

std::string Scientific(double value, int precision, char expChar) {
    std::vector<char> buffer(static_cast<size_t>(precision) + 64);
    std::snprintf(buffer.data(), buffer.size(), "%.*e", precision, value);
    std::string text(buffer.data());
    // Only the exponent is rewritten, from at least two digits to at least three: 1234.5 with
    // precision 2 and 'E' turns from "1.23e+03" into "1.23E+003".
    size_t e = text.find('e');
    int exponent = std::atoi(text.c_str() + e + 1);
    return text.substr(0, e) + expChar + ExponentText(exponent, 3, true);
}

// Integer digits of |value| as text.
std::string MagnitudeDigits(int64_t value) {
    // The negation is done in unsigned arithmetic because the smallest int64_t has no positive
    // counterpart; it yields 9223372036854775808.
    uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return std::to_string(mag);
}

// Works on digit text instead of a double, so 64-bit values keep every digit. rawBits matters only
// for X. Nothing is returned for E and for custom patterns, which the callers handle themselves.
std::optional<std::string> FormatIntegerCore(bool negative, const std::string& digits, uint64_t rawBits,
                                             std::string_view format) {
    auto standard = ParseStandard(format);
    if (standard && IsStandardLetter(standard->letter)) {
        int p = standard->precision;
        std::string sign = negative ? "-" : "";
        switch (standard->letter) {
            case 'D': case 'd': case 'G': case 'g': case 'R': case 'r': {
                std::string d = digits;
                if (standard->letter == 'D' || standard->letter == 'd') {
                    while (static_cast<int>(d.size()) < p) d.insert(d.begin(), '0');
                }
                return sign + d;
            }
            case 'F': case 'f': case 'N': case 'n': {
                Fixed f{negative, digits, std::string(static_cast<size_t>(p < 0 ? 2 : p), '0')};
                return Join(f, standard->letter == 'N' || standard->letter == 'n');
            }
            case 'P': case 'p': {
                // Multiplying by 100 is done by appending "00", which cannot overflow; zero is
                // excepted so that it does not become "000".
                Fixed f{negative, digits == "0" ? "0" : digits + "00", std::string(static_cast<size_t>(p < 0 ? 2 : p), '0')};
                return Join(f, true) + "%";
            }
            case 'X': case 'x': {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, standard->letter == 'X' ? "%llX" : "%llx",
                              static_cast<unsigned long long>(rawBits));
                std::string h = buffer;
                while (static_cast<int>(h.size()) < p) h.insert(h.begin(), '0');
                return h;
            }
            default:
                return std::nullopt;  // 'E' goes through the real path
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> ParseInt(std::string_view text) { return ParseIntegral<int>(text); }
std::optional<int64_t> ParseInt64(std::string_view text) { return ParseIntegral<int64_t>(text); }
std::optional<float> ParseFloat(std::string_view text) { return ParseReal<float>(text); }
std::optional<double> ParseDouble(std::string_view text) { return ParseReal<double>(text); }

std::optional<std::string> TryFormatReal(double value, std::string_view format, bool isFloat) {
    auto standard = ParseStandard(format);
    if (!standard) return FormatCustom(format, value, isFloat);
    if (!IsStandardLetter(standard->letter)) {
        // A single letter that is no standard format is a custom pattern of literals.
        return format.size() == 1 ? std::nullopt : FormatCustom(format, value, isFloat);
    }
    // Tested before the letter is looked at, so NaN and infinities print the same under each
    // standard letter, even D and X.
    if (!std::isfinite(value)) return NonFinite(value);
    int p = standard->precision;
    bool negative = std::signbit(value) && value != 0;
    switch (standard->letter) {
        case 'F': case 'f':
            return Join(FixedFromReal(value, p < 0 ? 2 : p), false);
        case 'N': case 'n':
            return Join(FixedFromReal(value, p < 0 ? 2 : p), true);
        case 'P': case 'p':
            return Join(FixedFromReal(value * 100, p < 0 ? 2 : p), true) + "%";
        case 'E': case 'e':
            return Scientific(value, p < 0 ? 6 : p, standard->letter);
        case 'G': case 'g': case 'R': case 'r': {
            char expChar = standard->letter == 'g' ? 'e' : 'E';
            if (value == 0) return std::string("0");
            std::string digits;
            int pointPos = 0;
            // Without a positive precision, and for R with any precision, the shortest round-trip
            // digits are used instead of rounding.
            if (p <= 0 || standard->letter == 'R' || standard->letter == 'r') {
                ShortestDigits(value, isFloat, digits, pointPos);
                return General(negative, digits, pointPos, isFloat ? 7 : 15, expChar);
            }
            std::vector<char> buffer(static_cast<size_t>(p) + 64);
            // Rounds to p significant digits: 1234.5 with "G3" becomes 1.23e+03, so digits is
            // "123" and pointPos 4. That exceeds p, and General prints "1.23E+03".
            std::snprintf(buffer.data(), buffer.size(), "%.*e", p - 1, std::fabs(value));
            std::string text(buffer.data());
            size_t e = text.find('e');
            for (char c : text.substr(0, e)) {
                if (c != '.') digits.push_back(c);
            }
            while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
            pointPos = std::atoi(text.c_str() + e + 1) + 1;
            return General(negative, digits, pointPos, p, expChar);
        }
        default:
            return std::nullopt;  // D and X need an integer
    }
}

std::optional<std::string> TryFormatInt(int64_t value, std::string_view format, int bits) {
    uint64_t raw = static_cast<uint64_t>(value);
    // Drops the sign extension above the original width, so -1 at 32 bits prints as FFFFFFFF with
    // X. The condition is needed because shifting a 64-bit value by 64 is undefined.
    if (bits < 64) raw &= (uint64_t{1} << bits) - 1;
    auto standard = ParseStandard(format);
    if (standard && (standard->letter == 'E' || standard->letter == 'e')) {
        return TryFormatReal(static_cast<double>(value), format);
    }
    if (auto text = FormatIntegerCore(value < 0, MagnitudeDigits(value), raw, format)) return text;
    if (standard && IsStandardLetter(standard->letter)) return std::nullopt;
    if (standard && format.size() == 1) return std::nullopt;
    // Custom patterns work on a double, which FormatCustom limits to 15 significant digits.
    return FormatCustom(format, static_cast<double>(value), false);
}

std::optional<std::string> TryFormatUInt(uint64_t value, std::string_view format) {
    auto standard = ParseStandard(format);
    if (standard && (standard->letter == 'E' || standard->letter == 'e')) {
        return TryFormatReal(static_cast<double>(value), format);
    }
    if (auto text = FormatIntegerCore(false, std::to_string(value), value, format)) return text;
    if (standard && IsStandardLetter(standard->letter)) return std::nullopt;
    if (standard && format.size() == 1) return std::nullopt;
    return FormatCustom(format, static_cast<double>(value), false);
}

std::string ToString(double value, std::string_view format) {
    if (auto text = TryFormatReal(value, format, false)) return *text;
    // The empty format parses as G, for which TryFormatReal returns text for every value, so the
    // dereference is valid.
    return *TryFormatReal(value, "", false);
}
std::string ToString(float value, std::string_view format) {
    // The float is widened on the way, so the flag has to tell TryFormatReal to pick digits that
    // identify the float, not the double.
    if (auto text = TryFormatReal(value, format, true)) return *text;
    return *TryFormatReal(value, "", true);
}
std::string ToString(int value, std::string_view format) {
    if (auto text = TryFormatInt(value, format, 32)) return *text;
    return std::to_string(value);
}
std::string ToString(unsigned value, std::string_view format) {
    if (auto text = TryFormatUInt(value, format)) return *text;
    return std::to_string(value);
}
std::string ToString(int64_t value, std::string_view format) {
    if (auto text = TryFormatInt(value, format, 64)) return *text;
    return std::to_string(value);
}
std::string ToString(uint64_t value, std::string_view format) {
    if (auto text = TryFormatUInt(value, format)) return *text;
    return std::to_string(value);
}

}  // namespace engine
