/*
 * Plays a hand-built replay tick by tick and checks which events it fires, how often and in which
 * role. The fixture puts logging callbacks into the static hooks, the head start event and the
 * replay targets, sets the replay up as watched or as a ghost, then moves the global clock and
 * calls Update. The later tests use a bare replay for its decision lists, pickup numbering and big
 * head flag. Hooks and clock are process-wide, so two fixtures must not be alive at once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/time/Time.h"
#include "replay/GruvelReplay.h"
#include "run/GameManager.h"

using vg::GruvelReplay;

namespace {

// Vectors keep order and repeats, so an event fired twice fails the comparison with a one-element
// list.
struct Events {
    std::vector<bool> headstart, lighting;
    std::vector<int> effects, pickups;
    int rests = 0;
};

// A loaded-like replay of `seconds` of frames with a head start from 2 s to 7 s, a rest at
// `rest`, a night switch at 3 s, an effect at 4 s and a claimed shield at 5 s, played on
// `targets` (as watched) or raced as a ghost.
struct PlaybackFixture {
    std::shared_ptr<GruvelReplay> replay = std::make_shared<GruvelReplay>();
    std::shared_ptr<vg::ReplayTargets> targets = std::make_shared<vg::ReplayTargets>();
    Events events;
    engine::Subscription headstartSub;

    PlaybackFixture(float seconds, float rest, bool asGhost) {
        // The callbacks capture this, so they must not outlive the fixture: the destructor clears
        // the hooks, and the subscription handle is a member.
        headstartSub = vg::GameManager::OnToggleHeadstart.Subscribe([this](bool on) { events.headstart.push_back(on); });
        GruvelReplay::Hooks::changeLighting = [this](bool night) { events.lighting.push_back(night); };
        GruvelReplay::Hooks::spawnFx = [this](int type, const glm::vec3&, const glm::quat&) { events.effects.push_back(type); };
        GruvelReplay::Hooks::applyPickup = [this](int kind, float) { events.pickups.push_back(kind); };
        targets->driverRested = [this] { ++events.rests; };
        // Multiplying instead of summing keeps rounding from building up. 12 s gives frames 0 to
        // 120, 121 in all.
        for (int f = 0; f * 0.1f <= seconds; ++f) replay->frameTimestamps.push_back(f * 0.1f);
        replay->frameCount = static_cast<int>(replay->frameTimestamps.size());
        replay->CreateDayNightRecorder();
        replay->CreateFxRecorder();
        replay->CreatePickupRecorder();
        replay->dayNightRecorder->AddItem(3.0f, true);
        replay->fx->AddFxItem(6, 4.0f, glm::vec3(0), glm::quat(1, 0, 0, 0));
        replay->pickups->AddClaimedPickup(5.0f, 3, 6.0f);
        replay->headstartBegin = 2.0f;
        replay->headstartEnd = 7.0f;
        replay->torsoRestedTimestamp = rest;
        if (asGhost) {
            // Has to be in place before SetupGhostVehicle asks for the ghost. It hands back the
            // same targets a watched replay gets, so a rest would be counted in either role.
            GruvelReplay::Hooks::createGhost = [this](const GruvelReplay&) { return targets; };
            replay->Reset();  // queueing a race rewinds the replay
            replay->SetupGhostVehicle();
        } else {
            replay->SetupPlayerVehicle(targets, false, false);
        }
        // Starting at 50 shows that events are timed from Start and not by the absolute clock: the
        // head start at 2 s is due at 52.
        engine::Time::time = 50;
        replay->Start(0);
    }
    ~PlaybackFixture() {
        GruvelReplay::Hooks::Reset();
        engine::Time::time = 0;
        engine::Time::deltaTime = 0;
    }
    void PlayFor(float seconds) {
        // Half a frame per tick lets the cursor, which moves at most one frame a tick, keep up
        // with the clock.
        for (float t = 0; t < seconds; t += 0.05f) {
            engine::Time::deltaTime = 0.05f;
            engine::Time::time += 0.05f;
            replay->Update();
        }
    }
};

}  // namespace

TEST(GameReplay, WatchingReplaysHeadStartLightingPickupsEffectsAndRestOnce) {
    PlaybackFixture f(12, 9.5f, false);
    f.PlayFor(1.9f);
    EXPECT_TRUE(f.events.headstart.empty());
    // Playback now stands near 2.1 s. The two later calls take it to about 7.1 s and 12.1 s, past
    // the head start's end and then past the rest at 9.5 s.
    f.PlayFor(0.2f);
    EXPECT_EQ(f.events.headstart, std::vector<bool>{true}) << "on at the first frame after 2 s";
    f.PlayFor(5.0f);
    EXPECT_EQ(f.events.headstart, (std::vector<bool>{true, false})) << "off after 7 s";
    f.PlayFor(5.0f);
    EXPECT_EQ(f.events.headstart, (std::vector<bool>{true, false})) << "once each";
    EXPECT_EQ(f.events.lighting, std::vector<bool>{true});
    EXPECT_EQ(f.events.effects, std::vector<int>{6});
    // The pickup was stored as index 3 and arrives as kind 8, which is 1 shifted left by 3.
    EXPECT_EQ(f.events.pickups, std::vector<int>{8}) << "the shield, by its kind";
    EXPECT_EQ(f.events.rests, 1);
}

TEST(GameReplay, AGhostShowsItsEffectsAndNothingElse) {
    PlaybackFixture f(12, 9.5f, true);
    f.PlayFor(12);
    EXPECT_TRUE(f.events.headstart.empty());
    EXPECT_TRUE(f.events.lighting.empty());
    EXPECT_TRUE(f.events.pickups.empty());
    EXPECT_EQ(f.events.rests, 0);
    EXPECT_EQ(f.events.effects, std::vector<int>{6});
}

TEST(GameReplay, ARestTimeOfMinusOneNeverRests) {
    PlaybackFixture f(5, -1, false);
    // 8 s runs well past the 5 s of frames, so neither a rest time before the first frame nor
    // reaching the end may count as a rest.
    f.PlayFor(8);
    EXPECT_EQ(f.events.rests, 0);
}

TEST(GameReplay, DecisionListsAndPickupKinds) {
    GruvelReplay replay;
    replay.trafficSeeds = {11, 22};
    EXPECT_EQ(replay.GetNextTrafficSeed(), 11);
    EXPECT_EQ(replay.GetNextTrafficSeed(), 22);
    // -1 marks a used-up list, and asking again gives the same answer.
    EXPECT_EQ(replay.GetNextTrafficSeed(), -1);
    EXPECT_EQ(replay.GetNextTrafficSeed(), -1);
    replay.AddSpecialPrizeEligibility(false);
    // Reset moves the read position back but keeps the entries. The answer is an int because it
    // needs a third value besides 0 and 1: -1 for none left.
    replay.Reset();
    EXPECT_EQ(replay.GetNextSpecialPrizeEligibility(), 0);
    EXPECT_EQ(replay.GetNextSpecialPrizeEligibility(), -1);
    // A kind is a single bit and its index that bit's position, 0 to 6. 3 has two bits set, 128
    // lies past the last kind and 0 has no bit, so all three give -1.
    struct Case {
        int kind, index;
    } kinds[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {64, 6}, {3, -1}, {128, -1}, {0, -1}};
    for (auto [kind, index] : kinds) {
        EXPECT_EQ(GruvelReplay::InternalPickupIndexFromPickupType(kind), index) << kind;
        if (index >= 0) {
            EXPECT_EQ(GruvelReplay::PickupTypeFromInternalPickupIndex(index), kind);
        }
    }
    EXPECT_EQ(GruvelReplay::PickupTypeAsIntFromInternalPickupIndex(-1), -1);
    EXPECT_EQ(GruvelReplay::PickupTypeFromInternalPickupIndex(7), -1) << "no eighth kind";
}

TEST(GameReplay, BigHeadIsRecordedAndReplayedWithoutSound) {
    auto recorder = std::make_shared<vg::ReplayTargets>();
    recorder->bigHead = [] { return true; };
    GruvelReplay replay;
    // Set up for recording, the replay asks its targets for the flag and keeps it; the later
    // setups for playback pass it on.
    replay.SetupPlayerVehicle(recorder, true, false);
    EXPECT_TRUE(replay.bBigHead);
    int silentBigHeads = 0;
    auto watcher = std::make_shared<vg::ReplayTargets>();
    watcher->setBigHeadSilently = [&] { ++silentBigHeads; };
    replay.SetupPlayerVehicle(watcher, false, false);
    EXPECT_EQ(silentBigHeads, 1);
    // This static hook refers to locals of the test, so it must be cleared before they go out of
    // scope.
    GruvelReplay::Hooks::createGhost = [&](const GruvelReplay&) { return watcher; };
    replay.SetupGhostVehicle();
    EXPECT_EQ(silentBigHeads, 2) << "the ghost's rider too";
    GruvelReplay::Hooks::Reset();
}
