// The player's headless screenshot of the render demo: a real run, a real PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/app/Engine.h"
#include "engine/app/EngineSystem.h"
#include "engine/app/Player.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Device.h"
#include "engine/render/Image.h"
#include "engine/testing/TestWorld.h"

namespace engine::render {

// Runs the whole player in this process, from command-line arguments through ParsePlayerArguments
// to RunPlayer, and judges it by its return code, the PNG it writes and the renderer's statistics.
// Each test uses its own temporary folder and removes it at the end. The tests that need pictures
// first try to make an offscreen device and are skipped where that fails.
TEST(PlayerScreenshot, HeadlessRunWritesTheDemoFrameAtTheAskedTime) {
    {
        std::string error;
        // A tiny device made just to see whether one can be made; it is not kept for the run.
        if (!CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
    }
    std::string dir = engine::testing::MakeTempDir("vg-shot");
    std::string error;
    auto options = ParsePlayerArguments({"--headless", "--scene", "RenderDemo", "--screenshot", dir + "/shot.png", "--at",
                                         "0.5", "--width", "160", "--height", "90", "--data-dir", dir + "/data"},
                                        error);
    // The options are dereferenced next, so a refused argument has to end the test here with its
    // message.
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(RunPlayer(*options), 0);

    std::ifstream in(dir + "/shot.png", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Image shot;
    ASSERT_TRUE(shot.Decode(bytes.data(), bytes.size(), error)) << error;
    EXPECT_EQ(shot.Width(), 160);
    EXPECT_EQ(shot.Height(), 90);
    // Row 0 is the top of the picture, so y = 2 is sky and y = 86 of 90 is road.
    Color sky = shot.GetPixel(80, 2), road = shot.GetPixel(80, 86);
    EXPECT_GT(sky.b, sky.r) << sky.ToHex();                           // blue sky at the top
    EXPECT_LT(std::abs(road.r - road.b), 0.08f) << road.ToHex();      // grey road at the bottom
    EXPECT_LT(road.r, 0.5f) << road.ToHex();
    std::filesystem::remove_all(dir);
}

namespace {
// What the renderer did in each frame of a player session (read after its present).
struct DrawnFrames : EngineSystem {
    // The counters are static so that the test can read them after RunPlayer has returned, without
    // holding on to the system object.
    static inline int frames = 0, framesWithCameras = 0, mostSamples = 0;
    void Render() override {
        const RenderSystem* rs = RenderSystem::Instance();
        if (!rs) return;
        ++frames;
        // Adds 1 for a frame in which at least one camera was drawn, and 0 otherwise.
        framesWithCameras += rs->Stats().cameras > 0;
        mostSamples = std::max(mostSamples, rs->quality.msaaSamples);
    }
};
bool CountDrawnFrames(const PlayerOptions&, std::string&, int&) {
    // The hook runs at each player start, so resetting here keeps the counts of one case out of
    // the next.
    DrawnFrames::frames = DrawnFrames::framesWithCameras = DrawnFrames::mostSamples = 0;
    Engine::AddSystem(std::make_shared<DrawnFrames>());
    return true;
}
}  // namespace

TEST(PlayerScreenshot, AHeadlessSessionDrawsItsCamerasOnlyWhenItEndsWithAPicture) {
    {
        std::string error;
        if (!CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
    }
    std::string dir = engine::testing::MakeTempDir("vg-draws");
    // The hook stays set for later player runs, so the test clears it with nullptr once the loop
    // is done.
    SetPlayerStartHook(CountDrawnFrames);
    struct Case {
        const char* what;
        bool picture;
    } cases[] = {{"no picture", false}, {"a screenshot at the end", true}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--scene", "RenderDemo", "--frames", "20", "--width", "160",
                                         "--height", "90", "--data-dir", dir + "/data"};
        if (c.picture) args.insert(args.end(), {"--screenshot", dir + "/shot.png"});
        std::string error;
        auto options = ParsePlayerArguments(args, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(RunPlayer(*options), 0) << c.what;
        EXPECT_EQ(DrawnFrames::frames, 20) << c.what;
        // Asking for a picture at the end makes all 20 frames draw their cameras, not just the
        // last; without one, none do, though the frames themselves still run.
        EXPECT_EQ(DrawnFrames::framesWithCameras, c.picture ? 20 : 0) << c.what;
        EXPECT_EQ(DrawnFrames::mostSamples, 1) << c.what << ": the packaged quality draws one sample";
    }
    SetPlayerStartHook(nullptr);
    std::filesystem::remove_all(dir);
}

TEST(PlayerScreenshot, UnknownSceneIsRefused) {
    std::string dir = engine::testing::MakeTempDir("vg-shot");
    std::string error;
    auto options = ParsePlayerArguments({"--headless", "--scene", "NoSuchScene", "--frames", "1", "--data-dir", dir}, error);
    // Parsing accepts the name, since an unknown scene is noticed when the player runs and shows
    // in its return code.
    ASSERT_TRUE(options) << error;
    EXPECT_NE(RunPlayer(*options), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace engine::render
