#pragma once

#include <string>
#include <vector>

namespace engine {

// Marks in the player's frame log (`--frame-times FILE`): the game notes what a frame began or
// ended, such as a run's launch and its rest, so that a reader can tell the run's own frames from
// the launch's and the menus'. The log writes each frame's marks as "# <what>" lines after that
// frame's time. Without a frame log a note costs one test and keeps nothing.
struct FrameMarks {
    static inline bool on = false;
    static void Note(std::string what);
    // The marks noted since the last take, oldest first.
    static std::vector<std::string> Take();
};

}  // namespace engine
