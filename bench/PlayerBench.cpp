// The player's own path, measured on the real `vornygruvel` binary (its main, its start-up, its
// scenes and screens, the real UI paint), one process per measurement:
// - PlayerAutopilotRun: `--headless --autopilot --runs 1 --seed 2`, the seed-2 autopilot run (about
//   three minutes of game time) from process start to exit; counters: the game time played and the
//   frames' wall time (median, 99th percentile, worst, and how many frames took over 0.5 and 1 ms),
//   every frame of the process (the launch and the game over included; nothing is drawn).
// - PlayerRenderedRun720p: the same run drawn every frame offscreen at 1280x720 at the default
//   quality, with its HUD, for its first 30 s of game time; counters: frames per second over the
//   run's frames (the median frame and the mean after the first two seconds).
// - PlayerSessionMemory: `--headless --runs 20 --seed 2` at 480x270, with the offscreen renderer
//   (arg 1: the session takes each run's pictures, so the screens and the cameras draw with GL) and
//   with the null one (arg 0, `--autopilot`); the process's resident memory (VmRSS, read from
//   outside) as each run's line arrives. Counters: after the first run, after the last, the
//   growth between them and the largest step from one run to the next. Not a time.
// - PlayerStartup: `--headless --frames 240` on a fresh data folder with the offscreen renderer
//   drawing every frame (the session ends with a screenshot), and with the null one
//   (`--autopilot`); counters: seconds from the player's start (its static initialisation) to the
//   splash scene loaded, to the first frame drawn (the splash on screen) and to the game scene,
//   as the player prints them.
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
    state.SetLabel(gl ? "offscreen GL, pictures of every run" : "null renderer");
}
BENCHMARK(PlayerSessionMemory)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void PlayerStartup(benchmark::State& state) {
    const bool gl = state.range(0) == 1;
    double splash = 0, first = 0, game = 0;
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
        if (splash < 0 || first < 0 || game < 0) state.SkipWithError(("no game scene: " + p.output.substr(0, 400)).c_str());
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
    }
    state.counters["splash_s"] = splash;
    state.counters["first_frame_s"] = first;
    state.counters["game_scene_s"] = game;
    state.SetLabel(gl ? "offscreen GL" : "null renderer");
}
BENCHMARK(PlayerStartup)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
