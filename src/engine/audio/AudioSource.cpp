/*
 * Turns a component's clip and settings into voices of the audio system, holding only handles to
 * them. One handle is for the main clip and a list is for the one-shots; the system reads volume,
 * pitch and position from the component itself while they play. Each call looks the system up
 * anew, and without one nothing plays. A start time set while no main voice is active waits until
 * Play uses it or Stop clears it.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/audio/AudioSystem.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(AudioSource, "AudioSource");

void AudioSource::Describe(Fields<AudioSource>& f) {
    f.Field("clip", &AudioSource::clip);
    f.Field("output", &AudioSource::output);
    f.Field("playOnEnable", &AudioSource::playOnEnable);
    f.Field("loop", &AudioSource::loop);
    f.Field("mute", &AudioSource::mute);
    f.Field("volume", &AudioSource::volume);
    f.Field("pitch", &AudioSource::pitch);
    f.Field("spatialBlend", &AudioSource::spatialBlend);
    f.Field("minDistance", &AudioSource::minDistance);
    f.Field("maxDistance", &AudioSource::maxDistance);
    f.Field("linearRolloff", &AudioSource::linearRolloff);
    f.Operation("Play", &AudioSource::Play);
    f.Operation("Stop", &AudioSource::Stop);
    f.Operation("Pause", &AudioSource::Pause);
    f.Operation("UnPause", &AudioSource::UnPause);
}

// Voices refer back to their source, so they end with it. Once the system has shut down, Instance
// is null and there is nothing to stop.
AudioSource::~AudioSource() {
    if (auto* sys = audio::AudioSystem::Instance()) {
        sys->Stop(main);
        for (auto& h : oneShots) sys->Stop(h);
    }
}

void AudioSource::OnEnable() {
    if (playOnEnable) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Play() {
    auto* sys = audio::AudioSystem::Instance();
    if (!sys || !IsActiveAndEnabled()) return;
    sys->Stop(main);
    paused = false;
    // Remembered so that a later change of clip shows as a mismatch in IsPlaying and Time, even
    // before the system has released the voice.
    mainClip = clip;
    if (!clip) return;
    // SetTime(5) before Play on a 3 second clip starts at 3. The start time serves one Play and
    // then returns to 0.
    main = sys->Play(*this, clip, std::clamp(startTime, 0.0f, clip->Length()), false);
    startTime = 0;
}

void AudioSource::Stop() {
    paused = false;
    startTime = 0;
    auto* sys = audio::AudioSystem::Instance();
    if (!sys) return;
    sys->Stop(main);
    for (auto& h : oneShots) sys->Stop(h);
    oneShots.clear();
    mainClip.reset();
}

void AudioSource::Pause() {
    auto* sys = audio::AudioSystem::Instance();
    if (!sys || paused) return;
    paused = true;
    sys->SetPaused(main, true);
    for (auto& h : oneShots) sys->SetPaused(h, true);
}

void AudioSource::UnPause() {
    auto* sys = audio::AudioSystem::Instance();
    if (!sys || !paused) return;
    paused = false;
    sys->SetPaused(main, false);
    for (auto& h : oneShots) sys->SetPaused(h, false);
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale) {
    auto* sys = audio::AudioSystem::Instance();
    if (!sys || !oneShot || !IsActiveAndEnabled()) return;
    // Handles of finished one-shots are dropped here, so the list doesn't keep growing as shots
    // are fired.
    oneShots.erase(std::remove_if(oneShots.begin(), oneShots.end(), [&](const audio::VoiceHandle& h) { return !sys->Active(h); }),
                   oneShots.end());
    audio::VoiceHandle h = sys->Play(*this, std::move(oneShot), 0, true, volumeScale);
    // A negative index means no voice was given: all were busy, or the clip has no frames.
    if (h.index >= 0) oneShots.push_back(h);
}

AudioSource* AudioSource::PlayClipAtPoint(std::shared_ptr<AudioClip> clip, const glm::vec3& position, float volume) {
    if (!clip) return nullptr;
    SceneObject* holder = SceneObject::Create("One shot audio");
    if (!holder) return nullptr;
    holder->GetTransform().SetPosition(position);
    auto& source = holder->AddComponent<AudioSource>();
    source.clip = clip;
    source.volume = volume;
    source.spatialBlend = 1;
    // Plays as the main clip, not as a one-shot, so a full voice table doesn't cut it for a newer
    // sound.
    source.Play();
    SceneObject::Destroy(holder, clip->Length());
    return &source;
}

bool AudioSource::IsPlaying() const {
    auto* sys = audio::AudioSystem::Instance();
    if (!sys || paused) return false;
    // Swapping the clip stops the one that played (the system frees its voice at the frame's end).
    if (sys->Active(main) && mainClip == clip) return true;
    return std::any_of(oneShots.begin(), oneShots.end(), [&](const audio::VoiceHandle& h) { return sys->Active(h); });
}

float AudioSource::Time() const {
    auto* sys = audio::AudioSystem::Instance();
    if (sys && sys->Active(main) && mainClip == clip) return static_cast<float>(sys->Time(main));
    return startTime;
}

void AudioSource::SetTime(float seconds) {
    auto* sys = audio::AudioSystem::Instance();
    if (sys && sys->Active(main)) sys->Seek(main, std::max(0.0f, seconds));
    else startTime = std::max(0.0f, seconds);
}

}  // namespace engine
