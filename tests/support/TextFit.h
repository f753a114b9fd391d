#pragma once

// Whether the labels under an object fit their rectangles as drawn now: no line dropped at the
// bottom, no line wider or taller than the box, no word broken across lines where the Unicode
// line-breaking rules see no break (the layout falls back to breaking between characters when
// a word is wider than its box). Tests of the screens' layouts in every language use it.
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene/SceneObject.h"
#include "engine/text/LineBreak.h"
#include "engine/text/Utf8.h"
#include "engine/ui/Text.h"

namespace textfit {

struct Problem {
    std::string path;  // of the label, from the scene's root
    std::string text;
    std::string what;
};

inline std::string PathOf(const engine::SceneObject& o) {
    std::string path = o.Name();
    for (const engine::SceneObject* p = o.Parent(); p; p = p->Parent()) path = p->Name() + "/" + path;
    return path;
}

// The problems of one label, laid out in its own box (nothing when it shows no text).
inline std::vector<std::string> Check(engine::ui::Text& label) {
    std::vector<std::string> out;
    const std::string& text = label.GetText();
    if (text.empty()) return out;
    engine::ui::TextSettings s = label.Settings();
    if (s.extents.x <= 1 || s.extents.y <= 1) return out;  // a box that takes its size from the text
    const engine::ui::TextLayout& layout = label.LastLayout();
    std::ostringstream why;
    if (layout.truncated) out.push_back("lines dropped at the bottom");
    if (layout.width > s.extents.x + 1.0f) {
        why << "wider than its box (" << int(layout.width) << " > " << int(s.extents.x) << ")";
        out.push_back(why.str());
    }
    if (s.verticalOverflow == engine::ui::VerticalWrapMode::Overflow && layout.height > s.extents.y + 1.0f) {
        std::ostringstream h;
        h << "taller than its box (" << int(layout.height) << " > " << int(s.extents.y) << ")";
        out.push_back(h.str());
    }
    std::u32string codes = engine::utf8::ToCodePoints(text);
    std::vector<bool> may = engine::LineBreakOpportunities(codes);
    for (size_t i = 1; i < layout.lines.size(); ++i) {
        auto at = static_cast<size_t>(layout.lines[i].firstCharacter);
        if (at >= codes.size() || at == 0) continue;
        if (may[at] || codes[at - 1] == U'\n') continue;
        // Spaces dropped at the start of a wrapped line: the break stood before them.
        size_t back = at;
        while (back > 0 && (codes[back - 1] == U' ')) --back;
        if (back != at && may[back]) continue;
        out.push_back("a word broken across lines at character " + std::to_string(at));
    }
    return out;
}

// Every active label under `root`.
inline std::vector<Problem> Check(engine::SceneObject& root) {
    std::vector<Problem> out;
    for (engine::ui::Text* label : root.GetComponentsInChildren<engine::ui::Text>(false)) {
        if (!label->IsActiveAndEnabled()) continue;
        for (std::string& what : Check(*label)) out.push_back({PathOf(label->Owner()), label->GetText(), std::move(what)});
    }
    return out;
}

}  // namespace textfit
