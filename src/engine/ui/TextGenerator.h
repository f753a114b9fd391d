#pragma once

#include <glm/vec2.hpp>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/ui/Font.h"
#include "engine/ui/TextAnchor.h"

namespace engine::ui {

class GlyphAtlas;

enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct TextSettings {
    std::shared_ptr<Font> font;  // nullptr: Font::Default()
    int fontSize = 14;
    FontStyle style = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool bestFit = false;
    int minSize = 10, maxSize = 40;
    glm::vec2 extents{0};          // the box, in canvas units
    glm::vec2 pivot{0.5f, 0.5f};   // quads come relative to it
};

struct TextGlyphQuad {
    glm::vec2 min{0}, max{0};      // box-local, relative to the pivot
    glm::vec2 uvMin{0}, uvMax{0};  // in the atlas
    int character = 0;             // index of the first code point of its cluster
};

struct TextLine {
    int firstCharacter = 0;  // code-point index
    float width = 0;
    float baseline = 0;      // from the top of the box, downwards
};

struct TextLayout {
    std::vector<TextGlyphQuad> quads;
    std::vector<TextLine> lines;
    int fontSize = 0;          // after best fit
    int missingGlyphs = 0;     // characters no face of the chain has (whitespace not counted)
    float width = 0;           // of the widest line
    float height = 0;          // of all lines
    bool truncated = false;    // lines were dropped at the bottom
};

// Shapes (HarfBuzz) and lays out text (line breaks where the Unicode rules allow them, through
// ICU: between words, CJK characters and Thai words; explicit "\n"; wrapping, best fit, alignment), rendering the glyphs it uses
// into the atlas (FreeType).
class TextGenerator {
public:
    // A number that changes (a distance, a count) reuses the shapes of its digits where the font
    // shapes digits alone; off, every text is shaped whole (tests compare the two).
    static inline bool reuseDigitShapes = true;

    static TextLayout Generate(std::string_view text, const TextSettings& settings, GlyphAtlas& atlas);
    // Width of the longest line without wrapping, at the settings' font size.
    static float PreferredWidth(std::string_view text, const TextSettings& settings);
    // Height when wrapped at the settings' width (no wrapping when the width is not positive).
    static float PreferredHeight(std::string_view text, const TextSettings& settings);
};

}  // namespace engine::ui
