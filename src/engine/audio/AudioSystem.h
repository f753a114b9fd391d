#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/app/EngineSystem.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioSource.h"

namespace engine::audio {

enum class DeviceChoice {
    Auto,      // the system's output, else the null device
    Loopback,  // OpenAL rendering into memory (tests, benchmarks), else the null device
    Null,      // no output; playback time still moves on
};

struct AudioOptions {
    DeviceChoice device = DeviceChoice::Auto;
    int voices = 64;  // sounds at once
};

// Owns the output device and its voices; sources play through it. Time moves on and finished
// voices are released at the start of a frame (Pump); voices take their sources' volume, pitch
// and position at the end of the frame (EndFrame).
class AudioSystem : public EngineSystem {
public:
    explicit AudioSystem(std::unique_ptr<AudioBackend> backend);
    ~AudioSystem() override;
    // The installed system, or nothing (sources then stay silent and never play).
    static AudioSystem* Instance();

    AudioBackend& Backend() { return *backend; }
    std::string DeviceName() const { return backend->Name(); }

    // A voice for `source`; an empty handle when every voice is busy with a sound that may not be
    // cut (the oldest one-shot gives way otherwise).
    VoiceHandle Play(AudioSource& source, std::shared_ptr<const AudioClip> clip, double offset, bool oneShot,
                     float volumeScale = 1);
    void Stop(VoiceHandle& voice);
    bool Active(const VoiceHandle& voice) const;
    void SetPaused(const VoiceHandle& voice, bool paused);
    double Time(const VoiceHandle& voice) const;
    void Seek(const VoiceHandle& voice, double seconds);

    int PlayingVoices() const;
    // What the voice plays at now: its gain with the listener volume, and its pitch (mixer state).
    float OutputGain(const VoiceHandle& voice) const;
    float OutputPitch(const VoiceHandle& voice) const;

    // Swaps the output device (stopping every voice); Install uses it when a run asks for
    // another device than the one installed.
    void SetBackend(std::unique_ptr<AudioBackend> backend);

    void Pump() override;
    void EndFrame() override;
    void Shutdown() override;

private:
    struct Voice {
        bool used = false;
        uint32_t generation = 0;
        Ref<AudioSource> owner;
        bool oneShot = false;
        float volumeScale = 1;
        uint64_t started = 0;
        const AudioClip* clip = nullptr;  // what it plays (compared, never followed)
        VoiceParams params;
    };
    const Voice* Find(const VoiceHandle& h) const;
    VoiceParams ParamsFor(const AudioSource& source, float volumeScale) const;
    void Release(int index);

    std::unique_ptr<AudioBackend> backend;
    std::vector<Voice> voices;
    uint64_t startCounter = 0;
    bool warnedFull = false;
};

// Starts audio for this engine run: opens the output (falling back to the null device with one
// log line) and adds the audio system. Call after Engine::Init; a second call does nothing.
void Install(const AudioOptions& options = {});

}  // namespace engine::audio
