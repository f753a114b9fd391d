#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/io/Stream.h"

namespace vg {

// A decompression that cannot be done: no recorded size, a size over the caller's cap, or
// corrupt data.
class CompressionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Zstandard compression of replay bodies: one frame at level 20 that records its size and a
// checksum, decompressed whole.
class TavrelCompression {
public:
    static constexpr int kLevel = 20;
    // Replays arrive from other players: a frame may not claim more than this unless the caller
    // allows it.
    static constexpr size_t kDefaultMaxDecompressedBytes = 64u << 20;

    // Bytes [startIndex, startIndex + length) of `inBuffer` as one frame. A missing buffer, a
    // negative start or length, or a range past the end throws std::invalid_argument; a failure
    // inside the compressor gives nothing.
    static std::optional<std::vector<uint8_t>> Compress(const std::vector<uint8_t>* inBuffer, long long startIndex,
                                                        long long length);
    static std::optional<std::vector<uint8_t>> Compress(std::span<const uint8_t> bytes);

    // One frame whose header records its content size, as a readable stream over the bytes.
    // Throws CompressionError for a frame without a recorded size, one that records more than
    // `maxBytes`, or corrupt data; nothing is allocated for a refused size.
    static engine::MemoryStream Decompress(std::span<const uint8_t> frame,
                                           size_t maxBytes = kDefaultMaxDecompressedBytes);
    static std::vector<uint8_t> DecompressBytes(std::span<const uint8_t> frame,
                                                size_t maxBytes = kDefaultMaxDecompressedBytes);
};

}  // namespace vg
