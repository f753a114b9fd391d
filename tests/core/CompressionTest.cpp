/*
 * Generated byte patterns are compressed, decompressed and compared with their source, first
 * whole, then as parts of a larger buffer. The failure tests give bad ranges, damaged frames and
 * oversized claims, and expect std::invalid_argument from Compress and CompressionError from
 * DecompressBytes. zstd is called directly to read the size a frame records and to build a frame
 * without one. The last test compresses from six threads at once and compares each result, after
 * the threads are joined, with frames made beforehand on one thread.
 */
#include <gtest/gtest.h>

#include <zstd.h>

#include <cstring>
#include <numeric>
#include <span>
#include <thread>
#include <vector>

#include "core/TavrelCompression.h"

namespace {
// Byte i depends on i alone, so two calls with the same n give equal buffers and a shorter sample
// is a prefix of a longer one. Byte 10 is 70 ^ 1 = 71.
std::vector<uint8_t> Sample(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 7) ^ (i >> 3));
    return bytes;
}
}  // namespace

TEST(Compression, RoundTripsWholeAndEmptyBuffers) {
    for (size_t n : {size_t(0), size_t(1), size_t(1000), size_t(300000)}) {
        auto bytes = Sample(n);
        auto frame = vg::TavrelCompression::Compress(&bytes, 0, static_cast<long long>(n));
        ASSERT_TRUE(frame) << n;
        EXPECT_EQ(ZSTD_getFrameContentSize(frame->data(), frame->size()), n) << "the frame records its size";
        EXPECT_EQ(vg::TavrelCompression::DecompressBytes(*frame), bytes) << n;
    }
}

TEST(Compression, CompressesOnlyTheRequestedRangeOfALargerBuffer) {
    // A stream's buffer with spare capacity after its 500 written bytes.
    auto buffer = Sample(4096);
    auto frame = vg::TavrelCompression::Compress(&buffer, 0, 500);
    ASSERT_TRUE(frame);
    auto stream = vg::TavrelCompression::Decompress(*frame);
    EXPECT_EQ(stream.Length(), 500);
    auto back = vg::TavrelCompression::DecompressBytes(*frame);
    // The comparison runs over as many bytes as came back; the stream length above is what pins
    // that count to 500.
    EXPECT_TRUE(std::equal(back.begin(), back.end(), buffer.begin()));

    auto middle = vg::TavrelCompression::Compress(&buffer, 1000, 24);
    ASSERT_TRUE(middle);
    EXPECT_EQ(vg::TavrelCompression::DecompressBytes(*middle),
              std::vector<uint8_t>(buffer.begin() + 1000, buffer.begin() + 1024));
}

TEST(Compression, RefusesBadRanges) {
    auto buffer = Sample(100);
    struct Case {
        // {90, 11} ends at 101, one past the buffer, and {101, 0} starts past it although it is
        // empty. In the last pair start + length is 2^63, which overflows a long long, so a range
        // check that simply added the two would not hold.
        long long start, length;
    } cases[] = {{-1, 10}, {0, -1}, {0, 101}, {90, 11}, {101, 0}, {1LL << 62, 1LL << 62}};
    for (auto c : cases) {
        EXPECT_THROW(vg::TavrelCompression::Compress(&buffer, c.start, c.length), std::invalid_argument)
            << c.start << " + " << c.length;
    }
    EXPECT_THROW(vg::TavrelCompression::Compress(nullptr, 0, 0), std::invalid_argument);
    EXPECT_TRUE(vg::TavrelCompression::Compress(&buffer, 100, 0)) << "an empty range at the end is fine";
}

TEST(Compression, CorruptOrUnsizedFramesFailCleanly) {
    auto bytes = Sample(5000);
    auto frame = *vg::TavrelCompression::Compress(&bytes, 0, 5000);

    // Each damaged variant is built from its own copy, so the good frame stays intact for the next
    // one.
    auto flipped = frame;
    flipped[flipped.size() / 2] ^= 0xFF;
    auto truncated = std::vector<uint8_t>(frame.begin(), frame.begin() + frame.size() / 2);
    std::vector<uint8_t> garbage{'n', 'o', 't', ' ', 'z', 's', 't', 'd'};
    std::vector<uint8_t> empty;

    // A frame written by the streaming interface records no size.
    std::vector<uint8_t> unsized(ZSTD_compressBound(bytes.size()) + 64);
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    // The flag has to be cleared before compression starts, because the size belongs to the frame
    // header, which is written first.
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
    ZSTD_outBuffer out{unsized.data(), unsized.size(), 0};
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    // ZSTD_e_end finishes the frame in this single call, since the output has more room than
    // ZSTD_compressBound asks for.
    ZSTD_compressStream2(cctx, &out, &in, ZSTD_e_end);
    ZSTD_freeCCtx(cctx);
    // out.pos counts the bytes written; without the cut, the unused tail would be taken for part
    // of the frame.
    unsized.resize(out.pos);
    ASSERT_EQ(ZSTD_getFrameContentSize(unsized.data(), unsized.size()), ZSTD_CONTENTSIZE_UNKNOWN);

    // The unsized frame is intact zstd data, so its refusal rests on the missing size and not on
    // damage.
    for (const auto* bad : {&flipped, &truncated, &garbage, &empty, &unsized}) {
        EXPECT_THROW(vg::TavrelCompression::DecompressBytes(*bad), vg::CompressionError) << bad->size() << " bytes";
    }
}

TEST(Compression, AFrameClaimingAHugeSizeIsRefusedBeforeAnythingIsAllocated) {
    // A frame header that claims 2^40 bytes of content, followed by nothing.
    std::vector<uint8_t> huge{0x28, 0xB5, 0x2F, 0xFD, 0xE0};  // magic; single segment, 8-byte size
    unsigned long long claim = 1ULL << 40;
    // The size goes in lowest byte first: 2^40 becomes five zero bytes, 0x01, then two zero bytes.
    for (int i = 0; i < 8; ++i) huge.push_back(static_cast<uint8_t>(claim >> (8 * i)));
    ASSERT_EQ(ZSTD_getFrameContentSize(huge.data(), huge.size()), claim);
    EXPECT_THROW(vg::TavrelCompression::DecompressBytes(huge), vg::CompressionError);

    // The caller's cap applies to honest frames too.
    auto bytes = Sample(2000);
    auto honest = *vg::TavrelCompression::Compress(&bytes, 0, 2000);
    // The cap is inclusive: 2000 bytes pass a cap of 2000 and fail one of 1999.
    EXPECT_THROW(vg::TavrelCompression::DecompressBytes(honest, 1999), vg::CompressionError);
    EXPECT_EQ(vg::TavrelCompression::DecompressBytes(honest, 2000).size(), 2000u);
}

// Workers seal replays at the same time as the main thread does: each frame comes out as a lone
// compression writes it (a context reused for the next frame, whichever thread had it last, leaves
// nothing of the previous one behind), and the frame holds no more room than its bytes.
TEST(Compression, FramesWrittenOnSeveralThreadsAtOnceMatchALoneCompression) {
    std::vector<std::vector<uint8_t>> inputs, alone;
    for (size_t n : {size_t(100), size_t(5000), size_t(300000), size_t(70000)}) {
        inputs.push_back(Sample(n));
        inputs.back()[n / 2] = static_cast<uint8_t>(n);  // each input its own
        alone.push_back(*vg::TavrelCompression::Compress(std::span<const uint8_t>(inputs.back())));
        EXPECT_EQ(alone.back().capacity(), alone.back().size());
    }
    // The outer vector gets its full size before any thread starts, and each thread appends only
    // to its own element, so no lock is needed.
    std::vector<std::vector<std::vector<uint8_t>>> got(6);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (size_t i = 0; i < inputs.size(); ++i) {
                    // The offset t makes neighbouring threads work on different inputs at the same
                    // moment.
                    const auto& in = inputs[(i + t) % inputs.size()];
                    // A missing frame becomes an empty vector, which then fails the comparison on
                    // the main thread.
                    got[t].push_back(vg::TavrelCompression::Compress(std::span<const uint8_t>(in)).value_or(std::vector<uint8_t>{}));
                }
        });
    for (auto& th : threads) th.join();
    for (size_t t = 0; t < got.size(); ++t)
        for (size_t k = 0; k < got[t].size(); ++k) {
            // Undoes the rotation: for thread 3, frame 6 the index is (6 % 4 + 3) % 4 = 1.
            size_t i = (k % inputs.size() + t) % inputs.size();
            EXPECT_EQ(got[t][k], alone[i]) << "thread " << t << ", frame " << k;
        }
}
