#pragma once

#include <string>
#include <string_view>

namespace engine {

// Unicode case mapping through ICU. The code-point forms are the simple (one to one) mappings;
// the text forms are the full ones, for the locale's rules when one is given ("de" upper-cases
// "ß" as "SS" like every locale; "tr" would dot its i). Invalid bytes pass through unchanged.
char32_t ToUpper(char32_t codePoint);
char32_t ToLower(char32_t codePoint);
std::string ToUpper(std::string_view utf8, std::string_view locale = "");
std::string ToLower(std::string_view utf8, std::string_view locale = "");

}  // namespace engine
