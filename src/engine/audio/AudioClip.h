#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/resources/Resources.h"

namespace engine {

// Reads a clip's samples from a position on: interleaved 16-bit frames. Each playing stream has
// its own; a reader is used by one thread at a time.
class AudioClipReader {
public:
    virtual ~AudioClipReader() = default;
    // Up to `frames` frames into `out` (frames * channels samples); 0 at the end.
    virtual int64_t Read(int16_t* out, int64_t frames) = 0;
    virtual bool Seek(int64_t frame) = 0;
};

// Sound data: WAV (PCM, 8 or 16 bit) or Ogg Vorbis, mono or stereo. Short clips are decoded when
// loaded (on a worker thread for background loads); long Ogg clips (music, ambience) keep their
// compressed bytes and decode as they play.
class AudioClip {
public:
    enum class LoadType { Decompressed, Streamed };
    enum class StreamChoice { Auto, Decode, Stream };
    // Ogg clips longer than this stream when the choice is Auto.
    static constexpr float streamAboveSeconds = 20.0f;

    static ResourceLoader MakeLoader();
    // Whether a clip exists at the resource path (any supported file).
    static bool Exists(std::string_view path);

    // A clip from interleaved 16-bit samples (generated sound, tests).
    static std::shared_ptr<AudioClip> FromSamples(std::string name, int channels, int frequency,
                                                  std::vector<int16_t> samples);
    // Parse errors name the file and what is wrong; nothing is returned then.
    static std::shared_ptr<AudioClip> FromWav(std::string name, std::span<const uint8_t> bytes, std::string& error);
    static std::shared_ptr<AudioClip> FromOgg(std::string name, std::vector<uint8_t> bytes, std::string& error,
                                              StreamChoice choice = StreamChoice::Auto);

    const std::string& Name() const { return name; }
    int Channels() const { return channels; }
    int Frequency() const { return frequency; }
    int64_t Frames() const { return frames; }
    float Length() const { return frequency > 0 ? static_cast<float>(static_cast<double>(frames) / frequency) : 0; }
    LoadType GetLoadType() const { return encoded ? LoadType::Streamed : LoadType::Decompressed; }
    // The file marks the clip as made to loop: a WAV sampler chunk with a loop, or an Ogg comment
    // LOOP=1. Sources still loop only when asked to.
    bool LoopHint() const { return loopHint; }
    // The decoded samples (empty for a streamed clip).
    const std::vector<int16_t>& Samples() const { return samples; }
    std::unique_ptr<AudioClipReader> OpenReader() const;

private:
    std::string name;
    int channels = 1;
    int frequency = 44100;
    int64_t frames = 0;
    bool loopHint = false;
    std::vector<int16_t> samples;
    std::shared_ptr<const std::vector<uint8_t>> encoded;  // Ogg bytes of a streamed clip
};

}  // namespace engine
