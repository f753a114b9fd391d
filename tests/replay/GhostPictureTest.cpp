/*
 * Records a short run, loads its bytes as a new replay and races it in the real player, started
 * headless, to get a screenshot. Only the bytes pass from the first game to the second: the first
 * world is gone before the player starts. Global game and manager state is reset between the two
 * and again at the end. The checks cover the exit code, the presence of a ghost and the picture's
 * width; what the picture shows is left to the eye.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/app/Player.h"
#include "engine/render/Image.h"
#include "engine/render/Device.h"
#include "engine/render/RenderSystem.h"
#include "replay/GruvelReplayManager.h"
#include "run/RunFixture.h"

using Manager = vg::GruvelReplayManager;
using runtest::RunWorld;

// A picture of a race: the player's car with its ghost ahead, drawn translucent, written to
// build/pictures/ghost-race.png for looking at.
TEST(GhostPicture, ARaceShowsTheGhostAheadOfThePlayer) {
    {
        std::string error;
        if (!engine::render::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
    }
    std::vector<uint8_t> file;
    {
        Manager::ResetForTests();
        RunWorld run(3, 2);  // the sports car
        ASSERT_TRUE(run.Launch());
        run.RunWhile(20, [&] { return !run.Car().crashed; });
        Manager::NotifyOnGameEnd();
        // A failed save becomes an empty vector, which the assertion after this block reports.
        file = Manager::previousReplay()->SaveDataToMemory().value_or(std::vector<uint8_t>{});
        Manager::AbsoluteEnd();
    }
    ASSERT_FALSE(file.empty());
    auto raced = std::make_shared<vg::GruvelReplay>();
    ASSERT_TRUE(raced->LoadDataFromMemory(file, false));

    std::string pictures = std::string(VG_BINARY_DIR) + "/pictures";
    std::filesystem::create_directories(pictures);
    std::string dir = engine::testing::MakeTempDir("vg-ghost");
    std::string path = pictures + "/ghost-race.png";
    // Without this, a picture left by an earlier run could pass for the one taken now.
    std::filesystem::remove(path);
    // The reset comes first, since the lines after it set up the global state the player's scene
    // will start from.
    RunWorld::Reset();
    vg::GameData::current = std::make_unique<vg::GameData>();
    vg::GameManager::gameLoaded = true;
    vg::GameManager::startRunsAtOnce = true;  // as if Play were pressed on the start screen
    Manager::ChallengeThisReplayNext(raced);
    std::string error;
    auto options = engine::ParsePlayerArguments({"--headless", "--scene", "Game", "--screenshot", path, "--at", "5",
                                                 "--width", "1280", "--height", "720", "--data-dir", dir + "/data"},
                                                error);
    ASSERT_TRUE(options) << error;
    ASSERT_EQ(engine::RunPlayer(*options), 0);
    EXPECT_NE(raced->ghostVehicle, nullptr) << "the race had its ghost";
    Manager::NotifyOnGameEnd();

    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    engine::render::Image shot;
    ASSERT_TRUE(shot.Decode(bytes.data(), bytes.size(), error)) << error;
    EXPECT_EQ(shot.Width(), 1280);
    // The road ahead of the car, three times larger: where the ghost drives.
    engine::render::Image ahead(960, 540);
    // Enlarges a 320 by 180 cut-out whose corner is at (480, 90). Integer division repeats each
    // source pixel three times both ways: x = 959 reads column 480 + 319 = 799, y = 539 reads row
    // 90 + 179 = 269.
    for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 960; ++x) ahead.SetPixel(x, y, shot.GetPixel(480 + x / 3, 90 + y / 3));
    auto png = ahead.EncodePng();
    std::ofstream(pictures + "/ghost-race-ahead.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                           static_cast<std::streamsize>(png.size()));
    RunWorld::Reset();
    Manager::ResetForTests();
    std::filesystem::remove_all(dir);
}
