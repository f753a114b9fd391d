#pragma once

#include <memory>
#include <string>

#include "engine/scene/Component.h"
#include "replay/GruvelReplay.h"

namespace engine {
struct PlayerOptions;
}

namespace vg {

// The command line's replays: `--watch FILE` plays a replay file as the next run and ends with a
// line naming the distance it reached; `--race FILE` races it as a ghost (the autopilot drives)
// and names who went further. Every run of a headless session keeps its recording in the data
// folder's "recordings" folder (ReplayFiles::RunPath).
class ReplayWatch : public engine::Component {
public:
    static void Describe(engine::Fields<ReplayWatch>& f);

    // Loads and queues the file named by --watch or --race; false (and why) when it is refused.
    static bool Install(const engine::PlayerOptions& options, std::string& error);
    // Keeps every finished run's recording (called once per finished run of a session).
    static void KeepRecording(int run);
    // Keeps `recorded` as run `run`'s replay; when the run recorded nothing (a watched or revived
    // run), no file, and a line on the error stream that says so.
    static void KeepRecording(int run, const std::shared_ptr<GruvelReplay>& recorded);

    std::string path;
    bool race = false;
    bool quitWhenDone = true;  // a watch without a frame or time limit ends the player

protected:
    void Update() override;

private:
    bool reported = false;
    bool playedToTheEnd = false;
    engine::Subscription completed, stopped;
    void ReportRace();
    float recordedDistance = 0;
    std::shared_ptr<GruvelReplay> replay;
};

}  // namespace vg
