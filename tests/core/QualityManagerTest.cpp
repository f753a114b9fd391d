// Automatic graphics quality: the level a launch starts at, the settings of each level, the 5 s
// frame-rate windows that step it down, and the overlay that shows it.
#include "core/QualityManager.h"

#include "CoreTestSupport.h"

#include "engine/device/Device.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/RenderSystem.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"

#include <gtest/gtest.h>

namespace {

using vg::QualityManager;
using Level = QualityManager::Level;

// The manager, the memory figure and the time settings belong to the process, not to a test, so
// TearDown puts them back. The stored preference is cleared on the way in instead, which lets a
// test start from "no earlier launch" whatever ran before it.
struct QualityManagerTest : ::testing::Test {
    coretest::RootWorld root;
    void SetUp() override {
        engine::Prefs::DeleteKey(QualityManager::kPreference);
        engine::Device::SetTotalMemoryMB(8192);
        // Comes after the memory size is set, so nothing cached in Global under the previous size
        // carries into the test.
        vg::Global::ResetCaches();
    }
    void TearDown() override {
        // Create returns the existing manager while there is one, so without this the next test
        // would inherit this one's level and samples.
        if (QualityManager::instance) engine::SceneObject::DestroyImmediate(QualityManager::instance);
        engine::Device::SetTotalMemoryMB(-1);
        engine::Time::fixedDeltaTime = 0.02f;
        engine::Time::targetFrameRate = 60;
        vg::Global::ResetCaches();
    }
    static std::string Stored() { return engine::Prefs::GetString(QualityManager::kPreference); }
    static std::string Version() { return engine::Device::AppVersion(); }
    // Frames of `seconds` each, for `total` seconds of frames.
    static void Run(QualityManager& m, float seconds, float total) {
        // Hands the frame length straight to Step and leaves the engine clock and the scene alone,
        // so a minute of frames costs no real time.
        for (float t = 0; t < total; t += seconds) m.Step(seconds);
    }
};

TEST_F(QualityManagerTest, TheFirstLaunchStartsAtUltraAndAppliesItsRow) {
    QualityManager* m = QualityManager::Create();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(QualityManager::Create(), m);  // one per process
    EXPECT_EQ(m->level, Level::Ultra);
    // The level is written at launch, not just after a change: version, dollar sign, level name,
    // the form LoadLevel reads back.
    EXPECT_EQ(Stored(), Version() + "$Ultra");
    EXPECT_FLOAT_EQ(engine::Time::fixedDeltaTime, 1.0f / 60);
    EXPECT_EQ(engine::Time::targetFrameRate, 60);
    EXPECT_FLOAT_EQ(m->cameraDrawDistance, 1);
    EXPECT_EQ(m->GetTargetAverageFPS(), 50);
    // The render row is checked only where a render system exists; the time settings above are
    // checked either way.
    if (auto* render = engine::render::RenderSystem::Instance()) {
        EXPECT_FLOAT_EQ(render->quality.lodBias, 1);
        EXPECT_EQ(render->quality.msaaSamples, 2);
        EXPECT_EQ(render->quality.maxBonesPerVertex, 4);
        EXPECT_EQ(render->quality.shadows, engine::render::ShadowMode::HardAndSoft);
    }
}

TEST_F(QualityManagerTest, ALaunchStartsOneLevelAboveTheStoredOneOfThisVersion) {
    struct Case {
        std::string stored;
        Level expected;
    } cases[] = {
        {"", Level::Ultra},
        {Version() + "$Poor", Level::Low},
        {Version() + "$Low", Level::Medium},
        {Version() + "$Medium", Level::High},
        {Version() + "$High", Level::Ultra},
        {Version() + "$Ultra", Level::Ultra},
        {"0.9.0$Poor", Level::Ultra},      // another version
        {Version(), Level::Ultra},         // no second part
        {Version() + "x$Poor", Level::Ultra},
    };
    // LoadLevel is static and needs no manager. Each stored level comes back one higher with Ultra
    // as the ceiling, and text that is not exactly this version plus a level counts as a first
    // launch.
    for (const auto& c : cases) {
        engine::Prefs::SetString(QualityManager::kPreference, c.stored);
        EXPECT_EQ(QualityManager::LoadLevel(), c.expected) << c.stored;
    }
}

TEST_F(QualityManagerTest, WindowsOfFiveSecondsStepTheLevelDown) {
    QualityManager* m = QualityManager::Create();
    m->processFramerate = true;
    int windows = 0;
    auto counting = QualityManager::onRefreshFPS.Subscribe([&] { ++windows; });

    // 180 frames in 5.1 s average 35: at High (threshold 39) the level drops to Medium.
    m->level = Level::High;
    m->Step(0);
    // 180 / 5.1 is 35.29, reported as the whole number 35. Running 5.1 s rather than 5 makes sure
    // the window has closed by the end.
    Run(*m, 5.1f / 180, 5.1f);
    EXPECT_EQ(m->GetLastFrameRate(), 35);
    EXPECT_EQ(m->level, Level::Medium);
    EXPECT_EQ(m->averageFramerate, 0);  // emptied after a step down
    EXPECT_EQ(Stored(), Version() + "$Medium");
    // Half of Ultra's physics rate, which shows that the step down applied Medium's settings and
    // did not merely record the level.
    EXPECT_FLOAT_EQ(engine::Time::fixedDeltaTime, 1.0f / 30);

    // At Low (threshold 19) the same average keeps the level.
    m->level = Level::Low;
    m->Step(0);
    Run(*m, 5.1f / 180, 5.1f);
    EXPECT_EQ(m->level, Level::Low);
    EXPECT_EQ(engine::Time::targetFrameRate, 30);
    // A lower bound: each of the two runs has to close a window, however the few frames left over
    // are counted.
    EXPECT_GE(windows, 2);
}

TEST_F(QualityManagerTest, ASlowGameFallsLevelByLevelAndTheNextLaunchClimbsOne) {
    QualityManager* m = QualityManager::Create();
    m->processFramerate = true;
    std::vector<Level> seen;
    auto watching = QualityManager::onRefresh.Subscribe([&] { seen.push_back(m->level); });
    // Stops just short of the 5 s window, so these samples count but cannot yet change the level.
    Run(*m, 1.0f / 30, 4.9f);
    EXPECT_EQ(m->level, Level::Ultra);  // no window has completed yet
    Run(*m, 1.0f / 30, 30);
    // Thirty frames a second is too slow for Ultra, High and Medium but clears Low's 19. The 30 s
    // hold more than three windows, so three entries also show that a window which keeps the level
    // does not raise onRefresh.
    EXPECT_EQ(seen, (std::vector<Level>{Level::High, Level::Medium, Level::Low}));
    EXPECT_EQ(m->level, Level::Low);  // 30 frames a second is enough there
    EXPECT_EQ(Stored(), Version() + "$Low");
    EXPECT_EQ(QualityManager::LoadLevel(), Level::Medium);
}

TEST_F(QualityManagerTest, LongFramesCountAsAFifthOfASecondAndMeasuringCanBeOff) {
    QualityManager* m = QualityManager::Create();
    m->processFramerate = true;
    m->Step(1.0f);
    EXPECT_FLOAT_EQ(m->fpsSampledTime, 0.2f);
    EXPECT_EQ(m->fpsSampledFrames, 1);
    // Frames of a second each fill one window with 25 frames in 5 s: five frames a second.
    for (int i = 0; i < 25; ++i) m->Step(1.0f);
    // With the frame stepped earlier that makes 26 frames of 0.2 s, or 5.2 s: enough for one
    // window at 25 / 5 = 5 and too little for a second.
    EXPECT_EQ(m->GetLastFrameRate(), 5);
    // One window costs one level, however far below the threshold its average lies.
    EXPECT_EQ(m->level, Level::High);

    m->processFramerate = false;
    // 300 frames at five a second would fill about a dozen windows if measuring were on.
    Run(*m, 0.2f, 60);
    EXPECT_EQ(m->level, Level::High);
    EXPECT_EQ(m->fpsSampledFrames, 0);

    // A low-memory device goes straight to Poor.
    engine::Device::SetTotalMemoryMB(512);
    vg::Global::ResetCaches();
    // A single ordinary frame is enough, with measuring still off: the memory check does not wait
    // for a window, and it goes from High past Medium and Low.
    m->Step(0.016f);
    EXPECT_EQ(m->level, Level::Poor);
    EXPECT_EQ(Stored(), Version() + "$Poor");
}

TEST_F(QualityManagerTest, TheOverlayShowsTheLevelAndTheFrameRate) {
    QualityManager* m = QualityManager::Create();
    m->processFramerate = true;
    auto& overlay = root.world.Instantiate("res:Common/Debug/QualityDebugger");
    auto& label = *overlay.Find("Text")->GetComponent<engine::ui::Text>();
    root.world.Step();
    EXPECT_FALSE(overlay.ActiveSelf());  // hidden outside debug mode
    vg::QualityDebugger::Activate();
    EXPECT_TRUE(overlay.ActiveSelf());
    EXPECT_EQ(overlay.GetComponent<engine::ui::Canvas>()->sortingOrder, 5);
    EXPECT_TRUE(overlay.KeptAcrossLoads());
    EXPECT_EQ(label.GetText(), "Graphics = Ultra\nFPS = 0");
    // The scene is not stepped before the next check, so the label has to be rewritten from within
    // the manager's own steps. One window at 30 takes Ultra to High.
    Run(*m, 1.0f / 30, 5.1f);
    EXPECT_EQ(label.GetText(), "Graphics = High\nFPS = 30");
    vg::QualityDebugger::DeActivate();
    EXPECT_FALSE(overlay.ActiveSelf());
}

}  // namespace
