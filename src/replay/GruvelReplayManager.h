#pragma once

namespace vg {

// The replay manager. For now only what choosing the next scene asks of it.
class GruvelReplayManager {
public:
    // The theme of the replay queued to be watched or raced; -1 when none is queued.
    static int GetThemeForGhost() { return -1; }
    // Stops the recording and playback of the run in progress.
    static void NotifyOnGameEnd() {}
};

}  // namespace vg
