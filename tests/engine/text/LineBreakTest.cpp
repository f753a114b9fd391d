// Line breaking by the Unicode rules through ICU: hand-checked break positions for Thai (by its
// dictionary), Japanese, Chinese, Korean (whole words) and Latin text, and the text layout wrapping
// only at those positions.
#include "engine/text/LineBreak.h"

#include <gtest/gtest.h>

#include "engine/text/Utf8.h"
#include "engine/ui/GlyphAtlas.h"
#include "engine/ui/TextGenerator.h"

namespace {

using Segments = std::vector<std::string>;

TEST(LineBreak, BreaksAtTheBoundariesAReaderExpects) {
    struct Case {
        const char* text;
        Segments expected;
    } cases[] = {
        // "Drive down the hill, then dodge the other cars": every Thai word whole, no break inside
        // a syllable cluster.
        {"ขับรถลงเนินไปเรื่อยๆ แล้วหลบรถคันอื่นให้ได้",
         {"ขับ", "รถ", "ลง", "เนิน", "ไป", "เรื่อยๆ ", "แล้ว", "หลบ", "รถ", "คัน", "อื่น", "ให้", "ได้"}},
        {"ทุกครั้งที่ชน คนขับจะกระเด็นออกไป", {"ทุก", "ครั้ง", "ที่", "ชน ", "คน", "ขับ", "จะ", "กระเด็น", "ออก", "ไป"}},
        // Japanese: between characters, but never before a long-vowel mark, small kana or closing
        // punctuation.
        {"ブレーキのない車で、坂道を走ろう。",
         {"ブ", "レー", "キ", "の", "な", "い", "車", "で、", "坂", "道", "を", "走", "ろ", "う。"}},
        {"ショップ", {"ショッ", "プ"}},
        {"请避开车辆，一直向前。", {"请", "避", "开", "车", "辆，", "一", "直", "向", "前。"}},
        // Korean words stay whole.
        {"브레이크 없는 자동차", {"브레이크 ", "없는 ", "자동차"}},
        {"Press Play to start, don't-stop", {"Press ", "Play ", "to ", "start, ", "don't-", "stop"}},
        {"Привет, мир", {"Привет, ", "мир"}},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::LineBreakSegments(c.text), c.expected) << c.text;
    EXPECT_TRUE(engine::LineBreakSegments("").empty());
}

TEST(LineBreak, WrappedParagraphsBeginLinesOnlyAtBoundaries) {
    using namespace engine::ui;
    const char* paragraphs[] = {
        "ขับรถลงเนินไปเรื่อยๆ แล้วหลบรถคันอื่นให้ได้ ทุกครั้งที่ชน คนขับจะกระเด็นออกไป",
        "ブレーキのない車で、どこまでも続く坂道を走ろう。ぶつかるとドライバーが飛んでいきます。",
    };
    for (const char* p : paragraphs) {
        std::u32string text = engine::utf8::ToCodePoints(p);
        std::vector<bool> breaks = engine::LineBreakOpportunities(text);
        TextSettings s;
        s.fontSize = 20;
        s.extents = {150, 2000};
        TextLayout layout = TextGenerator::Generate(p, s, GlyphAtlas::Shared());
        ASSERT_GT(layout.lines.size(), 2u) << p;
        for (const auto& line : layout.lines) {
            EXPECT_TRUE(breaks[static_cast<size_t>(line.firstCharacter)]) << p << " at " << line.firstCharacter;
            EXPECT_LE(line.width, 150.01f);
        }
        EXPECT_EQ(layout.missingGlyphs, 0);
    }
}

}  // namespace
