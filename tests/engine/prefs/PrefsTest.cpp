#include "engine/io/Files.h"
#include "engine/prefs/Prefs.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <filesystem>

namespace {

using engine::Files;
using engine::Prefs;

class PrefsTest : public vgtest::TempDirTest {
protected:
    void SetUp() override {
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
    EXPECT_EQ(Prefs::GetInt("whole", 7), 7);
    Prefs::DeleteAll();
    EXPECT_FALSE(Prefs::HasKey("QUALITY"));
}

TEST_F(PrefsTest, AutoSavesAFewSecondsAfterAChange) {
    Prefs::Init(path);
    Prefs::SetInt("ThemeIndex", 3);
    Prefs::Tick(10.0);
    Prefs::Tick(10.0 + Prefs::kAutoSaveSeconds / 2);
    EXPECT_FALSE(Files::Exists(path));
    Prefs::Tick(10.0 + Prefs::kAutoSaveSeconds);
    EXPECT_TRUE(Files::Exists(path));
    EXPECT_FALSE(Prefs::IsDirty());
    Prefs::SetInt("ThemeIndex", 4);
    EXPECT_TRUE(Prefs::Flush());
    Prefs::Init(path);
    EXPECT_EQ(Prefs::GetInt("ThemeIndex"), 4);
}

TEST_F(PrefsTest, CorruptFileIsKeptAsideAndTheStoreStartsEmpty) {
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
        Files::Delete(path + ".bad");
    }
}

TEST_F(PrefsTest, UnwritableFileReportsFailureAndStaysDirty) {
    Files::WriteAllText(dir + "/file", "x");
    Prefs::Init(dir + "/file/prefs.json");
    Prefs::SetInt("a", 1);
    EXPECT_FALSE(Prefs::Save());
    EXPECT_TRUE(Prefs::IsDirty());
    EXPECT_EQ(Prefs::GetInt("a"), 1);
}

}  // namespace
