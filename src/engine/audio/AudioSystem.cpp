/*
 * Shares a fixed table of voices among all sources and drives the output device through a backend
 * that uses the same indices. Play claims a slot and returns a handle of index and generation; the
 * other calls check that handle through Find and do nothing when it is stale. Pump moves playback
 * on and frees finished voices, then EndFrame recomputes gain, pitch and position from each owner,
 * so field changes made during the frame are heard without further calls. Install picks the
 * backend and registers the system.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <glm/glm.hpp>

#include "engine/app/Engine.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"

namespace engine::audio {

namespace {
AudioSystem* current = nullptr;
}

// The table has one entry for each backend voice, so an index into it is also the backend's voice
// number.
AudioSystem::AudioSystem(std::unique_ptr<AudioBackend> b) : backend(std::move(b)) {
    voices.resize(static_cast<size_t>(backend->VoiceCount()));
    current = this;
}

AudioSystem::~AudioSystem() {
    // Another system may have become current since; it must not be cleared.
    if (current == this) current = nullptr;
}

AudioSystem* AudioSystem::Instance() { return current; }

const AudioSystem::Voice* AudioSystem::Find(const VoiceHandle& h) const {
    if (h.index < 0 || h.index >= static_cast<int>(voices.size())) return nullptr;
    const Voice& v = voices[static_cast<size_t>(h.index)];
    // The generation tells apart two sounds that used the same slot: a handle from generation 3
    // finds nothing once the slot is playing generation 4.
    return v.used && v.generation == h.generation ? &v : nullptr;
}

VoiceParams AudioSystem::ParamsFor(const AudioSource& s, float volumeScale) const {
    VoiceParams p;
    p.pitch = std::max(0.0f, s.pitch);
    p.loop = s.loop;
    // Mute only zeroes the gain; the voice keeps playing, so unmuting picks the sound up further
    // on.
    float gain = s.mute ? 0.0f : std::clamp(s.volume, 0.0f, 1.0f) * std::max(0.0f, volumeScale);
    gain *= AudioMixer::EffectiveVolume(s.output);
    const float blend = std::clamp(s.spatialBlend, 0.0f, 1.0f);
    if (blend > 0) {
        glm::vec3 listenerPos{0};
        glm::quat listenerRot{1, 0, 0, 0};
        if (AudioListener* l = AudioListener::Current()) {
            listenerPos = l->GetTransform().Position();
            listenerRot = l->GetTransform().Rotation();
        }
        const glm::vec3 offset = s.GetTransform().Position() - listenerPos;
        // The floor keeps the division below from dividing by zero when minDistance is 0 and the
        // source sits on the listener.
        const float minD = std::max(0.01f, s.minDistance);
        const float maxD = std::max(minD, s.maxDistance);
        const float d = std::clamp(glm::length(offset), minD, maxD);
        // With minDistance 1 and maxDistance 11, a source 5 away gets 1 / 5 = 0.2, or (11 - 5) /
        // 10 = 0.6 when linear. Equal distances would make the linear divisor 0, so they give full
        // volume.
        const float rolloff = !s.linearRolloff ? minD / d : maxD > minD ? (maxD - d) / (maxD - minD) : 1.0f;
        // Blend fades between no roll-off and all of it: a roll-off of 0.2 at blend 0.5 gives 0.6.
        gain *= 1 + (rolloff - 1) * blend;
        // The offset is turned into the listener's own axes. Below half blend the position keeps
        // its default, though roll-off still applies.
        if (blend >= 0.5f) p.position = glm::inverse(listenerRot) * offset;
    }
    p.gain = gain;
    return p;
}

VoiceHandle AudioSystem::Play(AudioSource& source, std::shared_ptr<const AudioClip> clip, double offset, bool oneShot,
                              float volumeScale) {
    if (!clip || clip->Frames() <= 0) return {};
    int index = -1;
    // A voice that has finished still counts as used until it is released, normally in the next
    // Pump.
    for (size_t i = 0; i < voices.size() && index < 0; ++i)
        if (!voices[i].used) index = static_cast<int>(i);
    if (index < 0) {
        // Every voice is busy: the oldest one-shot gives way.
        uint64_t oldest = UINT64_MAX;
        for (size_t i = 0; i < voices.size(); ++i) {
            if (voices[i].oneShot && voices[i].started < oldest) {
                oldest = voices[i].started;
                index = static_cast<int>(i);
            }
        }
        if (index < 0) {
            // Logged once per system, so a busy scene doesn't flood the log.
            if (!warnedFull) LogWarning("audio: all " + std::to_string(voices.size()) + " voices are busy; a sound was dropped");
            warnedFull = true;
            return {};
        }
        Release(index);
    }
    Voice& v = voices[static_cast<size_t>(index)];
    v.used = true;
    // Makes handles left from the slot's earlier sounds stale.
    ++v.generation;
    v.owner = &source;
    v.oneShot = oneShot;
    v.volumeScale = volumeScale;
    v.started = ++startCounter;
    // Must be read before the clip is moved into the backend below.
    v.clip = clip.get();
    v.params = ParamsFor(source, volumeScale);
    if (oneShot) v.params.loop = false;
    backend->Start(index, std::move(clip), offset, v.params);
    return {index, v.generation};
}

void AudioSystem::Release(int index) {
    backend->Stop(index);
    Voice& v = voices[static_cast<size_t>(index)];
    v.used = false;
    v.owner.Reset();
}

// The caller's handle is emptied even when it was already stale, so stopping twice is harmless.
void AudioSystem::Stop(VoiceHandle& h) {
    if (Find(h)) Release(h.index);
    h = {};
}

bool AudioSystem::Active(const VoiceHandle& h) const { return Find(h) && backend->Active(h.index); }

void AudioSystem::SetPaused(const VoiceHandle& h, bool paused) {
    if (Find(h)) backend->SetPaused(h.index, paused);
}

double AudioSystem::Time(const VoiceHandle& h) const { return Find(h) ? backend->Time(h.index) : 0.0; }

void AudioSystem::Seek(const VoiceHandle& h, double seconds) {
    if (Find(h)) backend->Seek(h.index, seconds);
}

int AudioSystem::PlayingVoices() const {
    int n = 0;
    for (size_t i = 0; i < voices.size(); ++i) n += voices[i].used && backend->Active(static_cast<int>(i));
    return n;
}

float AudioSystem::OutputGain(const VoiceHandle& h) const {
    const Voice* v = Find(h);
    return v ? v->params.gain * std::clamp(AudioListener::volume, 0.0f, 1.0f) : 0.0f;
}

float AudioSystem::OutputPitch(const VoiceHandle& h) const {
    const Voice* v = Find(h);
    return v ? v->params.pitch : 0.0f;
}

void AudioSystem::Pump() {
    backend->SetListenerGain(std::clamp(AudioListener::volume, 0.0f, 1.0f));
    // Unscaled time, so slowing or stopping game time doesn't hold back playback. Advancing comes
    // before the loop so that voices ending in this step are freed at once.
    backend->Advance(Time::unscaledDeltaTime);
    for (size_t i = 0; i < voices.size(); ++i) {
        Voice& v = voices[i];
        if (v.used && (!backend->Active(static_cast<int>(i)) || !v.owner)) Release(static_cast<int>(i));
    }
}

void AudioSystem::EndFrame() {
    backend->SetListenerGain(std::clamp(AudioListener::volume, 0.0f, 1.0f));
    for (size_t i = 0; i < voices.size(); ++i) {
        Voice& v = voices[i];
        if (!v.used) continue;
        AudioSource* s = v.owner.Get();
        if (!s) {
            Release(static_cast<int>(i));
            continue;
        }
        // One-shots are exempt, as their clip is never the source's own field.
        if (!v.oneShot && s->clip.get() != v.clip) {  // the source's clip was swapped
            Release(static_cast<int>(i));
            continue;
        }
        v.params = ParamsFor(*s, v.volumeScale);
        // ParamsFor copies the source's loop flag, which would otherwise make a one-shot repeat
        // from here on.
        if (v.oneShot) v.params.loop = false;
        backend->Set(static_cast<int>(i), v.params);
    }
}

void AudioSystem::SetBackend(std::unique_ptr<AudioBackend> b) {
    // Voices are released while the old backend is still in place, since Release stops them there;
    // the table is then rebuilt to the new device's voice count.
    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i].used) Release(static_cast<int>(i));
    backend = std::move(b);
    voices.assign(static_cast<size_t>(backend->VoiceCount()), Voice{});
}

void AudioSystem::Shutdown() {
    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i].used) Release(static_cast<int>(i));
    // Groups and listener volume are static and would carry over into the next engine run.
    AudioMixer::Reset();
    AudioListener::volume = 1;
    if (current == this) current = nullptr;
}

void Install(const AudioOptions& options) {
    AudioSystem* installed = Engine::GetSystem<AudioSystem>();
    // Installed already: only a request for the loopback device (a test on top of a world that
    // installed the null device) changes it.
    if (installed && (options.device != DeviceChoice::Loopback || installed->DeviceName().starts_with("OpenAL loopback")))
        return;
    // At least 32 voices are asked for: a request for 8 gives 32, and 64 stays 64.
    const int voiceCount = std::max(32, options.voices);
    std::unique_ptr<AudioBackend> backend;
    if (options.device != DeviceChoice::Null) {
        std::string error;
        backend = MakeOpenAlBackend(options.device == DeviceChoice::Loopback, voiceCount, error);
        if (!backend) LogInfo("audio: " + error + "; using the null device");
    }
    if (!backend) {
        // When the loopback device can't be opened, the installed backend stays rather than giving
        // way to the null device.
        if (installed) return;
        backend = MakeNullBackend(voiceCount);
    }
    if (installed) installed->SetBackend(std::move(backend));
    else Engine::AddSystem(std::make_shared<AudioSystem>(std::move(backend)));
}

}  // namespace engine::audio
