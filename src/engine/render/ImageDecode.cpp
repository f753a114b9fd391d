/*
 * Turns PNG or JPEG bytes in memory into 8-bit RGBA rows within the caller's size limits.
 * DecodePicture picks the decoder from the leading bytes. Both decoders read the header and check
 * the dimensions before allocating the pixel buffer, and fill the output only once the whole
 * decode has succeeded. On the JPEG side, library errors jump back into DecodeJpegInto, and
 * DecodeJpeg turns its result into an error text.
 */
#include "engine/render/ImageDecode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace engine::render {

namespace {

// A progressive JPEG is a handful of scans; thousands of them only serve to keep the decoder busy.
constexpr int kMaxJpegScans = 256;
// Working memory libjpeg may take beyond the output rows (coefficient buffers of a progressive file).
constexpr long kMaxJpegWorkingMemory = 256l << 20;

std::string SizeError(int w, int h, const DecodeLimits& limits) {
    return "picture of " + std::to_string(w) + "x" + std::to_string(h) + " is larger than " +
           std::to_string(limits.maxWidth) + "x" + std::to_string(limits.maxHeight);
}

// The limits are inclusive, so a picture exactly as large as the maximum passes.
bool WithinLimits(long w, long h, const DecodeLimits& limits) {
    return w > 0 && h > 0 && w <= limits.maxWidth && h <= limits.maxHeight;
}

// ---- PNG: libpng's simplified reader, which keeps its own error handling off the stack.

bool DecodePng(const uint8_t* data, size_t size, const DecodeLimits& limits, DecodedPicture& out,
               std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng requires a zeroed structure with its version set before reading begins.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = std::string("corrupt PNG picture (") + image.message + ")";
        png_image_free(&image);
        return false;
    }
    if (!WithinLimits(image.width, image.height, limits)) {
        error = SizeError(static_cast<int>(image.width), static_cast<int>(image.height), limits);
        png_image_free(&image);
        return false;
    }
    // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it. It
    // also makes libpng convert palette, grey and 16-bit files to the same four-byte layout.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, and no background is needed because alpha is
    // kept.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = std::string("corrupt PNG picture (") + image.message + ")";
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba = std::move(pixels);
    png_image_free(&image);
    return true;
}

// ---- JPEG: libjpeg-turbo. Its errors leave through longjmp, so the decoding function below keeps
// no object with a destructor of its own: the pixels live in the caller's vector.

struct JpegError {
    // Must stay the first member: the callbacks get a pointer to the manager and cast it back to
    // the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect error_exit to return, so this formats the message while cinfo is still
// intact and then jumps to the setjmp in DecodeJpegInto.
void JpegFail(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    e->manager.format_message(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Replaces the default handler that prints to stderr. Warnings therefore neither print nor stop
// the decode.
void JpegQuiet(j_common_ptr, int) {}

// libjpeg calls this periodically while it works, which allows a decode to be abandoned midway.
// Scan 256 is still accepted; reaching scan 257 ends it through the same jump as a library error.
void JpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxJpegScans) {
        auto* e = reinterpret_cast<JpegError*>(cinfo->err);
        std::snprintf(e->message, sizeof e->message, "more than %d scans", kMaxJpegScans);
        std::longjmp(e->jump, 1);
    }
}

enum class JpegResult { Ok, Corrupt, TooLarge };

JpegResult DecodeJpegInto(const uint8_t* data, size_t size, const DecodeLimits& limits, int& w, int& h,
                          std::vector<uint8_t>& pixels, JpegError& err) {
    jpeg_decompress_struct cinfo;
    jpeg_progress_mgr progress;
    // Zeroing lets the error path call jpeg_destroy_decompress even if creation itself fails.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = JpegFail;
    err.manager.emit_message = JpegQuiet;
    err.message[0] = 0;
    // Has to come before the first libjpeg call that can fail. It returns 0 when set up and 1 when
    // a callback jumps here.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return JpegResult::Corrupt;
    }
    jpeg_create_decompress(&cinfo);
    // The memory manager exists only after jpeg_create_decompress, so the cap cannot be set
    // earlier.
    cinfo.mem->max_memory_to_use = kMaxJpegWorkingMemory;
    progress.progress_monitor = JpegProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (!WithinLimits(cinfo.image_width, cinfo.image_height, limits)) {
        w = static_cast<int>(cinfo.image_width);
        h = static_cast<int>(cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return JpegResult::TooLarge;
    }
    // libjpeg converts YCCK to CMYK but neither of them to RGB, so those files come out as four
    // ink channels and are combined below. The choice must fall between reading the header and
    // starting the decompressor.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    w = static_cast<int>(cinfo.output_width);
    h = static_cast<int>(cinfo.output_height);
    const size_t stride = static_cast<size_t>(w) * 4;
    pixels.resize(stride * static_cast<size_t>(h));
    while (cinfo.output_scanline < cinfo.output_height) {
        // output_scanline advances with each read, so the row address is worked out anew every
        // time.
        JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    if (cmyk) {
        // Adobe writes CMYK inverted: each channel already reads as its complement.
        for (size_t i = 0; i < pixels.size(); i += 4) {
            // With inverted inks, colour times black gives the RGB value: 200 with a black of 128
            // becomes 200 * 128 / 255 = 100. The black byte is read first because its slot then
            // becomes opaque alpha.
            const unsigned k = pixels[i + 3];
            for (int c = 0; c < 3; ++c) pixels[i + c] = static_cast<uint8_t>(pixels[i + c] * k / 255);
            pixels[i + 3] = 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return JpegResult::Ok;
}

bool DecodeJpeg(const uint8_t* data, size_t size, const DecodeLimits& limits, DecodedPicture& out,
                std::string& error) {
    // The message buffer and the vector live in this frame, which the jump does not unwind, so
    // both remain valid and are destroyed normally.
    JpegError err;
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    switch (DecodeJpegInto(data, size, limits, w, h, pixels, err)) {
        case JpegResult::Ok: break;
        case JpegResult::TooLarge: error = SizeError(w, h, limits); return false;
        case JpegResult::Corrupt: error = std::string("corrupt JPEG picture (") + err.message + ")"; return false;
    }
    out.width = w;
    out.height = h;
    out.rgba = std::move(pixels);
    return true;
}

}  // namespace

// The length is tested before the comparison, so short input is simply not a PNG.
bool LooksLikePng(const uint8_t* data, size_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return data && size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

bool LooksLikeJpeg(const uint8_t* data, size_t size) {
    return data && size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

// The content alone decides the format. On failure, out keeps its previous contents and error
// holds the reason.
bool DecodePicture(const uint8_t* data, size_t size, const DecodeLimits& limits, DecodedPicture& out,
                   std::string& error) {
    if (!data || size == 0) {
        error = "empty picture data";
        return false;
    }
    if (LooksLikePng(data, size)) return DecodePng(data, size, limits, out, error);
    if (LooksLikeJpeg(data, size)) return DecodeJpeg(data, size, limits, out, error);
    error = "not a PNG or JPEG picture";
    return false;
}

}  // namespace engine::render
