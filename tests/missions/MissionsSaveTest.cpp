/*
 * Checks that mission progress survives being written to disk and read back, also when the file is
 * old or damaged, a write fails or the process is killed right after saving. Records are either
 * built byte by byte and handed to `LoadUser`, or saved by one system and loaded by a second one
 * that shares its clock, configuration and path. A loading system needs its configuration first,
 * because the stored hash is compared with it to decide whether the saved set is kept. Saves may
 * run in the background, so tests flush them or step the world before looking at the result.
 */
#include "MissionsFixture.h"

#include "core/CoreTestSupport.h"
#include "core/Persist.h"
#include "engine/io/BinaryWriter.h"
#include "engine/io/Stream.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace missionstest;
using namespace vg::missions;
namespace fs = std::filesystem;

namespace {

// Bytes written by hand, field by field, so the reader is checked against the layout rather than
// against its own writer.
struct Bytes {
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    // Lowest byte first: `le(0x9B3E7800, 4)` appends 00 78 3E 9B. `n` sets the field's width, and
    // higher bytes that do not fit are dropped.
    void le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void text(const std::string& s) {
        u8(static_cast<uint8_t>(s.size()));  // short texts: one length byte
        b.insert(b.end(), s.begin(), s.end());
    }
    // The part that versions 1, 2 and 3 have in common here. For 1 and 2 it is the whole file,
    // while version 3 goes on with the set.
    void head(uint8_t version) {
        le(0x9B3E7800, 4);
        u8(version);
        text(std::string(32, '0'));
        text("driver");
        le(12, 8);  // round
        u8(0);      // not in a round
        le(1, 4);   // one stat
        text("trees_hit");
        u8(1);
        le(42, 8);
        le(20615, 8);
    }
};

class MissionsSaveTest : public MissionsTest {
protected:
    // Must stay above `dir` and `base`: members are initialised in order of declaration, and both
    // paths are built from this world's data folder.
    coretest::RootWorld root;
    std::string dir = root.world.DataDir() + "/missions";
    std::string base = dir + "/user-missions";

    void SetUp() override {
        MissionsTest::SetUp();
        fs::create_directories(dir);
        Use(kConfig);
        sys.SetSavePath(base);
    }
    // Runs before the members are destroyed, so a save still in the background finishes while
    // `root` exists.
    void TearDown() override { vg::Persist::FlushBackgroundSaves(); }

    bool LoadFromBytes(TestSystem& s, const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(vg::Persist::WriteAllBytes(base + ".dat", bytes, true));
        s.SetSavePath(base);
        return s.LoadUser();
    }
    // Prepares a second system as after a restart, but loads nothing: the caller does that. The
    // configuration must be the one the file was saved under, or the stored set would be dropped
    // for its hash.
    void Reopen(TestSystem& s) {
        s.SetClock([this] { return now; });
        auto config = MissionsConfig::Parse(kConfig);
        s.SetConfig(std::move(*config));
        s.SetSavePath(base);
    }
};

}  // namespace

TEST_F(MissionsSaveTest, OlderVersionsKeepStatsRankAndRound) {
    for (uint8_t version : {1, 2}) {
        Bytes f;
        f.head(version);
        TestSystem s;
        Reopen(s);
        ASSERT_TRUE(LoadFromBytes(s, f.b)) << int(version);
        EXPECT_EQ(s.GetUser().rankId, "driver");
        EXPECT_EQ(s.GetUser().round, 12);
        EXPECT_EQ(s.GetStat("trees_hit"), 42);
        EXPECT_FALSE(s.GetUser().set) << "a fresh set";
        EXPECT_EQ(s.GetUser().lastProcessed, now);
    }
}

TEST_F(MissionsSaveTest, VersionThreeWithASmallSet) {
    auto hash = sys.Config()->hash;
    for (bool sameConfig : {true, false}) {
        Bytes f;
        f.head(3);
        f.u8(2);  // small set
        f.u8(1);
        f.le(DateTime(2026, 6, 10, 8).Ticks(), 8);
        f.le(DayNumber(now), 8);
        f.le(0, 8);
        f.u8(1);  // completed: one
        f.text("trees");
        f.u8(1), f.le(DateTime(2026, 6, 10, 9).Ticks(), 8), f.u8(0), f.u8(0xFF);
        f.u8(1);  // in progress: one, with a base
        f.text("drive");
        // The closing 0xFF is -1 as a signed byte, the value expected below for `tier`.
        f.u8(1), f.le(0, 8), f.u8(1), f.text("distance_travelled"), f.le(1000, 8), f.u8(0xFF);
        f.u8(1), f.u8(1), f.text(""), f.text("");  // a Single reward set: owed and offered the standing set
        // 300 % 256 is 44: the count of missions completed today takes one byte, hence the 44
        // expected below. Then come the two assigned ids behind their own count.
        f.u8(1), f.u8(300 % 256), f.u8(2), f.text("trees"), f.text("drive");
        f.text(sameConfig ? hash : std::string(32, 'f'));
        f.le(DateTime(2026, 6, 10, 9).Ticks(), 8);
        TestSystem s;
        Reopen(s);
        ASSERT_TRUE(LoadFromBytes(s, f.b));
        EXPECT_EQ(s.GetStat("trees_hit"), 42);
        if (!sameConfig) {
            EXPECT_FALSE(s.GetUser().set) << "a set made under another configuration is dropped";
            continue;
        }
        ASSERT_TRUE(s.GetUser().set);
        const UserSet& set = *s.GetUser().set;
        EXPECT_EQ(set.assigned, (std::vector<std::string>{"trees", "drive"}));
        EXPECT_EQ(set.inProgress.at("drive").bases.at("distance_travelled"), 1000);
        EXPECT_EQ(set.inProgress.at("drive").tier, -1);
        EXPECT_TRUE(set.completed.count("trees"));
        EXPECT_EQ(set.missionsCompletedToday, 44);
        EXPECT_EQ(s.OwedRewardSet(), std::optional<std::string>(""));

        // Written again, the same bytes come out.
        engine::MemoryStream out;
        ASSERT_TRUE(s.WriteUser(out));
        EXPECT_EQ(out.ToVector(), f.b);
    }
}

// Two saves leave two generations: 3 hits in the first, 3 + 4 = 7 in the second. Loading gives 7
// from `.dat`, then 3 from `.old` once `.dat` is spoiled, and no stat at all once both are.
TEST_F(MissionsSaveTest, RoundTripAndDamagedFileFallsBack) {
    sys.RefreshActiveMissions(true);
    Add("trees_hit", 3);
    sys.MarkForSave();
    sys.SaveIfMarked(true);
    ASSERT_TRUE(fs::exists(base + ".dat"));
    Add("trees_hit", 4);
    sys.MarkForSave();
    sys.SaveIfMarked(true);  // the first file becomes the backup

    TestSystem back;
    Reopen(back);
    ASSERT_TRUE(back.LoadUser());
    EXPECT_EQ(back.GetStat("trees_hit"), 7);
    EXPECT_EQ(back.GetUser().set->assigned, sys.GetUser().set->assigned);

    // A damaged real file: the previous one is read.
    coretest::WriteFile(base + ".dat", "not a save at all, not even enciphered");
    TestSystem fallback;
    Reopen(fallback);
    ASSERT_TRUE(fallback.LoadUser());
    EXPECT_EQ(fallback.GetStat("trees_hit"), 3);

    // Nothing readable at all: a new player, first rank.
    coretest::WriteFile(base + ".old", "also damaged");
    TestSystem fresh;
    Reopen(fresh);
    EXPECT_FALSE(fresh.LoadUser());
    EXPECT_FALSE(fresh.GetStat("trees_hit"));
    EXPECT_EQ(fresh.GetUser().rankId, "rookie");
}

// The record keeps the number of completed entries in one byte; 256 would wrap to 0 and the reader
// would take the entries for later fields. So `WriteUser` has to refuse, and a refused save must
// not touch the file on disk.
TEST_F(MissionsSaveTest, MoreThan255EntriesAreNotWrittenAndThePreviousFileStays) {
    sys.RefreshActiveMissions(true);
    sys.MarkForSave();
    sys.SaveIfMarked(true);
    auto before = coretest::ReadFile(base + ".dat");
    for (int i = 0; i < 256; ++i) sys.GetUser().set->completed["gone" + std::to_string(i)] = {};
    engine::MemoryStream out;
    EXPECT_FALSE(sys.WriteUser(out));
    sys.MarkForSave();
    sys.SaveIfMarked(true);
    EXPECT_EQ(coretest::ReadFile(base + ".dat"), before);
    TestSystem back;
    Reopen(back);
    EXPECT_TRUE(back.LoadUser());
}

// A regular file stands where a folder is needed, so the background write fails. The save mark has
// to return, or the change would be lost without a further attempt.
TEST_F(MissionsSaveTest, AFailedSaveIsRetried) {
    std::string blocked = dir + "/blocked";
    coretest::WriteFile(blocked, "a file where the folder should be");
    sys.SetSavePath(blocked + "/user-missions");
    engine::SetExceptionHandler([](std::exception_ptr, std::string_view) {});
    sys.MarkForSave();
    sys.SaveIfMarked();
    vg::Persist::FlushBackgroundSaves();
    ASSERT_TRUE(root.StepUntil([&] { return sys.SaveMarked(); })) << "the mark comes back after the failure";
    // The way clears; after the pause the save goes through.
    fs::remove(blocked);
    fs::create_directories(blocked);
    sys.SaveIfMarked();
    EXPECT_TRUE(sys.SaveMarked()) << "waits out the pause";
    now = now + TimeSpan(0, 0, 5, 0);
    sys.SaveIfMarked();
    vg::Persist::FlushBackgroundSaves();
    ASSERT_TRUE(root.StepUntil([&] { return fs::exists(blocked + "/user-missions.dat"); }));
    // The condition is never met, so this keeps stepping up to the 0.2 limit and gives a late
    // failure the chance to set the mark again.
    root.StepUntil([] { return false; }, 0.2);
    EXPECT_FALSE(sys.SaveMarked());
    engine::SetExceptionHandler({});
}

// Neither `ApplyStatMods` nor `MarkForSave` is called, so `SaveNow` alone has to empty the queue
// and write the file.
TEST_F(MissionsSaveTest, QueuedChangesAreAppliedAndSavedAtQuit) {
    sys.IncrementStat("coins_collected", 9);
    sys.SaveNow();
    TestSystem back;
    Reopen(back);
    ASSERT_TRUE(back.LoadUser());
    EXPECT_EQ(back.GetStat("coins_collected"), 9);
}

TEST_F(MissionsSaveTest, ARewardSurvivesAKillBeforeItWasShown) {
    // The child completes a mission outside any screen, saves as the frame would, and is killed
    // before anything shows the record.
    std::string ledger = dir + "/granted";
    // Buffered output is copied into the child by `fork`; flushing first keeps it from being
    // printed twice.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        struct Granting : TestSystem {
            std::string ledger;
            // The parent cannot see the child's memory, so the grant is noted in a file instead of
            // a list.
            void GrantDigitalProduct(const std::string& id, int32_t qty) override {
                coretest::WriteFile(ledger, id + " " + std::to_string(qty));
            }
        } s;
        s.ledger = ledger;
        s.SetClock([this] { return now; });
        s.SetConfig(*MissionsConfig::Parse(kConfig));
        s.SetSavePath(base);
        s.Seed(3);
        s.RefreshActiveMissions(true);
        const std::string id = s.GetUser().set->assigned.front();
        s.MissionComplete(id);
        // Has to be on disk when this returns, as the kill below leaves no time for a background
        // write.
        s.SaveIfMarked(true);
        coretest::WriteFile(dir + "/completed", id);
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Any signal satisfies this check. The id file, written last, shows that the child got as far
    // as its own kill.
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string id = coretest::ReadFile(dir + "/completed");
    ASSERT_FALSE(id.empty());
    EXPECT_FALSE(coretest::ReadFile(ledger).empty()) << "the reward was granted when the mission completed";
    TestSystem back;
    Reopen(back);
    ASSERT_TRUE(back.LoadUser());
    EXPECT_TRUE(back.GetUser().set->completed.count(id)) << "and the completion itself was saved";
}

namespace {

// A version 3 record with the given stats and one set: its type, the byte the set's own part
// starts with, and the reward-set type (1 writes a Single set offering the standing one).
std::vector<uint8_t> RecordWith(const std::string& hash, uint8_t setType, uint8_t setByte, uint8_t rewardType,
                                const std::vector<std::pair<std::string, int64_t>>& stats = {},
                                int64_t base = 0) {
    Bytes f;
    f.le(0x9B3E7800, 4);
    f.u8(3);
    f.text(std::string(32, '0'));
    f.text("driver");
    f.le(12, 8);
    f.u8(0);
    f.le(stats.size(), 4);
    for (const auto& [name, value] : stats) {
        f.text(name);
        f.u8(1);
        f.le(static_cast<uint64_t>(value), 8);
        // Last changed on 9 June, the day before the fixture's clock, so a change made now falls
        // on the following day and continues a streak.
        f.le(static_cast<uint64_t>(DayNumber(DateTime(2026, 6, 9, 12))), 8);
    }
    f.u8(setType);
    f.u8(1);
    f.le(DateTime(2026, 6, 10, 8).Ticks(), 8);
    f.le(DayNumber(DateTime(2026, 6, 10, 8)), 8);
    f.le(DateTime(2026, 6, 10, 8).Ticks(), 8);
    f.u8(0);  // nothing completed
    f.u8(1);  // one in progress, counting trees from `base`
    f.text("trees");
    f.u8(1), f.le(0, 8), f.u8(1), f.text("trees_hit"), f.le(static_cast<uint64_t>(base), 8), f.u8(0xFF);
    f.u8(rewardType);
    if (rewardType == 1) f.u8(1), f.text(""), f.text("");
    // For set type 1 the set's own part ends with this byte; type 2 goes on with one more byte, a
    // count and the assigned ids.
    f.u8(setByte);
    if (setType == 2) f.u8(0), f.u8(1), f.text("trees");
    f.text(hash);
    f.le(DateTime(2026, 6, 10, 9).Ticks(), 8);
    return f.b;
}

}  // namespace

// The hash comes after the set's own bytes in the record. If one of these values changed how much
// is read, the hash would be misplaced and the set lost, so a set that is present shows the reader
// kept its place.
TEST_F(MissionsSaveTest, TheSetsOwnVersionBytesAreReadWhateverTheyHold) {
    const std::string hash = sys.Config()->hash;
    struct Case { uint8_t setType, setByte; } cases[] = {
        {2, 1}, {2, 0}, {2, 2}, {2, 0xFF}, {1, 1}, {1, 0}, {1, 7}, {1, 0xFF},
    };
    for (auto [setType, setByte] : cases) {
        TestSystem s;
        Reopen(s);
        ASSERT_TRUE(LoadFromBytes(s, RecordWith(hash, setType, setByte, 1, {{"trees_hit", 5}})))
            << "set type " << int(setType) << ", byte " << int(setByte);
        ASSERT_TRUE(s.GetUser().set);
        const UserSet& set = *s.GetUser().set;
        EXPECT_EQ(static_cast<int>(set.type), setType);
        EXPECT_EQ(s.GetStat("trees_hit"), 5);
        EXPECT_TRUE(set.inProgress.count("trees"));
        if (setType == 2) {
            EXPECT_EQ(set.assigned, std::vector<std::string>{"trees"}) << int(setByte);
        }
    }
}

TEST_F(MissionsSaveTest, AStoredPlainRewardSetKeepsTheOneItsSetupGave) {
    const std::string hash = sys.Config()->hash;
    // The configuration has a standing reward set: a set read with reward-set type 0 offers it,
    // as a new set would; type 1 reads what the file holds.
    for (uint8_t rewardType : {0, 1}) {
        TestSystem s;
        Reopen(s);
        ASSERT_TRUE(LoadFromBytes(s, RecordWith(hash, 2, 1, rewardType)));
        ASSERT_TRUE(s.GetUser().set);
        EXPECT_EQ(s.GetUser().set->rewardSet.type, UserRewardSet::Type::Single) << int(rewardType);
        EXPECT_EQ(s.OfferedRewardSet(), std::optional<std::string>("")) << int(rewardType);
    }
}

TEST_F(MissionsSaveTest, StatsAndBasesAtTheEndsOfTheRangeSaturate) {
    const std::string hash = sys.Config()->hash;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
    // Hand-edited values: a base far below the stat, counters at the top.
    TestSystem s;
    Reopen(s);
    ASSERT_TRUE(LoadFromBytes(s, RecordWith(hash, 2, 1, 1,
                                            {{"trees_hit", kMax}, {"trees_hit_days", kMax},
                                             {"trees_hit_day_streak", kMax}, {"trees_hit_per_round", kMax},
                                             {"rounds", kMin}},
                                            kMin)));
    // The growth is kMax - kMin, which in 64 bits would wrap to -1 and show an untouched mission;
    // held at kMax it gives a full bar.
    auto displays = s.GetMissionDisplays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].ratio, 1.0) << "the count since the base stops at the top";
    s.StartRound();
    s.IncrementStat("trees_hit", kMax);
    s.IncrementStat("trees_hit", 1);
    s.ApplyStatMods();
    EXPECT_EQ(s.GetStat("trees_hit"), kMax);
    EXPECT_EQ(s.GetStat("trees_hit_per_round"), kMax);
    EXPECT_EQ(s.GetStat("trees_hit_days"), kMax) << "the stat changed on a new day";
    EXPECT_EQ(s.GetStat("trees_hit_day_streak"), kMax) << "the day after its last change";
    s.Process(false);
    EXPECT_TRUE(s.GetUser().set->completed.count("trees"));
    // The first sum is kMax + kMin = -1, still in range; the second would pass the lower end and
    // stops at kMin.
    s.IncrementStat("trees_hit", kMin);
    s.IncrementStat("trees_hit", kMin);
    s.ApplyStatMods();
    EXPECT_EQ(s.GetStat("trees_hit"), kMin);
    s.EndRound();
    EXPECT_EQ(s.GetStat("rounds"), kMin + 1);
    // A rank once reached is kept although `rounds` now lies far below its threshold of 3; the
    // progress is held at 0 instead of going negative.
    EXPECT_EQ(s.GetRank().id, "driver");
    EXPECT_EQ(s.GetRank().progress, 0.0);
}
