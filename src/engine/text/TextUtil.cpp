/*
 * Searches, compares, trims, splits, joins and replaces text by comparing bytes, without locale.
 * Only the trimming functions look at whole code points, decoding them one at a time from either
 * end. They return views into the caller's text, which must outlive them, while Split, Join and
 * ReplaceAll build new strings.
 */
#include "engine/text/TextUtil.h"

#include "engine/text/Utf8.h"

namespace engine {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view text, std::string_view suffix) {
    // The length test has to come first; for a longer suffix the subtraction would wrap around and
    // substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

int CompareOrdinal(std::string_view a, std::string_view b) {
    int c = a.compare(b);  // char_traits<char> compares as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

namespace {
bool IsWhite(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}
}  // namespace

std::string_view TrimStart(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t next = pos;
        char32_t cp;
        // Bytes that do not decode count as content, so trimming stops in front of them.
        if (!utf8::Decode(text, next, cp) || !IsWhite(cp)) break;
        pos = next;
    }
    return text.substr(pos);
}

std::string_view TrimEnd(std::string_view text) {
    while (!text.empty()) {
        // Steps back over continuation bytes to the start of the last code point, looking at four
        // bytes at most. For U+3000, stored in three bytes, start moves back by two.
        size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) --start;
        size_t pos = start;
        char32_t cp;
        // The decoded code point must end exactly at the end of the text; otherwise the tail is
        // malformed and is kept.
        if (!utf8::Decode(text, pos, cp) || pos != text.size() || !IsWhite(cp)) break;
        text = text.substr(0, start);
    }
    return text;
}

std::string_view Trim(std::string_view text) { return TrimEnd(TrimStart(text)); }

std::vector<std::string> Split(std::string_view text, std::string_view separator, bool removeEmpty) {
    std::vector<std::string> parts;
    if (separator.empty()) {
        if (!(removeEmpty && text.empty())) parts.emplace_back(text);
        return parts;
    }
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        std::string_view part = text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (!(removeEmpty && part.empty())) parts.emplace_back(part);
        if (at == std::string_view::npos) break;
        // A separator at the very end leaves start at text.size(), where substr is still valid and
        // gives a last empty part: "a,b," yields "a", "b" and "".
        start = at + separator.size();
    }
    return parts;
}

std::vector<std::string> Split(std::string_view text, char separator, bool removeEmpty) {
    return Split(text, std::string_view(&separator, 1), removeEmpty);
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty from would match at start without moving forward, and the loop would not end.
    if (from.empty()) return std::string(text);
    std::string out;
    size_t start = 0;
    while (true) {
        size_t at = text.find(from, start);
        if (at == std::string_view::npos) break;
        out.append(text.substr(start, at - start));
        out.append(to);
        // The search goes on in the source text after the match, so inserted text is not searched
        // again and replacing "a" with "aa" ends.
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

}  // namespace engine
