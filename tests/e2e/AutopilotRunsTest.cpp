/*
 * Lets the autopilot play eight seeded runs one after another and checks each frame for broken
 * physics and for values that move the wrong way. HeadlessRuns drives and reports each result
 * through an event, while the loop only steps frames and watches. Launches and ends are counted
 * separately, to show that each run has exactly one of both.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "e2e/RunLoop.h"
#include "engine/physics/Rigidbody.h"
#include "run/Driver.h"
#include "run/HeadlessRuns.h"

namespace {
bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// Whole runs through the real restart path (crash, rest, game over, the bridge, the next scene),
// watched every frame.
TEST(AutopilotRuns, EightRunsEndOnTheirOwnWithEveryWatchdogQuiet) {
    e2e::RunLoop loop({});
    loop.MakeAppRoot();
    auto& runs = loop.MakeSession().AddComponent<vg::HeadlessRuns>();
    // Seeds 11 and 13 once left a rider who never came to rest.
    constexpr int kRuns = 8;
    runs.seed = 11;
    runs.runs = kRuns;
    runs.quitWhenDone = false;
    // The first run is seeded before its scene loads.
    vg::HeadlessRuns::SeedRun(11);
    std::vector<vg::HeadlessRuns::Result> results;
    auto finished = vg::HeadlessRuns::onRunFinished.Subscribe([&](const vg::HeadlessRuns::Result& r) { results.push_back(r); });
    int launches = 0, ends = 0;
    auto launched = vg::GameManager::onGameStarted.Subscribe([&] { ++launches; });
    auto ended = vg::Driver::onStopRecordingGhost.Subscribe([&] { ++ends; });
    loop.LoadGameScene();

    double crashReal = -1;
    float lastDistance = -1e9f, lastHeight = 0;
    bool crashedSeen = false;
    // The frame limit only stops a hang; the result count after the loop then fails.
    for (int frame = 0; frame < 60 * 1000 * kRuns && results.size() < kRuns; ++frame) {
        loop.Frame();
        vg::Vehicle* v = loop.Vehicle();
        // Between runs there may be no vehicle, or one whose game has not started.
        if (!v || !vg::GameManager::gameStarted) continue;
        vg::Driver* d = v->myDriver.Get();
        ASSERT_TRUE(Finite(v->rBody->Position()) && Finite(v->rBody->Velocity())) << "frame " << frame;
        for (auto& limb : d->limbs) ASSERT_TRUE(Finite(limb->Position())) << limb->Owner().Name() << " frame " << frame;
        if (!v->crashed) {
            // The first frame without a crash after a crashed one marks the new run, whose
            // distance starts low again.
            if (crashedSeen) {  // a new run
                crashedSeen = false;
                lastDistance = -1e9f;
                lastHeight = 0;
                crashReal = -1;
            }
            EXPECT_GE(vg::GameData::travelledDistance, lastDistance - 1e-3f) << "the distance never goes back before the crash";
            lastDistance = vg::GameData::travelledDistance;
        } else {
            // Real time, because slow motion stretches game time.
            if (!crashedSeen) crashReal = engine::Time::unscaledTime;
            crashedSeen = true;
            EXPECT_GE(vg::GameData::thrownHeight, lastHeight) << "the thrown height never goes down";
            lastHeight = vg::GameData::thrownHeight;
            if (engine::Time::unscaledTime - crashReal > 2.5 && !v->cliffed) { EXPECT_EQ(engine::Time::timeScale, 1) << "slow motion over"; }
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
}
