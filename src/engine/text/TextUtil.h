#pragma once

#include <string>
#include <string_view>
#include <vector>

// Ordinal (byte-wise) string operations on UTF-8 text.
namespace engine {

bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
bool Contains(std::string_view text, std::string_view part);
int CompareOrdinal(std::string_view a, std::string_view b);   // <0, 0, >0 (same order as code points)
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// White space here is ASCII white space plus U+00A0, U+2000..U+200A, U+3000 and U+FEFF.
std::string_view Trim(std::string_view text);
std::string_view TrimStart(std::string_view text);
std::string_view TrimEnd(std::string_view text);

// Splits at every separator; empty parts are kept unless asked otherwise. An empty separator
// gives the whole text as the one part.
std::vector<std::string> Split(std::string_view text, std::string_view separator, bool removeEmpty = false);
std::vector<std::string> Split(std::string_view text, char separator, bool removeEmpty = false);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);
// Replaces every occurrence, left to right without overlaps; an empty `from` changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace engine
