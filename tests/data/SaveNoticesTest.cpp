// What the player is told about their saves: damaged files set aside, a full disk said once and
// its end said too; the last good record kept throughout. Real files, a real tmpfs.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/CoreTestSupport.h"
#include "core/Persist.h"
#include "core/TavrelIO.h"
#include "data/GameData.h"
#include "data/SaveNotices.h"
#include "engine/io/Files.h"
#include "missions/MissionsSystem.h"

using vg::GameData;
using vg::SaveNotices;
namespace fs = std::filesystem;

namespace {

// Counts lines, not occurrences: a line that holds the words twice still adds one.
int Count(const std::string& words) {
    int n = 0;
    for (const auto& line : SaveNotices::Said()) n += line.find(words) != std::string::npos;
    return n;
}

}  // namespace

// Damages both files of two separate records, the game save and the missions record, and loads
// each. Every damaged file has to survive under a new name, while the player hears one sentence
// per record.
TEST(SaveNotices, DamagedSavesAreSetAsideSaidOnceAndNeverOverwritten) {
    coretest::RootWorld root;
    // The list of what was said is static, so lines from earlier tests would spoil the counts.
    SaveNotices::Reset();
    GameData::current.reset();
    const std::string base = GameData::GetSaveGamePath() + "/savegame";
    const std::string missions = vg::TavrelIO::PersistentDataPath() + "/user-missions";
    // Each file holds its own path, so the later comparisons prove which file was moved where and
    // not just that some file exists.
    for (const std::string& file : {base + ".dat", base + ".old", missions + ".dat", missions + ".old"})
        coretest::WriteFile(file, "damaged: " + file);
    // Takes the first name a damaged .dat would get, which forces the new one on to .dat.bad2.
    coretest::WriteFile(base + ".dat.bad", "an earlier damaged file");

    EXPECT_FALSE(GameData::Load());
    EXPECT_TRUE(GameData::IsNewSaveGame());
    vg::missions::MissionsSystem sys;
    sys.SetSavePath(missions);
    EXPECT_FALSE(sys.LoadUser());

    EXPECT_EQ(coretest::ReadFile(base + ".dat.bad"), "an earlier damaged file") << "an earlier one is kept too";
    EXPECT_EQ(coretest::ReadFile(base + ".dat.bad2"), "damaged: " + base + ".dat");
    EXPECT_EQ(coretest::ReadFile(base + ".old.bad"), "damaged: " + base + ".old");
    EXPECT_EQ(coretest::ReadFile(missions + ".dat.bad"), "damaged: " + missions + ".dat");
    EXPECT_EQ(coretest::ReadFile(missions + ".old.bad"), "damaged: " + missions + ".old");
    // The .dat and the .old were both damaged, yet the notice comes once for the pair.
    EXPECT_EQ(Count("saved progress could not be read and was set aside"), 1);
    EXPECT_EQ(Count("saved missions record could not be read and was set aside"), 1);

    // The fresh records save; what was set aside stays as it was, and nothing more is said.
    ASSERT_TRUE(GameData::Save(true));
    // A second save makes the first one the backup, so both names are written again and neither
    // write may touch the files set aside.
    ASSERT_TRUE(GameData::Save(true));
    sys.MarkForSave();
    sys.SaveIfMarked(true);
    EXPECT_TRUE(GameData::Load());
    EXPECT_EQ(coretest::ReadFile(base + ".dat.bad2"), "damaged: " + base + ".dat");
    EXPECT_EQ(coretest::ReadFile(missions + ".dat.bad"), "damaged: " + missions + ".dat");
    // One line for each of the two records, the same as before the saves.
    EXPECT_EQ(SaveNotices::Said().size(), 2u);
    GameData::current.reset();
}

// Fills a 1 MB tmpfs, so the disk is really full and no other files are affected. The run count
// marks the steps: 1 is the good save, 2 and 3 fail, and 4 goes through once there is room again.
TEST(SaveNotices, AFullDiskIsSaidOnceTheLastGoodRecordStaysAndTheEndIsSaid) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::string dir = engine::testing::MakeTempDir("vg-fulldisk");
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    {
        // The block closes the world before the unmount, which would fail while files on the tmpfs
        // are still open.
        coretest::RootWorld root({.dataDir = dir});
        SaveNotices::Reset();
        GameData::current.reset();
        GameData::Load();
        vg::missions::MissionsSystem sys;
        sys.SetSavePath(vg::TavrelIO::PersistentDataPath() + "/user-missions");
        GameData::current->runs = 1;
        ASSERT_TRUE(GameData::Save(true));
        EXPECT_TRUE(SaveNotices::Said().empty());

        // The disk fills.
        {
            // At most 16 blocks of 64 KB fit into 1 MB, so the loop soon meets a failed write. The
            // inner block then closes the file.
            std::ofstream filler(dir + "/filler", std::ios::binary);
            std::string block(64 * 1024, 'x');
            while (filler.write(block.data(), block.size())) {}
        }
        GameData::current->runs = 2;
        // A save that waits for its result returns the failure to the caller as well as telling
        // the player.
        EXPECT_FALSE(GameData::Save(true));
        ASSERT_EQ(SaveNotices::Said().size(), 1u);
        EXPECT_NE(SaveNotices::Said()[0].find("Your progress cannot be saved: the disk is full"), std::string::npos)
            << SaveNotices::Said()[0];
        // Every later save still fails, in the background too, and nothing more is said.
        GameData::current->runs = 3;
        GameData::Save(false);
        sys.MarkForSave();
        sys.SaveIfMarked(true);
        // The background save has to have run and failed by now, or the count below would prove
        // nothing about it.
        vg::Persist::FlushBackgroundSaves();
        root.Settle();
        EXPECT_EQ(SaveNotices::Said().size(), 1u);
        EXPECT_TRUE(SaveNotices::Failing());
        {
            // Reads the file into a separate record, so GameData::current keeps the unsaved 3 and
            // the two can differ.
            GameData kept;
            ASSERT_TRUE(vg::Persist::LoadDataFromPath(GameData::GetSaveGamePath() + "/savegame.dat",
                                                      [&](engine::Stream& s) { return kept.LoadData(s); }, true));
            EXPECT_EQ(kept.runs, 1u) << "the last good record";
        }
        EXPECT_EQ(engine::Files::ListFiles(GameData::GetSaveGamePath(), "*.tmp").size(), 0u) << "no half-written file";

        // Room again: the next saves go through, and that is said once.
        fs::remove(dir + "/filler");
        GameData::current->runs = 4;
        ASSERT_TRUE(GameData::Save(true));
        // The game save and the missions record failed separately, so one success does not end the
        // trouble. The good news waits until the missions record is written too.
        EXPECT_TRUE(SaveNotices::Failing()) << "the missions record has not been written yet";
        sys.MarkForSave();
        sys.SaveIfMarked(true);
        EXPECT_FALSE(SaveNotices::Failing());
        ASSERT_EQ(SaveNotices::Said().size(), 2u);
        EXPECT_NE(SaveNotices::Said()[1].find("Saving works again"), std::string::npos);
        // Drops the copy in memory, so the 4 has to come from the disk.
        GameData::current.reset();
        ASSERT_TRUE(GameData::Load());
        EXPECT_EQ(GameData::GetTotalRuns(), 4u);
        GameData::current.reset();
    }
    // A mounted folder cannot be removed, so the unmount comes first.
    umount(dir.c_str());
    fs::remove_all(dir);
}
