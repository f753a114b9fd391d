#pragma once

#include <string>
#include <string_view>

namespace engine {

// A bus that sources route to ("Music", "Effects", "Engine"): its volume multiplies theirs, and
// the volume of its parent group ("Master" unless set; "Master" has none).
struct AudioMixerGroup {
    std::string name;
    std::string parent = "Master";
    float volume = 1;  // 0..1
    bool muted = false;
};

// The mixer groups, made on first use by name.
class AudioMixer {
public:
    static AudioMixerGroup& Group(std::string_view name);
    static void SetVolume(std::string_view group, float volume);
    static float Volume(std::string_view group);
    static void SetMuted(std::string_view group, bool muted);
    static void SetParent(std::string_view group, std::string_view parent);
    // The group's volume times its ancestors' (0 when any is muted). An empty name means "Master".
    static float EffectiveVolume(std::string_view group);
    // Forgets every group (engine shutdown).
    static void Reset();
};

}  // namespace engine
