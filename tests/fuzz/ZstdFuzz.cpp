// Compressed frames (replays, downloads): refused sizes and corrupt data end in CompressionError.
#include "FuzzSupport.h"
#include "core/TavrelCompression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        vg::TavrelCompression::DecompressBytes(std::span<const uint8_t>(data, size), 1u << 20);
    } catch (const vg::CompressionError&) {
    }
    return 0;
}
