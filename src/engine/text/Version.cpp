/*
 * Reads and writes dotted version numbers. Parsing splits the text at the dots, collects every
 * part as a number and only then checks how many there are, while an absent part keeps its default
 * of -1 and is left out again when printed.
 */
#include "engine/text/Version.h"

#include <vector>

namespace engine {

std::optional<Version> Version::Parse(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::vector<int> parts;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Catches empty text as well as leading, doubled and trailing dots, such as "1..2" or
        // "1.2.".
        if (part.empty()) return std::nullopt;
        long value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
            // Tested after each digit, so a long run of digits is refused as soon as it passes the
            // int range.
            if (value > 2147483647L) return std::nullopt;
        }
        parts.push_back(static_cast<int>(value));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
    Version v;
    v.major = parts[0];
    v.minor = parts[1];
    if (parts.size() > 2) v.build = parts[2];
    if (parts.size() > 3) v.revision = parts[3];
    return v;
}

std::string Version::ToString() const {
    std::string out = std::to_string(major);
    out += '.';
    out += std::to_string(minor);
    if (build >= 0) {
        out += '.';
        out += std::to_string(build);
    }
    // A revision is printed only after a build, since "1.2" followed by a revision would read back
    // as a build.
    if (build >= 0 && revision >= 0) {
        out += '.';
        out += std::to_string(revision);
    }
    return out;
}

}  // namespace engine
