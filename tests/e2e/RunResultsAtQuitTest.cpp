// A run that has ended is saved whatever moment the player leaves at: the end of a headless
// session, SIGTERM anywhere between the crash and the hub, and never twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/TavrelIO.h"
#include "data/GameData.h"
#include "e2e/BackgroundPlayer.h"
#include "engine/testing/TestWorld.h"
#include "missions/MissionsSystem.h"

namespace {

struct Saved {
    unsigned runs = 0;
    double distance = 0;
    int64_t coins = 0;
    int64_t rounds = -1;  // the missions record's count of ended rounds
};

// What the data folder's save record and missions record hold, read as the game reads them.
Saved ReadSaves(const std::string& dir) {
    Saved s;
    engine::testing::World world({.dataDir = dir});
    if (vg::GameData::Load()) {
        s.runs = vg::GameData::GetTotalRuns();
        s.distance = vg::GameData::current->travelledDistanceTotal;
        s.coins = vg::GameData::current->coinsCollectedTotal;
    }
    vg::GameData::current.reset();
    vg::missions::MissionsSystem missions;
    missions.SetSavePath(vg::TavrelIO::PersistentDataPath() + "/user-missions");
    if (missions.LoadUser()) s.rounds = missions.GetStat("rounds").value_or(0);
    return s;
}

// The printed result lines ("run N: ...") and the sum of their coins.
struct Printed {
    int runs = 0;
    int64_t coins = 0;
};
Printed RunLines(const std::string& output) {
    Printed p;
    size_t at = 0;
    while ((at = output.find("\nrun ", at)) != std::string::npos) {
        ++at;
        size_t coins = output.find(", coins ", at);
        size_t end = output.find('\n', at);
        if (coins == std::string::npos || coins > end) continue;
        ++p.runs;
        p.coins += std::stoll(output.substr(coins + 8));
    }
    return p;
}

using Player = e2e::BackgroundPlayer;

}  // namespace

TEST(RunResultsAtQuit, EveryRunOfAHeadlessSessionIsSavedTheLastOneToo) {
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    Player player({"--headless", "--autopilot", "--seed", "3", "--runs", "3", "--data-dir", dir});
    ASSERT_EQ(player.Stop(0), 0) << player.output;
    Printed printed = RunLines(player.output);
    ASSERT_EQ(printed.runs, 3) << player.output;
    Saved saved = ReadSaves(dir);
    EXPECT_EQ(saved.runs, 3u) << "the last run's results too";
    EXPECT_EQ(saved.coins, printed.coins);
    EXPECT_GT(saved.distance, 0);
    EXPECT_EQ(saved.rounds, 3) << "and its missions round";

    // A second session on the same folder adds its runs once each.
    Player again({"--headless", "--autopilot", "--seed", "9", "--runs", "1", "--data-dir", dir});
    ASSERT_EQ(again.Stop(0), 0) << again.output;
    Saved after = ReadSaves(dir);
    EXPECT_EQ(after.runs, 4u);
    EXPECT_EQ(after.rounds, 4);
    EXPECT_EQ(after.coins, printed.coins + RunLines(again.output).coins);
    std::filesystem::remove_all(dir);
}

namespace {
// What a session that stopped early shows and saved, and whether that agrees: every run that
// ended (its line printed, or its results saved on the way out before the line came) is in both
// records once; a run under way is in neither.
struct Stopped {
    bool settled = false;  // the ended run's results were saved on the way out
    int printed = 0;
};
Stopped CheckStopped(const Player& player, const Saved& saved) {
    Stopped st;
    st.settled = player.output.find("saved on the way out") != std::string::npos;
    Printed printed = RunLines(player.output);
    st.printed = printed.runs;
    // The rider still thrown when the session stopped: the run ended, its line never came. That
    // is the first run, or a later one once the game scene loaded again after the last run's line
    // (the results of the run before were applied on the way to that load).
    const size_t lastLine = player.output.rfind("run " + std::to_string(printed.runs) + ": ");
    const bool nextRunLoaded =
        printed.runs > 0 && lastLine != std::string::npos && player.output.find("scene loaded: 1 Game", lastLine) != std::string::npos;
    unsigned ended = static_cast<unsigned>(printed.runs) + (st.settled && (printed.runs == 0 || nextRunLoaded) ? 1 : 0);
    EXPECT_EQ(saved.runs, ended) << player.output;
    EXPECT_EQ(saved.rounds, saved.runs ? static_cast<int64_t>(ended) : saved.rounds) << player.output;
    if (printed.runs == static_cast<int>(ended)) {
        EXPECT_EQ(saved.coins, printed.coins) << player.output;
    }
    return st;
}
}  // namespace

// Sessions of one run that stop after a given number of frames, spread from the middle of the
// run to the next one: the stop lands while the rider is thrown, at rest, on the game-over screen
// and in the hub.
TEST(RunResultsAtQuit, ASessionStoppingAnywhereAfterTheCrashKeepsTheEndedRunOnce) {
    struct Stop {
        int frames;
        std::string dir;
        Saved saved;
        Stopped seen;
    };
    std::vector<Stop> stops;
    // Seed 14's run meets traffic about 900 frames in (17 s of game time); its next run loads by
    // frame 1,400.
    for (int frames = 600; frames <= 2000; frames += 40) stops.push_back({frames, "", {}, {}});
    // Six players at a time, so the machine is not flooded.
    for (size_t first = 0; first < stops.size(); first += 6) {
        std::vector<std::unique_ptr<Player>> players;
        for (size_t i = first; i < std::min(stops.size(), first + 6); ++i) {
            stops[i].dir = engine::testing::MakeTempDir("vg-e2e");
            players.push_back(std::make_unique<Player>(std::vector<std::string>{
                "--headless", "--autopilot", "--seed", "14", "--runs", "2", "--frames",
                std::to_string(stops[i].frames), "--data-dir", stops[i].dir}));
        }
        for (size_t i = first; i < std::min(stops.size(), first + 6); ++i) {
            Player& player = *players[i - first];
            SCOPED_TRACE("stopped after " + std::to_string(stops[i].frames) + " frames");
            EXPECT_EQ(player.Stop(0), 0) << player.output;
            stops[i].saved = ReadSaves(stops[i].dir);
            stops[i].seen = CheckStopped(player, stops[i].saved);
            std::filesystem::remove_all(stops[i].dir);
        }
    }
    int underWay = 0, thrown = 0, beforeResults = 0, afterResults = 0;
    for (const Stop& s : stops) {
        if (s.seen.printed == 0) ++(s.seen.settled ? thrown : underWay);
        else ++(s.seen.settled ? beforeResults : afterResults);
    }
    EXPECT_GT(underWay, 0) << "some stops in the run";
    EXPECT_GT(thrown, 0) << "some while the rider was thrown";
    EXPECT_GT(beforeResults, 0) << "some between the rest and the results step";
    EXPECT_GT(afterResults, 0) << "some after the results step";
}

// SIGTERM as soon as the run's line is printed (the rider at rest, the end screen on its way),
// once the next scene loads (the results step done) and during the first run.
TEST(RunResultsAtQuit, SigtermAfterTheCrashKeepsTheEndedRunOnce) {
    struct Moment {
        const char* what;
        const char* waitFor;
        int times;  // the how-many-th time the line comes
        bool ended;
    } moments[] = {
        {"during the run", "scene loaded: 1 Game", 1, false},
        {"at rest", "run 1: ", 1, true},
        {"the next run loading", "scene loaded: 1 Game", 2, true},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        std::string dir = engine::testing::MakeTempDir("vg-e2e");
        Player player({"--headless", "--autopilot", "--seed", "14", "--runs", "2", "--data-dir", dir});
        ASSERT_TRUE(player.WaitFor(m.waitFor, m.times)) << player.output;
        EXPECT_EQ(player.Stop(SIGTERM), 143) << player.output;
        Saved saved = ReadSaves(dir);
        CheckStopped(player, saved);
        if (m.ended) {
            EXPECT_GE(saved.runs, 1u) << player.output;
        }
        std::filesystem::remove_all(dir);
    }
}

namespace {
// Asks a window to close as a window manager does (WM_DELETE_WINDOW), through libX11.
const char* kCloseWindow = R"(import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
d = x.XOpenDisplay(None)
if not d: sys.exit("no display")
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class Message(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", Message), ("pad", ctypes.c_long * 24)]
e = Event()
e.xclient.type = 33
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XSendEvent(d, e.xclient.window, 0, 0, ctypes.byref(e))
x.XFlush(d)
)";

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}
}  // namespace

// A windowed player whose window is closed (as a window manager asks it) right after the run's
// crash: the run is saved once.
TEST(RunResultsAtQuit, ClosingTheWindowAfterTheCrashKeepsTheEndedRunOnce) {
    for (const char* tool : {"Xvfb", "xdotool", "python3"})
        if (std::system((std::string("command -v ") + tool + " > /dev/null").c_str()) != 0)
            GTEST_SKIP() << tool << " is needed for a window on a virtual display";
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    // A virtual display of our own.
    std::string display;
    pid_t server = -1;
    for (int n = 90 + getpid() % 100; n < 400 && server < 0; n += 7) {
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
            std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        display = ":" + std::to_string(n);
        server = fork();
        if (server == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1), dup2(null, 2);
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        for (int i = 0; i < 200 && !std::filesystem::exists("/tmp/.X11-unix/X" + display.substr(1)); ++i) usleep(50'000);
    }
    ASSERT_GT(server, 0);
    setenv("DISPLAY", display.c_str(), 1);
    {
        // A small window: what is checked is the save, not the picture. Seed 14's run meets traffic
        // after about 17 s with coins taken (seed 1's lasts 100 s of real time).
        Player player({"--autopilot", "--seed", "14", "--runs", "2", "--width", "480", "--height", "270", "--data-dir", dir});
        ASSERT_TRUE(player.WaitFor("run 1: ")) << player.output;
        std::string window = Output("xdotool search --name 'Vorny Gruvel' 2>/dev/null | head -1");
        while (!window.empty() && (window.back() == '\n' || window.back() == ' ')) window.pop_back();
        ASSERT_FALSE(window.empty()) << player.output;
        std::string script = dir + "/close-window.py";
        { std::ofstream(script) << kCloseWindow; }
        EXPECT_EQ(std::system(("python3 " + script + " " + window).c_str()), 0);
        EXPECT_EQ(player.Stop(0), 0) << "the window close quits the game: " << player.output;
        Saved saved = ReadSaves(dir);
        EXPECT_EQ(saved.runs, 1u) << player.output;
        EXPECT_EQ(saved.rounds, 1) << player.output;
        // The window closes in real time: coins a rolling wreck took after the rider's rest line
        // count too, up to the results. The way out says the total it saved; a game-over screen
        // that came first saved them itself, once.
        const int64_t printed = RunLines(player.output).coins;
        const std::string settled = "saved on the way out: ";
        if (size_t at = player.output.find(settled); at != std::string::npos) {
            EXPECT_EQ(saved.coins, std::stoll(player.output.substr(at + settled.size()))) << player.output;
        }
        EXPECT_GE(saved.coins, printed) << player.output;
        if (printed > 0) {
            EXPECT_LT(saved.coins, 2 * printed) << player.output;
        }
    }
    unsetenv("DISPLAY");
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::filesystem::remove_all(dir);
}
