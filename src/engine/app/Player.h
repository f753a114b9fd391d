#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {

// The player's command line.
struct PlayerOptions {
    bool headless = false;
    bool autopilot = false;
    std::string autopilotMode;      // --autopilot=MODE: empty (drive), "idle" or "left"
    std::optional<int> seed;        // --seed N: the first run's seed
    std::optional<int> runs;        // --runs N: runs to play before quitting
    std::string watch;              // --watch FILE: a replay to play
    std::string race;               // --race FILE: a replay to race as a ghost
    std::optional<int> vehicle;     // --vehicle N: drive catalogue vehicle N (inspection runs)
    std::optional<int> theme;       // --theme N: play in theme N of the theme set (inspection runs)
    std::string lighting;           // --lighting day|night: hold that light all run (inspection runs)
    std::string photos;             // --photos PREFIX: pictures of each run's moments (PREFIX-start.png...)
    std::string frameTimes;         // --frame-times FILE: the wall time of every frame, for benchmarks
    std::optional<double> slowCalls;  // --slow-calls MS: log every callback and phase slower than MS
    bool version = false;
    bool help = false;
    std::optional<long> frames;     // stop after this many frames
    std::optional<double> seconds;  // stop after this much unscaled time
    std::string dataDir;
    std::optional<float> fixedDeltaTime;
    std::string screenshot;         // write the last frame (or the one at `at`) to this file
    std::optional<double> at;       // game time of the screenshot; the run ends after it
    std::string scene;              // start in this scene (by name; "Scenes/<name>" when not in the table)
    float animationSpeed = 1;       // every animator runs this much faster (quick start-up runs)
    bool soundTest = false;         // play every generated sound, then quit
    bool intro = false;             // --intro: autopilot runs play the intro cutscene first
    // --screen WxH, --dpi N, --safe-area x,y,w,h, --orientation NAME, --tv: applied to engine::Screen.
    std::vector<std::string> screenArguments;
    int width = 1280;
    int height = 720;
};

// Parses the arguments; nothing (and a message in `error`) for a bad command line.
std::optional<PlayerOptions> ParsePlayerArguments(const std::vector<std::string>& args, std::string& error);
std::string PlayerUsage();

// The game's part of the start: called once the engine runs, before the first scene loads.
// Returns false (with a message) when the game cannot do what the command line asks; the player
// then exits with `status`: 1 unless the hook sets 2 (a value outside what the game's content
// holds, refused like any bad command line).
using PlayerStartHook = bool (*)(const PlayerOptions& options, std::string& error, int& status);
void SetPlayerStartHook(PlayerStartHook hook);

// True when a window can open: DISPLAY or WAYLAND_DISPLAY is set.
bool HasDisplay();

// Runs the game: the frame loop until quit, or until the frame or time limit of a headless run.
// Returns the process exit status.
int RunPlayer(const PlayerOptions& options);

// The status RunPlayer returns once the player quits (0 unless the game says otherwise: a journey
// whose step failed quits with 1).
void SetPlayerExitStatus(int status);

}  // namespace engine
