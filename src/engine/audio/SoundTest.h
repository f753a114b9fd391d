#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/scene/Component.h"

namespace engine {

// Plays every clip below a resource folder one after another, logging each name: a sound check
// for the generated sounds (the player's --sound-test runs one).
class SoundTest : public Component {
public:
    static void Describe(Fields<SoundTest>& f);

    std::string folder = "Audio";
    float gap = 0.25f;         // real seconds between clips
    float loopSeconds = 2.0f;  // how long a clip made to loop plays
    bool quitWhenDone = false;

    bool Done() const { return done; }
    const std::vector<std::string>& Played() const { return played; }

protected:
    void Start() override;
    void Update() override;

private:
    void Next();

    std::vector<std::shared_ptr<AudioClip>> clips;
    size_t next = 0;
    double waitUntil = 0;  // unscaled time
    bool looping = false;
    bool waitingForEnd = false;
    std::vector<std::string> played;
    bool done = false;
};

}  // namespace engine
