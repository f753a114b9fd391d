/*
 * Changes letter case through ICU, for one code point or for a whole UTF-8 text. The text forms
 * turn the locale name into an ICU locale, cut the input at invalid bytes, map each valid run as
 * UTF-16 and join everything in its old order.
 */
#include "engine/text/Case.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "engine/text/Utf8.h"

namespace engine {

namespace {

icu::Locale LocaleOf(std::string_view name) {
    // The root locale keeps the result independent of the machine's default one.
    if (name.empty()) return icu::Locale::getRoot();
    std::string id(name);
    for (char& c : id)
        if (c == '-') c = '_';
    return icu::Locale(id.c_str());
}

// Maps the valid runs of the text and copies invalid bytes as they are.
template <class Map>
std::string MapRuns(std::string_view text, Map map) {
    // Whole runs are mapped, not single code points, because full mappings can change the length
    // or depend on neighbouring letters.
    std::string out;
    out.reserve(text.size());
    size_t pos = 0, runStart = 0;
    auto flush = [&](size_t end) {
        if (end <= runStart) return;
        icu::UnicodeString run = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data() + runStart, static_cast<int32_t>(end - runStart)));
        map(run);
        run.toUTF8String(out);
    };
    while (pos < text.size()) {
        size_t at = pos;
        char32_t cp;
        // The loop relies on a failed decode still moving pos; the bytes from at to pos are copied
        // and the next run starts after them.
        if (!utf8::Decode(text, pos, cp)) {
            flush(at);
            out.append(text.substr(at, pos - at));
            runStart = pos;
        }
    }
    flush(text.size());
    return out;
}

}  // namespace

char32_t ToUpper(char32_t codePoint) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(codePoint))); }
char32_t ToLower(char32_t codePoint) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(codePoint))); }

std::string ToUpper(std::string_view utf8, std::string_view locale) {
    icu::Locale l = LocaleOf(locale);
    return MapRuns(utf8, [&](icu::UnicodeString& s) { s.toUpper(l); });
}

std::string ToLower(std::string_view utf8, std::string_view locale) {
    icu::Locale l = LocaleOf(locale);
    return MapRuns(utf8, [&](icu::UnicodeString& s) { s.toLower(l); });
}

}  // namespace engine
