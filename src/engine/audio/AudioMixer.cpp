/*
 * Holds the mixer groups in one static map that grows whenever an unknown name is looked up, even
 * by a getter, and works out a group's volume by walking its parents on each request.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <map>

namespace engine {

namespace {
std::map<std::string, AudioMixerGroup, std::less<>>& Groups() {
    static std::map<std::string, AudioMixerGroup, std::less<>> groups;
    return groups;
}
}  // namespace

AudioMixerGroup& AudioMixer::Group(std::string_view name) {
    if (name.empty()) name = "Master";
    auto& groups = Groups();
    auto it = groups.find(name);
    if (it != groups.end()) return it->second;
    AudioMixerGroup g;
    g.name = std::string(name);
    if (name == "Master") g.parent.clear();
    // Map nodes stay put, so the returned reference survives later insertions, until Reset clears
    // the map.
    return groups.emplace(g.name, std::move(g)).first->second;
}

void AudioMixer::SetVolume(std::string_view group, float volume) { Group(group).volume = std::clamp(volume, 0.0f, 1.0f); }
float AudioMixer::Volume(std::string_view group) { return Group(group).volume; }
void AudioMixer::SetMuted(std::string_view group, bool muted) { Group(group).muted = muted; }
void AudioMixer::SetParent(std::string_view group, std::string_view parent) {
    if (group == "Master" || group.empty()) return;
    Group(group).parent = std::string(parent.empty() ? "Master" : parent);
}

float AudioMixer::EffectiveVolume(std::string_view group) {
    float v = 1;
    std::string_view name = group.empty() ? "Master" : group;
    // With "Music" at 0.5 under "Master" at 0.8 the result is 0.4; the walk ends at "Master",
    // whose parent is empty.
    for (int depth = 0; depth < 16 && !name.empty(); ++depth) {  // a loop of parents ends here
        const AudioMixerGroup& g = Group(name);
        if (g.muted) return 0;
        v *= g.volume;
        name = g.parent;
    }
    return v;
}

void AudioMixer::Reset() { Groups().clear(); }

}  // namespace engine
