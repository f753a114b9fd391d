/*
 * Moves one source's volume along a smoothstep between silence and a remembered full volume.
 * FadeVolume sets the two ends and puts the source at the first, then Update advances t and writes
 * the volume until the fade is over.
 */
#include "run/AudioFader.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(AudioFader, "AudioFader");

void AudioFader::Describe(engine::Fields<AudioFader>& f) {
    f.Field("fadeOnAwake", &AudioFader::fadeOnAwake);
    f.Field("fadeDuration", &AudioFader::fadeDuration);
    f.Field("audioSource", &AudioFader::m_audioSource);
}

void AudioFader::Awake() {
    if (!m_audioSource.Get()) m_audioSource = Owner().GetComponent<engine::AudioSource>();
    // FadeVolume(true) sets the source to 0, so its full volume has to be taken from it
    // beforehand.
    if (engine::AudioSource* s = m_audioSource.Get()) m_volume = s->volume;
}

void AudioFader::OnEnable() {
    if (fadeOnAwake) FadeVolume(true);
}

void AudioFader::FadeVolume(bool on, float maxVolume) {
    m_volume = maxVolume;
    FadeVolume(on);
}

void AudioFader::FadeVolume(bool on) {
    m_fading = true;
    from = on ? 0 : m_volume;
    to = on ? m_volume : 0;
    t = 0;
    if (engine::AudioSource* s = m_audioSource.Get()) s->volume = from;
}

void AudioFader::Update() {
    if (!m_fading) return;
    // Read before t advances, so the frame that reaches 1 still writes the end volume and the fade
    // ends one frame later. Halfway, c = 0.5 gives 0.25 * 2 = 0.5.
    const bool done = t >= 1;
    // A zero duration jumps to the end on the first frame.
    t += fadeDuration > 0 ? engine::Time::unscaledDeltaTime / fadeDuration : 1.0f;
    const float c = std::clamp(t, 0.0f, 1.0f);
    const float s = c * c * (3 - 2 * c);
    if (engine::AudioSource* src = m_audioSource.Get()) src->volume = from + (to - from) * s;
    if (done) m_fading = false;
}

}  // namespace vg
