#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/time/DateTime.h"

namespace engine {
struct PlayerOptions;
}

namespace vg {

// A session of runs for the player's command line and the whole-game tests: seeds each run (road
// and the engine's generator: the session seed plus the run's number less one), prints one
// result line when a run ends, counts runs through the real restart path and quits after the
// last. Its watchdogs end a run that drives too long or whose rider never comes to rest.
//
// A seeded headless session repeats in any process on any day: each scene starts the engine's
// generator from the run's seed (whatever the screens before it drew), and the session's wall
// clock starts at a fixed date and follows the virtual clock (the offers, the ad pacing, the
// profile's creation date and everything else that reads the date see the same times).
// `--trace FILE` writes what a run did (its world, the time of day, its vehicle, then the poses
// of the vehicle and the rider each second with the generator's draws so far), so two sessions
// can be compared line by line to find where they part.
class HeadlessRuns : public engine::Component {
public:
    static void Describe(engine::Fields<HeadlessRuns>& f);

    struct Result {
        int run = 0;
        int seed = 0;
        float distance = 0, thrown = 0, height = 0;
        int coins = 0;
        std::string endedBy;
        double gameTime = 0;
        bool watchdog = false;
    };

    int seed = 1;
    int runs = 1;              // 0: keep going
    double maxRunSeconds = 900;  // game seconds from launch to crash
    double maxRestSeconds = 60;  // game seconds from crash to the rider at rest
    bool quitWhenDone = true;

    static inline engine::Event<const Result&> onRunFinished;
    int RunsFinished() const { return finished; }

    static std::string Format(const Result& r);
    // The player's start: --autopilot, --seed and --runs make a session on a persistent object.
    static bool Install(const engine::PlayerOptions& options, std::string& error, int& status);
    // Sets the seeds of the next run's road and generator.
    static void SeedRun(int seed);
    // Takes "--trace FILE" out of the arguments.
    static bool TakeArguments(std::vector<std::string>& args, std::string& error);
    static void Usage();
    // Where a seeded session's wall clock starts.
    static engine::DateTime SessionDate();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void OnLaunch();
    void OnCrash();
    void OnRest();
    void Trace();

    engine::Subscription launched, crashed, rested, building, activating;
    int finished = 0;
    int current = 0;
    bool running = false;
    bool hasCrashed = false;
    bool reported = false;
    double launchTime = 0, crashTime = 0;
    int64_t launchFrame = 0;
    uint64_t drawsAtLaunch = 0;
    int coinsAtLaunch = 0;  // the run's coins are counted from its launch
};

}  // namespace vg
