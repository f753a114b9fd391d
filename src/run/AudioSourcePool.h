#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class AudioClip;
class AudioSource;
class Transform;
}  // namespace engine

namespace vg {

// The scene's fixed ring of one-shot sound sources. Nothing is created after start-up: a new
// sound takes the next source of the ring, cutting an ordinary sound off, and is dropped when
// that source still plays an important one.
//
// Sources are never parented to the objects they play for: an attached sound follows its host's
// position every frame and lets go of it when the host is deactivated (the sound stops) or
// destroyed (the sound plays out where the host was). So no source ever dies with a host.
class AudioSourcePool : public engine::Component {
public:
    static constexpr int executionOrder = 40;  // after the vehicle and the time scale
    static void Describe(engine::Fields<AudioSourcePool>& f);

    struct PoolObject {
        bool timeScale = true;
        float volume = 1;
        float pitch = 1;
        bool important = false;
        engine::Ref<engine::AudioSource> source;
        engine::Ref<engine::Transform> follow;  // the host of an attached sound
        bool following = false;
    };

    static inline engine::Ref<AudioSourcePool> instance;

    std::string mixerGroup = "Effects";
    int numSources = 16;
    std::vector<PoolObject> sources;
    int nextIndex = 0;

    // Returns the source that plays, or nothing when the sound was dropped.
    engine::AudioSource* Play(const std::shared_ptr<engine::AudioClip>& clip, float volume, float pitch,
                              bool spatial3D, bool attach, engine::Transform* parentSource, bool timeScale,
                              bool important);

    // 3D roll-off: full volume within the minimum distance, falling linearly to nothing at the
    // maximum (the listener sits on the active camera).
    static constexpr float minDistance3D = 10, maxDistance3D = 50, minDistance2D = 15;

protected:
    void Awake() override;
    void OnDestroy() override;
    void LateUpdate() override;
};

}  // namespace vg
