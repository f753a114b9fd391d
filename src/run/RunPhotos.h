#pragma once

#include <string>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"

namespace vg {

// Pictures of a run's moments for inspection sessions (the player's --photos PREFIX): at each
// launch, 10 s and 40 s into the run, just after the crash, while the rider is thrown and when he
// rests, and three round the run's first loop, written as PREFIX-r<run>-<moment>.png. Moments
// are game seconds from the launch or the crash; a run that crashes early has no 40 s picture.
class RunPhotos : public engine::Component {
public:
    static void Describe(engine::Fields<RunPhotos>& f);

    std::string prefix;
    int written = 0;

    // The picture's file for a moment of run `run`.
    static std::string FileFor(const std::string& prefix, int run, const std::string& moment);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Take(const std::string& moment);

    engine::Subscription launched, crashed, rested;
    int run = 0;
    bool running = false, hasCrashed = false;
    double launchTime = 0, crashTime = 0;
    int next = 0;  // the next timed moment of this run
    double loopTime = -1;
    int loopPictures = 0;
};

}  // namespace vg
