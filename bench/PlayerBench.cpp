// The player's own path, measured on the real `vornygruvel` binary (its main, its start-up, its
// scenes and screens, the real UI paint), one process per measurement:
// - PlayerAutopilotRun: `--headless --autopilot --runs 1 --seed 2`, the seed-2 autopilot run (about
//   three minutes of game time) from process start to exit; counters: the game time played and the
//   frames' wall time (median, 99th percentile, worst, and how many frames took over 0.5 and 1 ms),
//   every frame of the process (the launch and the game over included; nothing is drawn).
// - PlayerRenderedRun720p: the same run drawn every frame offscreen at 1280x720 at the default
//   quality, with its HUD, for its first 30 s of game time; counters: frames per second over the
//   run's frames (the median frame and the mean after the first two seconds).
// - PlayerStartup: `--headless --frames 240` on a fresh data folder with the offscreen renderer
//   drawing every frame (the session ends with a screenshot), and with the null one
//   (`--autopilot`); counters: seconds from process start to the splash scene and to the game
//   scene, as the player prints them.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engine/testing/TestWorld.h"

namespace {

struct Played {
    std::string output;
    double wallSeconds = 0;
    int status = -1;
};

Played Play(const std::string& arguments) {
    Played p;
    const std::string command = std::string(VG_PLAYER) + " " + arguments + " 2>&1";
    auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return p;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) p.output.append(buffer, n);
    int status = pclose(pipe);
    p.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return p;
}

std::vector<double> ReadFrameTimes(const std::string& file) {
    std::vector<double> out;
    std::ifstream in(file);
    double ms = 0;
    while (in >> ms) out.push_back(ms);
    return out;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

double Number(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? std::stod(m[1]) : -1;
}

void PlayerAutopilotRun(benchmark::State& state) {
    std::vector<double> frames;
    double gameTime = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string dir = engine::testing::MakeTempDir("bench-player");
        state.ResumeTiming();
        Played p = Play("--headless --autopilot --runs 1 --seed 2 --data-dir " + dir + " --frame-times " + dir + "/frames.txt");
        state.PauseTiming();
        if (p.status != 0) state.SkipWithError(("the player failed: " + p.output.substr(0, 400)).c_str());
        frames = ReadFrameTimes(dir + "/frames.txt");
        gameTime = Number(p.output, R"(game time ([0-9.]+) s)");
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
    }
    state.counters["game_s"] = gameTime;
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["median_us"] = Percentile(frames, 0.5) * 1000;
    state.counters["p99_us"] = Percentile(frames, 0.99) * 1000;
    state.counters["worst_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    state.counters["over_0.5ms"] = static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 0.5; }));
    state.counters["over_1ms"] = static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 1.0; }));
}
BENCHMARK(PlayerAutopilotRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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

void PlayerStartup(benchmark::State& state) {
    const bool gl = state.range(0) == 1;
    double splash = 0, game = 0;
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
        if (splash < 0 || game < 0) state.SkipWithError(("no game scene: " + p.output.substr(0, 400)).c_str());
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
    }
    state.counters["splash_s"] = splash;
    state.counters["game_scene_s"] = game;
    state.SetLabel(gl ? "offscreen GL" : "null renderer");
}
BENCHMARK(PlayerStartup)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
