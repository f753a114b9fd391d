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

}  // namespace

TEST(SessionMemory, FromTheSecondRunOnTheCardHoldsNoMoreThanTheRunsBeforeMade) {
    {
        std::string error;
        if (!engine::render::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
    }
    constexpr int kRuns = 6;
    std::string dir = engine::testing::MakeTempDir("vg-session-memory");
    runtest::RunWorld::Reset();
    heldAfterRun.clear();
    // As the player's main sets up a headless autopilot session.
    engine::SetUpMemory();
    vg::AgeEntry::askForAge = false;
    vg::GameOverScreen::showMissionPopups = false;
    std::string error;
    auto options = engine::ParsePlayerArguments({"--headless", "--autopilot", "--runs", std::to_string(kRuns), "--seed", "2", "--width", "480",
                                                 "--height", "270", "--photos", dir + "/p", "--data-dir", dir + "/data"},
                                                error);
    ASSERT_TRUE(options) << error;
    engine::SetPlayerStartHook(&StartSession);
    const int status = engine::RunPlayer(*options);
    engine::SetPlayerStartHook(nullptr);
    runFinished = {};
    ASSERT_EQ(status, 0);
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
