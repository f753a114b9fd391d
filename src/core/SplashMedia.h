#pragma once

#include <memory>
#include <string>

#include "engine/routine/AsyncOperation.h"

namespace engine {
class SceneObject;
}

namespace vg {

// What the splash needs of the UI's filled images and of audio clips and sources. The default
// fills the bar's image and plays the clip on the splash's first audio source; tests install
// scripted media.
class SplashMedia {
public:
    virtual ~SplashMedia() = default;

    // Sets the fill amount of the filled image on `bar`.
    virtual void SetFill(engine::SceneObject& bar, float fill);
    // Starts loading the audio clip at `path` in the background; nullptr when there is none.
    virtual std::shared_ptr<engine::AsyncOperation> LoadClip(const std::string& path);
    // Puts the loaded clip on the first audio source of the splash object or its descendants; a
    // missing clip leaves the source without one.
    virtual void AttachClip(engine::SceneObject& splash, const std::shared_ptr<engine::AsyncOperation>& load);
    // Plays that source (silent without a clip).
    virtual void Play(engine::SceneObject& splash);

    static SplashMedia& Current();
    static void Install(std::unique_ptr<SplashMedia> media);  // nullptr restores the default
};

}  // namespace vg
