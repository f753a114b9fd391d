/*
 * Turns a rendered Sound into the complete bytes of a WAV or Ogg Vorbis file, held in memory for
 * the caller to write. The WAV path works out its chunk sizes first and then appends the chunks in
 * file order, so nothing is patched afterwards. The Ogg path feeds blocks of frames through the
 * Vorbis encoder, whose packets go into an Ogg stream that hands back pages. Both read samples as
 * interleaved frames and carry the loop flag along, as a sampler chunk in WAV and as a comment tag
 * in Ogg.
 */
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "sounds/SoundSynth.h"

namespace assetgen::sounds {

namespace {
// Low byte first, as RIFF requires, whatever the host's byte order: 0x12345678 is stored as 78 56
// 34 12.
void Put32(std::vector<unsigned char>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void Put16(std::vector<unsigned char>& b, uint16_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void PutTag(std::vector<unsigned char>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(tag[i]));
}
}  // namespace

std::vector<unsigned char> EncodeWav(const Sound& sound) {
    std::vector<unsigned char> b;
    const uint32_t dataBytes = static_cast<uint32_t>(sound.samples.size() * 2);
    // Loops carry a sampler chunk with one loop over the whole sound.
    const uint32_t smplBytes = sound.loop ? 8 + 36 + 24 : 0;
    PutTag(b, "RIFF");
    // The RIFF size leaves out its own tag and size field. The 36 is 4 for "WAVE", 24 for the fmt
    // chunk and 8 for the data header, so 100 unlooped mono samples give 236.
    Put32(b, 36 + dataBytes + smplBytes);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, static_cast<uint16_t>(sound.channels));
    Put32(b, static_cast<uint32_t>(sound.rate));
    Put32(b, static_cast<uint32_t>(sound.rate * sound.channels * 2));
    Put16(b, static_cast<uint16_t>(sound.channels * 2));
    Put16(b, 16);
    PutTag(b, "data");
    Put32(b, dataBytes);
    for (float s : sound.samples) {
        // Clamping must come before the conversion: 1.1 would scale to 36044 and wrap to a
        // negative 16-bit value, heard as a click.
        long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        Put16(b, static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    if (sound.loop) {
        // Loop points count frames, not samples, so a stereo sound has half as many as its sample
        // count.
        const uint32_t frames = static_cast<uint32_t>(sound.samples.size() / static_cast<size_t>(sound.channels));
        PutTag(b, "smpl");
        Put32(b, 36 + 24);
        Put32(b, 0);                                          // manufacturer
        Put32(b, 0);                                          // product
        // Integer division drops the fraction: 44100 Hz gives 22675.
        Put32(b, static_cast<uint32_t>(1000000000u / static_cast<uint32_t>(sound.rate)));  // ns per sample
        Put32(b, 60);                                         // MIDI unity note
        Put32(b, 0);                                          // pitch fraction
        Put32(b, 0);                                          // SMPTE format
        Put32(b, 0);                                          // SMPTE offset
        Put32(b, 1);                                          // one loop
        Put32(b, 0);                                          // no extra data
        Put32(b, 0);                                          // loop id
        Put32(b, 0);                                          // forward
        Put32(b, 0);                                          // start frame
        Put32(b, frames - 1);                                 // end frame (inclusive)
        Put32(b, 0);                                          // fraction
        Put32(b, 0);                                          // play forever
    }
    return b;
}

// Appends to out without clearing it, and leaves it untouched when the encoder refuses the
// settings.
bool EncodeOgg(const Sound& sound, std::vector<unsigned char>& out, std::string& error) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, sound.channels, sound.rate, 0.5f) != 0) {
        vorbis_info_clear(&vi);
        error = "the Vorbis encoder does not take this rate and channel count";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "assetgen");
    if (sound.loop) vorbis_comment_add_tag(&vc, "LOOP", "1");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x56475231);  // a fixed serial keeps the output the same from run to run
    ogg_packet header, comments, codebooks;
    // Vorbis needs these three packets first and in this order. The flush below then forces them
    // out, so that audio starts on a fresh page.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // A page only points into the stream's own buffers, so its bytes are copied before the next
    // libogg call.
    auto writePage = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    while (ogg_stream_flush(&os, &page)) writePage();

    const size_t frames = sound.samples.size() / static_cast<size_t>(sound.channels);
    size_t pos = 0;
    bool done = false;
    while (!done) {
        const size_t n = std::min<size_t>(4096, frames - pos);
        if (n == 0) {
            // Writing zero frames marks the end of the input, which lets the encoder release its
            // last blocks and flag the final packet.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            // The encoder wants one array per channel, so the interleaved samples are split here.
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < sound.channels; ++c)
                    buffer[c][i] = sound.samples[(pos + i) * static_cast<size_t>(sound.channels) + static_cast<size_t>(c)];
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            pos += n;
        }
        // Blocks overlap, so one write may yield no block or several; drain them all before
        // writing more.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                // Gives a page only once enough data has gathered, so packets may wait here over
                // several rounds.
                while (ogg_stream_pageout(&os, &page)) {
                    writePage();
                    if (ogg_page_eos(&page)) done = true;
                }
            }
        }
        // If no end page came out after the last input, push out what is left and stop, or the
        // loop would go on forever.
        if (n == 0 && !done) {
            while (ogg_stream_flush(&os, &page)) writePage();
            done = true;
        }
    }
    // Torn down in reverse order of setup, as the encoder state refers to vi until it is cleared.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

}  // namespace assetgen::sounds
