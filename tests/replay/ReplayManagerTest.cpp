/*
 * Drives the static replay manager by hand through its cycle: a queue call sets the next mode,
 * StartRun takes it up, NotifyOnGameEnd makes the current replay the previous one, and AbsoluteEnd
 * closes the run. The tests then read the manager's public state, or the replay that the run
 * recorded into. Clock, distance and the game-started flag are plain statics that the tests set
 * themselves. That state is shared by the whole process, so the fixture resets it on both sides of
 * a test. Vehicles are replaced by hooks that return bare targets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "replay/GruvelReplayManager.h"
#include "run/GameManager.h"
#include "world/WorldBuilder.h"

using vg::GruvelReplay;
using Manager = vg::GruvelReplayManager;
using State = vg::GruvelReplayManager::State;

namespace {

// The player's text for a key.
std::string T(const char* key) { return vg::Translation::Get(key); }

class ReplayManager : public ::testing::Test {
protected:
    engine::testing::World world;  // the manager lives on a persistent object of it
    void SetUp() override {
        Manager::ResetForTests();
        GruvelReplay::Hooks::Reset();
        // Time starts at 10 instead of 0, so that a timestamp counted from the start of the run
        // can be told from the raw clock.
        engine::Time::time = 10;
        engine::Time::deltaTime = 0.02f;
    }
    // Hooks installed by a test may capture its locals by reference, so they must not outlive it;
    // the game flags would otherwise make the next test begin inside a running game.
    void TearDown() override {
        Manager::ResetForTests();
        GruvelReplay::Hooks::Reset();
        vg::GameManager::gameStarted = false;
        vg::GameManager::gameOver = false;
        vg::GameData::travelledDistance = 0;
        engine::Time::time = 0;
        engine::Time::deltaTime = 0;
    }
    // Makes a replay with just the fields the manager reads here. The -1 for maxZDistance means
    // that no limit was recorded. Pickup and effect recorders are not created, so a test that
    // touches them has to call CreatePickupRecorder or CreateFxRecorder first.
    static std::shared_ptr<GruvelReplay> Replay(float distance, std::vector<int> seeds = {}) {
        auto replay = std::make_shared<GruvelReplay>();
        replay->distance = distance;
        replay->trafficSeeds = std::move(seeds);
        replay->themeID = 2;
        replay->worldBuilderInfo.seed = 77;
        replay->worldBuilderInfo.rulesHash = "abc";
        replay->worldBuilderInfo.maxZDistance = -1;
        return replay;
    }
};

}  // namespace

// The first argument is the player's distance, the second the ghost's. A lead from 15 to 40, both
// ends included, needs no correction and gives 0. Above 40 the target is 0.925, below 15 it is
// -0.5, and more than 10 behind it is -1. With the crashed flag the gap no longer counts: -50 and
// 200 both give 0.
TEST_F(ReplayManager, CatchUpTargetsKeepTheGhostFifteenToFortyAhead) {
    struct Case {
        float ghostAhead;
        bool crashed;
        float target;
    } cases[] = {
        {15, false, 0},      {40, false, 0},     {27, false, 0},  {40.5f, false, 0.925f}, {100, false, 0.925f},
        {14.9f, false, -0.5f}, {0, false, -0.5f}, {-10, false, -0.5f}, {-10.1f, false, -1}, {-50, true, 0},
        {200, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Manager::GhostTarget(100, 100 + c.ghostAhead, c.crashed), c.target)
            << c.ghostAhead << (c.crashed ? " crashed" : "");
    // The smoothing reaches its target without overshooting.
    float s = 0, v = 0;
    // 200 steps of 0.02 s make four seconds. The variable v carries the rate from one call to the
    // next and has to be the same one throughout. The bound is checked at each step, because an
    // overshoot that swings back would not show in the final value.
    for (int i = 0; i < 200; ++i) {
        s = Manager::SmoothDamp(s, 0.925f, v, 0.02f);
        ASSERT_LE(s, 0.925f);
    }
    EXPECT_NEAR(s, 0.925f, 1e-3f);
}

// The parts build on one another: each starts from the state that the runs before it left in the
// manager, so they can't be reordered or split without new setup.
TEST_F(ReplayManager, ModesRunByRunWithTheQueuedReplays) {
    EXPECT_TRUE(Manager::RecordingReplay(false)) << "the next run records";
    Manager::StartRun();
    EXPECT_EQ(Manager::state, State::Recording);
    ASSERT_NE(Manager::current, nullptr);
    // Keeps a second owner of the recording, so the later checks compare the very same object
    // after the manager has moved it from current to previous.
    auto recorded = Manager::current;
    EXPECT_EQ(Manager::currentReplay(), recorded);
    Manager::NotifyOnGameEnd();
    EXPECT_EQ(Manager::previousReplay(), recorded);
    EXPECT_EQ(Manager::currentReplay(), recorded) << "falls back to the previous";
    Manager::NotifyOnGameEnd();
    EXPECT_EQ(Manager::previousReplay(), recorded) << "ending again while idle keeps the previous";

    auto watched = Replay(300);
    Manager::ViewThisReplayNext(watched);
    EXPECT_EQ(Manager::GetThemeForGhost(), 2);
    EXPECT_TRUE(Manager::PlayingReplay(false)) << "answers for the queued run";
    // Closing the run clears the previous replay but leaves the queued mode and its replay alone,
    // so a choice made after a run still reaches the next one.
    Manager::AbsoluteEnd();
    EXPECT_EQ(Manager::stateNext, State::Playing) << "a queued replay survives closing the run";
    EXPECT_EQ(Manager::nextReplay(), watched);
    EXPECT_EQ(Manager::previousReplay(), nullptr);
    Manager::StartRun();
    EXPECT_EQ(Manager::state, State::Playing);
    EXPECT_EQ(Manager::current, watched);

    // A queued mode without its replay gives an idle run.
    Manager::NotifyOnGameEnd();
    Manager::stateNext = State::Challenging;
    Manager::StartRun();
    EXPECT_EQ(Manager::state, State::Idle);

    // A revive records nothing and rebuilds the road of the run it continues.
    Manager::AbsoluteEnd();
    Manager::StartRun();
    auto beforeRevive = Manager::current;
    // A recognisable seed goes into the record of the run that is about to end; the revived run
    // must get this one back.
    beforeRevive->worldBuilderInfo.seed = 4242;
    Manager::NotifyOnGameEnd();
    // The run has ended before this, so its record exists to be kept. With recording off for the
    // next run and revive data present, GetWorldBuilderSeed takes the seed from that record, 4242.
    Manager::DisableRecordingNextRun();
    vg::GameManager::revive = std::make_unique<vg::GameManager::ReviveData>();
    Manager::GetWorldBuilderSeed();
    EXPECT_EQ(vg::WorldBuilder::rngSeed, 4242);
    Manager::revived = true;
    Manager::StartRun();
    EXPECT_EQ(Manager::state, State::Idle);
    Manager::GetWorldBuilderSeed();
    EXPECT_EQ(vg::WorldBuilder::rngSeed, -1) << "the kept record is used once";
    vg::WorldBuilder::rngSeed = -1;
    vg::GameManager::revive.reset();
}

// The player's own run must be strictly longer to win: 100 against 100 gives the ghost, 101
// against 100 gives the run. Without a ghost the run is returned with nothing to compare.
TEST_F(ReplayManager, PreviousBestIsTheLongerAndTheGhostOnATie) {
    Manager::currentPrevious = Replay(100);
    Manager::ghostPrevious = Replay(100);
    EXPECT_EQ(Manager::previousBestReplay(), Manager::ghostPrevious);
    Manager::currentPrevious->distance = 101;
    EXPECT_EQ(Manager::previousBestReplay(), Manager::currentPrevious);
    Manager::ghostPrevious = nullptr;
    EXPECT_EQ(Manager::previousBestReplay(), Manager::currentPrevious);
}

TEST_F(ReplayManager, WorldSeedComesFromTheQueuedReplay) {
    Manager::ChallengeThisReplayNext(Replay(50));
    Manager::GetWorldBuilderSeed();
    EXPECT_EQ(vg::WorldBuilder::rngSeed, 77);
    EXPECT_EQ(vg::WorldBuilder::rulesHash, "abc");
    EXPECT_FLOAT_EQ(vg::WorldBuilder::maxZDistance, 25000) << "no distance recorded";
    // This value separates a seed left over from the last road from one set on purpose. 77 equals
    // the road just used, so the recording run drops it for -1 and empties the rules hash. 555
    // belongs to no road that has run, so it stays.
    Manager::seedOfLastRoad = vg::WorldBuilder::rngSeed;  // the run on that road started
    Manager::stateNext = State::Recording;
    Manager::GetWorldBuilderSeed();
    EXPECT_EQ(vg::WorldBuilder::rngSeed, -1) << "the next run gets a fresh road";
    EXPECT_TRUE(vg::WorldBuilder::rulesHash.empty());
    vg::WorldBuilder::rngSeed = 555;  // set on purpose for the next scene (a headless session)
    Manager::GetWorldBuilderSeed();
    EXPECT_EQ(vg::WorldBuilder::rngSeed, 555);
    vg::WorldBuilder::rngSeed = -1;
}

TEST_F(ReplayManager, ARaceHandsOutTheGhostsDecisionsThenDrawsFreshOnesAndRecordsEach) {
    auto raced = Replay(500, {11, 22});
    raced->CreatePickupRecorder();
    // Pickups are stored as bit positions and handed out as flags: the 3 comes back as 1 << 3 = 8,
    // and the 16 added further down is stored as 4.
    raced->pickups->AddPickup(3);
    raced->crashEffectReplayPickups = {1};
    raced->specialPrizeEligibilities = {true};
    GruvelReplay::Hooks::createGhost = [](const GruvelReplay&) { return std::make_shared<vg::ReplayTargets>(); };
    Manager::ChallengeThisReplayNext(raced);
    Manager::StartRun();
    ASSERT_EQ(Manager::state, State::Challenging);
    auto recording = Manager::current;
    EXPECT_EQ(Manager::HandleGetTrafficSeed(), 11);
    EXPECT_EQ(Manager::HandleGetTrafficSeed(), 22);
    EXPECT_EQ(Manager::HandleGetTrafficSeed(), -1) << "used up: the spawner draws its own";
    // Seeds 11 and 22 went into the new recording as they were handed out. Passing them in again
    // here would record them twice, so just the freshly drawn one is added.
    Manager::AddTrafficSeedToCurrent(99);
    EXPECT_EQ(recording->trafficSeeds, (std::vector<int>{11, 22, 99})) << "each decision recorded once";
    EXPECT_EQ(Manager::HandleGetPickup(), 8);
    EXPECT_EQ(Manager::HandleGetPickup(), -1);
    Manager::AddPickupToCurrent(16);
    EXPECT_EQ(recording->pickups->pickupsOnField, (std::vector<int>{3, 4}));
    EXPECT_EQ(Manager::HandleGetReplayCrashEffect(), 1);
    EXPECT_EQ(Manager::HandleGetReplayCrashEffect(), -1);
    EXPECT_EQ(Manager::HandleGetSpecialPrizeEligibility(), 1);
    EXPECT_EQ(recording->specialPrizeEligibilities, (std::vector<bool>{true}));

    // A race's recording keeps its day/night switches.
    vg::GameManager::gameStarted = true;
    Manager::NotifyOnGameStart();
    // The clock moves from 10 to 13. Timestamps count from NotifyOnGameStart, so the switch is
    // stored at 3 and not at 13.
    engine::Time::time += 3;
    Manager::ChangeDayNight(true);
    ASSERT_EQ(recording->dayNightRecorder->items.size(), 1u);
    EXPECT_NEAR(recording->dayNightRecorder->items[0].timestamp, 3.0f, 1e-4f);
    EXPECT_NEAR(raced->GetReplayTime(), 3.5f, 1e-4f) << "the ghost runs half a second ahead";
}

// In Playing mode the manager's current replay is the watched object itself. An Add call that got
// through would change the very replay on screen, so the checks look for unchanged lists in it.
TEST_F(ReplayManager, WatchingRecordsNothing) {
    auto watched = Replay(200, {5});
    watched->CreatePickupRecorder();
    watched->CreateFxRecorder();
    Manager::ViewThisReplayNext(watched);
    Manager::StartRun();
    Manager::NotifyOnGameStart();
    EXPECT_EQ(Manager::HandleGetTrafficSeed(), 5);
    Manager::AddTrafficSeedToCurrent(6);
    Manager::AddClaimedPickupToCurrent(8, 5);
    Manager::SpawnFx(1, glm::vec3(0), glm::quat(1, 0, 0, 0));
    Manager::ChangeDayNight(true);
    EXPECT_EQ(watched->trafficSeeds, (std::vector<int>{5}));
    EXPECT_TRUE(watched->pickups->pickupsClaimed.empty());
    EXPECT_TRUE(watched->fx->items.empty());
}

TEST_F(ReplayManager, FeedbackFlagsFireOnceEach) {
    std::vector<std::string> shown;
    auto sub = Manager::onDisplayFeedbackText.Subscribe([&](const std::string& text) { shown.push_back(text); });
    bool rested = false;
        auto player = std::make_shared<vg::ReplayTargets>();
    // The dizzy stars are how the manager learns that the rider has come to rest. The test flips
    // this flag to decide when the losing race is over.
    player->showsDizzyStars = [&] { return rested; };
    Manager::Hooks::playerVehicle = [&] { return player; };
    GruvelReplay::Hooks::createGhost = [](const GruvelReplay&) { return std::make_shared<vg::ReplayTargets>(); };

    // Beating the ghost.
    Manager::ChallengeThisReplayNext(Replay(300));
    Manager::StartRun();
    vg::GameManager::gameStarted = true;
    // The step from 200 to 350 passes the ghost's 300 and brings the defeat text. The 400 lies
    // further on and must not bring it again.
    for (float d : {50.0f, 150.0f, 200.0f, 350.0f, 400.0f}) {
        vg::GameData::travelledDistance = d;
        Manager::Step(0.02f);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{T("ghosts.yourghost.start"), T("ghosts.yourghost.defeated")}));

    // Losing to it: the rider rests short of the ghost's distance.
    shown.clear();
    Manager::NotifyOnGameEnd();
    Manager::ChallengeThisReplayNext(Replay(300));
    Manager::StartRun();
    // These distances stay below 300, so the race is open until the rider rests at 250. Three
    // steps follow the rest to show that the losing text is not repeated.
    for (float d : {120.0f, 200.0f, 250.0f}) {
        vg::GameData::travelledDistance = d;
        Manager::Step(0.02f);
    }
    rested = true;
    for (int i = 0; i < 3; ++i) Manager::Step(0.02f);
    EXPECT_EQ(shown, (std::vector<std::string>{T("ghosts.yourghost.start"), T("ghosts.yourghost.wins")}));

    // Watching: one text once the drive starts.
    shown.clear();
    Manager::NotifyOnGameEnd();
    Manager::ViewThisReplayNext(Replay(300));
    Manager::StartRun();
    for (int i = 0; i < 3; ++i) Manager::Step(0.02f);
    EXPECT_EQ(shown, (std::vector<std::string>{T("ghosts.replay")}));
}
