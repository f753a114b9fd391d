// Pictures from outside: whatever the bytes hold, decoding ends with pixels or a reason, and a
// picture beyond the limits is refused from its header.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/render/Image.h"
#include "engine/render/ImageDecode.h"

namespace engine::render {

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t PngCrc(const uint8_t* p, size_t n) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

void PutBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A real PNG whose header claims another size; the header's checksum is made right again so only
// the size is wrong.
Bytes PngClaiming(uint32_t w, uint32_t h) {
    Bytes png = Image(8, 8, Color(1, 0, 0)).EncodePng();
    // Signature (8), then the IHDR chunk: length (4), "IHDR" (4), width, height, ...
    PutBe32(png.data() + 16, w);
    PutBe32(png.data() + 20, h);
    PutBe32(png.data() + 29, PngCrc(png.data() + 12, 17));
    return png;
}

Bytes JpegClaiming(uint16_t w, uint16_t h) {
    Bytes jpg = Image(8, 8, Color(0, 1, 0)).EncodeJpeg(90);
    for (size_t i = 2; i + 9 < jpg.size(); ++i) {
        if (jpg[i] == 0xff && (jpg[i + 1] == 0xc0 || jpg[i + 1] == 0xc2)) {
            // Marker, length (2), precision (1), height (2), width (2).
            jpg[i + 5] = static_cast<uint8_t>(h >> 8);
            jpg[i + 6] = static_cast<uint8_t>(h);
            jpg[i + 7] = static_cast<uint8_t>(w >> 8);
            jpg[i + 8] = static_cast<uint8_t>(w);
            break;
        }
    }
    return jpg;
}

}  // namespace

TEST(ImageDecode, HostileBytesGiveAReasonAndLeaveThePictureAlone) {
    Bytes png = Image(8, 8, Color::White()).EncodePng();
    Bytes jpg = Image(8, 8, Color::White()).EncodeJpeg(90);
    Bytes zeroWidthPng = PngClaiming(0, 8);
    // A Huffman table that declares more codes than a table can hold (272 of 256).
    Bytes hugeHuffman = {0xff, 0xd8, 0xff, 0xc4, 0x00, 0x13, 0x00};
    for (int i = 0; i < 16; ++i) hugeHuffman.push_back(0x11);
    Bytes pngNoData(png.begin(), png.begin() + 33);  // signature and header only
    Bytes pngCutInData(png.begin(), png.begin() + static_cast<long>(png.size() - 20));
    Bytes jpgHeaderOnly(jpg.begin(), jpg.begin() + 4);
    Bytes badPngCrc = png;
    badPngCrc[29] ^= 0xff;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"a Huffman table with too many codes", hugeHuffman, "JPEG"},
        {"a PNG of width 0", zeroWidthPng, "PNG"},
        {"a PNG without image data", pngNoData, "PNG"},
        {"a PNG cut inside its data", pngCutInData, "PNG"},
        {"a PNG header with a wrong checksum", badPngCrc, "PNG"},
        {"a JPEG that stops after its first marker", jpgHeaderOnly, "JPEG"},
        {"a PNG claiming 100000x100000", PngClaiming(100000, 100000), "4096"},
        {"a PNG claiming 50000 rows", PngClaiming(1, 50000), "4096"},
        {"a PNG claiming 2^31 rows", PngClaiming(1, 0x7fffffffu), "PNG"},
        {"a JPEG claiming 60000x60000", JpegClaiming(60000, 60000), "4096"},
        {"a JPEG claiming 5000x1", JpegClaiming(5000, 1), "4096"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, "not a PNG or JPEG"},
        {"a lone PNG signature", Bytes(png.begin(), png.begin() + 8), "PNG"},
    };
    for (const auto& c : cases) {
        Image untouched(2, 2, Color::White());
        std::string why;
        EXPECT_FALSE(untouched.Decode(c.bytes.data(), c.bytes.size(), why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(untouched.Width(), 2) << c.what;
    }
}

TEST(ImageDecode, LimitsAreTheCallersAndPixelsComeOutRgba) {
    Image source(300, 20, Color(0, 0, 1));
    source.SetPixel(299, 19, Color(1, 0, 0, 0.5f));
    Bytes png = source.EncodePng();
    DecodedPicture out;
    std::string why;
    EXPECT_FALSE(DecodePicture(png.data(), png.size(), {256, 256}, out, why));
    EXPECT_NE(why.find("300x20"), std::string::npos) << why;
    EXPECT_TRUE(out.rgba.empty());
    ASSERT_TRUE(DecodePicture(png.data(), png.size(), {300, 20}, out, why)) << why;
    EXPECT_EQ(out.width, 300);
    EXPECT_EQ(out.height, 20);
    EXPECT_EQ(out.rgba, source.Pixels());

    // Grey JPEGs come out as opaque RGBA too.
    Image grey(4, 4, Color(0.5f, 0.5f, 0.5f));
    Bytes jpg = grey.EncodeJpeg(100);
    ASSERT_TRUE(DecodePicture(jpg.data(), jpg.size(), {}, out, why)) << why;
    ASSERT_EQ(out.rgba.size(), 4u * 4 * 4);
    EXPECT_NEAR(out.rgba[0], 128, 3);
    EXPECT_EQ(out.rgba[3], 255);
}

}  // namespace engine::render
