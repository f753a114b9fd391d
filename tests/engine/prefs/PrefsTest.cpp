/*
 * Checks the preference store: typed values surviving a save and reload, the delayed autosave, the
 * final flush at quit, and recovery from corrupt or unwritable files. The store is static, so a
 * test calls Init with a path to start it, and calls Init again on the same path to stand in for a
 * restart. Autosaves go through the background job queue, which a test must flush before it looks
 * for the file.
 */
#include "engine/io/Files.h"
#include "engine/prefs/Prefs.h"
#include "engine/resources/BackgroundJobs.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <filesystem>

namespace {

using engine::Files;
using engine::Prefs;
using engine::BackgroundJobs;

class PrefsTest : public vgtest::TempDirTest {
protected:
    void SetUp() override {
        // The base class must run first: dir is used on the next line.
        TempDirTest::SetUp();
        path = dir + "/prefs.json";
    }
    std::string path;
};

TEST_F(PrefsTest, RoundTripsThroughTheFile) {
    Prefs::Init(path);
    EXPECT_EQ(Prefs::GetInt("QUALITY", 2), 2);
    Prefs::SetInt("QUALITY", 1);
    Prefs::SetFloat("Music", 0.35f);
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
    // d of "diger" would join \xBC.
    Prefs::SetString("player", "R\xC3\xBC" "diger \"quoted\"");
    Prefs::SetInt("gone", 5);
    Prefs::DeleteKey("gone");
    EXPECT_TRUE(Prefs::IsDirty());
    ASSERT_TRUE(Prefs::Save());
    EXPECT_FALSE(Prefs::IsDirty());

    Prefs::Init(path);
    EXPECT_EQ(Prefs::GetInt("QUALITY"), 1);
    EXPECT_EQ(Prefs::GetFloat("Music"), 0.35f);
    EXPECT_EQ(Prefs::GetString("player"), "R\xC3\xBC" "diger \"quoted\"");
    EXPECT_FALSE(Prefs::HasKey("gone"));
    Prefs::SetString("broken", "a\xFF");  // invalid UTF-8 must not stop a save
    EXPECT_TRUE(Prefs::Save());
    // A key keeps its type: reading it as another type gives the default.
    EXPECT_EQ(Prefs::GetInt("Music", -1), -1);
    EXPECT_EQ(Prefs::GetString("QUALITY", "none"), "none");
    Prefs::SetFloat("whole", 2.0f);  // stays a float through the file
    Prefs::Save();
    Prefs::Init(path);
    EXPECT_EQ(Prefs::GetFloat("whole"), 2.0f);
    // The default of 7 comes back because 2.0 is still a float after the reload, not an int 2.
    EXPECT_EQ(Prefs::GetInt("whole", 7), 7);
    Prefs::DeleteAll();
    EXPECT_FALSE(Prefs::HasKey("QUALITY"));
}

TEST_F(PrefsTest, AutoSavesAFewSecondsAfterAChange) {
    Prefs::Init(path);
    Prefs::SetInt("ThemeIndex", 3);
    // Tick is handed the time. The wait runs from the first Tick after the change, so this call
    // only starts it.
    Prefs::Tick(10.0);
    Prefs::Tick(10.0 + Prefs::kAutoSaveSeconds / 2);
    EXPECT_FALSE(Files::Exists(path));
    Prefs::Tick(10.0 + Prefs::kAutoSaveSeconds);
    EXPECT_FALSE(Prefs::IsDirty()) << "the values are on their way to the disk";
    // The dirty flag clears when the values are handed over, before the file exists, so the queued
    // write must finish first.
    BackgroundJobs::FlushWrites();
    EXPECT_TRUE(Files::Exists(path));
    Prefs::SetInt("ThemeIndex", 4);
    EXPECT_TRUE(Prefs::Flush());
    Prefs::Init(path);
    EXPECT_EQ(Prefs::GetInt("ThemeIndex"), 4);
}

// An autosave on its way and a quit straight after: the quit's save lands last, with the last
// values, and the autosave's values are never what stays.
TEST_F(PrefsTest, AQuitJustAfterAnAutosaveKeepsTheLastValues) {
    Prefs::Init(path);
    for (int round = 0; round < 20; ++round) {
        // A large value makes the queued write slower, so that it may still be running when Flush
        // is called.
        Prefs::SetString("pad", std::string(20000, static_cast<char>('a' + round % 26)));
        Prefs::SetInt("ThemeIndex", round);
        Prefs::Tick(100.0 * round);
        Prefs::Tick(100.0 * round + Prefs::kAutoSaveSeconds);  // the autosave is queued
        // In round 3 the autosave holds 3 and the store now holds 1003; the file must end with
        // 1003.
        Prefs::SetInt("ThemeIndex", round + 1000);
        EXPECT_TRUE(Prefs::IsDirty()) << "a change after the autosave took its values";
        EXPECT_TRUE(Prefs::Flush());  // what the engine does at quit
        auto text = Files::ReadAllText(path);
        ASSERT_TRUE(text);
        EXPECT_EQ(nlohmann::json::parse(*text)["ThemeIndex"], round + 1000) << "round " << round;
    }
    Prefs::Init(path);
    EXPECT_EQ(Prefs::GetInt("ThemeIndex"), 1019);
}

TEST_F(PrefsTest, CorruptFileIsKeptAsideAndTheStoreStartsEmpty) {
    // The inputs include a cut-off object and "[1,2]", which is valid JSON but has no keys to
    // read.
    for (const char* bad : {"{\"QUALITY\": 1", "[1,2]", "\x01\x02garbage", ""}) {
        Files::WriteAllText(path, bad);
        Prefs::Init(path);
        EXPECT_FALSE(Prefs::HasKey("QUALITY")) << bad;
        EXPECT_FALSE(Files::Exists(path)) << bad;
        EXPECT_EQ(Files::ReadAllText(path + ".bad"), bad);
        Prefs::SetInt("QUALITY", 2);
        EXPECT_TRUE(Prefs::Save());
        Prefs::Init(path);
        EXPECT_EQ(Prefs::GetInt("QUALITY"), 2);
        // Removed so that the next round's copy must come from its own Init.
        Files::Delete(path + ".bad");
    }
}

TEST_F(PrefsTest, UnwritableFileReportsFailureAndStaysDirty) {
    // A plain file stands where the path needs a folder, so the save cannot succeed. The value
    // stays in memory and dirty, ready for another try.
    Files::WriteAllText(dir + "/file", "x");
    Prefs::Init(dir + "/file/prefs.json");
    Prefs::SetInt("a", 1);
    EXPECT_FALSE(Prefs::Save());
    EXPECT_TRUE(Prefs::IsDirty());
    EXPECT_EQ(Prefs::GetInt("a"), 1);
}

}  // namespace
