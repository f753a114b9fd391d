// A missions round lasts from a run's launch to the opening of its game-over screen.
#include "RunFixture.h"

#include "../replay/ReplayFixtures.h"

#include "core/Persist.h"
#include "missions/GruvelMissions.h"
#include "replay/GruvelReplayManager.h"
#include "screens/run/HUDManager.h"

using runtest::RunWorld;

namespace {
// The set holds one achievement, met at a trees_hit of 10. No condition uses "rounds", but the
// first test reads that stat through GetStat.
const char* kMissions = R"({"stats": ["trees_hit", "rounds"], "updated": "2026-05-01T00:00:00Z",
    "achSet": {"type": "SmallSet", "recurs": "Never", "number-active": 1, "achievements": [
        {"id": "trees", "conditions": [{"stat": "trees_hit", "comparison": "GreaterEqual", "value": 10}]}]}})";
}  // namespace

TEST(MissionRounds, ALaunchStartsARoundAndTheGameOverScreenEndsIt) {
    RunWorld run;
    auto& holder = run.world->Create("Missions");
    engine::SceneObject::KeepAcrossLoads(&holder);  // on the app root in the game, which scene loads keep
    auto& missions = holder.AddComponent<vg::GruvelMissions>();
    ASSERT_TRUE(missions.Start(std::string(kMissions), std::nullopt, run.world->DataDir() + "/user-missions"));
    auto* sys = vg::GruvelMissions::System();
    ASSERT_NE(sys, nullptr);
    // Taken before the launch, so the check below needs only an increase and no particular
    // starting number.
    const int64_t before = sys->GetUser().round;
    EXPECT_FALSE(sys->GetUser().roundActive) << "no round before the launch";

    ASSERT_TRUE(run.Launch());
    EXPECT_TRUE(sys->GetUser().roundActive);
    EXPECT_GT(sys->GetUser().round, before);
    // Read once the round is already running, so the +1 below measures the round's end alone and
    // not anything counted at the launch.
    const int roundsBefore = vg::GruvelMissions::GetStat("rounds");

    vg::HUDManager::GoToEndScreen();
    // The pointer dates from before the launch; this stops the test before the next line reads
    // through it if the system was replaced meanwhile.
    ASSERT_EQ(vg::GruvelMissions::System(), sys);
    EXPECT_FALSE(sys->GetUser().roundActive) << "ended as the game-over screen opens";
    EXPECT_EQ(vg::GruvelMissions::GetStat("rounds"), roundsBefore + 1);
    vg::Persist::FlushBackgroundSaves();
}

TEST(MissionRounds, AWatchedReplayPlaysNoRound) {
    RunWorld run;
    auto& holder = run.world->Create("Missions");
    engine::SceneObject::KeepAcrossLoads(&holder);  // on the app root in the game, which scene loads keep
    auto& missions = holder.AddComponent<vg::GruvelMissions>();
    ASSERT_TRUE(missions.Start(std::string(kMissions), std::nullopt, run.world->DataDir() + "/user-missions"));
    auto* sys = vg::GruvelMissions::System();
    ASSERT_NE(sys, nullptr);
    // Queued before the launch, which then plays the replay instead of an ordinary run; the same
    // setup without it starts a round in the test above.
    vg::GruvelReplayManager::ViewThisReplayNext(vgtest::MakeRecordedReplay());
    ASSERT_TRUE(run.Launch());
    ASSERT_TRUE(vg::GruvelReplayManager::PlayingReplay(true));
    EXPECT_FALSE(sys->GetUser().roundActive);
    // The replay manager's state is static and outlives this world, so it is reset here for later
    // tests.
    vg::GruvelReplayManager::ResetForTests();
    vg::Persist::FlushBackgroundSaves();
}
