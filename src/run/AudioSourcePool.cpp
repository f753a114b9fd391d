/*
 * Plays short sounds on a ring of sources that Awake creates. Play claims the slot at nextIndex
 * and notes the sound's pitch, time-scale flag and host in it. LateUpdate works from those notes
 * each frame to move the source with its host and to keep its pitch in step with the time scale,
 * so a slot must describe the sound it started last.
 */
#include "run/AudioSourcePool.h"

#include <algorithm>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(AudioSourcePool, "AudioSourcePool");

void AudioSourcePool::Describe(engine::Fields<AudioSourcePool>& f) {
    f.Field("mixerGroup", &AudioSourcePool::mixerGroup);
    f.Field("numSources", &AudioSourcePool::numSources);
}

void AudioSourcePool::Awake() {
    // At least one source is made, whatever the scene's setting says.
    numSources = std::max(1, numSources);
    sources.clear();
    sources.resize(static_cast<size_t>(numSources));
    for (int i = 0; i < numSources; ++i) {
        engine::SceneObject* child = engine::SceneObject::Create("Source_" + std::to_string(i), &Owner());
        auto& src = child->AddComponent<engine::AudioSource>();
        src.output = mixerGroup;
        src.linearRolloff = true;
        sources[static_cast<size_t>(i)].source = &src;
    }
    nextIndex = 0;
    instance = this;
}

void AudioSourcePool::OnDestroy() {
    if (instance.Get() == this) instance = nullptr;
}

engine::AudioSource* AudioSourcePool::Play(const std::shared_ptr<engine::AudioClip>& clip, float volume, float pitch,
                                           bool spatial3D, bool attach, engine::Transform* parentSource,
                                           bool timeScale, bool important) {
    if (!clip || sources.empty()) return nullptr;
    const size_t at = static_cast<size_t>(nextIndex) % sources.size();
    // The ring moves on before the checks that may drop the sound, so a refused sound still uses
    // up its turn and the next one tries another source. With 16 sources, 15 is followed by 0.
    nextIndex = static_cast<int>((at + 1) % sources.size());
    PoolObject& slot = sources[at];
    engine::AudioSource* src = slot.source.Get();
    if (!src) return nullptr;
    if (slot.important && src->IsPlaying()) return nullptr;  // never cut an important sound

    src->Stop();
    slot.important = important;
    // Lets go of the previous sound's host, otherwise LateUpdate would drag the new sound along
    // with it.
    slot.follow = nullptr;
    slot.following = false;
    engine::Transform& t = src->GetTransform();
    if (spatial3D) {
        src->spatialBlend = 1;
        src->minDistance = minDistance3D;
        src->maxDistance = maxDistance3D;
        if (parentSource) {
            t.SetPosition(parentSource->Position());
            if (attach) slot.follow = parentSource, slot.following = true;
        }
    } else {
        src->spatialBlend = 0;
        src->minDistance = minDistance2D;
        t.SetPosition(glm::vec3(0));
    }
    src->clip = clip;
    src->loop = false;
    src->volume = volume;
    slot.timeScale = timeScale;
    slot.pitch = pitch;
    slot.volume = volume;
    // Sets the pitch for the time before the next LateUpdate: pitch 1.2 at time scale 0.5 starts
    // at 0.6.
    if (timeScale) src->pitch = engine::Time::timeScale * pitch;
    src->Play();
    return src;
}

void AudioSourcePool::LateUpdate() {
    for (PoolObject& slot : sources) {
        engine::AudioSource* src = slot.source.Get();
        if (!src) continue;
        if (slot.following) {
            engine::Transform* host = slot.follow.Get();
            // The separate following flag tells a host that has vanished from a sound that never
            // had one, as follow is empty in both cases. Whether the host is alive must be settled
            // before its owner is asked for its active state.
            if (!host || !host->IsAlive() || !host->Owner().IsAlive()) {
                slot.following = false;
                slot.follow = nullptr;  // the host is gone: the sound plays out where it was
            } else if (!host->Owner().ActiveInHierarchy()) {
                slot.following = false;
                slot.follow = nullptr;  // a deactivated host silences what it carried
                src->Stop();
            } else {
                src->GetTransform().SetPosition(host->Position());
            }
        }
        const bool playing = src->IsPlaying();
        // Play leaves the pitch alone for a sound without time scale, so a source that has fallen
        // silent is put back to 1 here.
        if (playing && slot.timeScale) src->pitch = slot.pitch * engine::Time::timeScale;
        else if (!playing) src->pitch = 1;
    }
}

}  // namespace vg
