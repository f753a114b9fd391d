#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Where a line may break, by the Unicode line-breaking rules (ICU): after the spaces that end a
// word, between CJK characters (never before closing punctuation or small kana), between the
// words of Thai by its dictionary; Korean words stay whole and break at their spaces. Entry i is true when a line may begin at
// code point i; entry 0 and entry text.size() are always true.
std::vector<bool> LineBreakOpportunities(const std::u32string& text);

// The text cut at every opportunity (tests and tools): "Hello world" gives "Hello ", "world".
std::vector<std::string> LineBreakSegments(std::string_view utf8);

}  // namespace engine
