#pragma once

#include <vector>

#include "engine/scene/Component.h"

namespace engine {

// Where sounds are heard from; usually on the active camera. With several, the most recently
// enabled one hears.
class AudioListener : public Component {
public:
    static void Describe(Fields<AudioListener>& f);

    // Global volume 0..1 over every source (0 when the game is muted).
    static inline float volume = 1;

    static AudioListener* Current();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    static std::vector<Ref<AudioListener>>& Enabled();
};

}  // namespace engine
