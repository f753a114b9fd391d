#include "run/AudioManager.h"

#include "engine/prefs/Prefs.h"
#include "engine/scene/ComponentType.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(AudioManager, "AudioManager");

bool AudioManager::IsSoundEnabled() {
    if (AudioManager* m = instance.Get()) return m->soundEnabled;
    return engine::Prefs::GetInt("sound_off", 0) == 0;
}

void AudioManager::PlaySoundEffect(SoundType type, bool, bool, engine::Transform*) {
    ++played[static_cast<uint8_t>(type)];
}

void AudioManager::Awake() {
    instance = this;
    soundEnabled = engine::Prefs::GetInt("sound_off", 0) == 0;
}

void AudioManager::OnDestroy() {
    if (instance.Get() == this) instance = nullptr;
}

}  // namespace vg
