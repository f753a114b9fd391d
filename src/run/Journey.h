#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"

namespace engine {
struct PlayerOptions;
class SceneObject;
}  // namespace engine

namespace vg {

class GruvelReplay;

// A journey: the real player driven headless from a script, as a person plays it (taps and
// clicks on what is on screen, keys, waiting, the calendar, the window, the store's sheet and
// the ad panel), with checks of what is on screen and in the data folder. One command a line,
// `#` starts a comment; `relaunch` quits the player and starts it again on the same data folder.
// README.md ("Journeys") lists the commands.
//
// `vornygruvel --headless --script FILE` runs every part of the script, one player process per
// part (the first process only supervises), on a fresh data folder unless `--data-dir` names one;
// a failed step prints the script's line and what was seen, and the player exits with status 1.
class Journey : public engine::Component {
public:
    static void Describe(engine::Fields<Journey>& f);
    // First of every frame's updates: what it feeds (a finger down, a key up) is seen by the whole
    // frame, as a person's input is, and never applied halfway through one.
    static constexpr int executionOrder = -100000;

    // One command of the script: its words (a quoted text is one word) and where it stands.
    struct Step {
        int line = 0;
        std::string text;
        std::vector<std::string> words;
    };
    // The script between two `relaunch` lines: what one player process does.
    struct Part {
        std::vector<Step> steps;
        bool endsBySignal = false;  // ends with `quit signal`: the player's status is 143
    };
    // Nothing (and the line and why in `error`) when a command or its values are not understood.
    static std::optional<std::vector<Part>> Parse(const std::string& text, std::string& error);

    // Takes "--script FILE" and "--script-part N" out of the arguments.
    static bool TakeArguments(std::vector<std::string>& args, std::string& error);
    static void Usage();
    // True when the command line runs a script.
    static bool Scripted();
    // Runs every part of the script as its own player process; the player's exit status.
    static int Supervise(const std::vector<std::string>& args, const char* self);
    // True when this process is one part of a script (set by Supervise's children).
    static bool RunsAPart();
    // The player's start for one part: the driver on a persistent object, the session's calendar.
    static bool Install(const engine::PlayerOptions& options, std::string& error);

    // What the driver saw of each run of this process (1-based).
    struct Run {
        int seed = -1;
        float distance = 0;
        std::string mode;  // "record", "watch", "race" or "idle"
        float replayDistance = 0;  // the distance of the watched or raced replay
        int replaySeed = -1;
        float reached = -1;  // watching: where the replay's rider was when it had played out
        bool crashed = false, rested = false, ghost = false;
        std::string crashCause;  // what ended the drive ("off road", "fell", "flip", ...)
        float crashOffRoad = -1;  // the vehicle's distance from the road's centre line then (-1: on no road)
        // What the run counted as it went (the most trees, the lowest thrown distance, the most
        // coins the run held) and the coins it picked up.
        int trees = 0, coinPickups = 0, coins = 0;
        float thrownLeast = 0;
    };

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    enum class Outcome { Done, Wait, Fail };
    Outcome Execute(const Step& step);
    bool Check(const std::vector<std::string>& words, size_t from, std::string& seen);
    void Fail(const Step& step, const std::string& seen);
    void OnLaunch();
    void OnCrash();
    void OnRest();
    // The run's and the save's values (`stat NAME`, `run-trees`, ...) and the camera's state.
    bool RunValue(const std::vector<std::string>& words, size_t& k, std::string& out) const;
    bool CheckCamera(const std::string& state, std::string& seen) const;
    void FollowRun();

    std::vector<Step> steps;
    size_t next = 0;
    bool failed = false;
    // The step in progress: its start, and how far it has gone (frames of a tap, a drag).
    double stepStartUnscaled = 0, stepStartGame = 0;
    int stepFrame = 0;
    bool stepBegun = false;
    std::vector<Run> runs;
    bool running = false;
    std::shared_ptr<GruvelReplay> recording, playing;
    bool playedOut = false;
    engine::Subscription launched, crashed, rested, playback, quitting, coinPicked;
    bool quitAsked = false;
    // The seed `seed` asked for the next run, until that run launches: the run's scene and its
    // road start from it, whatever the screens before the run drew from the shared generator.
    std::optional<int> nextRunSeed;
    engine::Subscription seedOnActivation, seedBeforeRoad;
    void ReseedNextRun();
};

}  // namespace vg
