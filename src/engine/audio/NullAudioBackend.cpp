/*
 * Keeps a clock per voice in place of sound: Start sets it, Advance moves it by the elapsed
 * seconds times the pitch, and Seek or the end of a loop puts it elsewhere. Assigning a fresh
 * Voice frees a slot and drops its hold on the clip. Voice numbers index the vector unchecked, so
 * callers must stay below VoiceCount.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"

namespace engine::audio {

namespace {

// Plays nothing; every voice's position moves on with time and pitch, so code that waits for a
// sound to end behaves the same without a sound card.
class NullAudioBackend : public AudioBackend {
public:
    // A request of zero or less still gives one voice; a negative count would turn into a huge
    // size in the cast.
    explicit NullAudioBackend(int voices) : voices(static_cast<size_t>(std::max(voices, 1))) {}

    std::string Name() const override { return "null"; }
    int VoiceCount() const override { return static_cast<int>(voices.size()); }

    void Start(int voice, std::shared_ptr<const AudioClip> clip, double offset, const VoiceParams& params) override {
        Voice& v = voices[static_cast<size_t>(voice)];
        v = Voice{};
        // The length is taken first, because the move on the next line empties `clip`.
        v.length = clip ? clip->Length() : 0;
        v.clip = std::move(clip);
        v.params = params;
        v.time = std::clamp(offset, 0.0, v.length);
        // An empty or missing clip never becomes active, so the fmod in Advance never divides by
        // zero.
        v.active = v.length > 0;
    }
    void Stop(int voice) override { voices[static_cast<size_t>(voice)] = Voice{}; }
    void SetPaused(int voice, bool paused) override { voices[static_cast<size_t>(voice)].paused = paused; }
    void Set(int voice, const VoiceParams& params) override { voices[static_cast<size_t>(voice)].params = params; }
    bool Active(int voice) const override { return voices[static_cast<size_t>(voice)].active; }
    double Time(int voice) const override { return voices[static_cast<size_t>(voice)].time; }
    void Seek(int voice, double seconds) override {
        Voice& v = voices[static_cast<size_t>(voice)];
        if (v.active) v.time = std::clamp(seconds, 0.0, v.length);
    }
    void SetListenerGain(float) override {}

    void Advance(double seconds) override {
        for (Voice& v : voices) {
            if (!v.active || v.paused) continue;
            v.time += seconds * std::max(0.0f, v.params.pitch);
            if (v.time < v.length) continue;
            if (v.params.loop) {
                // Keeps the overshoot so loops stay in step: a 2 s clip at 1.9 s moved by 0.3 s
                // goes on from 0.2 s.
                v.time = std::fmod(v.time, v.length);
            } else {
                v = Voice{};
            }
        }
    }

private:
    struct Voice {
        std::shared_ptr<const AudioClip> clip;
        VoiceParams params;
        double time = 0;
        double length = 0;
        bool active = false;
        bool paused = false;
    };
    std::vector<Voice> voices;
};

}  // namespace

std::unique_ptr<AudioBackend> MakeNullBackend(int voices) { return std::make_unique<NullAudioBackend>(voices); }

}  // namespace engine::audio
