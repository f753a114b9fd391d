/*
 * Exercises the save record on real files: saving and loading back, falling back from a damaged
 * .dat to .tmp or .old, keeping a newer version's save aside, and repairing non-finite numbers.
 * Most tests use the SaveFile fixture, which writes files directly through Persist and then lets
 * GameData::Load choose among them. The crash test instead starts this same binary as a child that
 * saves in an endless loop, kills it at varying moments and loads what is on disk. An environment
 * variable carries the data folder to the child and is also what lets the child's test run.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "core/Persist.h"
#include "data/GameData.h"
#include "engine/io/BinaryWriter.h"
#include "engine/io/Files.h"
#include "engine/testing/TestWorld.h"

// POSIX leaves this declaration to the program. The crash test copies the list so that its child
// inherits the environment.
extern char** environ;

using vg::GameData;

namespace {

// The world is constructed before SetUp and destroyed after TearDown, so GameData::current is
// dropped at both ends while the world still exists. The base path has no ending, and tests add
// .dat, .tmp or .old. A failed ASSERT inside one of the helpers ends that helper, not the test
// that called it.
struct SaveFile : ::testing::Test {
    engine::testing::World world;
    std::string base;
    void SetUp() override {
        GameData::current.reset();
        base = GameData::GetSaveGamePath() + "/savegame";
    }
    void TearDown() override { GameData::current.reset(); }

    // An enciphered record with `runs` set, written straight to `path`.
    void WriteRecord(const std::string& path, uint32_t runs) {
        // A separate record is written, so GameData::current stays untouched and a later Load has
        // to bring the value in from disk.
        GameData record;
        record.runs = runs;
        ASSERT_TRUE(vg::Persist::SaveDataToPath(path, [&](engine::Stream& s) { record.SaveData(s); }, true));
    }
    // Writes a file with the right magic and a chosen version, then 400 zero bytes as the body.
    // The version number is what sets it apart, not damage to the envelope.
    void WriteHeader(const std::string& path, uint16_t major, uint16_t minor) {
        ASSERT_TRUE(vg::Persist::SaveDataToPath(path, [&](engine::Stream& s) {
            engine::BinaryWriter w(s);
            w.WriteU32(GameData::kMagic);
            w.WriteU16(major);
            w.WriteU16(minor);
            for (int i = 0; i < 100; ++i) w.WriteU32(0);
        }, true));
    }
    // Changes the raw bytes after enciphering, and the callback may also resize or empty them.
    void Damage(const std::string& path, std::function<void(std::vector<uint8_t>&)> how) {
        auto bytes = engine::Files::ReadAllBytes(path);
        ASSERT_TRUE(bytes);
        how(*bytes);
        ASSERT_TRUE(engine::Files::WriteAllBytes(path, *bytes));
    }
};

}  // namespace

TEST_F(SaveFile, SavesEncipheredAndLoadsBack) {
    // Load returns false when there is nothing to read, yet leaves a fresh profile in
    // GameData::current, which the next lines use.
    ASSERT_FALSE(GameData::Load());
    EXPECT_TRUE(GameData::IsNewSaveGame());
    GameData::current->runs = 41;
    ASSERT_TRUE(GameData::Save(true));
    auto bytes = engine::Files::ReadAllBytes(base + ".dat");
    ASSERT_TRUE(bytes);
    // Padding hides small growth: a few more bytes in the record would still give 448.
    EXPECT_EQ(bytes->size(), 448u) << "16 bytes of IV and the 425-byte record padded to 432";
    GameData::current->runs = 42;
    // This save may still be running when the call returns. Without the flush below, Load could
    // read the 41 that is already on disk.
    ASSERT_TRUE(GameData::Save(false));
    vg::Persist::FlushBackgroundSaves();
    world.Step();
    int loadedEvents = 0;
    auto s = GameData::gameLoaded.Subscribe([&] { ++loadedEvents; });
    ASSERT_TRUE(GameData::Load());
    EXPECT_FALSE(GameData::IsNewSaveGame());
    EXPECT_EQ(GameData::current->runs, 42u);
    EXPECT_EQ(loadedEvents, 1);
    EXPECT_TRUE(engine::Files::Exists(base + ".old")) << "the previous save stays as the backup";
}

TEST_F(SaveFile, ADamagedSaveFallsBackToTheTemporaryFileThenTheBackup) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } damages[] = {
        {"truncated", [](auto& b) { b.resize(b.size() / 2); }},
        // The envelope carries no checksum: a flip is caught where it breaks a magic or the padding
        // (the IV turns into the first plaintext block, the last block holds the closing magic).
        {"bit flipped in the IV", [](auto& b) { b[2] ^= 0x10; }},
        {"bit flipped in the last block", [](auto& b) { b[b.size() - 3] ^= 0x01; }},
        {"empty", [](auto& b) { b.clear(); }},
    };
    for (auto& d : damages) {
        for (const char* other : {".tmp", ".old"}) {
            // Clears what the previous round left, or a third file could answer in place of the
            // one being tested.
            for (const char* ext : {".dat", ".tmp", ".old"}) engine::Files::Delete(base + ext);
            // The damaged file holds 1 and the other 2, so the loaded number tells which file was
            // used.
            WriteRecord(base + ".dat", 1);
            WriteRecord(base + other, 2);
            Damage(base + ".dat", d.damage);
            ASSERT_TRUE(GameData::Load()) << d.name << " " << other;
            EXPECT_EQ(GameData::current->runs, 2u) << d.name << " " << other;
            EXPECT_EQ(GameData::current->prizeBundleID, 1) << "a failed attempt leaves nothing behind";
        }
    }
    // A temporary file that loads is promoted to the real file.
    EXPECT_TRUE(engine::Files::Exists(base + ".dat"));
}

TEST_F(SaveFile, NothingLoadableGivesAFreshProfileAndANewerSaveIsKeptAside) {
    // This version is too new to load and there is no .tmp or .old beside it, so Load has nothing
    // to fall back on.
    WriteHeader(base + ".dat", 0, 43);
    ASSERT_FALSE(GameData::Load());
    EXPECT_TRUE(GameData::IsNewSaveGame());
    EXPECT_TRUE(GameData::IsUnlocked(GameData::current->vehiclesUnlocked.data(), 22, 0));
    EXPECT_EQ(GameData::current->freePowerup, -2);
    ASSERT_TRUE(engine::Files::Exists(GameData::NewerSavePath()));
    auto kept = engine::Files::ReadAllBytes(GameData::NewerSavePath());
    // The new save takes over the .dat name, so comparing afterwards shows that the kept file does
    // not depend on it.
    ASSERT_TRUE(GameData::Save(true));
    EXPECT_EQ(engine::Files::ReadAllBytes(GameData::NewerSavePath()), kept) << "the newer profile survives";
}

TEST_F(SaveFile, ANewerSaveIsKeptAsideEvenWhenTheBackupLoads) {
    // One minor version above this build's is the smallest step that counts as newer.
    WriteHeader(base + ".dat", 0, GameData::kVersionMinor + 1);
    WriteRecord(base + ".old", 7);
    auto newer = engine::Files::ReadAllBytes(base + ".dat");
    ASSERT_TRUE(GameData::Load());
    EXPECT_EQ(GameData::current->runs, 7u);
    ASSERT_TRUE(GameData::Save(true));
    ASSERT_TRUE(GameData::Save(true));  // both .dat and .old now hold this build's record
    EXPECT_EQ(engine::Files::ReadAllBytes(GameData::NewerSavePath()), newer) << "the newer profile survives";
}

TEST_F(SaveFile, NonFiniteValuesFromADamagedFileAreRepairedNotSavedBack) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        GameData record;
        // Shows that the file was repaired and not rejected, since the 3 can come only from the
        // record on disk.
        record.runs = 3;
        record.powerupDurationMultiplier = bad;
        record.rewardProgress = bad;
        ASSERT_TRUE(vg::Persist::SaveDataToPath(base + ".dat", [&](engine::Stream& s) { record.SaveData(s); }, true));
        ASSERT_TRUE(GameData::Load());
        EXPECT_EQ(GameData::current->runs, 3u);
        // The default, as every read multiplier, settles on the upgrade table: its first level.
        EXPECT_EQ(GameData::current->powerupDurationMultiplier, GameData::powerupUpgradeDefaults[0]) << bad;
        EXPECT_EQ(GameData::current->rewardProgress, GameData().rewardProgress) << bad;
        // Goes through the disk once more, so the check covers what was written and not just the
        // repaired value in memory.
        ASSERT_TRUE(GameData::Save(true));
        ASSERT_TRUE(GameData::Load());
        EXPECT_TRUE(std::isfinite(GameData::current->powerupDurationMultiplier));
    }
}

// The real save record under a writer killed at random moments: what loads afterwards is always a
// complete record, and never older than the one before.
TEST(SaveFileCrashChild, SavesUntilKilled) {
    const char* dir = std::getenv("VG_SAVE_CRASH_DIR");
    // The loop below has no end, so an ordinary run of the whole suite must not enter it.
    if (!dir) GTEST_SKIP() << "runs only as the child of the crash test";
    engine::testing::World world({.dataDir = dir});
    GameData::Load();
    for (;;) {
        ++GameData::current->runs;
        // Ties a second field to the first. A record mixed from two saves would break the factor
        // of 3, which the parent checks after each kill.
        GameData::current->coinsByAd = static_cast<int32_t>(GameData::current->runs * 3);
        GameData::Save(true);
    }
}

namespace {
// The save files of a data folder the crash test's child writes into.
std::string base(const std::string& dataDir, const char* ending) { return dataDir + "/files/savegame" + ending; }
}  // namespace

// Each round starts a child, waits until it has saved something newer, kills it after a random
// delay, then loads from the same folder. The folder is kept between rounds, so each child carries
// on from the record the last one left. The fixed seed repeats the delays, not the child's exact
// timing.
TEST(SaveFileCrash, AKilledWriterAlwaysLeavesACompleteRecord) {
    std::string dir = engine::testing::MakeTempDir("vg-save-crash");
    // On Linux this link names the running program, so the child is the same test binary under a
    // narrower filter.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::mt19937 random(4242);
    uint32_t previous = 0;
    int progressed = 0;
    for (int kill = 0; kill < 15; ++kill) {
        // Put ahead of the inherited variables, so a lookup from the front finds this folder even
        // if the name is already set.
        std::vector<std::string> env{"VG_SAVE_CRASH_DIR=" + dir};
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        // The pointers lead into the strings of env, so env must not change or go away before the
        // spawn. The list has to end with a null.
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=SaveFileCrashChild.SavesUntilKilled";
        char* argv[] = {self.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        // Sends the child's output and error streams to nowhere, which keeps its test report out
        // of this one.
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        int spawned = posix_spawn(&child, self.c_str(), &quiet, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(spawned, 0);
        // Once a save newer than the last one is on disk (the child may be slow to start), kill it
        // somewhere in the middle of its next saves.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // If the time runs out, the child is killed all the same and the round simply shows no
        // progress.
        while (std::chrono::steady_clock::now() < deadline) {
            GameData probe;
            bool newer = false;
            // The reader turns down a record that is not newer, so the search can go on to .tmp
            // and .old. A newer record in one of those is enough to end the wait.
            vg::Persist::LoadDataOrBackup(base(dir, ".dat"), base(dir, ".tmp"), base(dir, ".old"),
                                          [&](engine::Stream& s) { return probe.LoadData(s) && (newer = probe.runs > previous); },
                                          true);
            if (newer) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Between 0 and just under 30 milliseconds, so the kills land at different points of a
        // save.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure it is gone before its files are read, and the status
        // proves that a signal ended it.
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";

        engine::testing::World world({.dataDir = dir});
        bool loaded = GameData::Load();
        uint32_t runs = GameData::current->runs;
        // Until a first save has been seen, finding nothing to load is a valid result.
        if (previous > 0) {
            ASSERT_TRUE(loaded) << "after kill " << kill;
        }
        if (loaded) {
            EXPECT_GE(runs, previous) << "after kill " << kill << ": an older record came back";
            EXPECT_EQ(GameData::current->coinsByAd, static_cast<int32_t>(runs * 3)) << "after kill " << kill;
        }
        if (runs > previous) ++progressed;
        previous = runs;
        GameData::current.reset();
    }
    // Keeps the test from passing on nothing: if no child managed a save, runs would stay 0 and
    // the checks above would hold without testing anything.
    EXPECT_GT(progressed, 0) << "the child never got a save through";
    std::filesystem::remove_all(dir);
}
