#pragma once

#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class AudioClip;
}

namespace engine::audio {

// What one voice plays with, recomputed every frame from its source, the mixer and the listener.
struct VoiceParams {
    float gain = 1;   // source volume x mixer groups x distance roll-off (listener volume apart)
    float pitch = 1;  // playback rate; 0 holds the position
    bool loop = false;
    // Listener-relative position in the engine's axes (+x right, +y up, +z ahead); zero for 2D.
    glm::vec3 position{0};
};

// An output device: a fixed set of voices that play clips. The OpenAL device plays them; the null
// device plays nothing but moves every voice's time on as if it did.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual std::string Name() const = 0;
    virtual int VoiceCount() const = 0;

    virtual void Start(int voice, std::shared_ptr<const AudioClip> clip, double offsetSeconds,
                       const VoiceParams& params) = 0;
    virtual void Stop(int voice) = 0;
    virtual void SetPaused(int voice, bool paused) = 0;
    virtual void Set(int voice, const VoiceParams& params) = 0;
    // Started and not yet at its end (paused voices count).
    virtual bool Active(int voice) const = 0;
    virtual double Time(int voice) const = 0;  // seconds into the clip
    virtual void Seek(int voice, double seconds) = 0;
    virtual void SetListenerGain(float gain) = 0;
    // Called once a frame with the real seconds that passed: moves time on, refills streams.
    virtual void Advance(double seconds) = 0;
    // Devices that render into memory report the peak of their last output (0..1); others -1.
    virtual float LastOutputPeak() const { return -1; }
    // Devices that render into memory append what they render (interleaved 16-bit stereo at
    // CaptureRate) to `sink` until it is set to nothing; others ignore it. Recording a run's mix.
    virtual void SetCapture(std::vector<int16_t>* /*sink*/) {}
    virtual int CaptureRate() const { return 0; }
};

std::unique_ptr<AudioBackend> MakeNullBackend(int voices);
// The system's default output, or with `loopback` a device that renders into memory as time is
// advanced (tests, benchmarks). Nothing, with `error` set, when it cannot open.
std::unique_ptr<AudioBackend> MakeOpenAlBackend(bool loopback, int voices, std::string& error);

}  // namespace engine::audio
