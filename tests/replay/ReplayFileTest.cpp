/*
 * Builds recorded runs in memory, saves them, and checks that they load back and that damaged,
 * mis-versioned or oversized files are refused. A saved file is a 101-byte header, one compressed
 * data stream, a 4-byte footer and a 32-byte digest over everything before it. Many tests split a
 * good file with SplitReplay, patch a field and sign it again with SignedReplay, so that the load
 * gets past the digest and meets the patched value. The save time, the hooks and the key halves
 * are static state, so the fixture sets or resets them around its tests. The closing tests give
 * the save to a worker and wait for its answer, by stepping the world or by stopping the engine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/io/BinaryReader.h"
#include "engine/io/Stream.h"
#include "engine/testing/TestWorld.h"
#include "data/CostumeItemInfo.h"
#include "data/ThemeInfo.h"
#include "data/VehicleInfo.h"
#include "replay/GruvelReplay.h"
#include "replay/ReplayFixtures.h"
#include "replay/ReplayFiles.h"
#include "replay/ReplayExamination.h"
#include "engine/io/Files.h"
#include "engine/threads/MainThread.h"
#include "engine/threads/ThreadPool.h"

using vg::BaseReplay;
using vg::GruvelReplay;

namespace {

// GoogleTest builds a new fixture object for each test, but the replay's static settings outlive
// it, so TearDown has to put them back or one test would change the next.
class ReplayFile : public ::testing::Test {
protected:
    // The save time is part of the file and of what the digest covers. Pinning it makes two saves
    // of the same replay byte-identical, which the background test relies on when it compares
    // files.
    void SetUp() override { GruvelReplay::savedAtOverride = 1'700'000'000; }
    void TearDown() override {
        GruvelReplay::savedAtOverride = 0;
        GruvelReplay::Hooks::Reset();
        // Undoes the key change of the test that loads a file under another key.
        BaseReplay::SetKeyHalves({}, {});
    }
    // As a member it is built before SetUp runs and destroyed after TearDown, so the engine is up
    // for the whole body of a test.
    engine::testing::World world;  // the packaged rule texts
};

// Uses EXPECT because an ASSERT macro returns void and cannot stand in a function with a result. A
// failed save is recorded and yields an empty vector, so a caller that goes on to index the bytes
// should check the size first.
std::vector<uint8_t> Save(GruvelReplay& replay) {
    auto bytes = replay.SaveDataToMemory();
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(std::vector<uint8_t>{});
}

// The data stream as the replay writes it, before compression.
struct DataWriter : GruvelReplay {
    static std::vector<uint8_t> Of(GruvelReplay& replay) {
        engine::MemoryStream out;
        static_cast<DataWriter&>(replay).SaveData(out);
        return out.ToVector();
    }
};
std::vector<uint8_t> DataStream(GruvelReplay& replay) { return DataWriter::Of(replay); }

// Overwrites two bytes in place, low byte first: 0x1234 becomes 0x34, 0x12. The vector does not
// grow, so at + 1 must already be inside it.
void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Data-stream offsets of the fixture (three traffic seeds, one crash-effect pick, no eligibility).
constexpr size_t kFrameCountAt = 5;
// These offsets hold only while the fixture's lists keep their lengths, since a longer list pushes
// back what follows it. The single pick takes two bytes, 29 and 30, which puts the eligibility
// count at 31.
constexpr size_t kPickAt = 29;
constexpr size_t kEligibilityAt = 31;
// Two bytes per frame lie before the vehicle stream, so its place moves with the length of the
// run: 40 frames give 35 + 12 + 80 = 127.
size_t VehicleBlockAt(int frames) { return 35 + 12 + 2 * frames; }

}  // namespace

TEST_F(ReplayFile, ARecordedRunSavesAndLoadsByteForByte) {
    auto replay = vgtest::MakeRecordedReplay();
    auto bytes = Save(*replay);
    // 36 is the tail, 4 footer bytes and 32 digest bytes. Asserting a size above header plus tail
    // makes the fixed indexes below valid and proves that there is a body.
    ASSERT_GT(bytes.size(), 101u + 36u);
    const uint8_t magic[] = {0xFF, 0xFA, 0x17, 0xF0};
    EXPECT_EQ(std::memcmp(bytes.data(), magic, 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 36, magic, 4), 0) << "the footer";
    // Bytes 4 and 6 are the low bytes of the major and minor version, so this file is version 2.2.
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[6], 2);
    // The flag at 96 and the four bytes after it end the header: 96 + 1 + 4 = 101.
    EXPECT_EQ(bytes[96], 1) << "the world record's distance flag ends a 101-byte header";

    GruvelReplay loaded;
    ASSERT_TRUE(loaded.LoadDataFromMemory(bytes, false));
    EXPECT_EQ(loaded.GetError(), BaseReplay::Error::None);
    EXPECT_FALSE(loaded.IsHeaderOnly);
    // The body is exactly one frame of exactly the data stream the replay writes.
    EXPECT_EQ(vgtest::SplitReplay(bytes).data, DataStream(*replay));
    // The codecs are lossy, so a loaded replay holds the recording within their steps.
    ASSERT_EQ(loaded.vehicleRecorder->frames.size(), 300u);
    for (size_t f = 0; f < 300; ++f) {
        const auto& a = replay->vehicleRecorder->frames[f];
        const auto& b = loaded.vehicleRecorder->frames[f];
        ASSERT_LT(glm::length(a.position - b.position), 0.01f) << "frame " << f;
        ASSERT_LT(glm::length(a.velocity - b.velocity), 0.01f) << "frame " << f;
        // A quaternion and its negation are the same rotation, so the sign of the dot product is
        // dropped before it is compared with 1.
        ASSERT_GT(std::fabs(glm::dot(a.rotation, b.rotation)), 0.9999f) << "frame " << f;
        ASSERT_NEAR(replay->frameTimestamps[f], loaded.frameTimestamps[f], 1e-3f) << "frame " << f;
    }

    EXPECT_EQ(loaded.frameCount, 300);
    EXPECT_EQ(loaded.vehicleID, 3);
    EXPECT_EQ(loaded.driverID, 1);
    EXPECT_EQ(loaded.costumeID, 1);
    EXPECT_EQ(loaded.themeID, -1) << "no theme survives as -1";
    EXPECT_EQ(loaded.trafficSeeds, (std::vector<int>{11, 22, 33}));
    EXPECT_EQ(loaded.crashEffectReplayPickups, (std::vector<int>{2}));
    EXPECT_FLOAT_EQ(loaded.headstartBegin, 2.5f);
    EXPECT_FLOAT_EQ(loaded.headstartEnd, 7.5f);
    // A start/stop list holds pairs of first frame and the frame after the last: [250, 300] is the
    // 50 frames from the crash to the end of the run.
    EXPECT_EQ(loaded.ragdollRecorder->startStopFrames, (std::vector<int>{250, 300}));
    EXPECT_EQ(loaded.ragdollRecorder->LimbCount(), 11);
    EXPECT_EQ(loaded.steeringRecorder->startStopFrames, (std::vector<int>{0, 300})) << "read steering plays";
    // In steps of 1/32768 a signed 16-bit value reaches -1 exactly, but +1 would need 32768, one
    // more than it can hold. Right lock may therefore come back one step short, and must not wrap
    // round to full left.
    EXPECT_NEAR(loaded.steeringRecorder->frames[100].data, 1.0f, 1.0f / 32768) << "full right lock stays right";
    EXPECT_FLOAT_EQ(loaded.steeringRecorder->frames[101].data, -1.0f);
    EXPECT_EQ(loaded.worldBuilderInfo, replay->worldBuilderInfo);
    EXPECT_EQ(loaded.pickups->pickupsOnField, (std::vector<int>{0, 0, 3, 5}));
    EXPECT_EQ(loaded.fx->items.size(), 2u);
    EXPECT_EQ(loaded.dayNightRecorder->items.size(), 1u);

    // The header alone: the first 101 bytes are enough.
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + GruvelReplay::GetHeaderLength());
    GruvelReplay header;
    // The true asks for the header only. The same 101 bytes would fail a full load, which needs
    // the body and the digest.
    ASSERT_TRUE(header.LoadDataFromMemory(head, true));
    EXPECT_TRUE(header.IsHeaderOnly);
    EXPECT_FLOAT_EQ(header.distance, replay->distance);
    EXPECT_EQ(header.vehicleID, 3);
    EXPECT_EQ(header.worldBuilderInfo, replay->worldBuilderInfo);
    EXPECT_EQ(header.vehicleRecorder, nullptr) << "streams untouched";
}

// Guards against anything unstable, such as uninitialised bytes or an unordered container, getting
// into the file. The digest has to differ as well because it covers the save time.
TEST_F(ReplayFile, TwoSavesDifferOnlyInTheSaveTimeAndTheDigest) {
    auto replay = vgtest::MakeRecordedReplay();
    auto first = Save(*replay);
    GruvelReplay::savedAtOverride = 1'700'000'777;
    auto second = Save(*replay);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        // Bytes 8 to 11 hold the save time and the last 32 bytes are the digest.
        bool allowed = (i >= 8 && i < 12) || i >= first.size() - 32;
        if (!allowed) {
            ASSERT_EQ(first[i], second[i]) << "byte " << i;
        }
    }
}

TEST_F(ReplayFile, HeadStartWindowOnlyWhenItBeganAndEnded) {
    // The window needs both ends: {2.5, -1} began but never ended, so it is dropped and reads back
    // as -1 and -1. {0, 0} is stored, which shows that zero is a real time and only a negative
    // value means unset.
    struct Case {
        float begin, end;
        bool stored;
    } cases[] = {{-1, -1, false}, {2.5f, 7.5f, true}, {2.5f, -1, false}, {0.0f, 0.0f, true}};
    for (const auto& c : cases) {
        auto replay = vgtest::MakeRecordedReplay(20, 30);
        replay->headstartBegin = c.begin;
        replay->headstartEnd = c.end;
        auto data = vgtest::SplitReplay(Save(*replay)).data;
        // The window is the last field of the data stream. Stored, it is one flag byte and two
        // 4-byte floats, so the flag is 9 bytes from the end; otherwise the flag is the last byte.
        size_t flagAt = data.size() - (c.stored ? 9 : 1);
        EXPECT_EQ(data[flagAt], c.stored ? 1 : 0) << c.begin << ".." << c.end;
        GruvelReplay loaded;
        ASSERT_TRUE(loaded.LoadDataFromMemory(Save(*replay), false));
        EXPECT_FLOAT_EQ(loaded.headstartBegin, c.stored ? c.begin : -1.0f);
        EXPECT_FLOAT_EQ(loaded.headstartEnd, c.stored ? c.end : -1.0f);
    }
}

TEST_F(ReplayFile, OlderMinorVersionsReadWithoutTheirLaterFields) {
    auto replay = vgtest::MakeRecordedReplay();
    auto parts = vgtest::SplitReplay(Save(*replay));
    // Minor 1: no head-start window. Minor 0: no special-prize list either.
    for (int minor : {1, 0}) {
        auto header = parts.header;
        // The reader picks the fields to expect by the minor version, so the header has to be
        // lowered together with the data cut below.
        PutU16(header, 6, static_cast<uint16_t>(minor));
        auto data = parts.data;
        // Cuts the flag and both floats of the head-start window, 1 + 4 + 4 bytes, which the
        // default fixture stores.
        data.resize(data.size() - 9);
        // The empty list is just its two-byte count. If the reader still looked for it in minor 0,
        // it would take the next field's bytes as the count and every later field would be
        // shifted.
        if (minor == 0) data.erase(data.begin() + kEligibilityAt, data.begin() + kEligibilityAt + 2);
        data.push_back(0xAB);  // bytes after the last field are ignored
        GruvelReplay loaded;
        ASSERT_TRUE(loaded.LoadDataFromMemory(vgtest::SignedReplay(header, data), false)) << "minor " << minor;
        EXPECT_FLOAT_EQ(loaded.headstartBegin, -1.0f);
        EXPECT_EQ(loaded.frameCount, 300);
        EXPECT_EQ(loaded.pickups->pickupsClaimed.size(), 1u);
    }
}

// Each patched file is signed again, so the refusal comes from the version or magic and not from a
// stale digest. Header-only loads must refuse it with the same error, while a wrong magic leaves
// the error at None.
TEST_F(ReplayFile, VersionsAndMagicAreCheckedFirst) {
    auto bytes = Save(*vgtest::MakeRecordedReplay(20, 30));
    struct Case {
        const char* name;
        size_t at;
        uint16_t value;
        BaseReplay::Error error;
    } cases[] = {
        {"major 3", 4, 3, BaseReplay::Error::WrongVersion},
        {"major 1", 4, 1, BaseReplay::Error::WrongVersion},
        {"2.3", 6, 3, BaseReplay::Error::NewerVersion},
        {"other magic", 0, 0x1234, BaseReplay::Error::None},
    };
    for (const auto& c : cases) {
        auto header = vgtest::SplitReplay(bytes);
        PutU16(header.header, c.at, c.value);
        auto file = vgtest::SignedReplay(header.header, header.data);
        for (bool headerOnly : {true, false}) {
            GruvelReplay replay;
            EXPECT_FALSE(replay.LoadDataFromMemory(file, headerOnly)) << c.name;
            EXPECT_EQ(replay.GetError(), c.error) << c.name;
        }
    }
}

TEST_F(ReplayFile, HeaderIndexesOutsideTheGameAreRefused) {
    // The packaged catalogues' sizes.
    const int vehicles = vg::VehicleInfoSet::Instance()->Count();
    const int costumes = vg::CostumeInfoSet::Instance()->Count();
    const int themes = vg::ThemeInfoSet::instance()->Count();
    auto parts = vgtest::SplitReplay(Save(*vgtest::MakeRecordedReplay(20, 30)));
    struct Case {
        const char* name;
        size_t at;
        int value;
        BaseReplay::Error error;
    } cases[] = {
        {"vehicle from a newer build", 16, vehicles, BaseReplay::Error::NewerVersion},
        {"costume from a newer build", 20, costumes, BaseReplay::Error::NewerVersion},
        {"theme from a newer build", 22, themes, BaseReplay::Error::NewerVersion},
        {"negative vehicle", 16, -3, BaseReplay::Error::Unknown},
        {"third driver", 18, 2, BaseReplay::Error::Unknown},
        {"theme below none", 22, -2, BaseReplay::Error::Unknown},
        {"a road-rules hash nobody has", 40, 'z', BaseReplay::Error::RulesHashError},
        {"a world record version 3", 24, 3, BaseReplay::Error::Unknown},
    };
    for (const auto& c : cases) {
        auto header = parts.header;
        // The hash is text, so one character is replaced. PutU16 would write 'z' and then a zero
        // over the next character too.
        if (c.at == 40) {
            header[c.at] = static_cast<uint8_t>(c.value);
        } else {
            // Going through int16_t keeps the two's complement form of negative values: -3 becomes
            // 0xFFFD, stored as FD FF. That is also why -1 can stand for no theme while -2 is
            // refused.
            PutU16(header, c.at, static_cast<uint16_t>(static_cast<int16_t>(c.value)));
        }

        GruvelReplay replay;
        EXPECT_FALSE(replay.LoadDataFromMemory(vgtest::SignedReplay(header, parts.data), false)) << c.name;
        EXPECT_EQ(replay.GetError(), c.error) << c.name;
    }
}

TEST_F(ReplayFile, HostileDataIndexesAreRefused) {
    const int frames = 40;
    auto parts = vgtest::SplitReplay(Save(*vgtest::MakeRecordedReplay(frames, 30)));
    // With 40 frames the block starts at 127: the length of the start/stop list is at 129, the
    // first start at 131 and the first stop at 133.
    size_t vehicle = VehicleBlockAt(frames);
    struct Case {
        const char* name;
        size_t at;
        int value;
    } cases[] = {
        {"frame count above the frame times", kFrameCountAt, frames + 1},
        {"frame count below the frame times", kFrameCountAt, frames - 1},
        {"negative frame count", kFrameCountAt, -5},
        {"crash-effect pick below zero", kPickAt, -1},
        {"stretch past the frames", vehicle + 6, frames + 3},
        {"stretch backwards", vehicle + 4, frames},
        {"odd start/stop list", vehicle + 2, 1},
    };
    for (const auto& c : cases) {
        auto data = parts.data;
        // Only one field changes per case and the rest of the stream stays valid. The test asks
        // for a refusal and leaves the error code open.
        PutU16(data, c.at, static_cast<uint16_t>(static_cast<int16_t>(c.value)));
        GruvelReplay replay;
        EXPECT_FALSE(replay.LoadDataFromMemory(vgtest::SignedReplay(parts.header, data), false)) << c.name;
    }
    // The untouched parts load, so each refusal above is the patched field's.
    GruvelReplay replay;
    EXPECT_TRUE(replay.LoadDataFromMemory(vgtest::SignedReplay(parts.header, parts.data), false));
}

TEST_F(ReplayFile, TruncationAtEveryLengthIsRefused) {
    // A short run with few limbs keeps the file small, which matters because the loop loads one
    // prefix for each byte of it.
    auto bytes = Save(*vgtest::MakeRecordedReplay(60, 50, 4));
    for (size_t length = 0; length < bytes.size(); ++length) {
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + length);
        GruvelReplay replay;
        ASSERT_FALSE(replay.LoadDataFromMemory(prefix, false)) << "length " << length;
        GruvelReplay header;
        // A header-only load needs the full header and nothing more: 100 bytes fail, 101 succeed,
        // and a cut anywhere later goes unnoticed.
        EXPECT_EQ(header.LoadDataFromMemory(prefix, true), length >= 101) << "header only, length " << length;
    }
}

TEST_F(ReplayFile, AFlippedByteAnywhereOrAnotherKeyIsRefused) {
    auto bytes = Save(*vgtest::MakeRecordedReplay(60, 50, 4));
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto flipped = bytes;
        // The exclusive-or turns over exactly one bit, so the byte is sure to change whatever it
        // held. Header, body, footer and digest all get their turn.
        flipped[i] ^= 0x20;
        GruvelReplay replay;
        ASSERT_FALSE(replay.LoadDataFromMemory(flipped, false)) << "byte " << i;
    }
    // The key changes after the save, so the file itself is intact and only the digest computed at
    // load disagrees.
    BaseReplay::SetKeyHalves(std::vector<uint8_t>(32, 1), std::vector<uint8_t>(32, 2));
    GruvelReplay other;
    EXPECT_FALSE(other.LoadDataFromMemory(bytes, false));
    // A digest mismatch sets no error code, so callers must go by the returned bool; GetError()
    // alone would look like success.
    EXPECT_EQ(other.GetError(), BaseReplay::Error::None);
    EXPECT_TRUE(other.LoadDataFromMemory(bytes, true)) << "a header alone carries no digest";
}

TEST_F(ReplayFile, BodiesBeyondTheCapAreRefusedBeforeDecompressing) {
    auto parts = vgtest::SplitReplay(Save(*vgtest::MakeRecordedReplay(20, 30)));
    // A signed file whose frame declares 5 MiB: refused from its frame header alone.
    std::vector<uint8_t> huge(5u << 20, 0);
    GruvelReplay replay;
    EXPECT_FALSE(replay.LoadDataFromMemory(vgtest::SignedReplay(parts.header, huge), false));
    // Two frames, or a body that is no frame at all.
    auto two = vgtest::SignedReplay(parts.header, parts.data);
    auto split = vgtest::SplitReplay(two);
    auto frame = vg::TavrelCompression::Compress(std::span<const uint8_t>(parts.data));
    std::vector<uint8_t> doubled = parts.header;
    doubled.insert(doubled.end(), frame->begin(), frame->end());
    doubled.insert(doubled.end(), frame->begin(), frame->end());
    for (uint8_t b : {0xFF, 0xFA, 0x17, 0xF0}) doubled.push_back(b);
    // The digest must be taken after the footer is appended, since it covers the header, both
    // frames and the footer. With a valid digest, the second frame is what is left to refuse.
    auto digest = engine::Crypto::HmacSha256(BaseReplay::GetCryptoKey(), doubled);
    doubled.insert(doubled.end(), digest.begin(), digest.end());
    GruvelReplay twice;
    EXPECT_FALSE(twice.LoadDataFromMemory(doubled, false)) << "exactly one frame";
    (void)split;
}

TEST_F(ReplayFile, SavingNeedsAFrameAndAFullStream) {
    // A new replay has no frame times, and that failure is reported as an empty optional. A stream
    // that cannot be written is treated as a caller's mistake and throws before a byte goes out.
    GruvelReplay empty;
    EXPECT_FALSE(empty.SaveDataToMemory().has_value()) << "no frame time";
    auto replay = vgtest::MakeRecordedReplay(10, 20);
    engine::MemoryStream readOnly(std::vector<uint8_t>{}, false);
    EXPECT_THROW(replay->SaveDataToStream(readOnly), std::invalid_argument);
    EXPECT_EQ(readOnly.Length(), 0);
}

TEST_F(ReplayFile, TheInspectorNamesEveryFailedCheck) {
    auto bytes = Save(*vgtest::MakeRecordedReplay(60, 50, 4));
    auto good = vg::ReplayExamination::Inspect(bytes);
    EXPECT_TRUE(good.failed.empty()) << good.text;
    // 60 frames with the crash at 50 leave 60 - 50 = 10 ragdoll frames, recorded for the 4 limbs
    // asked for above.
    EXPECT_NE(good.text.find("ragdoll stream: stretches [50, 60], 10 frames of 4 limbs"), std::string::npos) << good.text;
    struct Case {
        const char* name;
        // Each function damages a fresh copy. Index 120 is in the body because the header ends at
        // 101, size - 36 is the first footer byte, and 110 bytes are fewer than the 137 that
        // header and tail need.
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* check;
    } cases[] = {
        {"a flipped digest byte", [](auto& b) { b.back() ^= 1; }, "digest"},
        {"a flipped body byte", [](auto& b) { b[120] ^= 1; }, "body"},
        {"a broken footer", [](auto& b) { b[b.size() - 36] = 0; }, "footer"},
        {"cut short", [](auto& b) { b.resize(110); }, "length"},
        {"another major version", [](auto& b) { b[4] = 3; }, "WrongVersion"},
    };
    for (const auto& c : cases) {
        auto damaged = bytes;
        c.damage(damaged);
        auto report = vg::ReplayExamination::Inspect(damaged);
        bool named = false;
        // One kind of damage can fail several checks, as a changed body byte also spoils the
        // digest, so it is enough that one entry contains the expected word.
        for (const auto& f : report.failed) named = named || f.find(c.check) != std::string::npos;
        EXPECT_TRUE(named) << c.name << "\n" << report.text;
    }
}

TEST_F(ReplayFile, RecordingsAreKeptInTheDataFolderAndRefusalsSayWhy) {
    auto replay = vgtest::MakeRecordedReplay(40, 30, 4);
    std::string error;
    std::string path = vg::ReplayFiles::RunPath(3);
    EXPECT_NE(path.find("/recordings/run-3.replay"), std::string::npos);
    ASSERT_TRUE(vg::ReplayFiles::Save(*replay, path, error)) << error;
    auto loaded = vg::ReplayFiles::Load(path, error);
    ASSERT_NE(loaded, nullptr) << error;
    EXPECT_EQ(loaded->frameCount, 40);

    EXPECT_EQ(vg::ReplayFiles::Load(path + ".missing", error), nullptr);
    EXPECT_NE(error.find("cannot read"), std::string::npos);
    auto bytes = engine::Files::ReadAllBytes(path).value();
    // Flips a bit in the last digest byte and writes the file back, so the load finds the file but
    // must reject it and name the digest.
    bytes[bytes.size() - 1] ^= 0x40;
    ASSERT_TRUE(engine::Files::WriteAllBytes(path, bytes));
    EXPECT_EQ(vg::ReplayFiles::Load(path, error), nullptr);
    EXPECT_NE(error.find("digest"), std::string::npos) << error;
    GruvelReplay empty;
    EXPECT_FALSE(vg::ReplayFiles::Save(empty, path, error));
    // The comparison is with the damaged bytes written above, so even a file that would not load
    // must survive a failed save untouched.
    EXPECT_EQ(engine::Files::ReadAllBytes(path).value(), bytes) << "a failed save leaves the file as it was";
}

TEST_F(ReplayFile, TheLongestRecordingStillSavesAndLoads) {
    auto replay = vgtest::MakeRecordedReplay(vg::BaseReplay::kMaxFrames, vg::BaseReplay::kMaxFrames - 20, 11);
    auto bytes = Save(*replay);
    ASSERT_FALSE(bytes.empty());
    GruvelReplay loaded;
    ASSERT_TRUE(loaded.LoadDataFromMemory(bytes, false));
    EXPECT_EQ(loaded.frameCount, vg::BaseReplay::kMaxFrames) << "the signed 16-bit count holds it";
    EXPECT_EQ(loaded.vehicleRecorder->FrameCount(), vg::BaseReplay::kMaxFrames);
    // One frame more cannot be written at all rather than written wrong.
    replay->frameTimestamps.push_back(replay->frameTimestamps.back() + 0.1f);
    // The count goes up together with the frame times so that the two still agree and the run is
    // simply one frame too long.
    ++replay->frameCount;
    EXPECT_FALSE(replay->SaveDataToMemory().has_value());
}

// The end of a run hands its replay to a worker: the file is the one a save on the spot writes,
// the replay may change as soon as the call returns, and the answer comes on the main thread.
TEST_F(ReplayFile, ASaveInTheBackgroundWritesTheSameFileAndAnswersOnTheMainThread) {
    auto replay = vgtest::MakeRecordedReplay(vg::BaseReplay::kMaxFrames, vg::BaseReplay::kMaxFrames - 20, 11);
    // Saved on the spot before the background call, as the reference for the file. It can match
    // byte for byte only because the fixture pins the save time.
    const std::vector<uint8_t> expected = Save(*replay);
    ASSERT_FALSE(expected.empty());
    const std::string path = vg::ReplayFiles::RunPath(7);

    std::vector<std::string> answers;
    bool onMainThread = false;
    // The callback holds references to locals of this test, so they must live until the answer has
    // come. Success is reported as an empty error text.
    vg::ReplayFiles::SaveInBackground(*replay, path, [&](const std::string& error) {
        answers.push_back(error);
        onMainThread = engine::MainThread::IsMainThread();
    });
    // The distance is stored in the header, so a worker that still read the replay after the call
    // returned could write a file unlike the expected one.
    replay->distance += 100;  // the next run reuses the replay at once
    EXPECT_TRUE(answers.empty()) << "never inside the call";
    // WaitIdle lets the worker finish and Step gives the main thread its turn to deliver the
    // answer. The limit of 600 rounds turns a lost answer into a failed test and not an endless
    // loop.
    for (int i = 0; i < 600 && answers.empty(); ++i) {
        engine::ThreadPool::WaitIdle();
        world.Step();
    }
    ASSERT_EQ(answers, std::vector<std::string>{""});
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(engine::Files::ReadAllBytes(path).value(), expected);

    // Failures come back the same way and write nothing.
    struct Case {
        const char* name;
        std::shared_ptr<GruvelReplay> replay;
        std::string path, says;
    };
    const std::string blocked = vg::ReplayFiles::Folder() + "/blocked";
    // An ordinary file takes the folder's name, so the path below it can be neither created nor
    // opened.
    ASSERT_TRUE(engine::Files::WriteAllText(blocked, "a file where a folder should be"));
    const Case cases[] = {
        {"nothing recorded", std::make_shared<GruvelReplay>(), vg::ReplayFiles::RunPath(8), "could not be written"},
        {"no folder to write in", vgtest::MakeRecordedReplay(40, 30, 4), blocked + "/run-9.replay", "cannot write"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> said;
        vg::ReplayFiles::SaveInBackground(*c.replay, c.path, [&](const std::string& error) { said.push_back(error); });
        // Even a replay with nothing to save must answer later and not inside the call, so callers
        // need to handle only one order of events.
        EXPECT_TRUE(said.empty()) << c.name;
        for (int i = 0; i < 600 && said.empty(); ++i) {
            engine::ThreadPool::WaitIdle();
            world.Step();
        }
        ASSERT_EQ(said.size(), 1u) << c.name;
        EXPECT_NE(said[0].find(c.says), std::string::npos) << c.name << ": " << said[0];
        EXPECT_FALSE(engine::Files::Exists(c.path)) << c.name;
    }
}

// A player who quits as the run ends still finds the run's file: the engine waits for the save.
TEST(ReplayFileQuit, ASaveInTheBackgroundFinishesBeforeTheEngineStops) {
    // Uses plain TEST because the fixture's world would live until after the body, while this test
    // has to look at the file once the engine is gone. It therefore sets and resets the static
    // save time itself.
    GruvelReplay::savedAtOverride = 1'700'000'000;
    const std::string dir = engine::testing::MakeTempDir("vg-quit");
    const std::string path = dir + "/run-1.replay";
    // Declared outside the inner block because the callback writes to answers while the world is
    // being destroyed.
    std::vector<uint8_t> expected;
    std::vector<std::string> answers;
    {
        engine::testing::World world;
        auto replay = vgtest::MakeRecordedReplay(vg::BaseReplay::kMaxFrames, vg::BaseReplay::kMaxFrames - 20, 11);
        expected = replay->SaveDataToMemory().value();
        // Nothing waits or steps after this call. Locals are destroyed in reverse order, so the
        // replay handle goes before the world, and the pending save has to finish without it.
        vg::ReplayFiles::SaveInBackground(*replay, path, [&](const std::string& error) { answers.push_back(error); });
    }  // the engine stops here
    GruvelReplay::savedAtOverride = 0;
    GruvelReplay::Hooks::Reset();
    // Exactly one empty text: the shutdown delivered the answer once, and did not just write the
    // file and drop the callback.
    EXPECT_EQ(answers, std::vector<std::string>{""});
    auto written = engine::Files::ReadAllBytes(path);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, expected);
    engine::Files::DeleteDirectory(dir, true);
}
