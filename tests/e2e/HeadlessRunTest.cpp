#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/testing/TestWorld.h"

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
}  // namespace

TEST(HeadlessRun, StartsTheSplashSceneAndExitsCleanly) {
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    PlayerRun run = Player("--headless --frames 300 --data-dir " + dir);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("scene loaded: 0 Splash"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir + "/data")) << "the data folder is the one asked for";
    std::filesystem::remove_all(dir);
}

TEST(HeadlessRun, ABadCommandLineFailsWithUsage) {
    PlayerRun run = Player("--frames nope");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("usage:"), std::string::npos);
}

TEST(HeadlessRun, WithoutADisplayThePlayerPlaysBrieflyAndSaysSo) {
    std::string dir = engine::testing::MakeTempDir("vg-e2e");
    PlayerRun run = Player("--data-dir " + dir, "env -u DISPLAY -u WAYLAND_DISPLAY ");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("no display: playing the game scene headless for 20 s"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("scene loaded: 1 Game"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("headless play ended (exit status 0)"), std::string::npos) << run.output;
    std::filesystem::remove_all(dir);
}

namespace {
// Starts a headless player, waits until it prints `ready`, sends it `signal` and returns how it
// ended: its exit status when it exited by itself, -1 when the signal killed it.
int StatusAfterSignal(const std::string& dataDir, int signal, std::string& output) {
    int out[2];
    if (pipe(out) != 0) return -2;
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        std::string binary = std::string(VG_BINARY_DIR) + "/vornygruvel";
        execl(binary.c_str(), binary.c_str(), "--headless", "--seconds", "100000", "--data-dir", dataDir.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char buffer[4096];
    bool sent = false;
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<size_t>(n));
        if (!sent && output.find("scene loaded: 1 Game") != std::string::npos) {
            kill(child, signal);
            sent = true;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(HeadlessRun, InterruptAndTerminateSaveAndExitWithTheConventionalStatus) {
    for (auto [signal, expected] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        std::string dir = engine::testing::MakeTempDir("vg-e2e");
        std::string output;
        // An exit status (not death by the signal) means the run went through its shutdown,
        // which flushes the settings and waits for saves in flight.
        EXPECT_EQ(StatusAfterSignal(dir, signal, output), expected) << output;
        std::filesystem::remove_all(dir);
    }
}
