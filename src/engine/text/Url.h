#pragma once

#include <string>
#include <string_view>

namespace engine {

// Percent-escapes every byte of the UTF-8 text except the RFC 3986 unreserved characters
// (A-Z a-z 0-9 - . _ ~), with upper-case hex: "a b/é" -> "a%20b%2F%C3%A9".
std::string EscapeDataString(std::string_view text);
// Form encoding (application/x-www-form-urlencoded): as above, but a space becomes "+".
std::string EscapeForm(std::string_view text);
// Decodes %XX escapes; a malformed escape ("%", "%G1") is kept as written.
std::string UnescapeDataString(std::string_view text);
// As UnescapeDataString, and "+" reads as a space.
std::string UnescapeForm(std::string_view text);

}  // namespace engine
