/*
 * Checks the binary save record: that files of minor versions 0 to 42 load and migrate, that bad
 * headers and cut-off data are refused, and that a written record reads back to the same bytes.
 * OldFile writes the old layouts by hand, without using SaveData, so a mistake shared by reader
 * and writer can't hide. Load passes such bytes to GameData, and the tests compare the fields with
 * what OldFile wrote or with the value migration must supply.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data/GameData.h"
#include "data/ThemeInfo.h"
#include "engine/io/BinaryWriter.h"
#include "engine/io/Stream.h"
#include "engine/testing/TestWorld.h"

using vg::GameData;

namespace {

// Writes a record the way a given minor version laid it out, with distinct values per field, so
// each version's reader can be checked against an independent description of the format.
struct OldFile {
    int minor;
    engine::MemoryStream stream;
    // The writer works on the stream above it. Members are initialised in the order they are
    // declared, so the stream must stay first.
    engine::BinaryWriter w{stream};
    int next = 1000;  // distinct values

    explicit OldFile(int minor) : minor(minor) {}
    // Takes the first minor version that has the field. For an older file it writes nothing,
    // returns 0 and uses up no number, so the stream holds exactly the fields that version knew.
    int32_t I32(int from) {
        if (minor < from) return 0;
        int32_t v = next++;
        w.WriteI32(v);
        return v;
    }
    // Raw bytes with no length before them: the reader has to know each mask's size from the
    // version alone.
    void Bytes(size_t n, uint8_t fill) {
        std::vector<uint8_t> b(n, fill);
        w.WriteBytes(b.data(), n);
    }
    // The order of the writes is the format. A line moved or given the wrong version shifts
    // everything after it. The day count matters only from minor 34 on.
    std::vector<uint8_t> Build(uint16_t dayCount = 28) {
        int m = minor;
        // The masks hold one bit per item and grew over time: 8 bytes cover 64 vehicles, 22 bytes
        // cover 176. A shorter mask fills only the front of today's array.
        size_t vehicleMask = m <= 4 ? 8 : m <= 8 ? 12 : m <= 12 ? 16 : m <= 20 ? 20 : 22;
        size_t costumeMask = m <= 7 ? 8 : m <= 8 ? 12 : m <= 20 ? 16 : 18;
        w.WriteU32(GameData::kMagic);
        w.WriteU16(0);
        w.WriteU16(static_cast<uint16_t>(m));
        // This word is in every file, but the reader takes it as flags only from minor 29; for
        // older files the test expects 0.
        w.WriteU32(0x44);  // flags word
        if (m >= 19) {
            w.WriteI64(5'000'000'000'000'000'00LL);
            if (m >= 30) w.WriteU32(77);
            if (m >= 35) w.WriteBool(true);
        }
        I32(0);
        I32(0);
        w.WriteI64(1234);
        if (m >= 11) {
            I32(0);
            w.WriteI64(5678);
            if (m >= 15) {
                w.WriteI64(99);
                I32(0);
            }
        }
        if (m >= 2) {
            I32(2);
            I32(2);
            w.WriteI32(3);  // trial runs remaining
            // Minor 8 gets -1 here to make a trial that has runs left but no vehicle, which
            // loading must end.
            if (m >= 6) w.WriteI32(m == 8 ? -1 : 4);
        }
        // Each number is the first version with that field. Newer fields sit between old ones
        // rather than at the end: minor 0 writes four of the ten, minor 20 and later all of them.
        for (int from : {0, 10, 16, 0, 0, 0, 7, 12, 18, 20}) I32(from);
        if (m >= 3) {
            w.WriteI32(1);  // driver
            if (m >= 4) {
                w.WriteI32(5);
                w.WriteI32(6);
                Bytes(costumeMask, 0x0f);
            }
        }
        w.WriteI32(9);  // selected vehicle
        // Only the two lowest bits of each byte are set, so vehicle 124, the fifth bit of its
        // byte, is never unlocked by the file itself.
        Bytes(vehicleMask, 0x03);
        for (float f : {100.f, 2000.f, 30.f, 400.f, 5.f}) w.WriteFloat(f);
        for (int i = 0; i < 3; ++i) w.WriteI32(i + 1);
        if (m >= 17) {
            w.WriteU8(0);
            if (m >= 22)
                for (int i = 0; i < 12; ++i) w.WriteI32(-i);
            // Several of these values repeat their version number, which makes a field read from
            // the wrong place easy to recognise.
            if (m >= 23) w.WriteFloat(23);
            if (m >= 24) w.WriteFloat(24);
            if (m >= 25) w.WriteFloat(25);
            if (m >= 26) Bytes(4, 0x26);
            if (m >= 27) w.WriteFloat(27);
            if (m >= 28) {
                w.WriteFloat(28);
                w.WriteFloat(28.5f);
            }
            if (m >= 29) w.WriteFloat(29);
        }
        if (m >= 32) {
            w.WriteFloat(0.125f);
            // Deliberately not a value from the upgrade table, so that the snapping to 0.75 on
            // load can be seen.
            w.WriteFloat(0.72f);
            if (m >= 33) {
                w.WriteI32(12);
                // The top two bits hold the kind of time, here UTC, and the lower 62 bits the
                // ticks. The reader must split them, or the ticks would come out far too large.
                w.WriteU64((uint64_t{1} << 62) | 777);
            }
            if (m >= 34) {
                w.WriteI64(4444);
                // Unlike the masks, the day flags carry their own count. Even days are set and odd
                // ones clear, so a shift by one would show.
                w.WriteU16(dayCount);
                for (int d = 0; d < dayCount; ++d) w.WriteBool(d % 2 == 0);
            }
            if (m >= 36) w.WriteI32(4);
            if (m >= 37)
                for (int i = 0; i < 6; ++i) w.WriteI32(37 + i);
            if (m >= 38) {
                w.WriteBool(true);
                w.WriteI32(3);
                w.WriteI32(2);
                w.WriteI32(500);
            }
            if (m >= 39) w.WriteI32(7);
            if (m >= 40) {
                w.WriteI32(8);
                w.WriteI32(9);
            }
            if (m >= 41) {
                w.WriteI32(10);
                w.WriteI32(11);
            }
            if (m >= 42) {
                w.WriteI32(3);
                w.WriteI64(8888);
            }
        }
        // The closing magic shows whether the reader used exactly the bytes written: one field too
        // many or too few and it no longer matches.
        w.WriteU32(GameData::kMagic);
        return stream.ToVector();
    }
};

bool Load(GameData& record, const std::vector<uint8_t>& bytes) {
    engine::MemoryStream in(bytes);
    return record.LoadData(in);
}

}  // namespace

TEST(SaveRecord, EveryMinorVersionLoadsAndMigrates) {
    engine::testing::World world;  // the theme catalogue, for the old profiles' theme
    for (int minor = 0; minor <= 42; ++minor) {
        OldFile file(minor);
        GameData record;
        // The theme is global and files up to minor 16 switch it to 13. Without this reset, minor
        // 17 would find the 13 left behind and fail.
        vg::ThemeInfo::SetTheme(0);
        ASSERT_TRUE(Load(record, file.Build())) << "minor " << minor;
        std::string where = "minor " + std::to_string(minor);
        EXPECT_EQ(GameData::saveVersionMinor, minor) << where;
        EXPECT_EQ(record.flags, minor >= 29 ? 0x44u : 0u) << where;
        EXPECT_EQ(record.runs, minor >= 30 ? 77u : 0u) << where;
        EXPECT_EQ(record.presentLastAwardedTime.Ticks(), 1234) << where;
        // Up to minor 13 the file doesn't unlock this vehicle, so a true answer can only come from
        // the migration.
        EXPECT_EQ(GameData::IsUnlocked(record.vehiclesUnlocked.data(), 22, 124), minor <= 13) << where;
        EXPECT_TRUE(GameData::IsUnlocked(record.costumesUnlocked.data(), 18, 0)) << where;
        EXPECT_TRUE(GameData::IsUnlocked(record.costumesUnlocked.data(), 18, 1)) << where;
        EXPECT_FLOAT_EQ(record.travelledDistanceTotal, 2000) << where;
        EXPECT_EQ(record.treesHitTotal, 3) << where;
        EXPECT_EQ(record.version1player, minor <= 16 ? 1 : 0) << where;
        EXPECT_EQ(vg::ThemeInfo::currentIndex(), minor <= 16 ? 13 : 0) << where;
        // Before minor 27 there was no such field, and the travelled total of 2000 is taken over
        // in its place.
        EXPECT_FLOAT_EQ(record.appliedTravelDistance, minor < 27 ? 2000.f : 27.f) << where;
        EXPECT_EQ(record.prizeBundleID, minor >= 36 ? 4 : 1) << where;
        EXPECT_EQ(record.freeHeadStart, minor >= 38 ? 500 : 0) << where;
        EXPECT_EQ(record.rankProgress, minor >= 40 ? 9 : 0) << where;
        EXPECT_EQ(record.coinMultiplier, minor >= 42 ? 3 : 1) << where;
        // These versions store trial runs but no trial vehicle, so the selected vehicle 9 must be
        // the one on trial. Loading moves it to trialVehicleIndex and selects 0 instead.
        if (minor >= 2 && minor <= 5) {
            EXPECT_EQ(record.vehicleIndex, 0) << where << ": the trial vehicle leaves the selection";
            EXPECT_EQ(record.trialVehicleIndex, 9) << where;
        } else {
            EXPECT_EQ(record.vehicleIndex, 9) << where;
        }
        if (minor == 8) {
            EXPECT_EQ(record.trialRunsRemaining, 0) << where << ": a trial with no vehicle ends";
        }
        // Minor 32 stores the multiplier without a level, so the level is found from the table:
        // 0.72 snaps to 0.75, which is level 8.
        if (minor == 32) {
            EXPECT_FLOAT_EQ(record.powerupDurationMultiplier, 0.75f) << "snapped to the table";
            EXPECT_EQ(record.upgradePowerupLevel, 8);
        }
        if (minor >= 33) {
            EXPECT_EQ(record.upgradePowerupLevel, 12) << where << ": the stored level wins";
            EXPECT_EQ(record.trialStartTime.Kind(), engine::DateTimeKind::Utc);
            EXPECT_EQ(record.trialStartTime.Ticks(), 777);
        }
    }
}

TEST(SaveRecord, DayFlagCountsAndRefusedHeaders) {
    {
        OldFile file(42);
        GameData record;
        ASSERT_TRUE(Load(record, file.Build(20)));
        // Flag 18 is the last even one among the 20 stored. Flag 20 would be set in a longer list,
        // so false shows that reading stopped at the count.
        EXPECT_TRUE(record.dailyLoginCleared[18]);
        EXPECT_FALSE(record.dailyLoginCleared[20]) << "days past the stored count are not taken";
    }
    {
        OldFile file(42);
        GameData record;
        EXPECT_FALSE(Load(record, file.Build(30))) << "a longer day list breaks the closing magic";
    }
    struct Header {
        uint32_t magic;
        // One case for each way to refuse: a minor version one past the newest, another major
        // version, and a wrong magic with a good version.
        uint16_t major, minor;
    } refused[] = {{GameData::kMagic, 0, 43}, {GameData::kMagic, 1, 0}, {0xDEADBEEF, 0, 42}};
    for (auto h : refused) {
        engine::MemoryStream s;
        engine::BinaryWriter w(s);
        w.WriteU32(h.magic);
        w.WriteU16(h.major);
        w.WriteU16(h.minor);
        // The value belongs to no version, so finding it unchanged proves that the refused load
        // never stored the one from the header.
        GameData::saveVersionMinor = -7;
        GameData record;
        EXPECT_FALSE(Load(record, s.ToVector())) << h.major << "." << h.minor;
        EXPECT_EQ(GameData::saveVersionMinor, -7) << "refused before any field is read";
    }
}

TEST(SaveRecord, WritesTheCurrentFormatAndReadsItBackByteForByte) {
    GameData a;
    a.flags = GameData::FirstPresent | GameData::FirstCrate;
    a.runs = 12;
    a.coinsByAd = 345;
    a.vehicleIndex = 17;
    // Vehicle 175 is the last bit of 22 bytes and costume 143 the last of 18, so a mask cut short
    // by even one byte would lose them.
    GameData::SetUnlocked(a.vehiclesUnlocked.data(), 22, 175, true);
    GameData::SetUnlocked(a.costumesUnlocked.data(), 18, 143, true);
    a.rewardProgress = 1.25;
    a.trialStartTime = engine::DateTime(123456789, engine::DateTimeKind::Utc);
    a.dailyLoginCleared[27] = true;
    a.coinMultiplier = 2;
    // Reading snaps the multiplier to the upgrade table, so a byte-exact round trip needs a table value.
    a.powerupDurationMultiplier = 0.75f;
    a.upgradePowerupLevel = 8;
    engine::MemoryStream out;
    a.SaveData(out);
    auto bytes = out.ToVector();
    EXPECT_EQ(bytes.size(), GameData::kRecordBytes);

    GameData b;
    ASSERT_TRUE(Load(b, bytes));
    engine::MemoryStream again;
    b.SaveData(again);
    // Comparing the second output covers every field that is written, without naming them. A field
    // that SaveData left out would go unnoticed here, which is why some are also checked directly
    // below.
    EXPECT_EQ(again.ToVector(), bytes);
    EXPECT_TRUE(GameData::IsUnlocked(b.vehiclesUnlocked.data(), 22, 175));
    EXPECT_DOUBLE_EQ(b.rewardProgress, 1.25);

    // Every shortened copy is refused cleanly.
    for (size_t n = 0; n < bytes.size(); n += 7) {
        // A new record for each length, since a failed load may already have filled some fields.
        GameData c;
        EXPECT_FALSE(Load(c, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n))) << n << " bytes";
    }
}
