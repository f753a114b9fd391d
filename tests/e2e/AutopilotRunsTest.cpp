#include <gtest/gtest.h>

#include <cmath>

#include "core/Global.h"
#include "data/GameData.h"
#include "engine/physics/Rigidbody.h"
#include "engine/random/Random.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "run/Autopilot.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/HeadlessRuns.h"
#include "run/Vehicle.h"
#include "world/GenerationRules.h"
#include "engine/anim/AnimatorSystem.h"
#include "world/WorldBuilder.h"
#include "world/WorldHooks.h"

namespace {
bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// Whole runs through the real restart path (crash, rest, game over, the bridge, the next scene),
// watched every frame.
TEST(AutopilotRuns, EightRunsEndOnTheirOwnWithEveryWatchdogQuiet) {
    vg::WorldBuilder::ResetStatics();
    vg::WorldHooks::Reset();
    vg::GenerationRules::ClearRulesCache();
    vg::Global::ResetCaches();
    vg::GameManager::ResetForTests();
    engine::testing::World world;
    engine::anim::Install();  // popups open and close through their animators, as in the player
    world.Create("Global").AddComponent<vg::Global>();
    vg::GameData::current = std::make_unique<vg::GameData>();
    vg::GameManager::gameLoaded = true;
    vg::GameManager::startRunsAtOnce = true;
    auto& session = world.Create("RunSession");
    engine::SceneObject::KeepAcrossLoads(&session);
    session.AddComponent<vg::Autopilot>();
    auto& runs = session.AddComponent<vg::HeadlessRuns>();
    // Seeds 11 and 13 once left a rider who never came to rest.
    constexpr int kRuns = 8;
    runs.seed = 11;
    runs.runs = kRuns;
    runs.quitWhenDone = false;
    vg::HeadlessRuns::SeedRun(11);
    std::vector<vg::HeadlessRuns::Result> results;
    auto finished = vg::HeadlessRuns::onRunFinished.Subscribe([&](const vg::HeadlessRuns::Result& r) { results.push_back(r); });
    int launches = 0, ends = 0;
    auto launched = vg::GameManager::onGameStarted.Subscribe([&] { ++launches; });
    auto ended = vg::Driver::onStopRecordingGhost.Subscribe([&] { ++ends; });
    engine::SceneManager::LoadBuildTable();
    engine::SceneManager::LoadScene("Game");

    double crashReal = -1;
    float lastDistance = -1e9f, lastHeight = 0;
    bool crashedSeen = false;
    for (int frame = 0; frame < 60 * 1000 * kRuns && results.size() < kRuns; ++frame) {
        // As the headless player does: background reads finish before each frame, so the runs
        // depend on the frame count only, never on how busy the machine is.
        engine::BackgroundJobs::Drain();
        world.Step();
        vg::GameManager* m = vg::GameManager::instance.Get();
        vg::Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
        if (!v || !vg::GameManager::gameStarted) continue;
        vg::Driver* d = v->myDriver.Get();
        ASSERT_TRUE(Finite(v->rBody->Position()) && Finite(v->rBody->Velocity())) << "frame " << frame;
        for (auto& limb : d->limbs) ASSERT_TRUE(Finite(limb->Position())) << limb->Owner().Name() << " frame " << frame;
        if (!v->crashed) {
            if (crashedSeen) {  // a new run
                crashedSeen = false;
                lastDistance = -1e9f;
                lastHeight = 0;
                crashReal = -1;
            }
            EXPECT_GE(vg::GameData::travelledDistance, lastDistance - 1e-3f) << "the distance never goes back before the crash";
            lastDistance = vg::GameData::travelledDistance;
        } else {
            if (!crashedSeen) crashReal = engine::Time::unscaledTime;
            crashedSeen = true;
            EXPECT_GE(vg::GameData::thrownHeight, lastHeight) << "the thrown height never goes down";
            lastHeight = vg::GameData::thrownHeight;
            if (engine::Time::unscaledTime - crashReal > 2.5 && !v->cliffed) EXPECT_EQ(engine::Time::timeScale, 1) << "slow motion over";
        }
    }
    ASSERT_EQ(results.size(), size_t(kRuns));
    EXPECT_EQ(launches, kRuns) << "one launch per run";
    EXPECT_EQ(ends, kRuns) << "one end per run";
    for (const auto& r : results) {
        EXPECT_FALSE(r.watchdog) << vg::HeadlessRuns::Format(r);
        EXPECT_GT(r.distance, 0) << vg::HeadlessRuns::Format(r);
        EXPECT_LT(r.gameTime, runs.maxRunSeconds + runs.maxRestSeconds);
    }
    EXPECT_EQ(results[1].seed, 12) << "each run takes the next seed";
    vg::GameData::current.reset();
    vg::GameManager::ResetForTests();
}
