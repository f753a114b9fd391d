/*
 * Feeds short strings in many scripts through TextGenerator::Generate and checks the TextLayout
 * that comes back: line starts, widths, heights, chosen size, quads and missing glyphs. The tests
 * build their settings with Box and draw on one shared GlyphAtlas, so glyphs cached by one test
 * are there for the next. One test goes further and renders labels on a canvas, then counts bright
 * pixels in each label's rectangle. The expectations depend on real fonts installed on the
 * machine, which is why some failures name the packages to install.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/input/Screen.h"
#include "engine/resources/Resources.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/Font.h"
#include "engine/ui/GlyphAtlas.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextGenerator.h"
#include "engine/ui/UiTestKit.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Sets just the size and the extents; the rest keeps its defaults. The tests below rely on those
// defaults wrapping at the width and dropping lines that pass the height.
TextSettings Box(float w, float h, int size = 20) {
    TextSettings s;
    s.fontSize = size;
    s.extents = {w, h};
    return s;
}

TEST(TextTest, DefaultChainComesFromTheSystemFonts) {
    auto font = Font::Default();
    ASSERT_TRUE(font) << "install fonts-dejavu-core, fonts-thai-tlwg and fonts-droid-fallback";
    EXPECT_GE(font->FaceCount(), 3u);
    // Index 0 is the head of the chain, so a result above 0 proves that a later face supplied the
    // character.
    EXPECT_EQ(font->FaceFor(U'A'), 0);
    EXPECT_GT(font->FaceFor(U'ก'), 0);   // Thai from the TLWG face
    EXPECT_GT(font->FaceFor(U'漢'), 0);  // CJK from Droid Sans Fallback
    std::string error;
    EXPECT_FALSE(Font::FromFiles({"no/such/font.ttf"}, error));
    EXPECT_FALSE(error.empty());
}

TEST(TextTest, ExplicitBreaksWrappingAndOverflow) {
    GlyphAtlas& atlas = GlyphAtlas::Shared();
    TextLayout three = TextGenerator::Generate("one\ntwo\nthree", Box(400, 400), atlas);
    ASSERT_EQ(three.lines.size(), 3u);
    // Line breaks count as characters: "one" and its break take 0 to 3, so "two" starts at 4 and
    // "three" at 8.
    EXPECT_EQ(three.lines[1].firstCharacter, 4);
    EXPECT_EQ(three.lines[2].firstCharacter, 8);
    TextLayout blank = TextGenerator::Generate("one\n\nthree", Box(400, 400), atlas);
    // An empty line gets no entry in lines but still takes its height, so the two remaining
    // baselines lie two line steps apart.
    ASSERT_EQ(blank.lines.size(), 2u);
    EXPECT_NEAR(blank.lines[1].baseline - blank.lines[0].baseline, 2 * (three.lines[1].baseline - three.lines[0].baseline), 0.01f);

    const std::string sentence = "The quick brown fox jumps over the lazy dog again and again";
    TextLayout wrapped = TextGenerator::Generate(sentence, Box(150, 1000), atlas);
    ASSERT_GT(wrapped.lines.size(), 2u);
    for (size_t i = 0; i < wrapped.lines.size(); ++i) {
        EXPECT_LE(wrapped.lines[i].width, 150.01f) << i;
        int first = wrapped.lines[i].firstCharacter;
        if (i > 0) {
            // The space at a wrap stays with the line before it: the character ahead of each new
            // line is a space and the line's own first one is not. Indexing the string by
            // firstCharacter works here because the sentence is plain ASCII, one byte per
            // character.
            EXPECT_EQ(sentence[static_cast<size_t>(first) - 1], ' ') << "line " << i << " starts inside a word";
            EXPECT_NE(sentence[static_cast<size_t>(first)], ' ');
        }
    }
    TextSettings open = Box(150, 1000);
    open.horizontalOverflow = HorizontalWrapMode::Overflow;
    TextLayout one = TextGenerator::Generate(sentence, open, atlas);
    EXPECT_EQ(one.lines.size(), 1u);
    EXPECT_GT(one.width, 150);
    EXPECT_FLOAT_EQ(std::ceil(one.width), TextGenerator::PreferredWidth(sentence, open));

    // A box too short for every line drops the last ones.
    TextLayout cut = TextGenerator::Generate(sentence, Box(150, 50), atlas);
    // The same sentence and width as the wrapped layout, so a lower line count can only come from
    // the height of 50. The half unit in the height check leaves room for rounding.
    EXPECT_TRUE(cut.truncated);
    EXPECT_LT(cut.lines.size(), wrapped.lines.size());
    EXPECT_LE(cut.height, 50.5f);
}

TEST(TextTest, CjkAndThaiBreakWithoutSpaces) {
    GlyphAtlas& atlas = GlyphAtlas::Shared();
    TextLayout ja = TextGenerator::Generate("今日は良い天気ですね。明日も晴れるでしょう。", Box(120, 1000, 20), atlas);
    EXPECT_GT(ja.lines.size(), 2u);
    // With no spaces to break at, a layout that broke only at spaces would leave one line far
    // wider than 120 and fail here.
    for (const auto& l : ja.lines) EXPECT_LE(l.width, 120.01f);
    TextLayout th = TextGenerator::Generate("สวัสดีครับยินดีต้อนรับสู่เกมของเรา", Box(120, 1000, 20), atlas);
    EXPECT_GT(th.lines.size(), 1u);
    EXPECT_EQ(th.missingGlyphs, 0);
}

TEST(TextTest, BestFitPicksTheLargestSizeThatFits) {
    GlyphAtlas& atlas = GlyphAtlas::Shared();
    TextSettings s = Box(200, 60);
    s.bestFit = true;
    s.minSize = 8;
    s.maxSize = 60;
    TextLayout shortText = TextGenerator::Generate("Go", s, atlas);
    TextLayout longText = TextGenerator::Generate("A much longer label that has to shrink to fit in here", s, atlas);
    // Two letters have room to grow well past the default size of 20 in a box 60 tall, so best fit
    // must enlarge text as well as shrink it.
    EXPECT_GT(shortText.fontSize, 30);
    EXPECT_LT(longText.fontSize, shortText.fontSize);
    EXPECT_GE(longText.fontSize, 8);
    // Fitting means that every line is kept: a size that fits only after dropping lines does not
    // count.
    EXPECT_FALSE(longText.truncated);
    EXPECT_LE(longText.height, 60.5f);
    // One size up would not have fitted.
    TextSettings bigger = s;
    bigger.bestFit = false;
    bigger.fontSize = longText.fontSize + 1;
    // Without vertical overflow the surplus lines would be dropped and the height would stay
    // within 60, hiding the misfit that the last check looks for.
    bigger.verticalOverflow = VerticalWrapMode::Overflow;
    TextLayout over = TextGenerator::Generate("A much longer label that has to shrink to fit in here", bigger, atlas);
    EXPECT_TRUE(over.height > 60.5f || over.width > 200.5f);
}

TEST(TextTest, BestFitShrinksALongWordRatherThanCutItInTwo) {
    GlyphAtlas& atlas = GlyphAtlas::Shared();
    // A box two lines tall: at the largest size the word would be cut across the lines.
    TextSettings s = Box(150, 80);
    s.bestFit = true;
    s.minSize = 8;
    s.maxSize = 40;
    TextLayout word = TextGenerator::Generate("EINSTELLUNGEN", s, atlas);
    ASSERT_FALSE(word.lines.empty());
    // Breaking inside the word would let a larger size fit the 80 tall box on two lines, so a
    // single line shows that the size gave way instead.
    EXPECT_EQ(word.lines.size(), 1u) << "the word stays whole, at size " << word.fontSize;
    EXPECT_LE(word.width, 150.5f);
    // Two words in the same box may still take a line each at a larger size.
    TextLayout two = TextGenerator::Generate("OHODNOTTE NAS", s, atlas);
    // "OHODNOTTE" and its space take characters 0 to 9, so a second line may start only at 10, the
    // N of "NAS". The loop has nothing to check if both words share one line.
    for (size_t i = 1; i < two.lines.size(); ++i) EXPECT_EQ(two.lines[i].firstCharacter, 10);
}

TEST(TextTest, AlignmentPlacesLinesInTheBox) {
    GlyphAtlas& atlas = GlyphAtlas::Shared();
    struct Case {
        TextAnchor anchor;
        float expectedCentreX;  // of the ink, relative to the pivot at the centre of a 400 box
    };
    // The sign picks the edge to check: the box is 400 wide around a pivot at 0, so its left edge
    // is at -200 and its right edge at 200.
    for (auto [anchor, sign] : {std::pair{TextAnchor::MiddleLeft, -1}, std::pair{TextAnchor::MiddleCenter, 0},
                                std::pair{TextAnchor::MiddleRight, 1}}) {
        TextSettings s = Box(400, 100, 24);
        s.alignment = anchor;
        TextLayout l = TextGenerator::Generate("Centre", s, atlas);
        ASSERT_FALSE(l.quads.empty());
        // The first and last quads stand for the two ends of the ink, which holds because the word
        // is one line in reading order. The tolerance of 4 covers the gap between a glyph's ink
        // and the edge.
        float lo = l.quads.front().min.x, hi = l.quads.back().max.x;
        float mid = (lo + hi) / 2;
        if (sign == 0) {
            EXPECT_NEAR(mid, 0, 4);
        } else if (sign < 0) {
            EXPECT_NEAR(lo, -200, 4);
        } else {
            EXPECT_NEAR(hi, 200, 4);
        }
        // Middle rows: the ink sits around the vertical centre.
        float top = l.quads.front().max.y;
        // With y pointing up, the 100 tall box reaches from -50 to 50, so the top of the first
        // letter must lie above the centre and below the upper edge.
        EXPECT_LT(top, 50);
        EXPECT_GT(top, 0);
    }
}

// Ink (bright pixels) inside a box of the picture.
int InkIn(const std::vector<uint8_t>& rgba, int width, const Rect& box) {
    int n = 0;
    // Box edges are cut to whole pixels and y is used directly as the row number. Only the first
    // of a pixel's four bytes is compared, which is enough for light text. The box must lie inside
    // the picture, as the index is not checked.
    for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y)
        for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x)
            if (rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4] > 128) ++n;
    return n;
}

TEST(TextTest, EveryScriptOfTheTranslationsRendersWithoutMissingGlyphs) {
    engine::testing::World world;
    UiTestKit kit(world, {800, 600});
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    struct Case {
        const char* language;
        const char* text;
    };
    const Case cases[] = {
        {"English", "Daily reward"},       {"Russian", "Ежедневная награда"},
        {"Thai", "รางวัลประจำวัน"},          {"Japanese", "デイリーボーナス"},
        {"Chinese", "每日奖励"},            {"Vietnamese", "Phần thưởng hàng ngày"},
        {"Greek", "Ημερήσια ανταμοιβή"},   {"Korean", "일일 보상"},
    };
    std::vector<Text*> texts;
    // Steps of 64 between boxes 50 tall leave 14 free, so the ink of one label is not counted for
    // its neighbour. Eight labels run from 250 down to -198.
    float y = 250;
    for (const auto& c : cases) {
        Text& t = kit.CreateText(c.language, canvas, c.text, {700, 50}, 32);
        dynamic_cast<RectTransform&>(t.Owner().GetTransform()).SetAnchoredPosition({0, y});
        y -= 64;
        texts.push_back(&t);
    }
    world.Step();
    std::vector<uint8_t> picture = kit.RenderPixels();
    for (size_t i = 0; i < texts.size(); ++i) {
        const TextLayout& l = texts[i]->LastLayout();
        EXPECT_EQ(l.missingGlyphs, 0) << cases[i].language;
        EXPECT_GE(l.quads.size(), 3u) << cases[i].language;
        auto corners = dynamic_cast<RectTransform&>(texts[i]->Owner().GetTransform()).GetWorldCorners();
        // Corners 0 and 2 are opposite each other, so their difference gives the width and height.
        Rect box{corners[0].x, corners[0].y, corners[2].x - corners[0].x, corners[2].y - corners[0].y};
        EXPECT_GT(InkIn(picture, 800, box), 100) << cases[i].language;
    }
    // A character no face has is counted, not hidden.
    EXPECT_GT(TextGenerator::Generate("\xF4\x8F\xBF\xBD", Box(100, 100), GlyphAtlas::Shared()).missingGlyphs, 0);

    std::string dir = engine::testing::MakeTempDir("ui-text");
    std::string png = dir + "/languages.png";
    ASSERT_TRUE(kit.RenderToPng(png));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    std::filesystem::remove_all(dir);
}

TEST(TextTest, FontAssetsAndBadFontFiles) {
    engine::testing::World world;
    auto font = Resources::Load<Font>("Fonts/Default");
    ASSERT_TRUE(font);
    EXPECT_GE(font->FaceCount(), 3u);
    // A corrupt font file is an error, not a crash.
    std::string dir = engine::testing::MakeTempDir("ui-font");
    {
        // The file has to be closed before the font loader opens it, since the buffered text may
        // reach the disk only then.
        std::FILE* f = std::fopen((dir + "/Broken.ttf").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("not a font at all", f);
        std::fclose(f);
    }
    std::string error;
    EXPECT_FALSE(Font::FromFiles({dir + "/Broken.ttf"}, error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(TextTest, StylesUseTheirOwnFacesAndFallBackForOtherScripts) {
    auto font = Font::Default();
    ASSERT_TRUE(font);
    GlyphAtlas& atlas = GlyphAtlas::Shared();
    // A box 1000 wide keeps the words on one line, so the widths compared below are those of the
    // whole text.
    TextSettings regular = Box(1000, 100, 24);
    TextSettings bold = regular;
    bold.style = FontStyle::Bold;
    TextSettings italic = regular;
    italic.style = FontStyle::Italic;
    float wr = TextGenerator::Generate("Bold words", regular, atlas).width;
    float wb = TextGenerator::Generate("Bold words", bold, atlas).width;
    EXPECT_GT(wb, wr);  // the bold face is wider
    EXPECT_NE(font->FaceFor(U'a', FontStyle::Italic), -1);
    // Scripts the styled faces lack still come from the chain.
    EXPECT_EQ(TextGenerator::Generate("太字 ตัวหนา 굵게", bold, atlas).missingGlyphs, 0);
    EXPECT_EQ(TextGenerator::Generate("斜体 ตัวเอียง", italic, atlas).missingGlyphs, 0);
}

}  // namespace

namespace {

// A number shaped from its digits' shapes lays out exactly as the same text shaped whole, in
// every face and size, beside letters, spaces and punctuation; where a face kerns or joins its
// digits the text is shaped whole, so the two agree there too.
TEST(TextTest, ANumberTakingItsDigitsShapesLaysOutAsTheTextShapedWhole) {
    // Each font gets a single face, so no fallback can stand in for a face that lacks a character;
    // both layouts must then treat the gap alike.
    const std::vector<std::vector<std::string>> faces = {
        {"dejavu/DejaVuSans.ttf"}, {"dejavu/DejaVuSans-Bold.ttf"}, {"tlwg/Garuda.ttf"}, {"droid/DroidSansFallbackFull.ttf"}};
    const std::vector<std::string> texts = {"1234", "90817", "12,345 m", "x3", "Shield 42", "1 000 000", "7.5%",
                                            "-38", "(12)", "3:07", "Level 19/20", "A1B2C3", "٣4", "11ก"};
    const std::vector<int> sizes = {14, 24, 72};
    GlyphAtlas& atlas = GlyphAtlas::Shared();
    int faceCount = 0;
    for (const auto& files : faces) {
        std::string error;
        auto whole = Font::FromFiles(files, error);
        auto byDigits = Font::FromFiles(files, error);  // a second font: its shapes are its own
        // A face that is not installed is skipped; the count checked at the end keeps the test
        // from passing with too little compared.
        if (!whole || !byDigits) continue;
        ++faceCount;
        for (int size : sizes)
            for (const std::string& text : texts) {
                SCOPED_TRACE(files[0] + " " + std::to_string(size) + " \"" + text + "\"");
                TextSettings s = Box(1000, 200, size);
                s.font = whole;
                // The switch is static and affects every later layout. It is turned back on before
                // any assertion can leave the test, so other tests never run with it off.
                TextGenerator::reuseDigitShapes = false;
                const TextLayout a = TextGenerator::Generate(text, s, atlas);
                TextGenerator::reuseDigitShapes = true;
                s.font = byDigits;
                // The shapes of the zeros first, then the number itself.
                const TextLayout b = TextGenerator::Generate(text, s, atlas);
                EXPECT_EQ(a.width, b.width);
                // Must stop the test on a mismatch, because the loop uses the first layout's count
                // to index the second.
                ASSERT_EQ(a.quads.size(), b.quads.size());
                for (size_t i = 0; i < a.quads.size(); ++i) {
                    EXPECT_EQ(a.quads[i].min, b.quads[i].min) << "glyph " << i;
                    EXPECT_EQ(a.quads[i].max, b.quads[i].max) << "glyph " << i;
                    EXPECT_EQ(a.quads[i].character, b.quads[i].character) << "glyph " << i;
                }
                // Here the settings hold the second font and digit reuse is on, so the preferred
                // width is checked against the text shaped whole.
                EXPECT_EQ(TextGenerator::PreferredWidth(text, s), a.width > 0 ? std::ceil(a.width) : 0.0f);
            }
    }
    EXPECT_GE(faceCount, 2) << "install fonts-dejavu-core and fonts-thai-tlwg";
}

}  // namespace
