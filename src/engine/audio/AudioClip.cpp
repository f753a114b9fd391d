#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cstring>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace engine {

namespace {

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

class MemoryReader : public AudioClipReader {
public:
    explicit MemoryReader(const AudioClip& clip) : clip(clip) {}
    int64_t Read(int16_t* out, int64_t count) override {
        int64_t n = std::min(count, clip.Frames() - position);
        if (n <= 0) return 0;
        const size_t ch = static_cast<size_t>(clip.Channels());
        std::memcpy(out, clip.Samples().data() + static_cast<size_t>(position) * ch, static_cast<size_t>(n) * ch * 2);
        position += n;
        return n;
    }
    bool Seek(int64_t frame) override {
        if (frame < 0 || frame > clip.Frames()) return false;
        position = frame;
        return true;
    }

private:
    const AudioClip& clip;
    int64_t position = 0;
};

struct VorbisCloser {
    void operator()(stb_vorbis* v) const { stb_vorbis_close(v); }
};
using VorbisPtr = std::unique_ptr<stb_vorbis, VorbisCloser>;

class VorbisReader : public AudioClipReader {
public:
    VorbisReader(std::shared_ptr<const std::vector<uint8_t>> bytes, int channels)
        : bytes(std::move(bytes)), channels(channels) {
        int error = 0;
        vorbis.reset(stb_vorbis_open_memory(this->bytes->data(), static_cast<int>(this->bytes->size()), &error, nullptr));
    }
    int64_t Read(int16_t* out, int64_t count) override {
        if (!vorbis) return 0;
        int64_t done = 0;
        while (done < count) {
            int want = static_cast<int>(std::min<int64_t>(count - done, 1 << 16)) * channels;
            int got = stb_vorbis_get_samples_short_interleaved(vorbis.get(), channels, out + done * channels, want);
            if (got <= 0) break;
            done += got;
        }
        return done;
    }
    bool Seek(int64_t frame) override {
        if (!vorbis || frame < 0) return false;
        return stb_vorbis_seek(vorbis.get(), static_cast<unsigned>(frame)) != 0;
    }

private:
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    int channels;
    VorbisPtr vorbis;
};

std::string StbError(int code) {
    switch (code) {
        case VORBIS_missing_capture_pattern:
        case VORBIS_invalid_first_page:
        case VORBIS_invalid_stream_structure_version: return "not an Ogg stream";
        case VORBIS_unexpected_eof: return "the file ends early";
        case VORBIS_invalid_setup:
        case VORBIS_invalid_stream: return "not a valid Vorbis stream";
        case VORBIS_outofmem: return "out of memory";
        default: return "cannot decode (Vorbis error " + std::to_string(code) + ")";
    }
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int channels, int frequency,
                                                  std::vector<int16_t> samples) {
    if (channels < 1 || channels > 2 || frequency <= 0) return nullptr;
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->channels = channels;
    clip->frequency = frequency;
    clip->frames = static_cast<int64_t>(samples.size()) / channels;
    samples.resize(static_cast<size_t>(clip->frames * channels));
    clip->samples = std::move(samples);
    return clip;
}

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
        if (size > b.size() - body) {
            if (haveData) break;  // trailing metadata cut short: the sound itself is whole
            return fail("truncated: a chunk runs past the end of the file");
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return fail("the format chunk is too short");
            const uint8_t* f = b.data() + body;
            uint16_t format = U16(f);
            channels = U16(f + 2);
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
            loops = U32(b.data() + body + 28) > 0;
        }
        pos = body + size + (size & 1);
    }
    if (!haveData) return fail(haveFormat ? "truncated: no data chunk" : "truncated: no format chunk");
    const size_t frameBytes = static_cast<size_t>(channels * bits / 8);
    std::vector<int16_t> samples(data.size() / frameBytes * static_cast<size_t>(channels));
    const uint8_t* d = data.data();
    if (bits == 16) {
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(U16(d + 2 * i));
    } else {
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((d[i] - 128) * 256);
    }
    auto clip = FromSamples(name, channels, rate, std::move(samples));
    if (clip) clip->loopHint = loops;
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromOgg(std::string name, std::vector<uint8_t> bytes, std::string& error,
                                              StreamChoice choice) {
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        error = name + ": too large";
        return nullptr;
    }
    int code = 0;
    VorbisPtr v(stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &code, nullptr));
    if (!v) {
        error = name + ": " + StbError(code);
        return nullptr;
    }
    stb_vorbis_info info = stb_vorbis_get_info(v.get());
    if (info.channels < 1 || info.channels > 2) {
        error = name + ": unsupported channel count " + std::to_string(info.channels) + " (1 or 2)";
        return nullptr;
    }
    const int64_t length = stb_vorbis_stream_length_in_samples(v.get());
    if (length <= 0) {
        error = name + ": " + StbError(stb_vorbis_get_error(v.get()));
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->channels = info.channels;
    clip->frequency = static_cast<int>(info.sample_rate);
    stb_vorbis_comment comments = stb_vorbis_get_comment(v.get());
    for (int i = 0; i < comments.comment_list_length; ++i) {
        std::string_view c = comments.comment_list[i];
        if (c.size() == 6 && (c.substr(0, 5) == "LOOP=" || c.substr(0, 5) == "loop=") && c[5] == '1') clip->loopHint = true;
    }
    const bool stream = choice == StreamChoice::Stream ||
                        (choice == StreamChoice::Auto &&
                         static_cast<double>(length) / info.sample_rate > streamAboveSeconds);
    if (stream) {
        clip->frames = length;
        clip->encoded = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        return clip;
    }
    clip->samples.resize(static_cast<size_t>(length * info.channels));
    int64_t done = 0;
    while (done < length) {
        int want = static_cast<int>(std::min<int64_t>(length - done, 1 << 16)) * info.channels;
        int got = stb_vorbis_get_samples_short_interleaved(v.get(), info.channels,
                                                           clip->samples.data() + done * info.channels, want);
        if (got <= 0) break;
        done += got;
    }
    if (done < length) {
        error = clip->name + ": the stream ends early (" + StbError(stb_vorbis_get_error(v.get())) + ")";
        return nullptr;
    }
    clip->frames = done;
    return clip;
}

std::unique_ptr<AudioClipReader> AudioClip::OpenReader() const {
    if (encoded) return std::make_unique<VorbisReader>(encoded, channels);
    return std::make_unique<MemoryReader>(*this);
}

bool AudioClip::Exists(std::string_view path) {
    return Resources::IsValidPath(path) && Resources::Find(path, {".wav", ".ogg"}).has_value();
}

ResourceLoader AudioClip::MakeLoader() {
    ResourceLoader loader;
    loader.extensions = {".wav", ".ogg"};
    // Decoding happens here, so background loads decode on a worker thread.
    loader.read = [](const ResourceFile& file, std::vector<uint8_t>&& bytes, std::string& error) -> std::shared_ptr<void> {
        std::string name = file.path.substr(file.path.rfind('/') + 1);
        std::shared_ptr<AudioClip> clip;
        std::string why;
        if (file.extension == ".ogg") clip = FromOgg(name, std::move(bytes), why);
        else clip = FromWav(name, bytes, why);
        if (!clip) error = file.file + ": " + why.substr(why.find(": ") + 2);
        return clip;
    };
    return loader;
}

}  // namespace engine
