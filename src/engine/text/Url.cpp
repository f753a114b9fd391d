/*
 * Percent-encoding and decoding of text, byte by byte. Two private workers do everything, and
 * their form flag alone separates plain data strings from form fields, where a space and a plus
 * stand for each other. No state is kept and no input is refused.
 */
#include "engine/text/Url.h"

namespace engine {

namespace {
bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Escape(std::string_view text, bool form) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Three bytes for each input byte is the worst case, so the string never has to grow in the
    // loop.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c)) {
            out.push_back(ch);
        } else if (form && c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            // The high four bits come first: "/" is 0x2F, which gives "2" and then "F".
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::string Unescape(std::string_view text, bool form) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Both hex digits must lie inside the text. A cut-off or malformed escape falls through
        // and only its "%" is copied, so the characters after it are read normally.
        if (c == '%' && i + 2 < text.size()) {
            int hi = Hex(text[i + 1]), lo = Hex(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(form && c == '+' ? ' ' : c);
    }
    return out;
}
}  // namespace

std::string EscapeDataString(std::string_view text) { return Escape(text, false); }
std::string EscapeForm(std::string_view text) { return Escape(text, true); }
std::string UnescapeDataString(std::string_view text) { return Unescape(text, false); }
std::string UnescapeForm(std::string_view text) { return Unescape(text, true); }

}  // namespace engine
