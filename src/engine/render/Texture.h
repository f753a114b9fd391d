#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/GpuObject.h"
#include "engine/render/Image.h"
#include "engine/scene/RectTransform.h"

namespace engine {
struct ResourceLoader;
}

namespace engine::render {

enum class WrapMode { Clamp, Repeat };
enum class FilterMode { Point, Bilinear, Trilinear };
// RGBA32: colour, 8 bits a channel. Alpha8: one byte a texel read as white with that alpha (glyph
// coverage), a quarter of the memory on both sides.
enum class TextureFormat { RGBA32, Alpha8 };

// A 2D texture from a picture: the CPU copy (with its mip chain when asked) is kept for pixel reads.
class Texture2D {
public:
    Texture2D() = default;
    Texture2D(Image image, bool mipmaps = false);
    // A one-channel texture of that size, all zero, without mips.
    static std::shared_ptr<Texture2D> Alpha8(int width, int height);

    std::string name;
    WrapMode wrap = WrapMode::Clamp;
    FilterMode filter = FilterMode::Bilinear;

    TextureFormat Format() const { return format; }
    int Width() const { return format == TextureFormat::Alpha8 ? alphaWidth : levels.empty() ? 0 : levels[0].Width(); }
    int Height() const { return format == TextureFormat::Alpha8 ? alphaHeight : levels.empty() ? 0 : levels[0].Height(); }
    int MipCount() const { return format == TextureFormat::Alpha8 ? 1 : static_cast<int>(levels.size()); }
    bool HasMipmaps() const { return levels.size() > 1; }
    // The pixel at (x, y) of a mip level, (0, 0) at the bottom left; clamped to the edges.
    Color GetPixel(int x, int y, int mip = 0) const;
    // An RGBA32 level (an Alpha8 texture has none: it throws).
    const Image& Level(int mip) const { return levels.at(mip); }
    // An Alpha8 texture's bytes, Width() a row, rows from the top (empty for RGBA32). Change rows
    // in place and name them with ApplyRows, or call Apply.
    std::vector<uint8_t>& MutableAlpha() { return alpha; }
    const std::vector<uint8_t>& AlphaPixels() const { return alpha; }
    // Replaces the picture (the texture becomes RGBA32); `mipmaps` builds the chain (box filter).
    void SetImage(Image image, bool mipmaps);
    void Apply() {
        changedRows = {};
        gpu.Touch();
    }
    // Level 0's pixels (RGBA32), to change a few rows in place and then name them with ApplyRows.
    Image& MutablePixels() { return levels.at(0); }
    // Rows [first, last] of level 0 (counted from the top) changed: the back end uploads only
    // those (the whole picture when it has mipmaps or was never uploaded at this size).
    void ApplyRows(int first, int last);

    // The rows changed since the last upload; `whole` unless only ApplyRows changed them.
    struct ChangedRows {
        bool whole = true;
        int first = 0, last = -1;
    };
    mutable ChangedRows changedRows;

    // Decodes a PNG or JPEG; nothing and a reason on bad data.
    static std::shared_ptr<Texture2D> Decode(const uint8_t* data, size_t size, bool mipmaps, std::string& error);
    static ResourceLoader MakeLoader();

    mutable GpuSlot gpu;

private:
    TextureFormat format = TextureFormat::RGBA32;
    std::vector<Image> levels;
    std::vector<uint8_t> alpha;
    int alphaWidth = 0, alphaHeight = 0;
};

enum class CubeFace { PositiveX, NegativeX, PositiveY, NegativeY, PositiveZ, NegativeZ };
enum class CubeFormat { RGB24, RGB565 };

// Six square faces, no mips. Faces are set pixel by pixel or from pictures, then applied.
class CubeMap {
public:
    CubeMap(int edge, CubeFormat format);
    // A cube map of six picture files (px, nx, py, ny, pz, nz) decoded later: on the reader of work
    // nothing waits for (BackgroundJobs::QueueUnwaited), or by the first read of its edge or faces if that comes first (which
    // then waits for a decode already under way). The edge is the first face's. A face that does
    // not decode or does not fit the edge is logged as an error under `name` and stays white.
    static std::shared_ptr<CubeMap> FromFiles(std::array<std::string, 6> files, CubeFormat format, std::string name);
    // Off for a session that draws nothing (the player sets it with ParticleSystem::drawnNowhere):
    // no decode is started, and faces are decoded only if something reads them.
    static inline bool decodeAhead = true;

    std::string name;
    int Edge() const {
        Settle();
        return edge;
    }
    CubeFormat Format() const { return format; }
    // Rows from the top, RGB 8 bits (RGB24) or packed 5-6-5 (RGB565, two bytes little-endian).
    void SetFacePixels(CubeFace face, std::vector<uint8_t> pixels);
    // Converts a picture of the cube's edge into the face's format; false when the size differs.
    bool SetFace(CubeFace face, const Image& image, std::string& error);
    const std::vector<uint8_t>& FacePixels(CubeFace face) const {
        Settle();
        return faces[static_cast<int>(face)];
    }
    // Whether the faces are still to be taken from a decode (FromFiles, before the first read).
    bool FacesPending() const { return pending != nullptr; }
    void Apply() { gpu.Touch(); }

    // "*.cubemap.json": { "format": "RGB24", "faces": { "px": "res:..", "nx": .., "py", "ny", "pz", "nz" } }
    // The file and the six pictures' presence are checked at the load; the pictures are decoded
    // as FromFiles says.
    static ResourceLoader MakeLoader();

    mutable GpuSlot gpu;

private:
    struct Pending;
    // Takes the decoded faces in (decoding them here if no worker has started yet).
    void Settle() const {
        if (pending) TakeDecodedFaces();
    }
    void TakeDecodedFaces() const;

    // Filled in from the decode by the first read when the faces come from files.
    mutable int edge;
    CubeFormat format;
    mutable std::array<std::vector<uint8_t>, 6> faces;
    mutable std::shared_ptr<Pending> pending;
};

// A region of a texture with a pivot (normalised inside the region, (0, 0) bottom left).
class Sprite {
public:
    std::shared_ptr<Texture2D> texture;
    Rect rect;                  // pixels, origin bottom left
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec4 border{0};        // left, bottom, right, top in pixels, for sliced drawing
    float pixelsPerUnit = 100;
    std::string name;

    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect, glm::vec2 pivot);
    // uv of the region: x, y (bottom left), width, height.
    glm::vec4 UvRect() const;
    // A whole picture ("*.png", "*.jpg"), pivot in the centre.
    static ResourceLoader MakeLoader();
};

}  // namespace engine::render
