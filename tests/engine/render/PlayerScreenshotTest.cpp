// The player's headless screenshot of the render demo: a real run, a real PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/app/Player.h"
#include "engine/render/Device.h"
#include "engine/render/Image.h"
#include "engine/testing/TestWorld.h"

namespace engine::render {

TEST(PlayerScreenshot, HeadlessRunWritesTheDemoFrameAtTheAskedTime) {
    {
        std::string error;
        if (!CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
    }
    std::string dir = engine::testing::MakeTempDir("vg-shot");
    std::string error;
    auto options = ParsePlayerArguments({"--headless", "--scene", "RenderDemo", "--screenshot", dir + "/shot.png", "--at",
                                         "0.5", "--width", "160", "--height", "90", "--data-dir", dir + "/data"},
                                        error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(RunPlayer(*options), 0);

    std::ifstream in(dir + "/shot.png", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Image shot;
    ASSERT_TRUE(shot.Decode(bytes.data(), bytes.size(), error)) << error;
    EXPECT_EQ(shot.Width(), 160);
    EXPECT_EQ(shot.Height(), 90);
    Color sky = shot.GetPixel(80, 2), road = shot.GetPixel(80, 86);
    EXPECT_GT(sky.b, sky.r) << sky.ToHex();                           // blue sky at the top
    EXPECT_LT(std::abs(road.r - road.b), 0.08f) << road.ToHex();      // grey road at the bottom
    EXPECT_LT(road.r, 0.5f) << road.ToHex();
    std::filesystem::remove_all(dir);
}

TEST(PlayerScreenshot, UnknownSceneIsRefused) {
    std::string dir = engine::testing::MakeTempDir("vg-shot");
    std::string error;
    auto options = ParsePlayerArguments({"--headless", "--scene", "NoSuchScene", "--frames", "1", "--data-dir", dir}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_NE(RunPlayer(*options), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace engine::render
