// The player's own session of runs with pictures, drawn offscreen, as the player's main starts it:
// what the card holds after each run. A run's screens, cameras and pictures reuse what the runs
// before them made (textures, targets, shader programs), so from the second run on nothing piles up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/Player.h"
#include "engine/core/FreeMemory.h"
#include "engine/render/Device.h"
#include "engine/render/RenderSystem.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/LayoutRebuilder.h"
#include "platform/Services.h"
#include "platform/analytics/LocalAnalytics.h"
#include "run/HeadlessRuns.h"
#include "run/RunFixture.h"
#include "screens/run/GameOverScreen.h"
#include "store/AgeEntry.h"

namespace {

using engine::render::DeviceMemory;

std::vector<DeviceMemory> heldAfterRun;
engine::Subscription runFinished;

bool StartSession(const engine::PlayerOptions& options, std::string& why, int& status) {
    if (!vg::HeadlessRuns::Install(options, why, status)) return false;
    engine::render::RenderSystem* rs = engine::render::RenderSystem::Instance();
    if (!rs || !rs->Draws()) {
        why = "no offscreen OpenGL";
        return false;
    }
    runFinished = vg::HeadlessRuns::onRunFinished.Subscribe([](const vg::HeadlessRuns::Result&) {
        if (auto* r = engine::render::RenderSystem::Instance()) heldAfterRun.push_back(r->GetDevice().Held());
    });
    return true;
}

// What the game keeps about its screens and its analytics after each run of a null-renderer session.
struct Kept {
    size_t walkKinds, layoutLists, engineEvents, gameEvents, unflushedLines;
};
std::vector<Kept> keptAfterRun;
std::string engineEventsFile;

bool StartCountingSession(const engine::PlayerOptions& options, std::string& why, int& status) {
    if (!vg::HeadlessRuns::Install(options, why, status)) return false;
    runFinished = vg::HeadlessRuns::onRunFinished.Subscribe([](const vg::HeadlessRuns::Result&) {
        auto& engineA = dynamic_cast<platform::LocalEngineAnalytics&>(platform::Services::Get<platform::EngineAnalytics>());
        auto& game = dynamic_cast<platform::LocalGameAnalytics&>(platform::Services::Get<platform::GameAnalytics>());
        engineEventsFile = engineA.Recorder().FilePath();
        keptAfterRun.push_back({engine::ui::CanvasUpdate::KeptObjectKinds(), engine::ui::LayoutRebuilder::KeptElementLists(),
                                engineA.Recorder().Events().size(),
                                game.Recorder().Events().size(),
                                std::max(engineA.Recorder().Unflushed(), game.Recorder().Unflushed())});
    });
    return true;
}

// Plays a headless session in this process as the player's main sets one up, `start` installing
// it; returns the player's exit status (2 for arguments it refuses, with `error` set).
int PlaySession(const std::vector<std::string>& arguments, engine::PlayerStartHook start, std::string& error) {
    engine::SetUpMemory();
    vg::AgeEntry::askForAge = false;
    vg::GameOverScreen::showMissionPopups = false;
    auto options = engine::ParsePlayerArguments(arguments, error);
    if (!options) return 2;
    engine::SetPlayerStartHook(start);
    const int status = engine::RunPlayer(*options);
    engine::SetPlayerStartHook(nullptr);
    runFinished = {};
    return status;
}

}  // namespace

// A long session without a window: the screens' and HUD's objects that came and went (their kinds
// for the walk, their layout elements) and the analytics events of every run (kept, or waiting
// for their file) do not pile up in memory; from the second run on what is kept stays within its
// bound.
TEST(SessionMemory, ALongSessionKeepsNoMoreOfItsScreensAndEventsFromRunToRun) {
    constexpr int kRuns = 9;
    std::string dir = engine::testing::MakeTempDir("vg-session-kept");
    runtest::RunWorld::Reset();
    keptAfterRun.clear();
    std::string error;
    ASSERT_EQ(PlaySession({"--headless", "--autopilot", "--runs", std::to_string(kRuns), "--seed", "2", "--data-dir", dir + "/data"},
                          &StartCountingSession, error),
              0)
        << error;
    ASSERT_EQ(keptAfterRun.size(), static_cast<size_t>(kRuns));
    for (size_t i = 0; i < keptAfterRun.size(); ++i)
        std::printf("after run %zu: %zu objects' kinds, %zu layout element lists, %zu engine events, %zu game events, %zu lines unwritten\n",
                    i + 1, keptAfterRun[i].walkKinds, keptAfterRun[i].layoutLists, keptAfterRun[i].engineEvents, keptAfterRun[i].gameEvents,
                    keptAfterRun[i].unflushedLines);
    const size_t kinds = std::max<size_t>(1024, 2 * keptAfterRun[1].walkKinds);
    const size_t lists = std::max<size_t>(1024, 2 * keptAfterRun[1].layoutLists);
    for (size_t i = 1; i < keptAfterRun.size(); ++i) {
        EXPECT_LE(keptAfterRun[i].walkKinds, kinds) << "after run " << i + 1;
        EXPECT_LE(keptAfterRun[i].layoutLists, lists) << "after run " << i + 1;
        EXPECT_LE(keptAfterRun[i].engineEvents, 2 * platform::AnalyticsRecorder::kKept) << "after run " << i + 1;
        EXPECT_LE(keptAfterRun[i].gameEvents, 2 * platform::AnalyticsRecorder::kKept) << "after run " << i + 1;
        EXPECT_LT(keptAfterRun[i].unflushedLines, platform::AnalyticsRecorder::kFlushEvery) << "after run " << i + 1;
    }
    // The session reported more than it keeps: every event is in the files.
    EXPECT_GT(platform::JsonLinesFile::ReadAll(engineEventsFile).size(), 2 * platform::AnalyticsRecorder::kKept);
    runtest::RunWorld::Reset();
    std::filesystem::remove_all(dir);
}

TEST(SessionMemory, FromTheSecondRunOnTheCardHoldsNoMoreThanTheRunsBeforeMade) {
    {
        std::string error;
        if (!engine::render::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
    }
    constexpr int kRuns = 6;
    std::string dir = engine::testing::MakeTempDir("vg-session-memory");
    runtest::RunWorld::Reset();
    heldAfterRun.clear();
    std::string error;
    ASSERT_EQ(PlaySession({"--headless", "--autopilot", "--runs", std::to_string(kRuns), "--seed", "2", "--width", "480", "--height",
                           "270", "--photos", dir + "/p", "--data-dir", dir + "/data"},
                          &StartSession, error),
              0)
        << error;
    ASSERT_EQ(heldAfterRun.size(), static_cast<size_t>(kRuns));
    for (size_t i = 0; i < heldAfterRun.size(); ++i) {
        const DeviceMemory& m = heldAfterRun[i];
        std::printf("after run %zu: %d buffers %.2f MiB, %d textures %.2f MiB, %d targets %.2f MiB, %d programs\n", i + 1, m.buffers,
                    m.bufferBytes / 1048576.0, m.textures, m.textureBytes / 1048576.0, m.targets, m.targetBytes / 1048576.0, m.programs);
    }
    const DeviceMemory& second = heldAfterRun[1];
    // The screens and pictures between runs and the run's own textures and targets are the same
    // each time: made once, then reused.
    for (size_t i = 2; i < heldAfterRun.size(); ++i) {
        const DeviceMemory& m = heldAfterRun[i];
        EXPECT_LE(m.textures, second.textures) << "after run " << i + 1;
        EXPECT_LE(m.textureBytes, second.textureBytes) << "after run " << i + 1;
        EXPECT_LE(m.targets, second.targets) << "after run " << i + 1;
        EXPECT_LE(m.targetBytes, second.targetBytes) << "after run " << i + 1;
        // No run makes shader programs (or, with them, the driver's variants) of its own.
        EXPECT_LE(m.programs, second.programs) << "after run " << i + 1;
    }
    // The meshes follow the road each run ends on (its sections, props and wreck), and the pool's
    // waiting sections hold nothing: never much more than after the first two runs. (When the
    // pool's fields kept their batches, 11.6 MiB after the second run grew to 19.3 by the sixth.)
    const size_t most = std::max(heldAfterRun[0].bufferBytes, heldAfterRun[1].bufferBytes);
    for (size_t i = 2; i < heldAfterRun.size(); ++i)
        EXPECT_LE(heldAfterRun[i].bufferBytes, most + most / 4) << "after run " << i + 1;
    // The pictures of every run were written.
    for (int run = 1; run <= kRuns; ++run)
        EXPECT_TRUE(std::filesystem::exists(dir + "/p-r" + std::to_string(run) + "-start.png")) << "run " << run;
    runtest::RunWorld::Reset();
    std::filesystem::remove_all(dir);
}
