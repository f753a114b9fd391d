/*
 * Builds audio clips from raw samples, WAV files or Ogg Vorbis files, and opens readers that hand
 * out their 16-bit frames. WAV data becomes samples at once; an Ogg stream is checked first, then
 * either decoded whole or kept encoded, and the presence of encoded bytes decides which reader a
 * clip gets. VorbisStream decodes for both Ogg paths, pulling bytes from memory through callbacks.
 * Bad file data gives a null clip and an error text that starts with the clip's name and a colon,
 * a prefix the resource loader relies on when it puts the file path there instead.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cstring>

#include <vorbis/vorbisfile.h>

namespace engine {

namespace {

// Little-endian, whatever the host's byte order. The top byte is widened before its shift, since
// 0x80 << 24 does not fit a signed int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

class MemoryReader : public AudioClipReader {
public:
    explicit MemoryReader(const AudioClip& clip) : clip(clip) {}
    int64_t Read(int16_t* out, int64_t count) override {
        // With 100 frames and position 90, a request for 64 copies 10 and the next one returns 0.
        int64_t n = std::min(count, clip.Frames() - position);
        if (n <= 0) return 0;
        const size_t ch = static_cast<size_t>(clip.Channels());
        std::memcpy(out, clip.Samples().data() + static_cast<size_t>(position) * ch, static_cast<size_t>(n) * ch * 2);
        position += n;
        return n;
    }
    bool Seek(int64_t frame) override {
        // The frame just past the last is a valid target: the next Read then returns 0.
        if (frame < 0 || frame > clip.Frames()) return false;
        position = frame;
        return true;
    }

private:
    // Borrowed, not owned: the clip must outlive this reader. VorbisReader instead shares
    // ownership of its bytes.
    const AudioClip& clip;
    int64_t position = 0;
};

// libvorbisfile reading from bytes in memory.
struct MemorySource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Stays within 0..size, so the subtraction in SourceRead cannot wrap around.
    size_t position = 0;
};

// Follows fread: copies whole items only and returns their number. With 10 bytes left, a request
// for 5 items of 4 bytes copies 8 bytes and returns 2.
size_t SourceRead(void* into, size_t size, size_t count, void* source) {
    auto* m = static_cast<MemorySource*>(source);
    if (size == 0) return 0;
    const size_t items = std::min(count, (m->size - m->position) / size);
    std::memcpy(into, m->data + m->position, items * size);
    m->position += items * size;
    return items;
}

int SourceSeek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<MemorySource*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->position)
                                                                  : static_cast<ogg_int64_t>(m->size);
    // The base above treats an unknown whence as the end, so it has to be refused before it is
    // used.
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    const ogg_int64_t to = base + offset;
    // Seeking exactly to the end is allowed, because the library does so to learn the stream's
    // length. A refused seek leaves the position as it was.
    if (to < 0 || to > static_cast<ogg_int64_t>(m->size)) return -1;
    m->position = static_cast<size_t>(to);
    return 0;
}

long SourceTell(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->position); }

std::string VorbisError(int code) {
    switch (code) {
        case OV_ENOTVORBIS: return "not an Ogg Vorbis stream";
        case OV_EREAD:
        case OV_EOF: return "the file ends early";
        case OV_EBADHEADER: return "not a valid Vorbis stream (bad header)";
        case OV_EVERSION: return "unsupported Vorbis version";
        case OV_EFAULT: return "out of memory";
        case OV_HOLE: return "the stream has a gap (corrupt page)";
        case OV_EBADLINK: return "a corrupt link in the stream";
        default: return "cannot decode (Vorbis error " + std::to_string(code) + ")";
    }
}

// Clips the game decodes or streams: sample rates a mixer takes, and at most an hour of sound,
// whatever a damaged header claims.
constexpr long kMinRate = 1000;
constexpr long kMaxRate = 192000;
constexpr double kMaxSeconds = 3600.0;

// An open decoder over a shared byte buffer: every link of the stream has one channel count and
// rate the clip can play.
class VorbisStream {
public:
    // The bytes are not copied, so they must stay in place for as long as this object decodes from
    // them.
    VorbisStream(const uint8_t* data, size_t size) {
        source.data = data;
        source.size = size;
        std::memset(&file, 0, sizeof file);
        // No close callback: the decoder does not own the bytes, so clearing it frees only its own
        // state.
        ov_callbacks callbacks{SourceRead, SourceSeek, nullptr, SourceTell};
        // A failed open clears the decoder itself.
        openCode = ov_open_callbacks(&source, &file, nullptr, 0, callbacks);
    }
    ~VorbisStream() {
        if (openCode == 0) ov_clear(&file);
    }
    // The decoder holds the address of the source member, and a copy would also clear the same
    // decoder state twice. Deleting the copy operations rules out moves too.
    VorbisStream(const VorbisStream&) = delete;
    VorbisStream& operator=(const VorbisStream&) = delete;

    // Empty when the stream is fit to play; otherwise why not.
    std::string Check(int& channels, long& rate, int64_t& frames) {
        if (openCode != 0) return VorbisError(openCode);
        const vorbis_info* info = ov_info(&file, 0);
        if (!info) return "not a valid Vorbis stream";
        // Both are written before they are checked, so after a failure they may hold refused
        // values; frames is set only on success.
        channels = info->channels;
        rate = info->rate;
        if (channels < 1 || channels > 2) return "unsupported channel count " + std::to_string(channels) + " (1 or 2)";
        if (rate < kMinRate || rate > kMaxRate) return "unsupported sample rate " + std::to_string(rate);
        // A chained file can change format from link to link, but a clip has one channel count and
        // rate. Link 0 is the reference, so the comparison starts at 1.
        for (int link = 1; link < ov_streams(&file); ++link) {
            const vorbis_info* other = ov_info(&file, link);
            if (!other || other->channels != channels || other->rate != rate)
                return "the stream's links differ in channels or sample rate";
        }
        // Link -1 asks for the total over all links; an error comes back negative and is refused
        // with the empty stream.
        const ogg_int64_t total = ov_pcm_total(&file, -1);
        if (total <= 0) return "the stream holds no sound";
        if (static_cast<double>(total) / rate > kMaxSeconds) return "the stream claims more than an hour of sound";
        frames = total;
        return {};
    }

    // Up to `count` frames; fewer only at the end of the stream or on corrupt data.
    int64_t Read(int16_t* out, int64_t count, int channels) {
        int64_t done = 0;
        while (done < count) {
            // Capped at 65536 bytes, which keeps the cast to int in range. For 48000 stereo
            // frames, 192000 bytes are wanted and the first call asks for 65536. ov_read may
            // return far less than asked, hence the loop.
            const int64_t wantBytes = std::min<int64_t>((count - done) * channels * 2, 1 << 16);
            int link = 0;
            long got = ov_read(&file, reinterpret_cast<char*>(out + done * channels), static_cast<int>(wantBytes),
                               0, 2, 1, &link);
            if (got == OV_HOLE) continue;  // a lost page: decoding carries on after it
            if (got <= 0) {
                // Zero marks a plain end of stream and a negative value a decoding error; FromOgg
                // adds a reason to its message only for the latter.
                lastError = got;
                break;
            }
            // Bytes to frames: 4096 bytes of stereo are 1024 frames.
            done += got / (2 * channels);
        }
        return done;
    }

    bool Seek(int64_t frame) { return openCode == 0 && ov_pcm_seek(&file, frame) == 0; }
    long LastError() const { return lastError; }
    OggVorbis_File* File() { return &file; }

private:
    MemorySource source;
    OggVorbis_File file;
    int openCode = -1;
    long lastError = 0;
};

// Decodes a streamed clip piece by piece. Each reader opens its own decoder, so readers of one
// clip keep separate positions while sharing the encoded bytes.
class VorbisReader : public AudioClipReader {
public:
    VorbisReader(std::shared_ptr<const std::vector<uint8_t>> bytes, int channels)
        : bytes(std::move(bytes)), channels(channels), stream(this->bytes->data(), this->bytes->size()) {
        int c = 0;
        long rate = 0;
        int64_t frames = 0;
        // When the check fails or the channel count differs from the clip's, the reader stays but
        // gives no frames and refuses seeks. Matching channels matter because Read sizes the
        // caller's buffer by them.
        usable = stream.Check(c, rate, frames).empty() && c == channels;
    }
    int64_t Read(int16_t* out, int64_t count) override { return usable ? stream.Read(out, count, channels) : 0; }
    bool Seek(int64_t frame) override { return usable && frame >= 0 && stream.Seek(frame); }

private:
    // Must be declared before stream: members are built in this order and destroyed in reverse, so
    // the bytes exist before the decoder opens and outlast it.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    int channels;
    VorbisStream stream;
    bool usable = false;
};

}  // namespace

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int channels, int frequency,
                                                  std::vector<int16_t> samples) {
    if (channels < 1 || channels > 2 || frequency <= 0) return nullptr;
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->channels = channels;
    clip->frequency = frequency;
    // A trailing partial frame is dropped: 5 stereo samples make 2 frames, and the resize below
    // keeps 4 samples.
    clip->frames = static_cast<int64_t>(samples.size()) / channels;
    samples.resize(static_cast<size_t>(clip->frames * channels));
    clip->samples = std::move(samples);
    return clip;
}

// Walks the chunks in file order, skipping unknown ones, and converts the sound once the walk
// ends.
std::shared_ptr<AudioClip> AudioClip::FromWav(std::string name, std::span<const uint8_t> b, std::string& error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AudioClip> {
        error = name + ": " + why;
        return nullptr;
    };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return fail("not a WAV file (no RIFF/WAVE header)");
    size_t pos = 12;
    bool haveFormat = false, haveData = false, loops = false;
    int channels = 0, rate = 0, bits = 0;
    std::span<const uint8_t> data;
    while (pos + 8 <= b.size()) {
        const uint8_t* chunk = b.data() + pos;
        const uint32_t size = U32(chunk + 4);
        const size_t body = pos + 8;
        // Compared by subtraction, as body never exceeds the file size here, so a huge claimed
        // size cannot overflow a sum.
        if (size > b.size() - body) {
            if (haveData) break;  // trailing metadata cut short: the sound itself is whole
            return fail("truncated: a chunk runs past the end of the file");
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return fail("the format chunk is too short");
            const uint8_t* f = b.data() + body;
            uint16_t format = U16(f);
            channels = U16(f + 2);
            // A value too large for int turns negative and fails the range check below.
            rate = static_cast<int>(U32(f + 4));
            bits = U16(f + 14);
            if (format == 0xFFFE && size >= 40) format = U16(f + 24);  // extensible: the sub-format's tag
            if (format != 1) return fail("unsupported encoding " + std::to_string(format) + " (only PCM)");
            if (bits != 8 && bits != 16) return fail("unsupported sample size of " + std::to_string(bits) + " bits (8 or 16)");
            if (channels < 1 || channels > 2) return fail("unsupported channel count " + std::to_string(channels) + " (1 or 2)");
            if (rate < 1000 || rate > 192000) return fail("unsupported sample rate " + std::to_string(rate));
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return fail("the data chunk comes before the format chunk");
            data = b.subspan(body, size);
            haveData = true;
        } else if (std::memcmp(chunk, "smpl", 4) == 0 && size >= 36) {
            // Offset 28 holds the number of sample loops; their positions are not read, only
            // whether there are any.
            loops = U32(b.data() + body + 28) > 0;
        }
        // Chunks are padded to an even length: a body of 5 bytes takes up 6.
        pos = body + size + (size & 1);
    }
    if (!haveData) return fail(haveFormat ? "truncated: no data chunk" : "truncated: no format chunk");
    const size_t frameBytes = static_cast<size_t>(channels * bits / 8);
    // Dividing before multiplying keeps whole frames only: 10 bytes of 16-bit stereo give 2
    // frames, so 4 samples.
    std::vector<int16_t> samples(data.size() / frameBytes * static_cast<size_t>(channels));
    const uint8_t* d = data.data();
    if (bits == 16) {
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(U16(d + 2 * i));
    } else {
        // 8-bit WAV samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((d[i] - 128) * 256);
    }
    auto clip = FromSamples(name, channels, rate, std::move(samples));
    if (clip) clip->loopHint = loops;
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromOgg(std::string name, std::vector<uint8_t> bytes, std::string& error,
                                              StreamChoice choice) {
    if (bytes.empty()) {
        error = name + ": empty file";
        return nullptr;
    }
    int channels = 0;
    long rate = 0;
    int64_t length = 0;
    VorbisStream v(bytes.data(), bytes.size());
    if (std::string why = v.Check(channels, rate, length); !why.empty()) {
        error = name + ": " + why;
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->channels = channels;
    clip->frequency = static_cast<int>(rate);
    if (const vorbis_comment* comments = ov_comment(v.File(), 0)) {
        for (int i = 0; i < comments->comments; ++i) {
            // Vorbis comments carry their own lengths, so the text is taken by length, with a
            // negative one read as empty.
            std::string_view c(comments->user_comments[i], static_cast<size_t>(std::max(0, comments->comment_lengths[i])));
            // Only the whole text LOOP=1 or loop=1 counts; LOOP=10 and Loop=1 do not.
            if (c.size() == 6 && (c.substr(0, 5) == "LOOP=" || c.substr(0, 5) == "loop=") && c[5] == '1')
                clip->loopHint = true;
        }
    }
    const bool stream = choice == StreamChoice::Stream ||
                        (choice == StreamChoice::Auto && static_cast<double>(length) / rate > streamAboveSeconds);
    if (stream) {
        clip->frames = length;
        // Moving the vector keeps its buffer at the same address, so the decoder above still
        // points at live bytes until it is destroyed.
        clip->encoded = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        return clip;
    }
    // The declared length is only a claim: the buffer grows with what really decodes, so a header
    // that lies costs nothing before the data bears it out.
    constexpr int64_t kPiece = 1 << 15;
    int64_t done = 0;
    while (done < length) {
        // A length of 70000 frames is read as 32768, 32768 and 4464.
        const int64_t want = std::min(kPiece, length - done);
        clip->samples.resize(static_cast<size_t>((done + want) * channels));
        const int64_t got = v.Read(clip->samples.data() + done * channels, want, channels);
        done += got;
        if (got < want) break;
    }
    // A stream shorter than declared fails the whole load rather than giving a shortened clip.
    if (done < length) {
        error = clip->name + ": the stream ends early" +
                (v.LastError() < 0 ? " (" + VorbisError(static_cast<int>(v.LastError())) + ")" : std::string());
        return nullptr;
    }
    clip->samples.resize(static_cast<size_t>(done * channels));
    clip->frames = done;
    return clip;
}

std::unique_ptr<AudioClipReader> AudioClip::OpenReader() const {
    if (encoded) return std::make_unique<VorbisReader>(encoded, channels);
    return std::make_unique<MemoryReader>(*this);
}

// Decodes nothing, so true does not promise that the clip will load.
bool AudioClip::Exists(std::string_view path) {
    return Resources::IsValidPath(path) && Resources::Find(path, {".wav", ".ogg"}).has_value();
}

ResourceLoader AudioClip::MakeLoader() {
    ResourceLoader loader;
    loader.extensions = {".wav", ".ogg"};
    loader.dataOnly = true;
    // Decoding happens here, so background loads decode on a worker thread.
    loader.read = [](const ResourceFile& file, std::vector<uint8_t>&& bytes, std::string& error) -> std::shared_ptr<void> {
        // Without a slash, rfind gives npos, and adding 1 wraps to 0, which keeps the whole path.
        std::string name = file.path.substr(file.path.rfind('/') + 1);
        std::shared_ptr<AudioClip> clip;
        std::string why;
        // FromOgg takes over the bytes because a streamed clip keeps them; FromWav only reads them
        // and makes its own samples.
        if (file.extension == ".ogg") clip = FromOgg(name, std::move(bytes), why);
        else clip = FromWav(name, bytes, why);
        // Cuts the clip name and its colon from the message and puts the file in front, so "horn:
        // empty file" becomes the file followed by ": empty file".
        if (!clip) error = file.file + ": " + why.substr(why.find(": ") + 2);
        return clip;
    };
    return loader;
}

}  // namespace engine
