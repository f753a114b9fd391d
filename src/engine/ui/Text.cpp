/*
 * Turns a string and its styling into glyph quads, and measures it for layout. Setters ignore
 * equal values, store new ones and mark what has gone stale; the quads are made later, when
 * OnPopulateMesh runs, and the preferred sizes when they are asked for. Drawing and measuring both
 * take their input from Settings(), so they see the same font, style and box, apart from the width
 * that PreferredHeight clears for overflowing text.
 */
#include "engine/ui/Text.h"

#include "engine/resources/ResourceFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/GlyphAtlas.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(Text, "Text");

void Text::Describe(Fields<Text>& f) {
    f.Inherit<Graphic>();
    f.Field("text", &Text::text);
    f.Field("font", &Text::font);
    f.Field("fontSize", &Text::fontSize);
    f.Field("fontStyle", &Text::fontStyle);
    f.Field("alignment", &Text::alignment);
    f.Field("lineSpacing", &Text::lineSpacing);
    f.Field("horizontalOverflow", &Text::horizontalOverflow);
    f.Field("verticalOverflow", &Text::verticalOverflow);
    f.Field("resizeTextForBestFit", &Text::resizeTextForBestFit);
    f.Field("resizeTextMinSize", &Text::resizeTextMinSize);
    f.Field("resizeTextMaxSize", &Text::resizeTextMaxSize);
}

void Text::Changed() {
    // A negative number marks a cached size as empty; the preferred size methods test for it and
    // measure again.
    cachedPreferredWidth = cachedPreferredHeight = cachedHeightForWidth = -1;
    SetVerticesDirty();
    if (IsActiveAndEnabled()) SetLayoutDirty();
}

void Text::SetText(std::string value) {
    // Assigning the same text again costs one comparison and keeps the mesh and the cached sizes.
    if (value == text) return;
    text = std::move(value);
    Changed();
}
void Text::SetFont(std::shared_ptr<Font> value) {
    if (value == font) return;
    font = std::move(value);
    Changed();
}
void Text::SetFontSize(int value) {
    if (value == fontSize) return;
    fontSize = value;
    Changed();
}
void Text::SetFontStyle(FontStyle value) {
    if (value == fontStyle) return;
    fontStyle = value;
    Changed();
}
void Text::SetAlignment(TextAnchor value) {
    if (value == alignment) return;
    alignment = value;
    // Alignment moves lines inside the box without changing the measured size, so the caches stay
    // and no new layout is requested.
    SetVerticesDirty();
}
void Text::SetLineSpacing(float value) {
    if (value == lineSpacing) return;
    lineSpacing = value;
    Changed();
}
void Text::SetHorizontalOverflow(HorizontalWrapMode value) {
    if (value == horizontalOverflow) return;
    horizontalOverflow = value;
    Changed();
}
void Text::SetVerticalOverflow(VerticalWrapMode value) {
    if (value == verticalOverflow) return;
    verticalOverflow = value;
    Changed();
}
void Text::SetBestFit(bool value, int minSize, int maxSize) {
    // The three values count as one change, so the caches are dropped once at most.
    if (value == resizeTextForBestFit && minSize == resizeTextMinSize && maxSize == resizeTextMaxSize) return;
    resizeTextForBestFit = value;
    resizeTextMinSize = minSize;
    resizeTextMaxSize = maxSize;
    Changed();
}

TextSettings Text::Settings() const {
    TextSettings s;
    s.font = font;
    s.fontSize = fontSize;
    s.style = fontStyle;
    s.alignment = alignment;
    s.lineSpacing = lineSpacing;
    s.horizontalOverflow = horizontalOverflow;
    s.verticalOverflow = verticalOverflow;
    s.bestFit = resizeTextForBestFit;
    s.minSize = resizeTextMinSize;
    s.maxSize = resizeTextMaxSize;
    // The box is read at the time of the call, so a snapshot taken before a resize holds the old
    // size. A null font is passed on as it is and stands for the default one.
    const RectTransform& rt = GetRectTransform();
    s.extents = rt.GetRect().Size();
    s.pivot = rt.Pivot();
    return s;
}

const GlyphAtlas* Text::Atlas() const { return &GlyphAtlas::Shared(); }

const TextLayout& Text::LastLayout() {
    // Called for its side effect: a mesh build runs OnPopulateMesh, which refills `layout`. The
    // returned reference shows the contents of later builds too.
    Mesh();
    return layout;
}

float Text::PreferredWidth() const {
    // Measured without wrapping, so the box width plays no part and one cached number is enough.
    if (cachedPreferredWidth < 0) cachedPreferredWidth = TextGenerator::PreferredWidth(text, Settings());
    return cachedPreferredWidth;
}

float Text::PreferredHeight() const {
    float width = GetRectTransform().GetRect().width;
    // Wrapped height depends on the width, so the answer holds for one width only: going from 200
    // to 150 measures again even though the text is the same.
    if (cachedPreferredHeight < 0 || cachedHeightForWidth != width) {
        TextSettings s = Settings();
        // A width of zero turns wrapping off in the generator, so only explicit line breaks add
        // height.
        if (horizontalOverflow == HorizontalWrapMode::Overflow) s.extents.x = 0;
        cachedPreferredHeight = TextGenerator::PreferredHeight(text, s);
        cachedHeightForWidth = width;
    }
    return cachedPreferredHeight;
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    // Kept in the member rather than a local, because LastLayout hands it out after the build.
    layout = TextGenerator::Generate(text, Settings(), GlyphAtlas::Shared());
    Color32 c = Color32::From(color);
    for (const auto& q : layout.quads) vh.AddRect(q.min, q.max, c, q.uvMin, q.uvMax);
}

}  // namespace engine::ui
