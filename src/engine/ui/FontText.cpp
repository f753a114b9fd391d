// Fonts (FreeType faces with HarfBuzz fonts) and the text generator. Both live in this file so
// that the FreeType and HarfBuzz types stay out of every header.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/resources/Resources.h"
#include "engine/text/LineBreak.h"
#include "engine/text/Utf8.h"
#include "engine/ui/Font.h"
#include "engine/ui/GlyphAtlas.h"
#include "engine/ui/TextGenerator.h"

namespace engine::ui {

namespace {

// Holds the FreeType instance that every face is opened from. A failed start leaves lib null,
// which OpenFace checks, so no font opens but nothing crashes there.
struct Library {
    FT_Library lib = nullptr;
    Library() {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    ~Library() {
        if (lib) FT_Done_FreeType(lib);
    }
};

// Made at first use and released at exit. The font that Default() keeps finishes construction
// after this static, so it is destroyed first and its faces are closed while the instance still
// exists.
FT_Library Ft() {
    static Library library;
    return library.lib;
}

// Ids count up from 1 and are not handed back when a face closes. Generate puts them into the
// glyph atlas key, where they tell the same glyph number of two faces apart. The counter has no
// lock.
uint32_t NextFaceId() {
    static uint32_t next = 0;
    return ++next;
}

// A FreeType face and the HarfBuzz font built on it. Both share one current size, and a face is
// shared by styles and by texts of different sizes, so code that shapes or draws with it has to
// call SetSize first.
struct Face {
    FT_Face face = nullptr;
    hb_font_t* hb = nullptr;
    uint32_t id = 0;
    int size = 0;
    std::string file;

    // The HarfBuzz font holds its own reference to the FreeType face, so each of the two calls
    // gives back one reference.
    ~Face() {
        if (hb) hb_font_destroy(hb);
        if (face) FT_Done_Face(face);
    }
    void SetSize(int px) {
        if (px == size) return;
        size = px;
        if (FT_IS_SCALABLE(face)) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
        } else if (face->num_fixed_sizes > 0) {
            // A face with bitmaps only cannot be scaled: its first stored size is used whatever px
            // asks for, while size still records px.
            FT_Select_Size(face, 0);
        }
        // HarfBuzz keeps its own copy of the scale. Without this call, which has to come after the
        // size change, shaping would go on with the advances of the previous size.
        if (hb) hb_ft_font_changed(hb);
    }
};

std::unique_ptr<Face> OpenFace(const std::string& file) {
    FT_Library lib = Ft();
    if (!lib) return nullptr;
    auto f = std::make_unique<Face>();
    if (FT_New_Face(lib, file.c_str(), 0, &f->face) != 0) {
        f->face = nullptr;
        return nullptr;
    }
    f->id = NextFaceId();
    f->file = file;
    f->SetSize(16);  // HarfBuzz reads the size the face has when the font is made
    f->hb = hb_ft_font_create_referenced(f->face);
    // Shaping reads advances only: unhinted ones come straight from the font's metrics, while
    // hinted ones run the glyph programs of every glyph at every size (best-fit texts try many
    // sizes each time they change). Glyph pictures are still drawn hinted.
    hb_ft_font_set_load_flags(f->hb, FT_LOAD_NO_HINTING);
    // The face already has size 16, so SetSize would return at once. Clearing the field makes it
    // run again, this time with hb set, so that HarfBuzz is told to read the face anew after the
    // load flags changed.
    f->size = 0;
    f->SetSize(16);
    return f;
}

// The order matters twice: an earlier file wins a character that several of them have, and the
// first one that opens gives the line metrics of the whole text in Shape. Files that are not
// installed are skipped by FromFiles.
const std::vector<std::string>& DefaultRegular() {
    static const std::vector<std::string> files{"dejavu/DejaVuSans.ttf", "tlwg/Garuda.ttf", "tlwg/Loma.ttf",
                                                "droid/DroidSansFallbackFull.ttf", "droid/DroidSansFallback.ttf",
                                                "nanum/NanumGothic.ttf"};
    return files;
}
const std::vector<std::string>& DefaultBold() {
    static const std::vector<std::string> files{"dejavu/DejaVuSans-Bold.ttf", "tlwg/Garuda-Bold.ttf", "nanum/NanumGothicBold.ttf"};
    return files;
}
const std::vector<std::string>& DefaultItalic() {
    static const std::vector<std::string> files{"dejavu/DejaVuSans-Oblique.ttf", "tlwg/Garuda-Oblique.ttf"};
    return files;
}
const std::vector<std::string>& DefaultBoldItalic() {
    static const std::vector<std::string> files{"dejavu/DejaVuSans-BoldOblique.ttf", "tlwg/Garuda-BoldOblique.ttf"};
    return files;
}

// Decides which characters do not count as missing, stay in the run before them and are left out
// at line ends. It does not say where a line may break: U+00A0 is whitespace here, but the Unicode
// rules behind breakBefore do not allow a break at it.
bool IsWhitespace(char32_t c) {
    return c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B) || c == 0xFEFF || c < 0x20;
}

// The joiners U+200C and U+200D are named apart because their Unicode category is format, not
// mark, yet they too have to be shaped together with their neighbours.
bool IsMark(char32_t c) {
    auto cat = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
    return cat == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || cat == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           cat == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK || c == 0x200C || c == 0x200D;
}


}  // namespace

// faces owns every opened file once; the chains hold plain pointers into it, one chain per
// FontStyle value, so a face can stand in several. lookup remembers the answers of FaceFor per
// style. serial is the font's part of the keys of the shape and digit caches, which outlive fonts.
struct Font::Impl {
    uint64_t serial = 0;  // never reused, unlike addresses
    std::vector<std::unique_ptr<Face>> faces;
    std::vector<Face*> chain[4];
    mutable std::unordered_map<char32_t, int> lookup[4];
};

Font::Font() : impl(std::make_unique<Impl>()) {
    static uint64_t next = 0;
    impl->serial = ++next;
}
Font::~Font() = default;

size_t Font::FaceCount() const { return impl->chain[0].size(); }

// The answer is an index into the chain of this style, not into faces, so it means nothing for
// another style. Misses are remembered as -1 as well, which spares walking the whole chain again
// for a character that no face has.
int Font::FaceFor(char32_t c, FontStyle style) const {
    int s = static_cast<int>(style) & 3;
    auto& cache = impl->lookup[s];
    if (auto it = cache.find(c); it != cache.end()) return it->second;
    int found = -1;
    const auto& chain = impl->chain[s];
    for (size_t i = 0; i < chain.size(); ++i) {
        if (FT_Get_Char_Index(chain[i]->face, c) != 0) {
            found = static_cast<int>(i);
            break;
        }
    }
    cache.emplace(c, found);
    return found;
}

// The first candidate that is a regular file wins; an empty string means none is. For
// "dejavu/DejaVuSans.ttf" without a folder that is
// /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf, then the bare file name in
// /usr/share/fonts/truetype, then the same two below the other roots.
std::string Font::FindFontFile(const std::string& file, const std::string& folder) {
    namespace fs = std::filesystem;
    // With an error code passed in, a path that cannot be examined counts as not found instead of
    // throwing.
    std::error_code ec;
    std::vector<fs::path> candidates;
    fs::path p(file);
    if (p.is_absolute()) candidates.push_back(p);
    if (!folder.empty()) candidates.push_back(fs::path(folder) / p);
    for (const char* root : {"/usr/share/fonts/truetype", "/usr/share/fonts/opentype", "/usr/share/fonts"}) {
        candidates.push_back(fs::path(root) / p);
        candidates.push_back(fs::path(root) / p.filename());
    }
    // Some releases ship the Thai faces as OpenType.
    if (p.extension() == ".ttf") candidates.push_back(fs::path("/usr/share/fonts/opentype") / p.parent_path() / (p.stem().string() + ".otf"));
    for (const auto& c : candidates)
        if (fs::is_regular_file(c, ec)) return c.string();
    return {};
}

std::shared_ptr<Font> Font::FromFiles(const std::vector<std::string>& files, std::string& error,
                                      const std::vector<std::string>& boldFiles,
                                      const std::vector<std::string>& italicFiles,
                                      const std::vector<std::string>& boldItalicFiles) {
    std::shared_ptr<Font> font(new Font());  // private constructor
    // Adds the files of one list to a chain in list order. A name that is not found is skipped
    // silently, a file that is found but does not open is logged. A path already opened for
    // another style gives the same Face, so its size state and its atlas glyphs are shared.
    auto open = [&](const std::vector<std::string>& list, std::vector<Face*>& into) {
        for (const auto& f : list) {
            std::string path = FindFontFile(f);
            if (path.empty()) continue;
            Face* existing = nullptr;
            for (auto& face : font->impl->faces)
                if (face->file == path) existing = face.get();
            if (!existing) {
                auto face = OpenFace(path);
                if (!face) {
                    LogWarning("cannot open the font file " + path);
                    continue;
                }
                existing = face.get();
                font->impl->faces.push_back(std::move(face));
            }
            if (std::find(into.begin(), into.end(), existing) == into.end()) into.push_back(existing);
        }
    };
    open(files, font->impl->chain[0]);
    // Only the regular list has to open something. The other chains all end with the regular
    // faces, so after this check none of them is empty, which Shape relies on when it takes
    // chain.front().
    if (font->impl->chain[0].empty()) {
        error = "none of the font files opened";
        return nullptr;
    }
    // Each style falls back to the plainer ones: bold italic to bold, then regular.
    auto& c = font->impl->chain;
    auto append = [](std::vector<Face*>& into, const std::vector<Face*>& from) {
        for (Face* f : from)
            if (std::find(into.begin(), into.end(), f) == into.end()) into.push_back(f);
    };
    open(boldFiles, c[1]);
    append(c[1], c[0]);
    open(italicFiles, c[2]);
    append(c[2], c[0]);
    open(boldItalicFiles, c[3]);
    // The bold chain already ends with the regular faces, so appending it covers both steps. It
    // therefore has to be finished before this line.
    append(c[3], c[1]);
    font->name = std::filesystem::path(font->impl->chain[0][0]->file).stem().string();
    return font;
}

// Built once, at the first call. A failure is kept as well: it is logged a single time and later
// calls go on returning null, so callers have to check.
std::shared_ptr<Font> Font::Default() {
    static std::shared_ptr<Font> font = [] {
        std::string error;
        auto f = FromFiles(DefaultRegular(), error, DefaultBold(), DefaultItalic(), DefaultBoldItalic());
        if (!f) LogError("no default font: " + error + " (install fonts-dejavu-core)");
        return f;
    }();
    return font;
}

// Loading has two steps. read turns the asset into four lists of paths, and finish opens them
// through FromFiles. The lists travel between the two as shared_ptr<void>, so both lambdas have to
// name exactly the same array type.
ResourceLoader Font::MakeLoader() {
    ResourceLoader loader;
    loader.extensions = {".font.json", ".ttf", ".otf"};
    loader.read = [](const ResourceFile& file, std::vector<uint8_t>&& bytes, std::string& error) -> std::shared_ptr<void> {
        // Only the description is read here; faces open on the main thread (FreeType is not shared
        // across threads).
        auto files = std::make_shared<std::array<std::vector<std::string>, 4>>();
        std::string folder = std::filesystem::path(file.file).parent_path().string();
        if (file.extension == ".font.json") {
            // The last argument turns exceptions off; broken JSON comes back as a discarded value
            // and is reported through error like any other wrong content.
            auto doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
            if (doc.is_discarded() || !doc.is_object() || !doc.contains("faces") || !doc["faces"].is_array()) {
                error = "a font description needs a \"faces\" list";
                return nullptr;
            }
            // The positions are the FontStyle values and the chain numbers, so this order has to
            // match both. Only "faces" is required; a style that is left out falls back to the
            // plainer chains in FromFiles.
            const char* keys[4] = {"faces", "bold", "italic", "boldItalic"};
            for (int slot = 0; slot < 4; ++slot) {
                const char* key = keys[slot];
                if (!doc.contains(key)) continue;
                if (!doc[key].is_array()) {
                    error = std::string("\"") + key + "\" must be a list of file names";
                    return nullptr;
                }
                for (const auto& f : doc[key]) {
                    if (!f.is_string()) {
                        error = std::string("\"") + key + "\" must be a list of file names";
                        return nullptr;
                    }
                    std::string found = Font::FindFontFile(f.get<std::string>(), folder);
                    auto& into = (*files)[static_cast<size_t>(slot)];
                    // A file that is not installed is no error here. Only when nothing of "faces"
                    // is left, or none of it opens, does finish fail with the reason from
                    // FromFiles.
                    if (!found.empty()) into.push_back(found);
                }
            }
        } else {
            (*files)[0].push_back(file.file);
            (*files)[0].insert((*files)[0].end(), DefaultRegular().begin(), DefaultRegular().end());
            (*files)[1] = DefaultBold();
            (*files)[2] = DefaultItalic();
            (*files)[3] = DefaultBoldItalic();
        }
        return files;
    };
    loader.finish = [](const ResourceFile& file, std::shared_ptr<void> read, std::string& error) -> std::shared_ptr<void> {
        auto files = std::static_pointer_cast<std::array<std::vector<std::string>, 4>>(read);
        auto font = Font::FromFiles((*files)[0], error, (*files)[1], (*files)[2], (*files)[3]);
        if (font) font->name = file.path;
        return font;
    };
    return loader;
}

// ---- the generator ----

namespace {

// Distances are in pixels, converted from HarfBuzz's 1/64 units. cluster indexes the whole text,
// not the run it was shaped in.
struct ShapedGlyph {
    Face* face;
    uint32_t glyph;
    int cluster;  // code-point index
    float advance, xOffset, yOffset;
};

struct Unit {  // one cluster: the glyphs of a run of code points that cannot be split
    int firstChar, endChar;
    size_t firstGlyph, endGlyph;
    float advance;
};

struct Metrics {
    float ascender, descender, lineHeight;
};

// The shaped text before any line breaking, so it does not depend on the box. units and
// forcedBreakBefore run in parallel; newlines have no glyph and no unit and show up only as gaps
// between the units' character ranges.
struct Prepared {
    std::u32string text;
    std::vector<ShapedGlyph> glyphs;
    std::vector<Unit> units;
    std::vector<bool> forcedBreakBefore;  // per unit: a "\n" ended the previous unit's paragraph
    std::vector<bool> breakBefore;        // per code point (and the end): a line may begin here
    Metrics metrics{};
    int missing = 0;
};

// Works in three passes: pick a face for each code point, shape each stretch of one face between
// newlines, then group the glyphs into units. The metrics come from the first face of the chain
// even if other faces draw some of the characters, so the line height does not change with the
// content.
Prepared Shape(const std::u32string& text, const Font& font, FontStyle style, int size) {
    Prepared p;
    p.text = text;
    const auto& chain = font.Internals().chain[static_cast<int>(style) & 3];
    Face* primary = chain.front();
    primary->SetSize(size);
    // FreeType gives these in 1/64 pixel: 1216 means 19 pixels. The descender is negative for
    // parts below the baseline.
    const FT_Size_Metrics& m = primary->face->size->metrics;
    p.metrics.ascender = static_cast<float>(m.ascender) / 64.0f;
    p.metrics.descender = static_cast<float>(m.descender) / 64.0f;
    p.metrics.lineHeight = static_cast<float>(m.height) / 64.0f;

    // Faces per code point: marks and joiners stay with the face of their base.
    std::vector<int> faceOf(text.size(), 0);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c == '\n') continue;
        // A mark can only be placed on its base if both are shaped in one run, so it takes the
        // previous face whenever that face has it. Whitespace stays there even if the face lacks
        // it; otherwise a space between two words of a fallback face would cut the run in three.
        if (i > 0 && (IsMark(c) || IsWhitespace(c)) && text[i - 1] != '\n') {
            Face* prev = chain[static_cast<size_t>(faceOf[i - 1])];
            if (FT_Get_Char_Index(prev->face, c) != 0 || IsWhitespace(c)) {
                faceOf[i] = faceOf[i - 1];
                continue;
            }
        }
        int f = font.FaceFor(c, style);
        // A character that no face has goes to the first face, which draws its missing-glyph
        // shape. Whitespace is not counted, as nothing visible is lost.
        if (f < 0) {
            if (!IsWhitespace(c)) ++p.missing;
            f = 0;
        }
        faceOf[i] = f;
    }

    // One buffer per thread, kept: shaping a short label is cheaper than making a buffer for it.
    thread_local std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> kept(hb_buffer_create(), &hb_buffer_destroy);
    hb_buffer_t* buf = kept.get();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && text[end] != '\n' && faceOf[end] == faceOf[i]) ++end;
        Face* face = chain[static_cast<size_t>(faceOf[i])];
        face->SetSize(size);
        hb_buffer_clear_contents(buf);
        // The whole text is passed with the run as a window, so cluster values are indexes into
        // the text: in "ab\ncd" the second run reports 3 and 4, not 0 and 1.
        hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()),
                            static_cast<unsigned>(i), static_cast<int>(end - i));
        hb_buffer_guess_segment_properties(buf);
        // Guessing fills in script and language, and may choose right to left. The direction is
        // set after it so that clusters rise from left to right, as the grouping below expects.
        hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
        hb_shape(face->hb, buf, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        for (unsigned g = 0; g < count; ++g) {
            p.glyphs.push_back({face, info[g].codepoint, static_cast<int>(info[g].cluster),
                                static_cast<float>(pos[g].x_advance) / 64.0f, static_cast<float>(pos[g].x_offset) / 64.0f,
                                static_cast<float>(pos[g].y_offset) / 64.0f});
        }
        i = end;
    }
    hb_buffer_clear_contents(buf);

    // Units: consecutive glyphs of one cluster; a "\n" between clusters forces a break.
    size_t g = 0;
    int lastEnd = 0;
    while (g < p.glyphs.size()) {
        size_t e = g;
        int cluster = p.glyphs[g].cluster;
        float adv = 0;
        while (e < p.glyphs.size() && p.glyphs[e].cluster == cluster) adv += p.glyphs[e++].advance;
        // A cluster reaches to the start of the next one. If "fi" becomes one glyph with cluster 0
        // and the next glyph has cluster 2, the unit covers characters 0 and 1 and no line can
        // split them.
        int endChar = e < p.glyphs.size() ? p.glyphs[e].cluster : static_cast<int>(text.size());
        // Stop the unit at a newline so that it never spans paragraphs.
        for (int c = cluster; c < endChar; ++c)
            if (text[static_cast<size_t>(c)] == '\n') {
                endChar = c;
                break;
            }
        bool forced = false;
        // Newlines lie between units: in "a\nb" the first unit ends at 1 and the next starts at 2,
        // so the newline at 1 marks the second unit as the start of a paragraph.
        for (int c = lastEnd; c < cluster; ++c) forced |= text[static_cast<size_t>(c)] == '\n';
        p.units.push_back({cluster, std::max(endChar, cluster + 1), g, e, adv});
        p.forcedBreakBefore.push_back(forced);
        lastEnd = std::max(endChar, cluster + 1);
        g = e;
    }
    p.breakBefore = LineBreakOpportunities(text);
    // Empty paragraphs ("a\n\nb") still take a line: count the newlines before each unit.
    return p;
}

std::shared_ptr<const Prepared> ShapeCached(const std::u32string& text, const Font& font, FontStyle style, int size);

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// How a face shapes the digits at one size, when each digit shapes alone: one glyph of one face,
// the same advance and no offset wherever it stands among digits.
struct DigitShapes {
    // Stays false when a check in DigitsOf fails; ShapeByDigits then leaves the text to normal
    // shaping.
    bool alone = false;
    Face* face = nullptr;
    uint32_t glyph[10] = {};
    float advance[10] = {};
    // Per character met beside a digit: whether the digit and it shape alone side by side (no
    // kerning on the digit; the character's own glyph and advance the same before any digit).
    std::unordered_map<char32_t, bool> neighbours;
    // Whether a shaped glyph is this digit's glyph as it shapes alone.
    bool Is(const ShapedGlyph& g, int digit) const {
        return g.face == face && g.glyph == glyph[digit] && g.advance == advance[digit] && g.xOffset == 0 && g.yOffset == 0;
    }
};

// Tests the digits once per font, style and size and keeps the result, failures included: each
// early return leaves alone false in the stored entry. The reference stays valid when later
// entries are added, since unordered_map does not move its elements.
DigitShapes& DigitsOf(const Font& font, FontStyle style, int size) {
    static std::unordered_map<uint64_t, DigitShapes> cache;
    // Style sits at bit 20 and the serial from bit 24 up. Serial 3, bold (1), size 16 gives
    // 50331648 + 1048576 + 16 = 51380240.
    const uint64_t key = (font.Internals().serial << 24) ^ (static_cast<uint64_t>(style) << 20) ^ static_cast<uint64_t>(size);
    auto [it, fresh] = cache.try_emplace(key);
    DigitShapes& d = it->second;
    if (!fresh) return d;
    const int face = font.FaceFor(U'0', style);
    for (char32_t c = U'0'; c <= U'9'; ++c)
        if (face < 0 || font.FaceFor(c, style) != face) return d;
    // Every ordered pair of digits side by side.
    std::u32string pairs;
    for (char32_t a = U'0'; a <= U'9'; ++a)
        for (char32_t b = U'0'; b <= U'9'; ++b) pairs += {a, b};
    // Shape is called directly, because ShapeCached would lead back to this function through
    // ShapeByDigits.
    const Prepared p = Shape(pairs, font, style, size);
    // A different count means that digits were joined or split, so they cannot be swapped one for
    // one.
    if (p.glyphs.size() != pairs.size()) return d;
    bool seen[10] = {};
    for (size_t i = 0; i < pairs.size(); ++i) {
        const ShapedGlyph& g = p.glyphs[i];
        const int digit = static_cast<int>(pairs[i] - U'0');
        if (g.cluster != static_cast<int>(i) || g.xOffset != 0 || g.yOffset != 0) return d;
        // The first time a digit appears sets its reference shape. Every later one has to equal
        // it, so a face that kerns even one pair, say "11", fails here.
        if (!seen[digit]) {
            seen[digit] = true;
            d.face = g.face;
            d.glyph[digit] = g.glyph;
            d.advance[digit] = g.advance;
        }
        if (!d.Is(g, digit)) return d;
    }
    d.alone = true;
    return d;
}

bool ShapesAloneBesideDigits(DigitShapes& d, char32_t x, const Font& font, FontStyle style, int size) {
    if (auto it = d.neighbours.find(x); it != d.neighbours.end()) return it->second;
    // The entry is created before the probe and holds false until the last line. Every answer is
    // written through this reference, so a character is probed once per font, style and size.
    bool& alone = d.neighbours[x];
    if (x == U'\n' || IsMark(x)) return alone = false;
    // x0x1...x9x: every digit with the character on either side.
    std::u32string probe;
    for (char32_t c = U'0'; c <= U'9'; ++c) probe += {x, c};
    probe += x;
    const Prepared p = Shape(probe, font, style, size);
    if (p.glyphs.size() != probe.size()) return alone = false;
    for (size_t i = 0; i < probe.size(); ++i) {
        const ShapedGlyph& g = p.glyphs[i];
        if (g.cluster != static_cast<int>(i)) return alone = false;
        if (IsDigit(probe[i])) {
            const int digit = static_cast<int>(probe[i] - U'0');
            if (!d.Is(g, digit)) return alone = false;
        } else if (i + 1 < probe.size()) {  // before a digit: as before the first one
            const ShapedGlyph& first = p.glyphs[0];
            if (g.face != first.face || g.glyph != first.glyph || g.advance != first.advance ||
                g.xOffset != first.xOffset || g.yOffset != first.yOffset)
                return alone = false;
        }
    }
    return alone = true;
}

// A number that changes (a distance, a count) is shaped once with every digit a 0; each new value
// takes those shapes with its own digits' glyphs put in, when the face shapes its digits alone and
// beside the characters around them. Empty: shape the text itself.
std::shared_ptr<const Prepared> ShapeByDigits(const std::u32string& text, const Font& font, FontStyle style, int size) {
    // "Lv 42" is looked up as "Lv 00", so "Lv 43" and "Lv 57" reuse the same shapes and only get
    // other digit glyphs and advances.
    if (!TextGenerator::reuseDigitShapes) return nullptr;
    std::u32string zeros = text;
    bool any = false;
    for (char32_t& c : zeros)
        if (IsDigit(c) && c != U'0') {
            c = U'0';
            any = true;
        }
    // Also ends the recursion: the zeroed text comes back here through ShapeCached, finds no digit
    // to replace and is shaped normally.
    if (!any) return nullptr;
    DigitShapes& d = DigitsOf(font, style, size);
    if (!d.alone) return nullptr;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsDigit(text[i])) continue;
        // Only characters that touch a digit can influence it. In "Lv 42" the space is tested, "L"
        // and "v" are not.
        const bool besideDigit = (i > 0 && IsDigit(text[i - 1])) || (i + 1 < text.size() && IsDigit(text[i + 1]));
        if (text[i] == U'\n' || (besideDigit && !ShapesAloneBesideDigits(d, text[i], font, style, size))) return nullptr;
    }
    std::shared_ptr<const Prepared> base = ShapeCached(zeros, font, style, size);
    // The loop below uses one index for characters, glyphs and units, so it needs exactly one of
    // each per character. A ligature or a combined mark anywhere in the text sends it back to
    // normal shaping.
    if (base->glyphs.size() != text.size() || base->units.size() != text.size()) return nullptr;
    // The base belongs to the cache and may be in use by others, so the digits go into a copy. Its
    // breakBefore stays right, because the Unicode line-break rules put the ASCII digits in one
    // class.
    auto p = std::make_shared<Prepared>(*base);
    p->text = text;
    for (size_t i = 0; i < text.size(); ++i) {
        ShapedGlyph& g = p->glyphs[i];
        if (g.cluster != static_cast<int>(i) || p->units[i].firstGlyph != i || p->units[i].endGlyph != i + 1)
            return nullptr;
        if (!IsDigit(text[i])) continue;
        if (!d.Is(g, 0)) return nullptr;
        const int digit = static_cast<int>(text[i] - U'0');
        g.glyph = d.glyph[digit];
        g.advance = d.advance[digit];
        // The advance is kept twice: BreakLines measures with the units, Generate moves the pen by
        // the glyphs. Both have to change or lines would be aligned by a wrong width.
        p->units[i].advance = g.advance;
    }
    return p;
}

// Layout asks for the same text at the same size several times a pass (preferred width, height,
// the mesh): keep the latest shapes.
// Shared, so that a layout holds its shapes without copying them and keeps them when the cache
// is cleared under it.
std::shared_ptr<const Prepared> ShapeCached(const std::u32string& text, const Font& font, FontStyle style, int size) {
    struct Key {
        std::u32string text;
        uint64_t font;
        int style, size;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<std::u32string>()(k.text) ^ (std::hash<uint64_t>()(k.font) * 31) ^
                   (static_cast<size_t>(k.style) << 8) ^ (static_cast<size_t>(k.size) << 16);
        }
    };
    static std::unordered_map<Key, std::shared_ptr<const Prepared>, KeyHash> cache;
    // The prepared text holds plain Face pointers. With the font's serial in the key, the entries
    // of a destroyed font are not found again by a later font.
    Key key{text, font.Internals().serial, static_cast<int>(style), size};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // This may call ShapeCached for the zeroed text and so insert into or clear the same map; the
    // iterator from above is not used past this point.
    std::shared_ptr<const Prepared> shaped = ShapeByDigits(text, font, style, size);
    if (!shaped) shaped = std::make_shared<const Prepared>(Shape(text, font, style, size));
    // At 512 entries everything is dropped at once, with no record of use. Texts still needed are
    // shaped again at their next request.
    if (cache.size() >= 512) cache.clear();
    return cache.emplace(std::move(key), std::move(shaped)).first->second;
}

// Whether a line may end after the unit that ends at `endChar` (the Unicode rules, through ICU).
bool BreakAfter(const Prepared& p, int endChar) {
    // Both ends of the text count as breaks. In between, a line may end here exactly when another
    // may begin at endChar.
    if (endChar <= 0 || endChar >= static_cast<int>(p.text.size())) return true;
    return p.breakBefore[static_cast<size_t>(endChar)];
}

struct LineRange {
    size_t firstUnit, endUnit;
    float width;
    int blankBefore;  // empty lines before this one
};

// Fills lines greedily from unit ranges; without wrap only newlines end a line. With a width of 50
// and 10 per character, "aaa bbb" overflows at the second "b", goes back to the break after the
// space and gives "aaa " with width 30, then "bbb".
std::vector<LineRange> BreakLines(const Prepared& p, bool wrap, float maxWidth) {
    std::vector<LineRange> lines;
    size_t n = p.units.size();
    size_t start = 0;
    auto isSpaceUnit = [&](size_t u) { return IsWhitespace(p.text[static_cast<size_t>(p.units[u].firstChar)]); };
    auto widthOf = [&](size_t a, size_t b) {
        while (b > a && isSpaceUnit(b - 1)) --b;  // trailing spaces do not count
        float w = 0;
        for (size_t u = a; u < b; ++u) w += p.units[u].advance;
        return w;
    };
    // Counts the newlines in the gap before a unit, or after the last one for u == n.
    auto countNewlines = [&](size_t u) {
        int from = u == 0 ? 0 : p.units[u - 1].endChar;
        int to = u < n ? p.units[u].firstChar : static_cast<int>(p.text.size());
        int k = 0;
        for (int c = from; c < to; ++c) k += p.text[static_cast<size_t>(c)] == '\n';
        return k;
    };
    int pendingBlank = 0;
    if (n == 0) return lines;
    // At the start of the text each newline is an empty line of its own. Further down the first
    // newline only ends the line before it, hence the - 1 below.
    pendingBlank = countNewlines(0);
    while (start < n) {
        float w = 0;
        size_t u = start;
        size_t lastBreak = SIZE_MAX;
        for (; u < n; ++u) {
            if (u > start && p.forcedBreakBefore[u]) break;
            float adv = p.units[u].advance;
            // At least one unit goes on each line, so a box narrower than a letter still makes
            // progress. A space that sticks out does not wrap, since trailing spaces are not
            // measured; 0.01 absorbs rounding in the sum.
            if (wrap && u > start && w + adv > maxWidth + 0.01f && !isSpaceUnit(u)) {
                // Goes back to just after the last allowed break. If there was none, the line ends
                // before this unit, in the middle of the word.
                if (lastBreak != SIZE_MAX) u = lastBreak + 1;
                break;
            }
            w += adv;
            if (BreakAfter(p, p.units[u].endChar)) lastBreak = u;
        }
        lines.push_back({start, u, widthOf(start, u), pendingBlank});
        pendingBlank = 0;
        // "a\n\nb" has two newlines before "b": one ends the line of "a", the other leaves one
        // blank line.
        if (u < n && p.forcedBreakBefore[u]) pendingBlank = countNewlines(u) - 1;
        // Spaces at the start of a wrapped line are dropped.
        while (u < n && !p.forcedBreakBefore[u] && isSpaceUnit(u)) ++u;
        if (u < n && pendingBlank < 0) pendingBlank = 0;
        start = u;
    }
    return lines;
}

// Can be null when no default font opened, so every caller tests it.
std::shared_ptr<Font> FontOf(const TextSettings& s) { return s.font ? s.font : Font::Default(); }

// A text laid out at one size. lines has all of them, keptLines says how many from the top fit the
// box; width and height cover the kept ones only.
struct Fit {
    std::shared_ptr<const Prepared> prepared;
    std::vector<LineRange> lines;
    float height = 0, width = 0;
    size_t keptLines = 0;
};

// Breaks the text for the box and keeps lines from the top until one reaches below it. With
// ascender 15, descender -4 and a step of 20 the lines end at 19 and 39, so a truncating box of
// height 30 keeps one line.
Fit LayoutAt(const std::u32string& text, const Font& font, const TextSettings& s, int size) {
    Fit f;
    f.prepared = ShapeCached(text, font, s.style, size);
    // An extent of zero or less means no limit in that direction, here for the width and below for
    // the height.
    bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap && s.extents.x > 0;
    f.lines = BreakLines(*f.prepared, wrap, s.extents.x);
    const Metrics& m = f.prepared->metrics;
    float step = m.lineHeight * s.lineSpacing;
    float baseline = m.ascender;
    int lineNo = 0;
    for (auto& l : f.lines) {
        baseline += static_cast<float>(l.blankBefore) * step;
        if (lineNo > 0) baseline += step;
        float bottom = baseline - m.descender;
        bool fits = s.verticalOverflow == VerticalWrapMode::Overflow || s.extents.y <= 0 || bottom <= s.extents.y + 0.5f;
        // The first line that does not fit ends the block; later ones are not tried, so no gap can
        // appear in the middle.
        if (!fits) break;
        f.keptLines++;
        f.height = bottom;
        f.width = std::max(f.width, l.width);
        ++lineNo;
    }
    return f;
}

std::u32string Decode(std::string_view text) { return utf8::ToCodePoints(text); }

}  // namespace

// Picks a size, lays the text out and turns the kept lines into quads with atlas coordinates.
// Positions are relative to the pivot with y pointing up, while Fit measures downwards from the
// top of the text block.
TextLayout TextGenerator::Generate(std::string_view utf8, const TextSettings& s, GlyphAtlas& atlas) {
    TextLayout out;
    std::shared_ptr<Font> font = FontOf(s);
    if (!font || utf8.empty()) {
        out.fontSize = s.fontSize;
        return out;
    }
    std::u32string text = Decode(utf8);
    int size = std::max(1, s.fontSize);
    Fit fit;
    // Best fit needs a box with both sides; without one, fontSize is used as it is.
    if (s.bestFit && s.extents.x > 0 && s.extents.y > 0) {
        int lo = std::max(1, s.minSize), hi = std::max(lo, s.maxSize);
        // A size fits when every line shows, inside the box, and no word is cut in two: a word
        // wider than the box is broken between characters, which a smaller size may avoid.
        auto wordsWhole = [](const Fit& f) {
            for (size_t li = 1; li < f.lines.size(); ++li) {
                size_t u = f.lines[li].firstUnit;
                if (u >= f.prepared->units.size() || f.prepared->forcedBreakBefore[u]) continue;
                if (!f.prepared->breakBefore[static_cast<size_t>(f.prepared->units[u].firstChar)]) return false;
            }
            return true;
        };
        auto fits = [&](const Fit& f) {
            return f.keptLines == f.lines.size() && f.height <= s.extents.y + 0.5f && f.width <= s.extents.x + 0.5f &&
                   wordsWhole(f);
        };
        // With Overflow no line is cut while sizes are tried, so fits compares the full height of
        // the text with the box.
        TextSettings strict = s;
        strict.verticalOverflow = VerticalWrapMode::Overflow;
        // A text that fits on one line at the largest size fits at every smaller one (narrower and
        // lower): the search would end there, so take it without shaping the sizes between.
        bool atTop = false;
        if (lo < hi) {
            Fit top = LayoutAt(text, *font, strict, hi);
            if (top.lines.size() <= 1 && fits(top)) {
                fit = std::move(top);
                // Moving lo up to hi also keeps the search loop from running.
                size = lo = hi;
                atTop = true;
            }
        }
        if (!atTop) {
            // The smallest size is the result if nothing larger fits, whether or not it fits
            // itself.
            fit = LayoutAt(text, *font, strict, lo);
            size = lo;
        }
        while (lo < hi) {
            // Rounded up so that the search ends: with lo 10 and hi 11, rounding down would try 10
            // again and again, while 11 either becomes lo or brings hi down to 10.
            int mid = (lo + hi + 1) / 2;
            Fit f = LayoutAt(text, *font, strict, mid);
            if (fits(f)) {
                lo = mid;
                fit = std::move(f);
                size = mid;
            } else {
                hi = mid - 1;
            }
        }
        // The smallest size may still be too large for the box. Only then is the caller's own
        // vertical overflow needed, which can cut lines; a larger size was chosen because
        // everything fitted.
        if (size == std::max(1, s.minSize)) fit = LayoutAt(text, *font, s, size);
    } else {
        fit = LayoutAt(text, *font, s, size);
    }
    out.fontSize = size;
    out.missingGlyphs = fit.prepared->missing;
    out.truncated = fit.keptLines < fit.lines.size();
    out.width = fit.width;
    out.height = fit.height;

    float W = s.extents.x, H = s.extents.y;
    // The alignment value counts through a grid of three columns and three rows: 4 gives column 1
    // and row 1, so 0.5 for both, the centre.
    float alignX = static_cast<float>(static_cast<int>(s.alignment) % 3) * 0.5f;
    float alignY = static_cast<float>(static_cast<int>(s.alignment) / 3) * 0.5f;
    float left = -s.pivot.x * W;
    float top = (1 - s.pivot.y) * H;
    // For a box of 200 by 100 with the pivot in its middle, left is -100 and top is 50. A block 40
    // high, centred, starts at 50 - 60 * 0.5 = 20.
    float blockTop = top - (H - fit.height) * alignY;
    const Metrics& m = fit.prepared->metrics;
    float step = m.lineHeight * s.lineSpacing;

    // Adding a glyph may clear the atlas, which leaves the quads made before it with coordinates
    // of glyphs that are gone. The generation shows this, and all quads are then built once more,
    // with a limit of two passes.
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint64_t generation = atlas.Generation();
        out.quads.clear();
        out.lines.clear();
        float baseline = m.ascender;
        for (size_t li = 0; li < fit.keptLines; ++li) {
            const LineRange& l = fit.lines[li];
            baseline += static_cast<float>(l.blankBefore) * step;
            if (li > 0) baseline += step;
            TextLine line;
            line.firstCharacter = l.firstUnit < fit.prepared->units.size() ? fit.prepared->units[l.firstUnit].firstChar : 0;
            line.width = l.width;
            // Measured downwards from the top of the box: with the numbers above and an ascender
            // of 15 it is (50 - 20) + 15 = 45 for the first line.
            line.baseline = (top - blockTop) + baseline;
            out.lines.push_back(line);
            // Each line starts on a whole pixel relative to the pivot; the advances after it keep
            // their fractions.
            float penX = std::round(left + (W - l.width) * alignX);
            float penY = std::round(blockTop - baseline);
            for (size_t u = l.firstUnit; u < l.endUnit; ++u) {
                const Unit& unit = fit.prepared->units[u];
                for (size_t gi = unit.firstGlyph; gi < unit.endGlyph; ++gi) {
                    const ShapedGlyph& g = fit.prepared->glyphs[gi];
                    // Face id from bit 48, pixel size in bits 32 to 47, glyph number below, so one
                    // atlas holds the same glyph at several sizes.
                    uint64_t key = (static_cast<uint64_t>(g.face->id) << 48) | (static_cast<uint64_t>(size & 0xffff) << 32) | g.glyph;
                    const GlyphAtlas::Entry* e = atlas.Find(key);
                    if (!e) {
                        // The shapes may come from the cache, and the face may have been used at
                        // another size since, so the size is set again before drawing.
                        g.face->SetSize(size);
                        if (FT_Load_Glyph(g.face->face, g.glyph, FT_LOAD_DEFAULT) == 0 &&
                            FT_Render_Glyph(g.face->face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                            FT_GlyphSlot slot = g.face->face->glyph;
                            const FT_Bitmap& bm = slot->bitmap;
                            // Only 8-bit grey bitmaps go into the atlas. A glyph of another kind,
                            // or one that fails to load, gets no quad but still takes up its
                            // advance.
                            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                                e = atlas.Add(key, static_cast<int>(bm.width), static_cast<int>(bm.rows), bm.buffer, bm.pitch,
                                              {static_cast<float>(slot->bitmap_left), static_cast<float>(slot->bitmap_top)});
                            }
                        }
                    }
                    if (e && e->pixels.width > 0 && e->pixels.height > 0) {
                        TextGlyphQuad q;
                        // bearing.y is the height of the bitmap's top above the baseline. With 12
                        // and a bitmap 15 high the quad starts 3 below the baseline.
                        q.min = {penX + g.xOffset + e->bearing.x, penY + g.yOffset + e->bearing.y - e->pixels.height};
                        q.max = {q.min.x + e->pixels.width, q.min.y + e->pixels.height};
                        float aw = static_cast<float>(atlas.Width()), ah = static_cast<float>(atlas.Height());
                        q.uvMin = {e->pixels.x / aw, e->pixels.y / ah};
                        q.uvMax = {(e->pixels.x + e->pixels.width) / aw, (e->pixels.y + e->pixels.height) / ah};
                        q.character = g.cluster;
                        out.quads.push_back(q);
                    }
                    penX += g.advance;
                }
            }
        }
        if (atlas.Generation() == generation) break;  // the atlas was not cleared under us
    }
    return out;
}

float TextGenerator::PreferredWidth(std::string_view utf8, const TextSettings& s) {
    std::shared_ptr<Font> font = FontOf(s);
    if (!font || utf8.empty()) return 0;
    TextSettings open = s;
    // Without wrapping the result is the width of the longest paragraph. It is measured at
    // fontSize even when bestFit is on, and rounded up so that a box of this width does not wrap
    // the text again.
    open.horizontalOverflow = HorizontalWrapMode::Overflow;
    open.verticalOverflow = VerticalWrapMode::Overflow;
    Fit f = LayoutAt(Decode(utf8), *font, open, std::max(1, s.fontSize));
    return std::ceil(f.width);
}

float TextGenerator::PreferredHeight(std::string_view utf8, const TextSettings& s) {
    std::shared_ptr<Font> font = FontOf(s);
    if (!font || utf8.empty()) return 0;
    TextSettings open = s;
    // Horizontal wrapping stays as the caller set it, so extents.x has to hold the final width
    // first: a narrower box gives more lines and a greater height.
    open.verticalOverflow = VerticalWrapMode::Overflow;
    Fit f = LayoutAt(Decode(utf8), *font, open, std::max(1, s.fontSize));
    return std::ceil(f.height);
}

}  // namespace engine::ui
