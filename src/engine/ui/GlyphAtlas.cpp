/*
 * Packs glyph bitmaps into one page on shelves, left to right and then upwards, one texel apart.
 * Add returns a known key's entry at once, otherwise opens a new shelf when the current one is
 * full and empties the whole page when no height is left. Entry pointers survive further
 * insertions but not a Clear, which Add may run itself, so holders must watch the generation.
 */
#include "engine/ui/GlyphAtlas.h"

#include <algorithm>
#include <cstring>

namespace engine::ui {

GlyphAtlas& GlyphAtlas::Shared() {
    static GlyphAtlas atlas(2048);
    return atlas;
}

GlyphAtlas::GlyphAtlas(int size) : width(size), height(size), pixels(static_cast<size_t>(size) * static_cast<size_t>(size), 0) {
    // A solid texel at the bottom left for untextured quads drawn with the atlas.
    pixels[0] = 255;
}

const GlyphAtlas::Entry* GlyphAtlas::Find(uint64_t key) const {
    auto it = entries.find(key);
    return it == entries.end() ? nullptr : &it->second;
}

GlyphAtlas::RowSpan GlyphAtlas::TakeChangedRows() {
    RowSpan out = changed;
    changed = {};
    return out;
}

void GlyphAtlas::Clear() {
    entries.clear();
    std::fill(pixels.begin(), pixels.end(), 0);
    pixels[0] = 255;
    shelfX = shelfY = 1;
    shelfHeight = 0;
    changed = {0, height - 1};
    ++version;
    ++generation;
}

const GlyphAtlas::Entry* GlyphAtlas::Add(uint64_t key, int w, int h, const uint8_t* bitmap, int pitch, glm::vec2 bearing) {
    if (const Entry* e = Find(key)) return e;
    constexpr int pad = 1;
    // Tested before anything is cleared, so an oversized glyph doesn't cost the others their
    // place. A 2048 page takes widths up to 2046.
    if (w + 2 * pad > width || h + 2 * pad > height) return nullptr;
    if (shelfX + w + pad > width) {
        shelfX = 1;
        shelfY += shelfHeight + pad;
        shelfHeight = 0;
    }
    if (shelfY + h + pad > height) {
        Clear();
    }
    int x = shelfX, y = shelfY;
    // Bitmaps come top row first; the page keeps the bottom row first.
    for (int row = 0; row < h; ++row) {
        const uint8_t* src = bitmap + static_cast<ptrdiff_t>(row) * pitch;
        // With y = 1 and h = 3, source row 0 lands in page row 3 and row 2 in page row 1.
        uint8_t* dst = pixels.data() + static_cast<size_t>(y + h - 1 - row) * static_cast<size_t>(width) + static_cast<size_t>(x);
        std::memcpy(dst, src, static_cast<size_t>(w));
    }
    shelfX += w + pad;
    shelfHeight = std::max(shelfHeight, h);
    // An empty span has first = 0, so min alone would stretch it down to row 0.
    changed.first = changed.last < changed.first ? y : std::min(changed.first, y);
    changed.last = std::max(changed.last, y + h - 1);
    ++version;
    Entry e;
    e.pixels = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
    e.bearing = bearing;
    return &entries.emplace(key, e).first->second;
}

}  // namespace engine::ui
