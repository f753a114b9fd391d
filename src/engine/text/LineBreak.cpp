/*
 * Finds where a line may begin in a text and can cut the text there. ICU's line iterator proposes
 * boundaries in UTF-16 units, which are converted to code point indexes; breaks inside Korean
 * words are then taken out again.
 */
#include "engine/text/LineBreak.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "engine/text/Utf8.h"

namespace engine {

namespace {

icu::BreakIterator* LineIterator() {
    // One per thread: creating one loads the rules and the dictionaries.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
        // A failure leaves a null iterator for the rest of the thread's life, and callers then get
        // breaks at the two ends only.
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

bool IsHangul(char32_t c) {
    return (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
}

}  // namespace

std::vector<bool> LineBreakOpportunities(const std::u32string& text) {
    std::vector<bool> breaks(text.size() + 1, false);
    breaks.front() = true;
    breaks.back() = true;
    icu::BreakIterator* it = LineIterator();
    if (!it || text.empty()) return breaks;
    icu::UnicodeString u = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                                          static_cast<int32_t>(text.size()));
    // The iterator keeps referring to u, so u has to outlive the loop below; the next call sets a
    // new text before iterating.
    it->setText(u);
    // UTF-16 offsets back to code point indexes, walking forward once.
    int32_t unit = 0;
    size_t cp = 0;
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) {
        while (unit < b && cp < text.size()) {
            // Code points above U+FFFF take two UTF-16 units. For an emoji followed by "a", the
            // boundary at unit 3 becomes index 2.
            unit += text[cp] > 0xFFFF ? 2 : 1;
            ++cp;
        }
        breaks[cp] = true;
    }
    // Korean keeps its words whole and breaks at the spaces between them (as "keep-all" does).
    for (size_t i = 1; i < text.size(); ++i) {
        // Clears only breaks with Hangul on both sides, so the one after a space stays.
        if (IsHangul(text[i - 1]) && IsHangul(text[i])) breaks[i] = false;
    }
    return breaks;
}

std::vector<std::string> LineBreakSegments(std::string_view utf8) {
    std::u32string text = utf8::ToCodePoints(utf8);
    std::vector<bool> breaks = LineBreakOpportunities(text);
    std::vector<std::string> parts;
    std::u32string part;
    for (size_t i = 0; i < text.size(); ++i) {
        // Entry 0 is true as well; without the i > 0 test the list would begin with an empty part.
        if (i > 0 && breaks[i]) {
            parts.push_back(utf8::FromCodePoints(part));
            part.clear();
        }
        part.push_back(text[i]);
    }
    if (!part.empty()) parts.push_back(utf8::FromCodePoints(part));
    return parts;
}

}  // namespace engine
