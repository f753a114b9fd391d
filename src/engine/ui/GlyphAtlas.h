#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/scene/RectTransform.h"

namespace engine::ui {

// The shared dynamic atlas of rendered glyphs: one 8-bit coverage page, filled row by row as
// texts need glyphs. When it is full it is cleared and the generation moves on; texts then lay
// themselves out again. The renderer uploads the pixels when the version changed.
class GlyphAtlas {
public:
    static GlyphAtlas& Shared();

    struct Entry {
        Rect pixels;           // in the page, origin bottom left
        glm::vec2 bearing{0};  // left and top of the bitmap from the pen position on the baseline
    };

    int Width() const { return width; }
    int Height() const { return height; }
    // Row 0 is the bottom row.
    const std::vector<uint8_t>& Pixels() const { return pixels; }
    uint64_t Version() const { return version; }        // pixels changed
    // The page rows (bottom row 0) changed since the last call, for an upload of those alone;
    // every row after a clear. first > last when none did.
    struct RowSpan {
        int first = 0, last = -1;
    };
    RowSpan TakeChangedRows();
    uint64_t Generation() const { return generation; }  // entries were dropped

    const Entry* Find(uint64_t key) const;
    // Copies a top-down bitmap in; nothing when it cannot fit even in an empty page.
    const Entry* Add(uint64_t key, int w, int h, const uint8_t* bitmap, int pitch, glm::vec2 bearing);
    void Clear();

    explicit GlyphAtlas(int size = 1024);

private:
    int width, height;
    std::vector<uint8_t> pixels;
    std::unordered_map<uint64_t, Entry> entries;
    int shelfX = 1, shelfY = 1, shelfHeight = 0;
    uint64_t version = 1, generation = 1;
    RowSpan changed{0, 0};  // the solid texel
};

}  // namespace engine::ui
