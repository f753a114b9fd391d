/*
 * Fills the placeholders of a pattern with typed arguments. Format walks the pattern once, copies
 * plain text, folds doubled braces and hands every other opening brace to Placeholder, which
 * parses index, width and format and asks the argument to render itself. AppendTo renders numbers
 * with fixed separators first and swaps in the culture's afterwards. Failure travels back as
 * false, then 0, and Format answers it by copying the brace.
 */
#include "engine/text/Format.h"

#include "engine/text/Numbers.h"

#include <vector>

namespace engine {

FormatArg::FormatArg(const FormatArg& other)
    : kind(other.kind), i(other.i), u(other.u), d(other.d), b(other.b), bits(other.bits),
      isFloat(other.isFloat), charValue(other.charValue), text(other.text) {
    // A char argument's view points at its own charValue. Copying the view as it is would leave it
    // pointing into the other object, which may die first, so it is aimed at this copy's member.
    if (other.text.data() == &other.charValue) text = std::string_view(&charValue, 1);
}

bool FormatArg::AppendTo(std::string& out, std::string_view format) const {
    return AppendTo(out, format, NumberCulture{});
}

bool FormatArg::AppendTo(std::string& out, std::string_view format, const NumberCulture& culture) const {
    std::optional<std::string> piece;
    switch (kind) {
        case Kind::Int: piece = TryFormatInt(i, format, bits); break;
        case Kind::UInt: piece = TryFormatUInt(u, format); break;
        case Kind::Real: piece = TryFormatReal(d, format, isFloat); break;
        case Kind::Bool: piece = b ? "True" : "False"; break;
        case Kind::Text: out.append(text); return true;  // text ignores formats
    }
    // Nothing has been appended yet, so a rejected format leaves out untouched.
    if (!piece) return false;
    if (culture.decimal == "." && culture.group == ",") {
        out += *piece;
        return true;
    }
    // Numbers come out in "en-AU"; swap in the culture's separators.
    for (char c : *piece) {
        // One pass over the characters keeps swapped separators from being swapped again: with ","
        // as decimal and "." as group, "1,234.5" becomes "1.234,5". Replacing one separator
        // throughout and then the other would mix them up.
        if (c == '.') {
            out += culture.decimal;
        } else if (c == ',') {
            out += culture.group;
        } else {
            out.push_back(c);
        }
    }
    return true;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Counts code points so that alignment pads what a reader sees.
size_t VisibleLength(std::string_view s) {
    size_t n = 0;
    for (char c : s) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte "é"
        // counts as one.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// Parses one placeholder starting at pattern[start] == '{'. On success appends the formatted
// argument and returns the index after '}'; returns 0 when the placeholder is malformed.
size_t Placeholder(std::string_view pattern, size_t start, const std::vector<const FormatArg*>& args,
                   const NumberCulture& culture, std::string& out) {
    // A valid placeholder ends at least three characters after its start, so 0 is free to mean
    // failure. In "{1,-5:00}" the steps below read index 1, left alignment, width 5 and format
    // "00".
    size_t pos = start + 1;
    const size_t n = pattern.size();
    auto skipSpaces = [&] {
        while (pos < n && pattern[pos] == ' ') ++pos;
    };
    if (pos >= n || !IsDigit(pattern[pos])) return 0;
    size_t index = 0;
    while (pos < n && IsDigit(pattern[pos])) {
        index = index * 10 + static_cast<size_t>(pattern[pos] - '0');
        // Checked at each digit, so a long row of digits cannot overflow the index.
        if (index > 1000000) return 0;
        ++pos;
    }
    skipSpaces();
    long width = 0;
    bool leftAlign = false;
    if (pos < n && pattern[pos] == ',') {
        ++pos;
        skipSpaces();
        if (pos < n && pattern[pos] == '-') {
            leftAlign = true;
            ++pos;
        }
        if (pos >= n || !IsDigit(pattern[pos])) return 0;
        while (pos < n && IsDigit(pattern[pos])) {
            width = width * 10 + (pattern[pos] - '0');
            if (width > 100000) return 0;
            ++pos;
        }
        skipSpaces();
    }
    std::string_view format;
    if (pos < n && pattern[pos] == ':') {
        size_t begin = ++pos;
        while (pos < n && pattern[pos] != '}' && pattern[pos] != '{') ++pos;
        // An opening brace inside the format makes the placeholder malformed, so formats cannot
        // nest.
        if (pos >= n || pattern[pos] != '}') return 0;
        format = pattern.substr(begin, pos - begin);
    }
    if (pos >= n || pattern[pos] != '}') return 0;
    if (index >= args.size()) return 0;
    // Rendered apart from out, because the padding needs its length and a failure must add
    // nothing.
    std::string piece;
    if (!args[index]->AppendTo(piece, format, culture)) return 0;
    size_t visible = VisibleLength(piece);
    // Comparing first avoids unsigned wraparound: width 5 with "42" pads 3, while width 2 with
    // "12345" pads 0 and cuts nothing.
    size_t pad = static_cast<size_t>(width) > visible ? static_cast<size_t>(width) - visible : 0;
    if (!leftAlign) out.append(pad, ' ');
    out += piece;
    if (leftAlign) out.append(pad, ' ');
    return pos + 1;
}

}  // namespace

std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args) {
    return Format(NumberCulture{}, pattern, args);
}

std::string Format(const NumberCulture& culture, std::string_view pattern, std::initializer_list<FormatArg> args,
                   int* unresolved) {
    std::vector<const FormatArg*> list;
    list.reserve(args.size());
    for (const FormatArg& a : args) list.push_back(&a);
    std::string out;
    out.reserve(pattern.size() + 16);
    size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == '{') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
                out.push_back('{');
                i += 2;
                continue;
            }
            size_t next = Placeholder(pattern, i, list, culture, out);
            // Only the brace is consumed, so the rest is scanned again as ordinary pattern: "{x}"
            // comes out unchanged, and a valid placeholder further on is still filled.
            if (next == 0) {
                if (unresolved) ++*unresolved;
                out.push_back('{');  // malformed: copy as written, go on after the brace
                ++i;
            } else {
                i = next;
            }
        } else if (c == '}') {
            out.push_back('}');
            // A lone closing brace is kept and a doubled one becomes a single brace.
            i += (i + 1 < pattern.size() && pattern[i + 1] == '}') ? 2 : 1;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

}  // namespace engine
