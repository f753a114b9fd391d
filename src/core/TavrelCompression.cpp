#include "core/TavrelCompression.h"

#include <zstd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vg {

namespace {

// Compression contexts not in use. Never freed: a worker may still compress while the process
// exits.
struct IdleContexts {
    std::mutex mutex;
    std::vector<ZSTD_CCtx*> contexts;
};
IdleContexts& Idle() {
    static auto* idle = new IdleContexts;
    return *idle;
}

struct ContextLoan {
    ZSTD_CCtx* context = nullptr;
    ContextLoan() {
        {
            std::lock_guard lock(Idle().mutex);
            if (!Idle().contexts.empty()) {
                context = Idle().contexts.back();
                Idle().contexts.pop_back();
            }
        }
        if (!context) context = ZSTD_createCCtx();
    }
    ~ContextLoan() {
        if (!context) return;
        std::lock_guard lock(Idle().mutex);
        Idle().contexts.push_back(context);
    }
    ContextLoan(const ContextLoan&) = delete;
    ContextLoan& operator=(const ContextLoan&) = delete;
};

}  // namespace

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
    // Level 20's tables are large (megabytes, growing with the longest replay): contexts are
    // kept and reset for every frame, which writes the same bytes as a fresh context. They are
    // lent from one shared set rather than kept per thread, so the process holds as many as ever
    // compressed at the same time (one, in practice) however many workers take a turn.
    ContextLoan loan;
    ZSTD_CCtx* context = loan.context;
    if (!context) return std::nullopt;
    // The frame carries its size and a checksum, so a damaged replay is told apart from a good one.
    if (ZSTD_isError(ZSTD_CCtx_reset(context, ZSTD_reset_session_and_parameters)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, kLevel)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1))) {
        return std::nullopt;
    }
    size_t written = ZSTD_compress2(context, out.data(), out.size(), bytes.data(), bytes.size());
    if (ZSTD_isError(written)) return std::nullopt;
    out.resize(written);
    out.shrink_to_fit();  // the bound is far above what a replay needs; a kept frame holds its own size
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
