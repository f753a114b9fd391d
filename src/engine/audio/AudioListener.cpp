/*
 * Keeps the enabled listeners in one static list, in the order they were enabled, so disabling the
 * newest hands hearing back to the one enabled before it.
 */
#include "engine/audio/AudioListener.h"

#include <algorithm>

namespace engine {

ENGINE_REGISTER_COMPONENT(AudioListener, "AudioListener");

void AudioListener::Describe(Fields<AudioListener>&) {}

std::vector<Ref<AudioListener>>& AudioListener::Enabled() {
    static std::vector<Ref<AudioListener>> list;
    return list;
}

AudioListener* AudioListener::Current() {
    auto& list = Enabled();
    while (!list.empty() && !list.back()) list.pop_back();
    return list.empty() ? nullptr : list.back().Get();
}

void AudioListener::OnEnable() { Enabled().emplace_back(this); }

void AudioListener::OnDisable() {
    auto& list = Enabled();
    // Entries whose listener has died go too, since Current only trims those at the back.
    list.erase(std::remove_if(list.begin(), list.end(), [this](const Ref<AudioListener>& l) { return !l || l.Get() == this; }),
               list.end());
}

}  // namespace engine
