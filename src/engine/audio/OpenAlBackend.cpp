/*
 * Plays voices through OpenAL, either to the system's output or into memory by loopback. Open
 * makes the device, the context and one source per voice, and has to succeed before voices can be
 * used. Start then takes one of two paths: a streamed clip is decoded piece by piece into a small
 * queue of buffers, while another clip plays from one buffer that its voices share. Advance has to
 * be called regularly: it refills streams, frees voices that have ended, drops buffers of clips
 * that are gone and, in loopback, renders the elapsed time.
 */
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <map>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"

namespace {
// ALSA prints its own lines ("ALSA lib confmisc.c:855: cannot find card '0'") to stderr while
// OpenAL probes a machine without sound; the fall-back to the null device says what matters in
// one line. OpenAL loads ALSA by itself, so the quiet handler goes into the same library, found
// by name; nothing happens where there is no ALSA.
void QuietAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    // The static's initialiser runs once per process, so opening further devices doesn't install
    // the handler again.
    static const bool done = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (!alsa) return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&QuietAlsaHandler);
        return true;  // the library stays loaded, with its handler, for the process
    }();
    (void)done;
}
}  // namespace

namespace engine::audio {

namespace {

// A full queue holds 4 * 8192 = 32768 frames, about 0.74 s at 44.1 kHz and pitch 1; if Advance
// stays away longer than that, a stream runs dry.
constexpr int streamBuffers = 4;
constexpr int64_t streamFrames = 8192;  // per buffer: about 0.19 s at 44.1 kHz
constexpr int loopbackRate = 44100;

ALenum FormatOf(const AudioClip& clip) { return clip.Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

class OpenAlBackend : public AudioBackend {
public:
    // The order matters: OpenAL won't delete a buffer that a source still uses, so voices are
    // stopped first, and a device can be closed only after its context is destroyed. This also
    // cleans up after an Open that failed half way, when either pointer may still be null.
    ~OpenAlBackend() override {
        if (context) {
            for (Voice& v : voices) StopVoice(v);
            for (Voice& v : voices) alDeleteSources(1, &v.source);
            for (auto& [clip, entry] : staticBuffers) alDeleteBuffers(1, &entry.buffer);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
    }

    bool Open(bool useLoopback, int voiceCount, std::string& error) {
        // OpenAL's own warnings stay quiet unless asked for; we log the outcome in one line.
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        loopback = useLoopback;
        if (loopback) {
            // There is no device yet at this point, so the extension and its functions are looked
            // up on the null device.
            if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
                error = "OpenAL has no loopback rendering";
                return false;
            }
            auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
            if (!openLoopback || !render) {
                error = "OpenAL has no loopback rendering";
                return false;
            }
            device = openLoopback(nullptr);
        } else {
            // Has to come before alcOpenDevice, which is where ALSA gets probed and would print.
            SilenceAlsa();
            device = alcOpenDevice(nullptr);
        }
        if (!device) {
            error = "no OpenAL output device could be opened";
            return false;
        }
        std::vector<ALCint> attributes = {ALC_MONO_SOURCES, voiceCount, ALC_STEREO_SOURCES, voiceCount};
        if (loopback) {
            // A loopback device has no hardware to take a format from, so it must be told one.
            // RenderFor sizes its buffer for exactly this one: two channels of 16-bit samples.
            attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                                 ALC_SHORT_SOFT, ALC_FREQUENCY, loopbackRate});
        }
        // The attribute list ends at a zero.
        attributes.push_back(0);
        context = alcCreateContext(device, attributes.data());
        if (!context || !alcMakeContextCurrent(context)) {
            error = "the OpenAL context could not be made";
            return false;
        }
        const ALCchar* deviceName = alcGetString(device, ALC_DEVICE_SPECIFIER);
        name = std::string(loopback ? "OpenAL loopback" : "OpenAL") + (deviceName ? std::string(" (") + deviceName + ")" : "");
        alDistanceModel(AL_NONE);  // roll-off is the engine's, the same on every device
        // Clears any earlier error, so that the check in the loop sees only what alGenSources
        // reports.
        alGetError();
        for (int i = 0; i < voiceCount; ++i) {
            Voice v;
            alGenSources(1, &v.source);
            // Fewer voices than asked for are accepted: if 64 are wanted and the 33rd source
            // fails, the backend runs with 32 and VoiceCount says so.
            if (alGetError() != AL_NO_ERROR) break;
            // Positions count from the listener, so a voice at the origin is at the listener's
            // ear.
            alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(v.source, AL_ROLLOFF_FACTOR, 0);
            voices.push_back(std::move(v));
        }
        if (voices.empty()) {
            error = "OpenAL gave no voices";
            return false;
        }
        return true;
    }

    std::string Name() const override { return name; }
    int VoiceCount() const override { return static_cast<int>(voices.size()); }

    void Start(int index, std::shared_ptr<const AudioClip> clip, double offset, const VoiceParams& params) override {
        Voice& v = voices[static_cast<size_t>(index)];
        // Frees whatever the voice played before; with an empty clip the voice then simply stays
        // inactive.
        StopVoice(v);
        if (!clip || clip->Frames() <= 0) return;
        v.clip = std::move(clip);
        v.params = params;
        v.paused = false;
        v.active = true;
        Apply(v);
        // Held inside the clip, with the last frame as the limit: an offset of 10 s into a 2 s
        // clip at 44100 Hz becomes frame 88199, not 441000.
        const int64_t startFrame = std::clamp<int64_t>(static_cast<int64_t>(offset * v.clip->Frequency()), 0,
                                                       v.clip->Frames() - 1);
        if (v.clip->GetLoadType() == AudioClip::LoadType::Streamed) {
            v.streaming = true;
            v.reader = v.clip->OpenReader();
            v.reader->Seek(startFrame);
            v.readFrame = startFrame;
            v.baseFrame = startFrame;
            v.queuedFrames.clear();
            alGenBuffers(streamBuffers, v.buffers);
            for (ALuint b : v.buffers) {
                // A short clip may end before all four buffers are filled. The unused ones stay
                // off the queue, and StopVoice deletes them with the rest.
                if (!Fill(v, b)) break;
            }
            // Looping on the source would repeat the queued pieces and not the clip; Fill loops a
            // stream by sending its reader back to the start.
            alSourcei(v.source, AL_LOOPING, AL_FALSE);
        } else {
            alSourcei(v.source, AL_BUFFER, static_cast<ALint>(BufferFor(v.clip)));
            alSourcei(v.source, AL_LOOPING, params.loop ? AL_TRUE : AL_FALSE);
            alSourcei(v.source, AL_SAMPLE_OFFSET, static_cast<ALint>(startFrame));
        }
        alSourcePlay(v.source);
    }

    void Stop(int index) override { StopVoice(voices[static_cast<size_t>(index)]); }

    void SetPaused(int index, bool paused) override {
        Voice& v = voices[static_cast<size_t>(index)];
        // An unchanged state must not reach OpenAL: alSourcePlay on a source that is already
        // playing starts it over from the beginning.
        if (!v.active || v.paused == paused) return;
        v.paused = paused;
        if (paused) alSourcePause(v.source);
        else alSourcePlay(v.source);
    }

    void Set(int index, const VoiceParams& params) override {
        Voice& v = voices[static_cast<size_t>(index)];
        if (!v.active) return;
        // Compared before the parameters are overwritten. A stream needs no call for a change of
        // loop, as Fill reads the flag when it reaches the clip's end.
        const bool loopChanged = v.params.loop != params.loop;
        v.params = params;
        Apply(v);
        if (loopChanged && !v.streaming) alSourcei(v.source, AL_LOOPING, params.loop ? AL_TRUE : AL_FALSE);
    }

    bool Active(int index) const override { return voices[static_cast<size_t>(index)].active; }

    double Time(int index) const override {
        const Voice& v = voices[static_cast<size_t>(index)];
        if (!v.active) return 0;
        ALint offset = 0;
        alGetSourcei(v.source, AL_SAMPLE_OFFSET, &offset);
        int64_t frame = offset;
        // The source's offset counts from the oldest queued buffer, so baseFrame turns it into a
        // clip position. With a looping clip of 100000 frames, base 98304 and offset 4096 give
        // 102400, which wraps to frame 2400.
        if (v.streaming) frame = (v.baseFrame + offset) % std::max<int64_t>(1, v.clip->Frames());
        return static_cast<double>(frame) / v.clip->Frequency();
    }

    void Seek(int index, double seconds) override {
        Voice& v = voices[static_cast<size_t>(index)];
        if (!v.active) return;
        // The queued buffers hold sound from the old position, so a stream is started anew at the
        // target. Start clears the voice's clip and pause, which is why both are copied first and
        // the pause is put back afterwards.
        if (v.streaming) {
            auto clip = v.clip;
            VoiceParams params = v.params;
            bool paused = v.paused;
            Start(index, clip, seconds, params);
            if (paused) SetPaused(index, true);
            return;
        }
        const int64_t frame = std::clamp<int64_t>(static_cast<int64_t>(seconds * v.clip->Frequency()), 0, v.clip->Frames() - 1);
        alSourcei(v.source, AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
    }

    void SetListenerGain(float gain) override { alListenerf(AL_GAIN, std::max(0.0f, gain)); }

    void Advance(double seconds) override {
        for (Voice& v : voices) {
            if (!v.active) continue;
            // Comes before the state check: it takes played buffers off the queue, so the count
            // below shows whether there is still sound to play.
            if (v.streaming) Refill(v);
            ALint state = AL_STOPPED;
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            // Pausing a source that has already run dry leaves it stopped in OpenAL, so the
            // voice's own flag is what keeps a paused voice from being restarted or released here.
            if (state == AL_STOPPED && !v.paused) {
                // A starved stream with data left plays on; anything else has ended.
                ALint queued = 0;
                if (v.streaming) alGetSourcei(v.source, AL_BUFFERS_QUEUED, &queued);
                if (queued > 0) alSourcePlay(v.source);
                else StopVoice(v);
            }
        }
        // Runs after ended voices have let go of their clips. A playing voice holds its clip, so a
        // buffer in use is not dropped.
        ReleaseUnusedBuffers();
        if (loopback && seconds > 0) RenderFor(seconds);
    }

    // A real device gives no samples to measure, which -1 tells apart from silence at 0.
    float LastOutputPeak() const override { return loopback ? lastPeak : -1; }
    void SetCapture(std::vector<int16_t>* sink) override { capture = loopback ? sink : nullptr; }
    int CaptureRate() const override { return loopback ? loopbackRate : 0; }

private:
    // The source is made in Open and reused from sound to sound; StopVoice clears the playback
    // state around it.
    struct Voice {
        ALuint source = 0;
        std::shared_ptr<const AudioClip> clip;
        VoiceParams params;
        bool active = false;
        bool paused = false;
        bool streaming = false;
        ALuint buffers[streamBuffers] = {};
        std::unique_ptr<AudioClipReader> reader;
        int64_t readFrame = 0;               // next frame the reader gives
        int64_t baseFrame = 0;               // clip frame at the start of the oldest queued buffer
        std::vector<int64_t> queuedFrames;   // frames in each queued buffer, oldest first
        bool ended = false;                  // the reader has nothing more (not looping)
    };
    struct StaticBuffer {
        // Weak, so that the cached buffer doesn't keep its clip in memory.
        std::weak_ptr<const AudioClip> clip;
        ALuint buffer = 0;
    };

    void Apply(const Voice& v) {
        alSourcef(v.source, AL_GAIN, std::max(0.0f, v.params.gain));
        alSourcef(v.source, AL_PITCH, std::max(0.0f, v.params.pitch));
        // OpenAL's axes are right-handed: ahead is -z.
        alSource3f(v.source, AL_POSITION, v.params.position.x, v.params.position.y, -v.params.position.z);
    }

    ALuint BufferFor(const std::shared_ptr<const AudioClip>& clip) {
        auto it = staticBuffers.find(clip.get());
        // The key is a bare address, which a new clip may get after an old one is freed. The
        // expired check keeps the new clip from playing the old one's sound.
        if (it != staticBuffers.end() && !it->second.clip.expired()) return it->second.buffer;
        if (it != staticBuffers.end()) {
            alDeleteBuffers(1, &it->second.buffer);
            staticBuffers.erase(it);
        }
        StaticBuffer entry;
        entry.clip = clip;
        alGenBuffers(1, &entry.buffer);
        const auto& s = clip->Samples();
        // OpenAL copies the samples here, so the buffer doesn't depend on the clip's memory
        // afterwards.
        alBufferData(entry.buffer, FormatOf(*clip), s.data(), static_cast<ALsizei>(s.size() * sizeof(int16_t)),
                     clip->Frequency());
        staticBuffers[clip.get()] = entry;
        return entry.buffer;
    }

    void ReleaseUnusedBuffers() {
        for (auto it = staticBuffers.begin(); it != staticBuffers.end();) {
            if (it->second.clip.expired()) {
                alDeleteBuffers(1, &it->second.buffer);
                it = staticBuffers.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Decodes the next piece of a stream into `buffer` and queues it; false at the end.
    bool Fill(Voice& v, ALuint buffer) {
        if (v.ended) return false;
        const int ch = v.clip->Channels();
        // One scratch area serves all streams, since alBufferData copies it before the next Fill.
        scratch.resize(static_cast<size_t>(streamFrames * ch));
        int64_t got = 0;
        while (got < streamFrames) {
            // The reader counts frames and scratch counts samples: after 1000 stereo frames,
            // writing goes on at sample 2000.
            int64_t n = v.reader->Read(scratch.data() + got * ch, streamFrames - got);
            if (n > 0) {
                got += n;
                v.readFrame += n;
                continue;
            }
            // A loop wraps inside the buffer, so there is no gap at the seam: for a clip of 10000
            // frames, the second buffer takes the last 1808 frames and then the first 6384.
            if (!v.params.loop || !v.reader->Seek(0)) {
                v.ended = true;
                break;
            }
            v.readFrame = 0;
        }
        // The clip ended exactly at the previous buffer's end, so there is nothing to queue.
        if (got == 0) return false;
        alBufferData(buffer, FormatOf(*v.clip), scratch.data(), static_cast<ALsizei>(got * ch * 2), v.clip->Frequency());
        alSourceQueueBuffers(v.source, 1, &buffer);
        // The true count is noted, as the last buffer of a clip may be shorter than streamFrames.
        v.queuedFrames.push_back(got);
        return true;
    }

    void Refill(Voice& v) {
        ALint processed = 0;
        alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(v.source, 1, &buffer);
            if (!v.queuedFrames.empty()) {
                // The queue's start moves on by the buffer just played, wrapping with the clip:
                // 98304 + 8192 in a clip of 100000 frames gives 6496.
                v.baseFrame = (v.baseFrame + v.queuedFrames.front()) % std::max<int64_t>(1, v.clip->Frames());
                v.queuedFrames.erase(v.queuedFrames.begin());
            }
            // Once the stream has ended this queues nothing, so the queue drains and Advance sees
            // the end.
            Fill(v, buffer);
        }
    }

    void StopVoice(Voice& v) {
        if (!v.source) return;
        // Stop, detach, delete: a playing source refuses a change of buffer, and a buffer still
        // queued can't be deleted.
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);  // also unqueues a stream's buffers
        if (v.streaming) alDeleteBuffers(streamBuffers, v.buffers);
        v.clip.reset();
        v.reader.reset();
        v.queuedFrames.clear();
        v.active = v.paused = v.streaming = v.ended = false;
        v.baseFrame = v.readFrame = 0;
    }

    void RenderFor(double seconds) {
        // The fraction of a frame is carried to the next call. Steps of 1/64 s need 689.0625
        // frames, so 689 are rendered and every sixteenth step gives 690, without drift.
        renderDebt += seconds * loopbackRate;
        auto frames = static_cast<int64_t>(renderDebt);
        renderDebt -= static_cast<double>(frames);
        float peak = 0;
        std::vector<int16_t> out;
        while (frames > 0) {
            // Pieces are half a stream buffer at most, so that the refill below can keep up during
            // a long step.
            const int64_t n = std::min<int64_t>(frames, 4096);
            out.resize(static_cast<size_t>(n * 2));
            render(device, out.data(), static_cast<ALCsizei>(n));
            for (int16_t s : out) peak = std::max(peak, std::abs(static_cast<float>(s)) / 32768.0f);
            if (capture) capture->insert(capture->end(), out.begin(), out.end());
            frames -= n;
            // Streams refill between pieces, as a real device's mixer thread would let them.
            for (Voice& v : voices)
                if (v.active && v.streaming) Refill(v);
        }
        // Covers this call alone; -32768 counts as a peak of 1.
        lastPeak = peak;
    }

    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    std::string name;
    std::vector<Voice> voices;
    std::map<const AudioClip*, StaticBuffer> staticBuffers;
    std::vector<int16_t> scratch;
    double renderDebt = 0;
    float lastPeak = 0;
    // Borrowed, not owned: the vector must live until SetCapture replaces it. RenderFor appends
    // interleaved stereo samples.
    std::vector<int16_t>* capture = nullptr;
};

}  // namespace

std::unique_ptr<AudioBackend> MakeOpenAlBackend(bool loopback, int voices, std::string& error) {
    auto backend = std::make_unique<OpenAlBackend>();
    // On failure the destructor closes what Open had got hold of, and `error` says why.
    if (!backend->Open(loopback, voices, error)) return nullptr;
    return backend;
}

}  // namespace engine::audio
