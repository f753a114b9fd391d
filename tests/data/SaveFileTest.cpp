#include <gtest/gtest.h>

#include "core/Persist.h"
#include "data/GameData.h"
#include "engine/io/BinaryWriter.h"
#include "engine/io/Files.h"
#include "engine/testing/TestWorld.h"

using vg::GameData;

namespace {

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
        GameData record;
        record.runs = runs;
        ASSERT_TRUE(vg::Persist::SaveDataToPath(path, [&](engine::Stream& s) { record.SaveData(s); }, true));
    }
    void WriteHeader(const std::string& path, uint16_t major, uint16_t minor) {
        ASSERT_TRUE(vg::Persist::SaveDataToPath(path, [&](engine::Stream& s) {
            engine::BinaryWriter w(s);
            w.WriteU32(GameData::kMagic);
            w.WriteU16(major);
            w.WriteU16(minor);
            for (int i = 0; i < 100; ++i) w.WriteU32(0);
        }, true));
    }
    void Damage(const std::string& path, std::function<void(std::vector<uint8_t>&)> how) {
        auto bytes = engine::Files::ReadAllBytes(path);
        ASSERT_TRUE(bytes);
        how(*bytes);
        ASSERT_TRUE(engine::Files::WriteAllBytes(path, *bytes));
    }
};

}  // namespace

TEST_F(SaveFile, SavesEncipheredAndLoadsBack) {
    ASSERT_FALSE(GameData::Load());
    EXPECT_TRUE(GameData::IsNewSaveGame());
    GameData::current->runs = 41;
    ASSERT_TRUE(GameData::Save(true));
    auto bytes = engine::Files::ReadAllBytes(base + ".dat");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 448u) << "16 bytes of IV and the 425-byte record padded to 432";
    GameData::current->runs = 42;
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
            for (const char* ext : {".dat", ".tmp", ".old"}) engine::Files::Delete(base + ext);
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
    WriteHeader(base + ".dat", 0, 43);
    ASSERT_FALSE(GameData::Load());
    EXPECT_TRUE(GameData::IsNewSaveGame());
    EXPECT_TRUE(GameData::IsUnlocked(GameData::current->vehiclesUnlocked.data(), 22, 0));
    EXPECT_EQ(GameData::current->freePowerup, -2);
    ASSERT_TRUE(engine::Files::Exists(GameData::NewerSavePath()));
    auto kept = engine::Files::ReadAllBytes(GameData::NewerSavePath());
    ASSERT_TRUE(GameData::Save(true));
    EXPECT_EQ(engine::Files::ReadAllBytes(GameData::NewerSavePath()), kept) << "the newer profile survives";
}
