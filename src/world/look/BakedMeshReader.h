#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace engine {
class ReadOnlyFile;
struct ReadPiece;
}  // namespace engine

namespace engine::render {
class Mesh;
}

namespace vg {

// Reads a baked-mesh cache file in order, from memory or from the file at offsets. Each of a
// record's arrays becomes the mesh's with one block copy. From a file, one read a record brings
// its arrays into the reader's scratch memory together with the bytes after them, so the next
// entry's head is at hand without another read. Reads that find too few bytes fail.
class BakedMeshReader {
public:
    BakedMeshReader(const uint8_t* data, size_t size);
    explicit BakedMeshReader(const engine::ReadOnlyFile& file);
    BakedMeshReader(const BakedMeshReader&) = delete;
    BakedMeshReader& operator=(const BakedMeshReader&) = delete;

    int64_t Position() const { return position; }
    int64_t Length() const { return length; }
    bool AtEnd() const { return position >= length; }

    bool ReadU8(uint8_t& value);
    bool PeekU8(uint8_t& value);
    // A string as BinaryWriter::WriteString writes it (a 7-bit-encoded length, then the bytes).
    bool ReadString(std::string& value);
    // A record read straight into a mesh, as VertexFilteredMeshInfo::Read and TakeMesh give it;
    // null for damage (the position then stands somewhere inside the record). Throws
    // std::runtime_error on a record of an earlier format.
    std::shared_ptr<engine::render::Mesh> ReadMesh(bool markNoLongerReadable);

private:
    static constexpr size_t kWindow = 4096;
    // `count` bytes at the position, read in first when the window lacks them; null when fewer
    // remain. The position does not move.
    const uint8_t* Have(size_t count);
    // Fills the pieces in order from the position and moves past them; false when too few remain.
    bool Fill(std::span<engine::ReadPiece> pieces);
    size_t Windowed() const { return size_t(windowAt + int64_t(windowSize) - position); }

    const engine::ReadOnlyFile* file = nullptr;
    std::unique_ptr<uint8_t[]> buffer;  // a file's window, kWindow bytes at any of 64 alignments
    std::unique_ptr<uint8_t[]> scratch;  // a record's arrays as read, for the largest record so far
    size_t scratchSize = 0;
    const uint8_t* window = nullptr;    // the bytes from windowAt on
    int64_t windowAt = 0;
    size_t windowSize = 0;
    int64_t position = 0;
    int64_t length = 0;
};

}  // namespace vg
