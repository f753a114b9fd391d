#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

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
    EXPECT_NE(run.output.find("headless play ended after 20 s"), std::string::npos) << run.output;
    std::filesystem::remove_all(dir);
}
