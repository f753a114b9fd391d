#pragma once

#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/Component.h"

namespace engine {

namespace audio {
// A playing voice of the audio system; stale once the voice ends or is reused.
struct VoiceHandle {
    int index = -1;
    uint32_t generation = 0;
};
}  // namespace audio

// Plays clips from its object's position: one main clip (play, stop, pause, loop, seek) and any
// number of one-shots on top. Stops when its object is deactivated or it is disabled.
class AudioSource : public Component {
public:
    static void Describe(Fields<AudioSource>& f);
    ~AudioSource() override;

    std::shared_ptr<AudioClip> clip;  // changing it stops the clip that plays
    std::string output;               // mixer group ("" routes to "Master")
    bool playOnEnable = false;
    bool loop = false;
    bool mute = false;
    float volume = 1;                 // 0..1
    float pitch = 1;                  // playback rate; 0 holds the position
    float spatialBlend = 0;           // 0: 2D (no position, no roll-off); 1: fully 3D
    float minDistance = 1;            // metres: full volume within
    float maxDistance = 500;          // metres: roll-off stops here
    // Roll-off: volume = minDistance / clamp(distance, minDistance, maxDistance); with
    // linearRolloff, 1 within minDistance falling in a straight line to 0 at maxDistance.
    bool linearRolloff = false;

    void Play();
    void Stop();  // the main clip and every one-shot
    void Pause();
    void UnPause();
    void PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale = 1);
    // The main clip or a one-shot is playing (not paused).
    bool IsPlaying() const;
    bool IsPaused() const { return paused; }
    // Seconds into the main clip; set before Play to start there.
    float Time() const;
    void SetTime(float seconds);

    // A 3D sound at a point of the world: a temporary object that removes itself once the clip
    // has played (in game time). Returns its source, or nothing without a clip or a loaded scene.
    static AudioSource* PlayClipAtPoint(std::shared_ptr<AudioClip> clip, const glm::vec3& position, float volume = 1);

    // Engine use.
    const audio::VoiceHandle& MainVoice() const { return main; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    audio::VoiceHandle main;
    std::shared_ptr<AudioClip> mainClip;  // what `main` plays
    std::vector<audio::VoiceHandle> oneShots;
    float startTime = 0;
    bool paused = false;
};

}  // namespace engine
