#include "world/look/BakedMeshReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "engine/io/MappedFile.h"
#include "engine/render/Mesh.h"
#include "world/look/VertexFilter.h"

namespace vg {

namespace {

using engine::render::Color32;
using engine::render::Mesh;

// `count` 16-bit indices widened; whether each is below `limit`. Kept out of line, where its loop
// vectorises; the lanes' checks are gathered with an or, which does not hold up the next step as a
// running maximum does.
[[gnu::noinline]] bool WidenBelow(uint32_t* __restrict out, const uint16_t* __restrict in, size_t count,
                                  uint32_t limit) {
    uint32_t over = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = in[i];
        out[i] = v;
        over |= v >= limit ? 1u : 0u;
    }
    return over == 0;
}

}  // namespace

BakedMeshReader::BakedMeshReader(const uint8_t* data, size_t size)
    : window(data), windowSize(size), length(int64_t(size)) {}

BakedMeshReader::BakedMeshReader(const engine::ReadOnlyFile& f)
    : file(&f), buffer(new uint8_t[kWindow + 64]), length(f.Size()) {}

const uint8_t* BakedMeshReader::Have(size_t count) {
    if (Windowed() >= count) return window + (position - windowAt);
    if (!file || count > kWindow || length - position < int64_t(count)) return nullptr;
    // Placed at the file's own alignment: a copy out of the page cache into memory a few bytes
    // ahead of it modulo 64 is several times slower on some processors.
    uint8_t* at = buffer.get() + (position & 63);
    engine::ReadPiece piece{at, size_t(std::min<int64_t>(int64_t(kWindow), length - position))};
    const int64_t got = file->ReadAt(position, {&piece, 1});
    window = at;
    windowAt = position;
    windowSize = got < 0 ? 0 : size_t(got);
    return windowSize >= count ? window : nullptr;
}

bool BakedMeshReader::Fill(std::span<engine::ReadPiece> pieces) {
    size_t need = 0;
    for (const engine::ReadPiece& p : pieces) need += p.size;
    if (length - position < int64_t(need)) return false;
    // What the window holds first.
    size_t i = 0, into = 0;
    for (size_t have = Windowed(); i < pieces.size() && have > 0;) {
        const size_t n = std::min(have, pieces[i].size - into);
        if (n > 0) std::memcpy(static_cast<uint8_t*>(pieces[i].data) + into, window + (position - windowAt), n);
        position += int64_t(n);
        need -= n;
        have -= n;
        into += n;
        if (into == pieces[i].size) ++i, into = 0;
    }
    if (need == 0) return true;
    if (!file) return false;
    // The rest, and the window after it, in one read.
    constexpr size_t kMaxPieces = 16;
    engine::ReadPiece list[kMaxPieces + 1];
    size_t n = 0;
    for (; i < pieces.size(); ++i, into = 0) {
        if (pieces[i].size == into) continue;
        if (n == kMaxPieces) return false;
        list[n++] = {static_cast<uint8_t*>(pieces[i].data) + into, pieces[i].size - into};
    }
    const int64_t after = position + int64_t(need);
    uint8_t* at = buffer.get() + (after & 63);
    list[n++] = {at, size_t(std::min<int64_t>(int64_t(kWindow), length - after))};
    const int64_t got = file->ReadAt(position, {list, n});
    if (got < int64_t(need)) return false;
    position = after;
    window = at;
    windowAt = after;
    windowSize = size_t(got - int64_t(need));
    return true;
}

bool BakedMeshReader::ReadU8(uint8_t& value) {
    const uint8_t* p = Have(1);
    if (!p) return false;
    value = *p;
    ++position;
    return true;
}

bool BakedMeshReader::PeekU8(uint8_t& value) {
    const uint8_t* p = Have(1);
    if (!p) return false;
    value = *p;
    return true;
}

bool BakedMeshReader::ReadString(std::string& value) {
    const int64_t start = position;
    uint32_t size = 0;
    for (int shift = 0;; shift += 7) {
        uint8_t b = 0;
        if (shift == 35 || !ReadU8(b) || (shift == 28 && b > 0x0F) || (shift == 28 && (b & 0x08))) {
            position = start;  // over 32 bits, negative, or cut short
            return false;
        }
        size |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    if (length - position < int64_t(size)) {
        position = start;
        return false;
    }
    value.resize(size);
    engine::ReadPiece piece{value.data(), size};
    if (!Fill({&piece, 1})) {
        position = start;
        return false;
    }
    return true;
}

std::shared_ptr<Mesh> BakedMeshReader::ReadMesh(bool markNoLongerReadable) {
    using Info = VertexFilteredMeshInfo;
    static_assert(std::endian::native == std::endian::little, "the cache file's arrays are read as they lie");
    const uint8_t* head = Have(4);
    if (!head) return nullptr;
    uint32_t magic;
    std::memcpy(&magic, head, 4);
    if (magic != Info::kMagic) {
        Info::RefuseEarlierFormats(magic);
        return nullptr;
    }
    position += 4;
    std::string name;
    if (!ReadString(name)) return nullptr;
    head = Have(Info::kCountsBytes);
    if (!head) return nullptr;
    int32_t c, d;
    uint16_t channels;
    engine::render::Bounds bounds;
    std::memcpy(&c, head, 4);
    std::memcpy(&d, head + 4, 4);
    std::memcpy(&channels, head + 8, 2);
    std::memcpy(&bounds.center, head + 10, 12);
    std::memcpy(&bounds.extents, head + 22, 12);
    if (c <= 0 || d <= 0 || d > Info::kMaxVertices || c > Info::kMaxIndices || !Info::ColourChannelsWhole(channels))
        return nullptr;
    position += Info::kCountsBytes;
    const size_t vertices = size_t(d), indexCount = size_t(c);
    const bool colours = channels & VertexChannels::Colors;
    const bool withNormals = channels & VertexChannels::Normals, withUvs = channels & VertexChannels::UVs;
    const size_t length = Info::ArrayBytes(indexCount, vertices, channels);
    // A damaged count is refused before anything is allocated.
    if (Length() - position - 4 < int64_t(length)) return nullptr;

    // Colours are read straight into the mesh's arrays, which are cheap to size first. Indices,
    // positions, normals and uvs are read into the reader's scratch memory; the indices are widened
    // from there, the rest become the mesh's with one block copy each (sizing an array of them
    // first, with zeros twelve bytes at a time, costs more than that copy). A scratch place is
    // four-byte aligned and 40 to 43 bytes past its file offset modulo 64: the copy out of the page
    // cache is several times slower, on some processors, into memory a few bytes past its source
    // modulo 4096 (an array of the mesh that lies so is read through the scratch memory too).
    auto mesh = std::make_shared<Mesh>(std::move(name));
    std::vector<uint32_t> indices(indexCount);
    if (colours) {
        mesh->colors32.resize(vertices);
        mesh->colors2.resize(vertices);
    }
    struct Part {
        size_t size;
        void* array;              // the mesh's, sized, or none: the mesh's is made from the place
        uint8_t* place = nullptr;  // where the part is read, when not straight into the array
    };
    Part parts[] = {{2 * indexCount, nullptr},
                    {12 * vertices, nullptr},
                    {colours ? 4 * vertices : 0, mesh->colors32.data()},
                    {colours ? 4 * vertices : 0, mesh->colors2.data()},
                    {withNormals ? 12 * vertices : 0, nullptr},
                    {withUvs ? 8 * vertices : 0, nullptr}};
    constexpr size_t kParts = std::size(parts);
    size_t total = 0;
    for (const Part& part : parts) total += part.size + 128;  // each part's place
    if (scratchSize < total) {
        scratch.reset(new uint8_t[total + 64]);
        scratchSize = total;
    }
    uint8_t* const base = scratch.get() + ((64 - (reinterpret_cast<uintptr_t>(scratch.get()) & 63)) & 63);
    engine::ReadPiece pieces[kParts + 1];
    int64_t offset = position;
    size_t slot = 0;  // 64-aligned, each place's bytes within 64 of it
    for (size_t k = 0; k < kParts; ++k) {
        Part& part = parts[k];
        const size_t past = size_t(reinterpret_cast<uintptr_t>(part.array) - uint64_t(offset)) & 4095;
        if (!part.array || (past > 0 && past < 64)) {
            part.place = base + slot + (((size_t(offset + 40) & 63) + 3) & ~size_t(3));
            slot += (part.size & ~size_t(63)) + 128;
        }
        pieces[k] = {part.place ? part.place : part.array, part.size};
        offset += int64_t(part.size);
    }
    uint32_t trailer = 0;
    pieces[kParts] = {&trailer, 4};
    if (!Fill(pieces)) return nullptr;
    if (trailer != (static_cast<uint32_t>(length + Info::kCountsBytes) ^ Info::kTrailerMask)) return nullptr;
    for (const Part& part : parts)
        if (part.array && part.place && part.size) std::memcpy(part.array, part.place, part.size);

    // An index past the vertices would read out of bounds when drawn.
    if (!WidenBelow(indices.data(), reinterpret_cast<const uint16_t*>(parts[0].place), indexCount, uint32_t(vertices)))
        return nullptr;
    const auto* positions = reinterpret_cast<const glm::vec3*>(parts[1].place);
    mesh->vertices.assign(positions, positions + vertices);
    if (withNormals) {
        const auto* normals = reinterpret_cast<const glm::vec3*>(parts[4].place);
        mesh->normals.assign(normals, normals + vertices);
    }
    if (withUvs) {
        const auto* uvs = reinterpret_cast<const glm::vec2*>(parts[5].place);
        mesh->uv[0].assign(uvs, uvs + vertices);
    }
    mesh->SetTriangles(std::move(indices), 0);
    mesh->SetBounds(bounds);  // as the bake worked them out
    mesh->MarkChanged();
    if (markNoLongerReadable) mesh->MarkNoLongerReadable();
    return mesh;
}

}  // namespace vg
