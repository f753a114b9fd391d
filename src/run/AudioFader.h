#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class AudioSource;
}

namespace vg {

// Fades one audio source in or out with a smoothstep, on unscaled time (so it also fades while
// the game is paused at time scale 0).
class AudioFader : public engine::Component {
public:
    static void Describe(engine::Fields<AudioFader>& f);

    bool fadeOnAwake = false;
    float fadeDuration = 0.5f;
    engine::Ref<engine::AudioSource> m_audioSource;  // its own when not set
    float m_volume = 1;                              // the full volume

    void FadeVolume(bool on);
    void FadeVolume(bool on, float maxVolume);
    bool IsFading() const { return m_fading; }

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    bool m_fading = false;
    float from = 0, to = 0, t = 0;
};

}  // namespace vg
