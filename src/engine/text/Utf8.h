#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 helpers. Invalid bytes decode as U+FFFD, one byte at a time, so no text is ever lost
// silently and no loop can get stuck.
namespace engine::utf8 {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at `pos` and moves `pos` past it. Returns false (and U+FFFD, after
// one byte) for an invalid, overlong, surrogate or truncated sequence, or at the end.
bool Decode(std::string_view text, size_t& pos, char32_t& codePoint);
void Append(std::string& out, char32_t codePoint);  // invalid code points append U+FFFD
std::string Encode(char32_t codePoint);

bool IsValid(std::string_view text);
std::string Sanitize(std::string_view text);        // invalid sequences become U+FFFD
size_t Length(std::string_view text);              // in code points
size_t Utf16Length(std::string_view text);         // in UTF-16 units (2 above U+FFFF)
// Code points [start, start + count) as a view of the bytes; clamped to the text.
std::string_view Substring(std::string_view text, size_t start, size_t count = std::string_view::npos);

std::u32string ToCodePoints(std::string_view text);
std::string FromCodePoints(std::u32string_view codePoints);
std::u16string ToUtf16(std::string_view text);
std::string FromUtf16(std::u16string_view text);   // unpaired surrogates become U+FFFD

}  // namespace engine::utf8
