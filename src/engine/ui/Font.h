#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {
struct ResourceLoader;
}

namespace engine::ui {

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

// A chain of font faces: the first that has a character draws it, so one font covers Latin,
// Cyrillic, Greek, Vietnamese, Thai and CJK. Loaded from "*.font.json" ({"faces": [...],
// "bold": [...], "italic": [...], "boldItalic": [...]}, each a list of files searched in the
// asset's folder and the system font folders) or a single "*.ttf"/"*.otf" (the default chain
// then follows it).
class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // DejaVu Sans, Thai (TLWG), Droid Sans Fallback (CJK) and Nanum Gothic (Hangul) from the
    // system font folders.
    static std::shared_ptr<Font> Default();
    // Nothing and a reason when no file of the chain opens.
    static std::shared_ptr<Font> FromFiles(const std::vector<std::string>& files, std::string& error,
                                           const std::vector<std::string>& boldFiles = {},
                                           const std::vector<std::string>& italicFiles = {},
                                           const std::vector<std::string>& boldItalicFiles = {});
    static ResourceLoader MakeLoader();
    // Where font files are looked up: the given folder, then the Debian font folders.
    static std::string FindFontFile(const std::string& name, const std::string& folder = "");

    const std::string& Name() const { return name; }
    size_t FaceCount() const;
    // The first face of the chain (for the style) that has the character; -1 when none does.
    int FaceFor(char32_t codePoint, FontStyle style = FontStyle::Normal) const;

    struct Impl;
    Impl& Internals() const { return *impl; }

private:
    Font();
    std::string name;
    std::unique_ptr<Impl> impl;
};

}  // namespace engine::ui
