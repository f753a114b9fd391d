#pragma once

#include <string>
#include <string_view>

namespace engine {

// Simple (one to one) Unicode case mapping for the scripts of our 18 languages: ASCII,
// Latin-1, Latin Extended-A and B (Vietnamese), Latin Extended Additional, Greek and Cyrillic.
// Other code points, and invalid bytes, pass through unchanged.
char32_t ToUpper(char32_t codePoint);
char32_t ToLower(char32_t codePoint);
std::string ToUpper(std::string_view utf8);
std::string ToLower(std::string_view utf8);

}  // namespace engine
