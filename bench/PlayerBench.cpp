// The player's own path, measured on the real `vornygruvel` binary (its main, its start-up, its
// scenes and screens, the real UI paint), one process per measurement:
// - PlayerRenderedRun720p: the seed-2 autopilot run (RunBench's PlayerAutopilotRun) drawn every
//   frame offscreen at 1280x720 at the default quality, with its HUD, for its first 30 s of game
//   time; counters: frames per second over the run's frames (the median frame and the mean after
//   the first two seconds).
// - PlayerSessionMemory: `--headless --runs 20 --seed 2` at 480x270, with the offscreen renderer
//   (arg 1: the session takes each run's pictures, so the screens and the cameras draw with GL) and
//   with the null one (arg 0, `--autopilot`); the process's resident memory (VmRSS, read from
//   outside) as each run's line arrives. Counters: after the first run, after the last, the
//   growth between them and the largest step from one run to the next; the label lists the
//   figure after each run. Not a time.
// - PlayerStartup: `--headless --frames 240` on a fresh data folder with the offscreen renderer
//   drawing every frame (the session ends with a screenshot), and with the null one
//   (`--autopilot`); counters: seconds from the player's start (its static initialisation) to the
//   splash scene loaded, to the first frame drawn (the splash on screen) and to the game scene,
//   as the player prints them; and first_frame_launch_s, the first frame measured from outside:
//   from the launch (the loading of the program and its libraries included) to the arrival of
//   the player's "first frame" line.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engine/testing/TestWorld.h"

#include "PlayerProcess.h"

namespace {

using bench::Played;
using bench::Play;
using bench::ReadFrameTimes;
using bench::Percentile;
using bench::Number;

void PlayerRenderedRun720p(benchmark::State& state) {
    std::vector<double> frames;
    for (auto _ : state) {
        std::string dir = engine::testing::MakeTempDir("bench-player");
        Played p = Play("--headless --autopilot --runs 1 --seed 2 --width 1280 --height 720 --data-dir " + dir +
                        " --screenshot " + dir + "/shot.png --at 30 --frame-times " + dir + "/frames.txt");
        if (p.status != 0) state.SkipWithError(("the player failed: " + p.output.substr(0, 400)).c_str());
        frames = ReadFrameTimes(dir + "/frames.txt");
        std::filesystem::remove_all(dir);
    }
    // The run's frames: after the first two seconds (the start-up and its first uploads).
    std::vector<double> run(frames.size() > 120 ? frames.begin() + 120 : frames.end(), frames.end());
    double sum = 0;
    for (double ms : run) sum += ms;
    double median = Percentile(run, 0.5);
    state.counters["fps_median"] = median > 0 ? 1000 / median : 0;
    state.counters["fps_mean"] = sum > 0 ? 1000 * static_cast<double>(run.size()) / sum : 0;
    state.counters["worst_ms"] = run.empty() ? 0 : *std::max_element(run.begin(), run.end());
}
BENCHMARK(PlayerRenderedRun720p)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The player started with `arguments`, its resident memory in MiB read each time a line of its
// output starts with "run ".
std::vector<double> ResidentPerRun(const std::string& arguments, int& status) {
    std::vector<double> out;
    status = -1;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return out;
    pid_t pid = fork();
    if (pid < 0) return out;
    if (pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl("/bin/sh", "sh", "-c", (std::string("exec ") + VG_PLAYER + " " + arguments).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    FILE* in = fdopen(pipeEnds[0], "r");
    char line[4096];
    while (in && fgets(line, sizeof line, in)) {
        if (std::string(line).rfind("run ", 0) != 0) continue;
        std::ifstream statusFile("/proc/" + std::to_string(pid) + "/status");
        std::string row;
        while (std::getline(statusFile, row))
            if (row.rfind("VmRSS:", 0) == 0) out.push_back(std::stod(row.substr(6)) / 1024.0);
    }
    if (in) fclose(in);
    int raw = 0;
    waitpid(pid, &raw, 0);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

void PlayerSessionMemory(benchmark::State& state) {
    const bool gl = state.range(0) == 1;
    const int runs = 20;
    std::vector<double> rss;
    for (auto _ : state) {
        std::string dir = engine::testing::MakeTempDir("bench-player");
        int status = -1;
        rss = ResidentPerRun("--headless --runs " + std::to_string(runs) + " --seed 2 --width 480 --height 270 --data-dir " + dir +
                                 (gl ? " --photos " + dir + "/photo" : std::string(" --autopilot")),
                             status);
        std::filesystem::remove_all(dir);
        if (status != 0 || rss.size() != static_cast<size_t>(runs))
            state.SkipWithError(("the session did not play its runs: status " + std::to_string(status)).c_str());
    }
    double step = 0;
    for (size_t i = 1; i < rss.size(); ++i) step = std::max(step, rss[i] - rss[i - 1]);
    state.counters["rss_run1_MiB"] = rss.empty() ? 0 : rss.front();
    state.counters["rss_last_MiB"] = rss.empty() ? 0 : rss.back();
    state.counters["growth_MiB"] = rss.empty() ? 0 : rss.back() - rss.front();
    state.counters["largest_step_MiB"] = step;
    // The series itself, a figure a run, so that a step shows where it came.
    std::string series;
    for (double mib : rss) {
        char figure[16];
        std::snprintf(figure, sizeof figure, " %.1f", mib);
        series += figure;
    }
    state.SetLabel(std::string(gl ? "offscreen GL, pictures of every run" : "null renderer") + "; MiB after each run:" + series);
}
BENCHMARK(PlayerSessionMemory)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void PlayerStartup(benchmark::State& state) {
    const bool gl = state.range(0) == 1;
    double splash = 0, first = 0, game = 0, launch = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string dir = engine::testing::MakeTempDir("bench-player");
        state.ResumeTiming();
        // With GL the session ends with a picture, so that it draws every frame as a window does.
        Played p = Play(std::string("--headless ") + (gl ? "--screenshot " + dir + "/shot.png " : "--autopilot ") +
                        "--frames 240 --data-dir " + dir);
        state.PauseTiming();
        splash = Number(p.output, R"(scene loaded: 0 Splash \(([0-9.]+) s\))");
        game = Number(p.output, R"(scene loaded: 1 Game \(([0-9.]+) s\))");
        first = Number(p.output, R"(first frame: ([0-9.]+) s)");
        launch = bench::ArrivalOf(p, "first frame:");
        if (splash < 0 || first < 0 || game < 0) state.SkipWithError(("no game scene: " + p.output.substr(0, 400)).c_str());
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
    }
    state.counters["splash_s"] = splash;
    state.counters["first_frame_s"] = first;
    state.counters["game_scene_s"] = game;
    state.counters["first_frame_launch_s"] = launch;
    state.SetLabel(gl ? "offscreen GL" : "null renderer");
}
BENCHMARK(PlayerStartup)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
