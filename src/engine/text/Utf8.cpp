/*
 * Converts between UTF-8, code points and UTF-16 without ever failing on bad input. Reading goes
 * through Decode, which advances a byte position by at least one whenever text is left, and
 * writing UTF-8 goes through Append, which replaces what can't be encoded. The other functions are
 * loops over these two, so they agree on what counts as one character: a bad byte is one U+FFFD
 * everywhere. No state is shared.
 */
#include "engine/text/Utf8.h"

namespace engine::utf8 {

bool Decode(std::string_view text, size_t& pos, char32_t& codePoint) {
    if (pos >= text.size()) {
        codePoint = kReplacement;
        return false;
    }
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        codePoint = b0;
        ++pos;
        return true;
    }
    int extra;
    char32_t cp;
    char32_t minimum;
    // The lead byte gives the sequence length and the top bits of the code point. The minimum is
    // the smallest value that really needs that length, and is used below to refuse overlong
    // forms.
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        codePoint = kReplacement;
        ++pos;
        return false;
    }
    // Each continuation byte adds six bits: E2 82 AC starts at 0x2, becomes 0x82 and ends as
    // 0x20AC. On a bad or missing byte only the lead byte is skipped, so E2 82 41 gives two U+FFFD
    // and then "A" is still read.
    for (int k = 1; k <= extra; ++k) {
        size_t i = pos + static_cast<size_t>(k);
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) {
            codePoint = kReplacement;
            ++pos;
            return false;
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    // The bit pattern alone isn't enough: C0 80 would decode to 0, which fits in one byte, and F4
    // 90 80 80 would give 0x110000, beyond Unicode.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        codePoint = kReplacement;
        ++pos;
        return false;
    }
    codePoint = cp;
    pos += static_cast<size_t>(extra) + 1;
    return true;
}

void Append(std::string& out, char32_t cp) {
    // Replacing first means the branches below only see encodable values. For example, U+00E9
    // takes the two-byte branch and becomes C3 A9.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Encode(char32_t codePoint) {
    std::string out;
    Append(out, codePoint);
    return out;
}

bool IsValid(std::string_view text) {
    size_t pos = 0;
    char32_t cp;
    while (pos < text.size()) {
        if (!Decode(text, pos, cp)) return false;
    }
    return true;
}

std::string Sanitize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    char32_t cp;
    while (pos < text.size()) {
        // The result of Decode can be ignored, since a failure has already put U+FFFD in cp. Each
        // bad byte grows to three, so the output may be longer than the text.
        Decode(text, pos, cp);
        Append(out, cp);
    }
    return out;
}

size_t Length(std::string_view text) {
    size_t pos = 0, n = 0;
    char32_t cp;
    while (pos < text.size()) {
        Decode(text, pos, cp);
        ++n;
    }
    return n;
}

size_t Utf16Length(std::string_view text) {
    size_t pos = 0, n = 0;
    char32_t cp;
    while (pos < text.size()) {
        Decode(text, pos, cp);
        n += cp >= 0x10000 ? 2 : 1;
    }
    return n;
}

// Walks the text from its first byte, so the cost grows with start + count. The result points into
// the caller's bytes and must not outlive them. A start past the end gives an empty view.
std::string_view Substring(std::string_view text, size_t start, size_t count) {
    size_t pos = 0;
    char32_t cp;
    for (size_t i = 0; i < start && pos < text.size(); ++i) Decode(text, pos, cp);
    size_t begin = pos;
    for (size_t i = 0; i < count && pos < text.size(); ++i) Decode(text, pos, cp);
    return text.substr(begin, pos - begin);
}

std::u32string ToCodePoints(std::string_view text) {
    std::u32string out;
    size_t pos = 0;
    char32_t cp;
    while (pos < text.size()) {
        Decode(text, pos, cp);
        out.push_back(cp);
    }
    return out;
}

std::string FromCodePoints(std::u32string_view codePoints) {
    std::string out;
    for (char32_t cp : codePoints) Append(out, cp);
    return out;
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    size_t pos = 0;
    char32_t cp;
    while (pos < text.size()) {
        Decode(text, pos, cp);
        if (cp >= 0x10000) {
            // The 20 bits left after the subtraction are split over two units: U+1F600 leaves
            // 0xF600, giving D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string FromUtf16(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t u = text[i];
        // A high surrogate only counts as a pair when a low one follows. Otherwise it is passed on
        // alone and the next unit gets its own turn.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            Append(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            Append(out, u);  // lone surrogates become U+FFFD in Append
        }
    }
    return out;
}

}  // namespace engine::utf8
