// Autopilot runs through the whole game with a scripted mission set: missions are assigned at the
// game over, completed by the following runs, announced in the game-over popups, paid into the
// save and kept in the missions save; enough completions raise the rank. Two sessions from the
// same seed assign the same missions in the same order and end alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Translation.h"
#include "e2e/RunLoop.h"
#include "engine/random/Random.h"
#include "engine/ui/Text.h"
#include "missions/GruvelMissions.h"
#include "missions/MissionsSystem.h"
#include "ui/PopupDialog.h"

namespace {

using vg::GameData;
using vg::GameOverScreen;

// Two open at a time out of five that plain driving completes: each run ends at least one of them.
const char* kMissions = R"({
  "updated": "2026-06-01T00:00:00Z",
  "stats": ["achievements_completed", "distance_travelled", "rounds", "logged_in"],
  "ranks": [
    {"id": "rookie", "title": "Rookie", "stat": "achievements_completed", "value": 0},
    {"id": "learner", "title": "Learner", "desc": "Rank two", "stat": "achievements_completed", "value": 2,
     "rewardId": "coins", "qty": 150},
    {"id": "roller", "title": "Roller", "desc": "Rank three", "stat": "achievements_completed", "value": 4,
     "rewardId": "coins", "qty": 250}
  ],
  "achSet": {"type": "SmallSet", "recurs": "Daily", "number-active": 2, "achievements": [
    {"id": "drive250", "desc": "Drive 250 m", "conditions": [{"stat": "distance_travelled", "comparison": "GreaterEqual", "value": 250000}],
     "reward": {"rewardId": "coins", "qty": 40}},
    {"id": "round1", "desc": "Finish a run", "conditions": [{"stat": "rounds", "comparison": "GreaterEqual", "value": 1}],
     "reward": {"rewardId": "coins", "qty": 30}},
    {"id": "round2", "desc": "Finish two runs", "conditions": [{"stat": "rounds", "comparison": "GreaterEqual", "value": 2}],
     "reward": {"rewardId": "coins", "qty": 50}},
    {"id": "drive500", "desc": "Drive 500 m", "conditions": [{"stat": "distance_travelled", "comparison": "GreaterEqual", "value": 500000}],
     "reward": {"rewardId": "miles", "qty": 100}},
    {"id": "drive120", "desc": "Drive 120 m", "conditions": [{"stat": "distance_travelled", "comparison": "GreaterEqual", "value": 120000}],
     "reward": {"rewardId": "coins", "qty": 20}}
  ]}
})";

struct Session {
    std::vector<std::vector<std::string>> assignedAfterRun;  // the open set at each game over's end
    std::vector<std::string> completed;                       // announced completions, in order
    std::vector<std::string> popups;                          // the game-over dialogs' headers
    std::string rank;
    int64_t missionCoins = 0, grantedCoins = 0;
    float rewardMiles = 0, grantedMiles = 0;
    int runs = 0;
    std::string savedRank;
    int64_t savedCompletions = 0;
};

Session Play(uint32_t seed, int runs) {
    Session out;
    vg::GruvelMissions::Reset();
    // No video fills, so no revive is offered.
    e2e::RunLoop loop({.date = engine::DateTime(2026, 6, 10, 9, 0, 0, 0, engine::DateTimeKind::Utc), .scriptedAds = true});
    engine::Random::InitState(static_cast<int>(seed));  // as a headless session with --seed does
    loop.MakeAppRoot();
    vg::GruvelMissions::Create();  // before the app root's own start-up gets to it
    vg::GruvelMissions* missions = vg::GruvelMissions::instance();
    EXPECT_TRUE(missions);
    if (!missions) return out;
    const std::string savePath = loop.world->DataDir() + "/user-missions";
    EXPECT_TRUE(missions->Start(kMissions, std::nullopt, savePath));
    vg::missions::MissionsSystem* sys = vg::GruvelMissions::System();
    EXPECT_TRUE(sys);
    if (!sys) return out;
    sys->onMissionComplete = [&](const vg::missions::CompletionRecord& r) {
        out.completed.push_back(r.id);
        for (const auto& reward : r.rewards) {
            if (reward.rewardId == "coins") out.grantedCoins += reward.qty;
            if (reward.rewardId == "miles") out.grantedMiles += static_cast<float>(reward.qty);
        }
    };
    auto shown = vg::PopupDialog::onPopupShow.Subscribe([&](vg::PopupDialog& popup) {
        engine::SceneObject* title = popup.Owner().Find("Dialog/Header/Title");
        auto* text = title ? title->GetComponent<engine::ui::Text>() : nullptr;
        out.popups.push_back(text ? text->GetText() : std::string());
    });

    loop.MakeSession();
    loop.LoadGameScene();

    constexpr float kEndAt = 260;  // metres: each run drives past the shortest mission
    int gameOvers = 0, recorded = 0;
    auto displayed = GameOverScreen::onDisplayed.Subscribe([&] { ++gameOvers; });
    for (long frame = 0; frame < 60L * 60 * 30 && out.runs < runs; ++frame) {
        loop.Frame();
        loop.CrashPast(kEndAt);
        GameOverScreen* s = GameOverScreen::instance.Get();
        if (!s || !s->Owner().ActiveInHierarchy()) continue;
        // The hub is up: the missions were announced and the set renewed for the next run.
        if (s->state == GameOverScreen::State::Hub && recorded != gameOvers && s->hubPanel.Get() &&
            s->hubPanel.Get()->ActiveSelf()) {
            recorded = gameOvers;
            ++out.runs;
            std::vector<std::string> open;
            if (sys->GetUser().set)
                for (const auto& id : sys->GetUser().set->assigned)
                    if (!sys->GetUser().set->completed.count(id)) open.push_back(id);
            out.assignedAfterRun.push_back(open);
        }
        GameOverScreen::AdvanceForAutopilot();  // OK on the popups, Next, then Play
    }
    out.rank = sys->GetUser().rankId;
    out.missionCoins = GameData::current->coinsByMission;
    out.rewardMiles = GameData::GetDistanceFromReward();
    sys->SaveNow();

    // What the missions save holds, read by a fresh engine.
    {
        vg::missions::MissionsSystem reader;
        reader.SetConfig(*vg::missions::MissionsConfig::Parse(kMissions));
        reader.SetSavePath(savePath);
        EXPECT_TRUE(reader.LoadUser());
        out.savedRank = reader.GetUser().rankId;
        out.savedCompletions = reader.GetStat("achievements_completed").value_or(0);
    }

    vg::GruvelMissions::Reset();
    return out;
}

size_t Count(const std::vector<std::string>& list, const std::string& value) {
    return static_cast<size_t>(std::count(list.begin(), list.end(), value));
}

TEST(MissionsAutopilot, RunsCompleteMissionsRankUpAndTheSameSeedRepeats) {
    constexpr int kRuns = 5;
    Session first = Play(11, kRuns);
    ASSERT_EQ(first.runs, kRuns);

    // The set is drawn at the first game over; every later run completes at least one mission.
    ASSERT_EQ(first.assignedAfterRun.size(), static_cast<size_t>(kRuns));
    EXPECT_EQ(first.assignedAfterRun.front().size(), 2u);
    EXPECT_GE(first.completed.size(), static_cast<size_t>(kRuns - 1)) << "one completion or more per run";
    const std::string completeHeader = vg::Translation::Get("missions.missioncomplete");
    const std::string rankHeader = vg::Translation::Get("missions.rankup");
    EXPECT_EQ(Count(first.popups, completeHeader), first.completed.size()) << "each completion shown once";
    EXPECT_GE(first.completed.size(), 5u);
    EXPECT_EQ(first.rank, "roller") << "four completions reach the third rank";
    EXPECT_EQ(Count(first.popups, rankHeader), 2u) << "a popup for each rank-up";

    // The rewards in the save: the missions' coins and miles, and the two ranks' coins.
    EXPECT_EQ(first.missionCoins, first.grantedCoins + 150 + 250);
    EXPECT_FLOAT_EQ(first.rewardMiles, first.grantedMiles);
    EXPECT_EQ(first.savedRank, "roller");
    EXPECT_EQ(first.savedCompletions, static_cast<int64_t>(first.completed.size()));

    // The same seed: the same missions drawn after every run, completed in the same order.
    Session second = Play(11, kRuns);
    ASSERT_EQ(second.runs, kRuns);
    EXPECT_EQ(second.assignedAfterRun, first.assignedAfterRun);
    EXPECT_EQ(second.completed, first.completed);
    EXPECT_EQ(second.rank, first.rank);
    EXPECT_EQ(second.missionCoins, first.missionCoins);
}

}  // namespace
