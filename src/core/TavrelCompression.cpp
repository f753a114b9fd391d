#include "core/TavrelCompression.h"

#include <zstd.h>

#include <memory>
#include <string>

namespace vg {

std::optional<std::vector<uint8_t>> TavrelCompression::Compress(const std::vector<uint8_t>* inBuffer,
                                                                 long long startIndex, long long length) {
    if (!inBuffer) throw std::invalid_argument("compress: no buffer");
    if (startIndex < 0 || length < 0) throw std::invalid_argument("compress: negative start or length");
    auto size = static_cast<unsigned long long>(inBuffer->size());
    if (static_cast<unsigned long long>(startIndex) > size ||
        static_cast<unsigned long long>(length) > size - static_cast<unsigned long long>(startIndex)) {
        throw std::invalid_argument("compress: range past the end of the buffer");
    }
    return Compress(std::span<const uint8_t>(inBuffer->data() + startIndex, static_cast<size_t>(length)));
}

std::optional<std::vector<uint8_t>> TavrelCompression::Compress(std::span<const uint8_t> bytes) {
    size_t bound = ZSTD_compressBound(bytes.size());
    if (ZSTD_isError(bound)) return std::nullopt;
    std::vector<uint8_t> out(bound);
    // Level 20's tables are large: each thread keeps one context and resets it for every frame,
    // which writes the same bytes as a fresh context.
    thread_local std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    if (!context) return std::nullopt;
    // The frame carries its size and a checksum, so a damaged replay is told apart from a good one.
    if (ZSTD_isError(ZSTD_CCtx_reset(context.get(), ZSTD_reset_session_and_parameters)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kLevel)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1))) {
        return std::nullopt;
    }
    size_t written = ZSTD_compress2(context.get(), out.data(), out.size(), bytes.data(), bytes.size());
    if (ZSTD_isError(written)) return std::nullopt;
    out.resize(written);
    return out;
}

std::vector<uint8_t> TavrelCompression::DecompressBytes(std::span<const uint8_t> frame, size_t maxBytes) {
    unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (size == ZSTD_CONTENTSIZE_ERROR) throw CompressionError("decompress: not a Zstandard frame");
    if (size == ZSTD_CONTENTSIZE_UNKNOWN) throw CompressionError("decompress: the frame does not record its size");
    if (size > maxBytes) {
        throw CompressionError("decompress: the frame claims " + std::to_string(size) + " bytes, more than the " +
                               std::to_string(maxBytes) + " allowed");
    }
    std::vector<uint8_t> out(static_cast<size_t>(size));
    size_t got = ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size());
    if (ZSTD_isError(got)) throw CompressionError(std::string("decompress: ") + ZSTD_getErrorName(got));
    if (got != out.size()) throw CompressionError("decompress: the frame holds fewer bytes than it records");
    return out;
}

engine::MemoryStream TavrelCompression::Decompress(std::span<const uint8_t> frame, size_t maxBytes) {
    return engine::MemoryStream(DecompressBytes(frame, maxBytes), false);
}

}  // namespace vg
