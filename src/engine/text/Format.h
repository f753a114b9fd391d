#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

struct NumberCulture;

// One argument of Format. Strings are held by view: an argument lives as long as the call.
class FormatArg {
public:
    enum class Kind { Int, UInt, Real, Bool, Text };

    template <std::signed_integral T>
    FormatArg(T v) : kind(Kind::Int), i(v), bits(static_cast<int>(sizeof(T) * 8)) {}
    template <std::unsigned_integral T>
    FormatArg(T v) : kind(Kind::UInt), u(v) {}
    FormatArg(bool v) : kind(Kind::Bool), b(v) {}
    FormatArg(char c) : kind(Kind::Text), charValue(c), text(&charValue, 1) {}
    FormatArg(float v) : kind(Kind::Real), d(v), isFloat(true) {}
    FormatArg(double v) : kind(Kind::Real), d(v) {}
    FormatArg(const char* s) : kind(Kind::Text), text(s ? s : "") {}
    FormatArg(const std::string& s) : kind(Kind::Text), text(s) {}
    FormatArg(std::string_view s) : kind(Kind::Text), text(s) {}
    FormatArg(const FormatArg& other);
    FormatArg& operator=(const FormatArg&) = delete;

    // The argument as text with a numeric format; nothing when the format does not apply.
    bool AppendTo(std::string& out, std::string_view format) const;
    bool AppendTo(std::string& out, std::string_view format, const NumberCulture& culture) const;

private:
    Kind kind;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    bool b = false;
    int bits = 64;
    bool isFloat = false;
    char charValue = 0;
    std::string_view text;
};

// The separators of a culture's numbers ("1 234,5" in Czech, "1.234,5" in German).
struct NumberCulture {
    std::string_view decimal = ".";
    std::string_view group = ",";
};

// Composite formatting with the culture "en-AU": "{0}", "{1,5}" (right-aligned in 5),
// "{1,-5}" (left-aligned), "{0:00}", "{0:D2}", "{0:F1}", "{0:N0}", "{0:#,0}", "{{" and "}}".
// Never throws: a malformed placeholder, one with a missing argument or one whose format does
// not apply to its argument is copied as written.
std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args);
// The same with another culture's separators in the numbers (texts are left alone); counts the
// placeholders copied as written into `unresolved` when given.
std::string Format(const NumberCulture& culture, std::string_view pattern, std::initializer_list<FormatArg> args,
                   int* unresolved = nullptr);

template <typename... Args>
std::string Format(std::string_view pattern, const Args&... args) {
    return Format(pattern, std::initializer_list<FormatArg>{FormatArg(args)...});
}

template <typename... Args>
std::string Format(const NumberCulture& culture, std::string_view pattern, const Args&... args) {
    return Format(culture, pattern, std::initializer_list<FormatArg>{FormatArg(args)...});
}

}  // namespace engine
