#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/BackgroundPlayer.h"
#include "engine/render/Image.h"
#include "engine/testing/TestWorld.h"
#include "replay/ReplayFiles.h"
#include "replay/ReplayFixtures.h"

namespace {
struct PlayerRun {
    int status = -1;
    std::string output;
};

// Runs the player with `args`; `prefix` goes before the command (an environment change).
PlayerRun Player(const std::string& args, const std::string& prefix = "") {
    PlayerRun run;
    std::string command = prefix + std::string(VG_BINARY_DIR) + "/vornygruvel " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The share of a picture's pixels brighter than near-black (the fader's overlay at full).
double LitShare(const std::string& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    engine::render::Image image;
    if (!image.Decode(bytes.data(), bytes.size(), error)) return 0;
    long lit = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            engine::Color c = image.GetPixel(x, y);
            if (std::max({c.r, c.g, c.b}) > 0.15f) ++lit;
        }
    return static_cast<double>(lit) / std::max(1, image.Width() * image.Height());
}
}  // namespace

TEST(HeadlessRun, StartsTheSplashSceneAndExitsCleanly) {
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    PlayerRun run = Player("--headless --frames 300 --data-dir " + dir);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("scene loaded: 0 Splash"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir + "/data")) << "the data folder is the one asked for";
    std::filesystem::remove_all(dir);
}

// A player closed at any frame of its start-up exits cleanly: while the offscreen driver still
// loads on its own thread, while the splash's background reads (the run's music among them) are
// in flight, while the game scene loads and its first bakes are written and closed on a worker.
// Each launch is a first one (a fresh data folder, cold caches), so every worker has work.
TEST(HeadlessRun, AFirstLaunchClosedAtAnyFrameOfItsStartUpExitsCleanly) {
    for (int frames : {1, 2, 3, 5, 8, 12, 20, 40, 80, 120, 160, 170, 180, 190, 200, 230, 260}) {
        SCOPED_TRACE("closed after " + std::to_string(frames) + " frames");
        std::string dir = engine::testing::MakeTempDir("vg-e2e");
        PlayerRun run = Player("--headless --frames " + std::to_string(frames) + " --data-dir " + dir);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("scene loaded: 0 Splash"), std::string::npos) << run.output;
        std::filesystem::remove_all(dir);
    }
}

TEST(HeadlessRun, ABadCommandLineFailsWithUsage) {
    PlayerRun run = Player("--frames nope");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("usage:"), std::string::npos);
}

TEST(HeadlessRun, WithoutADisplayThePlayerPlaysAutopilotRunsAndPrintsThem) {
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    PlayerRun run = Player("--runs 2 --data-dir " + dir, "env -u DISPLAY -u WAYLAND_DISPLAY ");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("no display: playing autopilot runs headless"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("run 1: seed 1, distance "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("run 2: seed 2, distance "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("run 3:"), std::string::npos) << run.output;
    std::filesystem::remove_all(dir);
}

namespace {
// The result lines of a player's output, in order.
std::vector<std::string> RunLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(at, end - at);
        if (line.rfind("run ", 0) == 0) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}
}  // namespace

TEST(HeadlessRun, AutopilotRunsPrintOneLinePerRunAndTheSameSeedPrintsTheSameLines) {
    std::vector<std::string> first, second;
    for (auto* lines : {&first, &second}) {
        std::string dir = engine::testing::MakeTempDir("vg-e2e");
        PlayerRun run = Player("--headless --autopilot --seed 2 --runs 3 --data-dir " + dir);
        EXPECT_EQ(run.status, 0) << run.output;
        *lines = RunLines(run.output);
        std::filesystem::remove_all(dir);
    }
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first, second);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].rfind("run " + std::to_string(i + 1) + ": seed " + std::to_string(i + 2) + ", distance ", 0), 0u) << first[i];
        EXPECT_NE(first[i].find(" m, thrown "), std::string::npos) << first[i];
        size_t coins = first[i].find(", coins ");
        ASSERT_NE(coins, std::string::npos) << first[i];
        EXPECT_GE(std::stoi(first[i].substr(coins + 8)), 0) << first[i];
        EXPECT_NE(first[i].find(", ended by "), std::string::npos) << first[i];
        EXPECT_NE(first[i].find(" s"), std::string::npos) << first[i];
    }
}

// The frame log holds a line of milliseconds for every frame and marks each run's launch and
// rest after the frames they came in, so a reader can take the run's own frames out of it.
TEST(HeadlessRun, TheFrameLogMarksTheFramesWhereEachRunBeganAndEnded) {
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    PlayerRun run = Player("--headless --autopilot --seed 3 --runs 2 --frame-times " + dir + "/frames.txt --data-dir " + dir);
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream in(dir + "/frames.txt");
    std::string line;
    long frames = 0;
    std::vector<std::pair<long, std::string>> marks;  // (the frame it came after, 1 for the first)
    while (std::getline(in, line)) {
        if (line.rfind("# ", 0) == 0) {
            marks.emplace_back(frames, line.substr(2));
        } else {
            char* end = nullptr;
            double ms = std::strtod(line.c_str(), &end);
            ASSERT_TRUE(end && *end == '\0' && ms >= 0) << "frame " << frames + 1 << ": " << line;
            ++frames;
        }
    }
    ASSERT_EQ(marks.size(), 4u) << run.output;
    const char* names[] = {"run 1 launched", "run 1 at rest", "run 2 launched", "run 2 at rest"};
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].second, names[i]);
        EXPECT_GE(marks[i].first, 1);
        if (i > 0) {
            EXPECT_GT(marks[i].first, marks[i - 1].first) << names[i];
        }
    }
    EXPECT_LE(marks.back().first, frames);
    // A run's frames cover its game time (a crash's slow motion plays fewer seconds a frame).
    auto lines = RunLines(run.output);
    ASSERT_EQ(lines.size(), 2u) << run.output;
    for (int r = 0; r < 2; ++r) {
        double seconds = std::stod(lines[r].substr(lines[r].find("game time ") + 10));
        long runFrames = marks[2 * r + 1].first - marks[2 * r].first;
        EXPECT_GE(runFrames, static_cast<long>(seconds * 60) - 1) << lines[r];
    }
    std::filesystem::remove_all(dir);
}

#ifdef VG_ALLOCATION_COUNTER
// With the benchmarks' allocation counter preloaded, the frame log gives each frame's heap
// allocations after its milliseconds (the frame thread's, then every thread's), and the counter
// changes nothing the run does.
TEST(HeadlessRun, TheFrameLogCountsEachFramesAllocationsWhenACounterIsPreloaded) {
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    const std::string session = "--headless --autopilot --seed 3 --runs 1 --frame-times " + dir + "/frames.txt --data-dir ";
    PlayerRun plain = Player(session + dir + "/plain");
    PlayerRun counted = Player(session + dir + "/counted", "LD_PRELOAD=" + std::string(VG_ALLOCATION_COUNTER) + " ");
    ASSERT_EQ(plain.status, 0) << plain.output;
    ASSERT_EQ(counted.status, 0) << counted.output;
    ASSERT_EQ(RunLines(counted.output), RunLines(plain.output));
    std::ifstream in(dir + "/frames.txt");
    std::string line;
    long frames = 0, own = 0, all = 0, launch = -1;
    while (std::getline(in, line)) {
        if (line.rfind("# ", 0) == 0) {
            if (line == "# run 1 launched") launch = own;
            continue;
        }
        char* end = nullptr;
        const double ms = std::strtod(line.c_str(), &end);
        const long mine = std::strtol(end, &end, 10), every = std::strtol(end, &end, 10);
        ASSERT_TRUE(*end == '\0' && ms >= 0 && mine >= 0 && every >= mine) << "frame " << frames + 1 << ": " << line;
        ++frames;
        own += mine;
        all += every;
    }
    EXPECT_GT(frames, 33 * 60);
    // The start-up reads and builds the game's scenes: thousands of allocations before the run.
    EXPECT_GT(launch, 1000);
    EXPECT_GE(all, own);
    std::filesystem::remove_all(dir);
}
#endif

namespace {
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

// Seeded sessions in separate processes, started at different moments and side by side, print
// the same lines and trace the same runs to the last bit: the time of day, the world, the vehicle,
// the poses of the vehicle and the rider each second and the generator's draws. Each process
// makes its profile at its own moment, so nothing may follow the real clock.
TEST(HeadlessRun, SeededSessionsRepeatInSeparateProcesses) {
    struct Session {
        int seed;
        std::string dir, trace;
        FILE* pipe = nullptr;
        std::string output;
        int status = -1;
    };
    std::vector<Session> sessions;
    for (int seed : {1, 4, 9})
        for (int copy = 0; copy < 2; ++copy) {
            Session s;
            s.seed = seed;
            s.dir = engine::testing::MakeTempDir("vg-e2e");
            s.trace = s.dir + "/trace.txt";
            sessions.push_back(s);
        }
    // Two players at a time (the two of a seed side by side), so the machine is not flooded.
    for (size_t pair = 0; pair < sessions.size(); pair += 2) {
        for (size_t i = pair; i < pair + 2; ++i) {
            Session& s = sessions[i];
            std::string command = std::string(VG_BINARY_DIR) + "/vornygruvel --headless --autopilot --runs 2 --seed " +
                                  std::to_string(s.seed) + " --data-dir " + s.dir + " --trace " + s.trace + " 2>&1";
            s.pipe = popen(command.c_str(), "r");
            ASSERT_NE(s.pipe, nullptr);
            usleep(137'000);  // another millisecond of the clock for each profile
        }
        for (size_t i = pair; i < pair + 2; ++i) {
            Session& s = sessions[i];
            char buffer[4096];
            while (size_t n = fread(buffer, 1, sizeof buffer, s.pipe)) s.output.append(buffer, n);
            int status = pclose(s.pipe);
            s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    for (size_t i = 0; i < sessions.size(); i += 2) {
        const Session& a = sessions[i];
        const Session& b = sessions[i + 1];
        SCOPED_TRACE("seed " + std::to_string(a.seed));
        EXPECT_EQ(a.status, 0) << a.output;
        EXPECT_EQ(b.status, 0) << b.output;
        auto lines = RunLines(a.output);
        ASSERT_EQ(lines.size(), 2u) << a.output;
        EXPECT_EQ(lines, RunLines(b.output));
        std::string first = ReadFile(a.trace), second = ReadFile(b.trace);
        EXPECT_NE(first.find("run 1 seed " + std::to_string(a.seed) + ": world "), std::string::npos) << first.substr(0, 200);
        EXPECT_NE(first.find("run 2 frame 600: vehicle "), std::string::npos) << "ten seconds of run 2 traced";
        if (first != second) {
            // Where the two parted: the first line that differs.
            size_t at = 0;
            while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
            size_t line = first.rfind('\n', at);
            line = line == std::string::npos ? 0 : line + 1;
            ADD_FAILURE() << "the traces part at\n" << first.substr(line, first.find('\n', at) - line) << "\n"
                          << second.substr(line, second.find('\n', at) - line);
        }
    }
    for (Session& s : sessions) std::filesystem::remove_all(s.dir);
}

TEST(HeadlessRun, EveryRunOfASessionKeepsItsOwnReplay) {
    // Each run closes its replay work as it leaves the hub, so the next one records anew: run N's
    // file holds run N's road and distance, not the first run's again.
    std::string dir = engine::testing::MakeTempDir("vg-e2e-replays");
    PlayerRun run = Player("--headless --autopilot=left --runs 3 --seed 5 --data-dir " + dir);
    ASSERT_EQ(run.status, 0) << run.output;
    engine::testing::World world;
    vgtest::PackagedWorldRecord();  // the road's rule texts, whose hashes the recordings carry
    for (int n = 1; n <= 3; ++n) {
        std::string error, path = dir + "/data/recordings/run-" + std::to_string(n) + ".replay";
        auto replay = vg::ReplayFiles::Load(path, error);
        ASSERT_NE(replay, nullptr) << path << ": " << error << "\n" << run.output;
        EXPECT_EQ(replay->worldBuilderInfo.seed, 4 + n) << path;
        char distance[32];
        std::snprintf(distance, sizeof distance, "%.1f m", static_cast<double>(replay->distance));
        std::string line = "run " + std::to_string(n) + ": seed " + std::to_string(4 + n) + ", distance " + distance;
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    }
    EXPECT_EQ(run.output.find("not kept"), std::string::npos) << run.output;
    std::filesystem::remove_all(dir);
}

TEST(HeadlessRun, TheAutopilotModesAndSeedsAreCheckedOnTheCommandLine) {
    EXPECT_EQ(Player("--autopilot=sideways").status, 2);
    EXPECT_EQ(Player("--seed 1.5").status, 2);
    EXPECT_EQ(Player("--runs 0").status, 2);
    EXPECT_EQ(Player("--trace").status, 2);
    EXPECT_EQ(Player("--trace --headless").status, 2) << "an option is no file name";
    // A data folder of its own: the default one may be held by a player running on this machine.
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    PlayerRun watch = Player("--headless --watch /nonexistent.replay --data-dir " + dir);
    EXPECT_EQ(watch.status, 1) << watch.output;
    EXPECT_NE(watch.output.find("cannot watch"), std::string::npos) << watch.output;
    PlayerRun trace = Player("--headless --autopilot --trace /nonexistent/folder/trace.txt --data-dir " + dir);
    EXPECT_EQ(trace.status, 1) << trace.output;
    EXPECT_NE(trace.output.find("cannot write the trace /nonexistent/folder/trace.txt"), std::string::npos) << trace.output;
    // Indexes past the loaded catalogues are bad command lines too: nothing runs, nothing is recorded.
    struct OutOfRange {
        const char* args;
        const char* message;
    };
    for (const OutOfRange& c : {OutOfRange{"--vehicle 40", "--vehicle 40: the vehicle catalogue has "},
                                OutOfRange{"--theme 40", "--theme 40: the theme set has "}}) {
        PlayerRun refused = Player(std::string("--headless --autopilot --runs 1 ") + c.args + " --data-dir " + dir);
        EXPECT_EQ(refused.status, 2) << c.args << "\n" << refused.output;
        EXPECT_NE(refused.output.find(c.message), std::string::npos) << refused.output;
        EXPECT_EQ(refused.output.find("run 1:"), std::string::npos) << c.args << " drove a run";
        EXPECT_FALSE(std::filesystem::exists(dir + "/data/recordings/run-1.replay")) << c.args;
    }
    std::filesystem::remove_all(dir);
}

TEST(HeadlessRun, WithoutInputTheVehicleDriftsOffTheRoadOrCrashesAndTheRunStillEnds) {
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    PlayerRun run = Player("--headless --autopilot=idle --seed 3 --runs 1 --data-dir " + dir);
    EXPECT_EQ(run.status, 0) << run.output;
    auto lines = RunLines(run.output);
    ASSERT_EQ(lines.size(), 1u) << run.output;
    EXPECT_EQ(lines[0].find("watchdog"), std::string::npos) << lines[0];
    std::filesystem::remove_all(dir);
}

using e2e::BackgroundPlayer;

TEST(HeadlessRun, InterruptAndTerminateSaveAndExitWithTheConventionalStatus) {
    for (auto [signal, expected] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        std::string dir = engine::testing::MakeTempDir("vg-e2e");
        BackgroundPlayer player({"--headless", "--seconds", "100000", "--data-dir", dir});
        ASSERT_TRUE(player.WaitFor("scene loaded: 1 Game")) << player.output;
        // An exit status (not death by the signal) means the run went through its shutdown,
        // which flushes the settings and waits for saves in flight.
        EXPECT_EQ(player.Stop(signal), expected) << player.output;
        std::filesystem::remove_all(dir);
    }
}

TEST(HeadlessRun, ASecondPlayerOnTheSameDataFolderSaysSoAndExits) {
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    BackgroundPlayer first({"--headless", "--seconds", "100000", "--data-dir", dir});
    ASSERT_TRUE(first.WaitFor("scene loaded: 1 Game")) << first.output;
    auto before = std::filesystem::last_write_time(dir + "/data/player.lock");
    PlayerRun second = Player("--headless --frames 30 --data-dir " + dir);
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("another player is already running on the data folder " + dir + "/data"),
              std::string::npos)
        << second.output;
    EXPECT_EQ(second.output.find("scene loaded"), std::string::npos) << "the second player never starts a scene";
    EXPECT_EQ(std::filesystem::last_write_time(dir + "/data/player.lock"), before);
    EXPECT_EQ(first.Stop(SIGTERM), 143) << first.output;
    // Once the first has gone, the folder is free again.
    PlayerRun third = Player("--headless --frames 30 --data-dir " + dir);
    EXPECT_EQ(third.status, 0) << third.output;
    std::filesystem::remove_all(dir);
}

TEST(HeadlessRun, ADataFolderThatCannotBeMadeSaysWhichAndWhy) {
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    std::string file = dir + "/not-a-folder";
    { std::ofstream(file) << "x"; }
    PlayerRun run = Player("--headless --frames 30 --data-dir " + file);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot create the folder " + file + "/data: Not a directory"), std::string::npos)
        << run.output;
    std::filesystem::remove_all(dir);
}

TEST(HeadlessRun, AReadOnlyDataFolderIsReportedOnceAndThePlayerRunsWithoutSaving) {
    // Permissions bind everyone but root: as root the player runs as "nobody", who must be able
    // to reach the player and its assets (a checkout in a private folder, mode 0700, is closed
    // to "nobody"; the read-only disk tests below cover that case for root).
    std::string prefix;
    if (geteuid() == 0) {
        if (std::system("command -v setpriv > /dev/null") != 0) GTEST_SKIP() << "setpriv is needed to drop root";
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        std::string reach = prefix + "test -x " + std::string(VG_BINARY_DIR) + "/vornygruvel -a -r " +
                            std::string(VG_ASSETS_DIR) + "/ProjectSettings/scenes.json";
        if (std::system(reach.c_str()) != 0)
            GTEST_SKIP() << "the user nobody cannot read this checkout (a private folder above it); "
                            "run the suite from a folder others can read to test permissions as root";
    }
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    for (const char* sub : {"/data", "/cache", "/files"}) std::filesystem::create_directories(dir + sub);
    std::filesystem::permissions(dir, std::filesystem::perms::all, std::filesystem::perm_options::add);
    for (const char* sub : {"/data", "/cache", "/files"})
        std::filesystem::permissions(dir + sub, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                    std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove);
    PlayerRun run = Player("--headless --frames 300 --data-dir " + dir, prefix);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("scene loaded: 1 Game"), std::string::npos) << run.output;
    size_t first = run.output.find("cannot write into " + dir + "/data (Permission denied)");
    EXPECT_NE(first, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("playing without saving", first + 1), run.output.rfind("playing without saving"))
        << "said once: " << run.output;
    EXPECT_EQ(run.output.find("cannot be written"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("could not save"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/data"));
    std::filesystem::permissions(dir + "/data", std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    std::filesystem::remove_all(dir);
}

// A link opened while the game runs: the second launch finds the data folder taken, hands its link
// to the player already running and ends; the running player acts on it.
TEST(HeadlessRun, ASecondLaunchWithALinkHandsItToTheRunningPlayer) {
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    BackgroundPlayer first({"--headless", "--seconds", "100000", "--data-dir", dir});
    ASSERT_TRUE(first.WaitFor("scene loaded: 1 Game")) << first.output;
    EXPECT_TRUE(std::filesystem::exists(dir + "/data/player.link"));

    PlayerRun second = Player("--headless --frames 10 --data-dir " + dir + " vornygruvel://replay/handed-over-id");
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("the link went to the player already running"), std::string::npos) << second.output;
    EXPECT_EQ(second.output.find("scene loaded"), std::string::npos) << "the second launch starts no game";
    // The running player takes the link as it would a link opened on a phone.
    EXPECT_TRUE(first.WaitFor("Deeplink found (vornygruvel://replay/handed-over-id)")) << first.output;
    EXPECT_TRUE(first.WaitFor("challenge link")) << first.output;

    // Without a link, a second launch is still turned away.
    PlayerRun third = Player("--headless --frames 10 --data-dir " + dir);
    EXPECT_EQ(third.status, 1) << third.output;
    EXPECT_EQ(first.Stop(SIGTERM), 143) << first.output;
    EXPECT_FALSE(std::filesystem::exists(dir + "/data/player.link")) << "the pipe went with its player";
    // With no player running, a launch with a link is the player.
    PlayerRun fourth = Player("--headless --frames 30 --data-dir " + dir + " vornygruvel://replay/handed-over-id");
    EXPECT_EQ(fourth.status, 0) << fourth.output;
    EXPECT_NE(fourth.output.find("scene loaded: 0 Splash"), std::string::npos) << fourth.output;
    std::filesystem::remove_all(dir);
}

TEST(HeadlessRun, AHugeLaunchLinkIsLoggedBounded) {
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    std::string link = "vornygruvel://message/" + std::string(100'000, 'a') + "%0Aforged";
    PlayerRun run = Player("--headless --autopilot --runs 1 --data-dir " + dir + " '" + link + "'");
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 2000);
    EXPECT_NE(run.output.find("Deeplink found (vornygruvel://message/aaa"), std::string::npos) << run.output.substr(0, 2000);
    size_t at = 0, longest = 0;
    while (at < run.output.size()) {
        size_t end = run.output.find('\n', at);
        if (end == std::string::npos) end = run.output.size();
        longest = std::max(longest, end - at);
        at = end + 1;
    }
    EXPECT_LT(longest, 2200u) << "no line carries the whole link";
    std::filesystem::remove_all(dir);
}

TEST(HeadlessRun, TemporaryFilesOfAKilledPlayerAreSweptAtStart) {
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    // A player killed while its writers were half-way: the process is gone, its files stay.
    BackgroundPlayer killed({"--headless", "--seconds", "100000", "--data-dir", dir});
    ASSERT_TRUE(killed.WaitFor("scene loaded: 1 Game")) << killed.output;
    const std::string pid = std::to_string(killed.Pid());
    killed.Stop(SIGKILL);
    const std::vector<std::string> stale = {dir + "/data/prefs.json.tmp" + pid + "_4",
                                            dir + "/data/platform/store/ledger.json.tmp" + pid + "_0",
                                            dir + "/cache/missions/entry.info.tmp" + pid + "_9"};
    for (const auto& path : stale) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "{\"half";
    }
    PlayerRun run = Player("--headless --frames 30 --data-dir " + dir);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("removed 3 temporary files left by an interrupted save"), std::string::npos) << run.output;
    for (const auto& path : stale) EXPECT_FALSE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(std::filesystem::exists(dir + "/data/prefs.json")) << "the settings themselves stay";
    std::filesystem::remove_all(dir);
}

namespace {
// A read-only file system at `dir` (root only): a tmpfs, filled first by `fill`, then remounted
// read-only. False when this machine cannot mount one.
bool MountReadOnly(const std::string& dir, const std::function<void()>& fill, std::string& why) {
    if (geteuid() != 0) {
        why = "mounting a read-only tmpfs needs root";
        return false;
    }
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64m") != 0) {
        why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        return false;
    }
    fill();
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64m") != 0) {
        why = std::string("cannot remount read-only: ") + std::strerror(errno);
        umount(dir.c_str());
        return false;
    }
    return true;
}
}  // namespace

// A data folder on a read-only disk plays its runs without saving, fresh or holding a profile,
// and says so once.
TEST(HeadlessRun, AReadOnlyDiskPlaysWithoutSavingFreshOrWithAProfile) {
    for (bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "a fresh folder" : "a folder with a profile");
        std::string dir = engine::testing::MakeTempDir("vg-e2e");
        std::string why;
        bool mounted = MountReadOnly(dir, [&] {
            if (!fresh) Player("--headless --autopilot --runs 1 --data-dir " + dir);
        }, why);
        if (!mounted) {
            std::filesystem::remove_all(dir);
            GTEST_SKIP() << why;
        }
        PlayerRun run = Player("--headless --autopilot --runs 1 --data-dir " + dir);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("run 1: seed 1"), std::string::npos) << run.output;
        size_t said = run.output.find("playing without saving");
        EXPECT_NE(said, std::string::npos) << run.output;
        EXPECT_EQ(said, run.output.rfind("playing without saving")) << "said once: " << run.output;
        EXPECT_NE(run.output.find("Read-only file system"), std::string::npos) << run.output;
        for (const char* noise : {"cannot be saved", "could not save", "cannot be written", "could not be written"})
            EXPECT_EQ(run.output.find(noise), std::string::npos) << noise << ": " << run.output;
        umount(dir.c_str());
        std::filesystem::remove_all(dir);
    }
}

// An autopilot session goes through the start screen as a player's Play does: the screen's
// interstitial gets its chance and its fader clears, so the run is seen rather than drawn behind
// black. The second run follows the after-run hub, where the session's first interstitial shows
// and closes by itself.
TEST(HeadlessRun, AutopilotRunsAreDrawnAndNotBehindABlackFader) {
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    std::string shot = dir + "/at3.png";
    PlayerRun first = Player("--headless --autopilot --width 480 --height 270 --screenshot " + shot +
                             " --at 3 --data-dir " + dir + "/one");
    ASSERT_EQ(first.status, 0) << first.output;
    std::string error;
    EXPECT_GT(LitShare(shot, error), 0.5) << shot << " " << error;

    PlayerRun photos = Player("--headless --autopilot --runs 2 --width 480 --height 270 --photos " + dir +
                              "/p --data-dir " + dir + "/two");
    ASSERT_EQ(photos.status, 0) << photos.output;
    for (std::string picture : {"/p-r1-start.png", "/p-r1-10s.png", "/p-r2-start.png", "/p-r2-10s.png"}) {
        error.clear();
        EXPECT_GT(LitShare(dir + picture, error), 0.5) << picture << " " << error;
    }
    std::filesystem::remove_all(dir);
}

namespace {
int Occurrences(const std::string& text, const std::string& words) {
    int n = 0;
    for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) ++n;
    return n;
}
}  // namespace

// A disk that fills during a session (a little room at the start, which the first bakes and
// replays take): each writer that then fails says so once, not once per bake, line or save. The
// profile the disk held before stays readable.
TEST(HeadlessRun, AFullDiskIsSaidOnceByEveryWriterThatFails) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=12m") != 0) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    PlayerRun first = Player("--headless --autopilot --runs 1 --data-dir " + dir);
    ASSERT_EQ(first.status, 0) << first.output;
    // The bakes must be written again, and nothing is left to write them into.
    std::filesystem::remove_all(dir + "/cache");
    {
        std::ofstream filler(dir + "/filler", std::ios::binary);
        std::string block(16 * 1024, 'x');
        while (filler.write(block.data(), block.size())) {}
    }
    std::filesystem::resize_file(dir + "/filler", std::filesystem::file_size(dir + "/filler") - 256 * 1024);
    PlayerRun full = Player("--headless --autopilot --runs 3 --data-dir " + dir);
    EXPECT_EQ(full.status, 0) << full.output;
    EXPECT_NE(full.output.find("run 3: seed"), std::string::npos) << full.output;
    EXPECT_EQ(full.output.find("playing without saving"), std::string::npos) << "the start had room: " << full.output;
    // Which writer meets the full disk first depends on when each flushes: each side file says it
    // at most once, and the disk's end is said. The progress is told again only after it was
    // told that saving works again (a save may fit while a replay's unfinished file is gone).
    int said = 0;
    for (const char* writer : {"baked-mesh cache", "crash reporting", "analytics:", "notifications:", "remote config:"}) {
        EXPECT_LE(Occurrences(full.output, writer), 1) << writer << ": " << full.output;
        said += Occurrences(full.output, writer);
    }
    int progress = Occurrences(full.output, "Your progress cannot be saved");
    EXPECT_LE(progress, Occurrences(full.output, "Saving works again") + 1) << full.output;
    said += progress;
    EXPECT_GE(said, 2) << full.output;
    EXPECT_TRUE(std::filesystem::exists(dir + "/files/savegame.dat"));
    umount(dir.c_str());
    std::filesystem::remove_all(dir);
}
