/*
 * Declares a graphic that draws a string and also answers the layout system's questions about its
 * size. The styling is private because a write has to be followed by invalidation, which the
 * setters take care of. The mesh side enters through OnPopulateMesh and leaves its result in
 * `layout`; the measuring side is const and fills mutable caches when asked.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/TextGenerator.h"

namespace engine::ui {

// A label drawn with a font chain from the shared glyph atlas.
class Text : public Graphic, public ILayoutElement {
public:
    static void Describe(Fields<Text>& f);

    const std::string& GetText() const { return text; }
    void SetText(std::string value);
    const std::shared_ptr<Font>& GetFont() const { return font; }
    void SetFont(std::shared_ptr<Font> value);
    int FontSize() const { return fontSize; }
    void SetFontSize(int value);
    FontStyle GetFontStyle() const { return fontStyle; }
    void SetFontStyle(FontStyle value);
    TextAnchor Alignment() const { return alignment; }
    void SetAlignment(TextAnchor value);
    float LineSpacing() const { return lineSpacing; }
    void SetLineSpacing(float value);
    HorizontalWrapMode HorizontalOverflow() const { return horizontalOverflow; }
    void SetHorizontalOverflow(HorizontalWrapMode value);
    VerticalWrapMode VerticalOverflow() const { return verticalOverflow; }
    void SetVerticalOverflow(VerticalWrapMode value);
    bool BestFit() const { return resizeTextForBestFit; }
    // Leaving out the sizes resets them to 10 and 40, even if other limits were set before.
    void SetBestFit(bool value, int minSize = 10, int maxSize = 40);

    // The layout of the last mesh build (glyph quads, lines, the size best fit chose).
    const TextLayout& LastLayout();
    // A copy with the rectangle's current size and pivot; later changes to the label do not reach
    // it.
    TextSettings Settings() const;

    const GlyphAtlas* Atlas() const override;

    // A minimum of zero lets layout shrink the label below its text; the overflow modes then
    // decide what happens to the lines.
    float MinWidth() const override { return 0; }
    float PreferredWidth() const override;
    float MinHeight() const override { return 0; }
    float PreferredHeight() const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    // Must run after a write to a field that affects the measured size, or the preferred sizes
    // stay stale.
    void Changed();
    std::string text;
    std::shared_ptr<Font> font;
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10, resizeTextMaxSize = 40;
    // Written by OnPopulateMesh, so between a setter and the next build it still describes the old
    // text.
    TextLayout layout;
    // Preferred sizes are asked for often by layout; keep the last answers.
    mutable float cachedPreferredWidth = -1;
    mutable float cachedPreferredHeight = -1;
    // The box width that cachedPreferredHeight was measured at; at another width that height is
    // not valid.
    mutable float cachedHeightForWidth = -1;
};

}  // namespace engine::ui
