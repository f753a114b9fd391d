// Safe persistence on real files: the enciphered envelope, the ".dat"/".tmp"/".old" triple,
// background saves, asynchronous reads, and a writer process killed in the middle of saves.
#include "core/Persist.h"

#include "CoreTestSupport.h"

#include "engine/core/Log.h"
#include "engine/crypto/Crypto.h"
#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/io/Files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <random>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this variable. The crash test copies it into the
// environment of its child.
extern char** environ;

namespace {

using coretest::ReadFile;
using coretest::WriteFile;
using vg::Persist;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Stands at both ends of a record, so a file that is cut short or holds something else fails at
// one of them.
constexpr uint32_t kMagic = 0xD0D09B3E;

// A small record framed like the save game: magic, sequence, payload, checksum, magic.
struct Record {
    // Stays 0 when nothing could be loaded, so the crash child then begins with record 1.
    uint32_t sequence = 0;
    std::string payload;
};

// The order of the fields must match ReadRecord exactly.
void WriteRecord(engine::Stream& stream, const Record& record) {
    engine::BinaryWriter writer(stream);
    writer.WriteU32(kMagic);
    writer.WriteU32(record.sequence);
    writer.WriteString(record.payload);
    // The multiplication binds before the XOR and wraps at 32 bits. Sequence 1 with the five bytes
    // of "older" gives 2654435761 ^ 5 = 2654435764. The value covers the sequence and the
    // payload's length; the payload's bytes are compared by the tests themselves.
    writer.WriteU32(record.sequence * 2654435761u ^ static_cast<uint32_t>(record.payload.size()));
    writer.WriteU32(kMagic);
}

// The record is filled before it is verified, so after a false return it may hold a mixture of
// values. The caller has to throw it away.
bool ReadRecord(engine::Stream& stream, Record& record) {
    engine::BinaryReader reader(stream);
    if (reader.ReadU32() != kMagic) return false;
    record.sequence = reader.ReadU32();
    record.payload = reader.ReadString();
    uint32_t check = reader.ReadU32();
    // The state of the reader is checked as well, so that a read past the end of the stream counts
    // as a failure.
    return reader.ReadU32() == kMagic && reader.ok() &&
           check == (record.sequence * 2654435761u ^ static_cast<uint32_t>(record.payload.size()));
}

// The record is captured by value because the returned handler can outlive the caller's record,
// which is often a temporary.
Persist::SaveDataHandler Writer(Record record) {
    return [record](engine::Stream& s) { WriteRecord(s, record); };
}

// After a good save ".dat" holds the new record, ".old" the one before it, and ".tmp" is gone. All
// three names share one base, so they lie in the same folder.
struct Triple {
    std::string base;
    std::string dat() const { return base + ".dat"; }
    std::string tmp() const { return base + ".tmp"; }
    std::string old() const { return base + ".old"; }
};

class PersistTest : public ::testing::Test {
protected:
    // Must stay the first member: dir asks its world for the data folder, and save is in turn
    // built from dir.
    coretest::RootWorld root;
    std::string dir = root.world.DataDir() + "/persist";
    Triple save{dir + "/savegame"};

    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override {
        // Waits for queued saves first, so that none of them is still running while the key and
        // the exception handler are put back.
        Persist::FlushBackgroundSaves();
        // Two empty halves select the default key again. The key is static, so a test's own key
        // would otherwise make files of the next test unreadable.
        Persist::SetKeyHalves({}, {});
        engine::SetExceptionHandler({});
    }

    bool SaveSync(const Record& r, bool encrypt = true) {
        return Persist::SaveDataWithBackupSync(save.dat(), save.tmp(), save.old(), Writer(r), encrypt);
    }
    // Follows the full order of real file, temporary file and backup, and may move files while
    // doing so.
    std::optional<Record> Load(bool encrypt = true) {
        Record out;
        bool ok = Persist::LoadRecordOrBackup<Record>(save.dat(), save.tmp(), save.old(), ReadRecord, encrypt, out);
        return ok ? std::optional<Record>(out) : std::nullopt;
    }
    // Reads exactly one file with no fallback and moves nothing, so a test can tell which record
    // lies in which of the three files.
    static std::optional<Record> LoadOne(const std::string& path, bool encrypt = true) {
        Record out;
        bool ok = Persist::LoadDataFromPath(path, [&](engine::Stream& s) { return ReadRecord(s, out); }, encrypt);
        return ok ? std::optional<Record>(out) : std::nullopt;
    }
};

TEST_F(PersistTest, RoundTripsPlainAndEnciphered) {
    for (bool encrypt : {false, true}) {
        std::string path = dir + (encrypt ? "/enc.bin" : "/plain.bin");
        Record record{7, std::string(1000, 'q') + "end"};
        ASSERT_TRUE(Persist::SaveDataToPath(path, Writer(record), encrypt));
        auto loaded = LoadOne(path, encrypt);
        ASSERT_TRUE(loaded) << encrypt;
        EXPECT_EQ(loaded->sequence, 7u);
        EXPECT_EQ(loaded->payload, record.payload);

        // The plain bytes are produced once more in memory, so that the checks below need not know
        // how long a written string is.
        engine::MemoryStream plain;
        WriteRecord(plain, record);
        auto onDisk = engine::Files::ReadAllBytes(path);
        ASSERT_TRUE(onDisk);
        if (!encrypt) {
            EXPECT_EQ(*onDisk, plain.ToVector());
        } else {
            // IV, then whole cipher blocks with at least one byte of padding.
            EXPECT_EQ(onDisk->size(), 16 + (plain.Length() / 16 + 1) * 16);
            EXPECT_EQ(Persist::ReadAllBytes(path, true), plain.ToVector()) << "the payload, not the envelope";
            // An enciphered file may be read and written by its owner only.
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
            // A fresh IV: the same record makes a different file that loads the same.
            ASSERT_TRUE(Persist::SaveDataToPath(path + "2", Writer(record), true));
            EXPECT_NE(engine::Files::ReadAllBytes(path + "2"), onDisk);
            EXPECT_EQ(LoadOne(path + "2")->payload, record.payload);
        }
    }
}

TEST_F(PersistTest, TheKeyIsBuiltFromTheTwoSettingsAndNeverLogged) {
    Bytes key = Persist::GetCryptoKey();
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(Persist::GetCryptoKey(), key) << "the same key on every call";
    // The two patterns have no bit in common, so combining them byte by byte gives 0xff
    // throughout.
    Bytes a(32, 0x0f), b(32, 0xf0);
    Persist::SetKeyHalves(a, b);
    EXPECT_EQ(Persist::GetCryptoKey(), Bytes(32, 0xff));
    Persist::SetKeyHalves(Bytes(31, 1), b);
    EXPECT_TRUE(Persist::GetCryptoKey().empty()) << "a half of the wrong size gives no key";
    // Without a key an enciphered save is refused; it does not fall back to writing plain text.
    EXPECT_FALSE(Persist::SaveDataToPath(dir + "/nokey", Writer({1, "x"}), true));
    // Goes back to the default key, which is the one held in key and searched for below.
    Persist::SetKeyHalves({}, {});

    std::vector<std::string> lines;
    engine::SetLogSink([&](engine::LogLevel, std::string_view line) { lines.emplace_back(line); });
    SaveSync({1, "logged?"});
    Load();
    // A missing file takes the failing path, so the messages written on errors are searched as
    // well.
    Persist::ReadAllText(dir + "/missing", true);
    // The sink refers to the local vector and has to be removed before that goes out of scope.
    engine::SetLogSink({});
    std::string hex = engine::Crypto::ToHex(key);
    for (const auto& line : lines) EXPECT_EQ(line.find(hex), std::string::npos) << line;
}

TEST_F(PersistTest, DamagedEncipheredFilesFailAndTheBackupLoads) {
    // Two saves are needed: the first has nothing to back up, the second moves "older" into the
    // backup.
    ASSERT_TRUE(SaveSync({1, "older"}));
    ASSERT_TRUE(SaveSync({2, "newest"}));
    ASSERT_TRUE(fs::exists(save.old()));
    const Bytes good = *engine::Files::ReadAllBytes(save.dat());

    // Each damage breaks a different rule. Cutting off 5 bytes leaves a length that is no multiple
    // of 16; 16 bytes alone have no cipher block, although padding requires at least one; byte 20
    // lies in the first cipher block, since bytes 0 to 15 are the IV.
    struct Case {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"truncated to no whole block", [&] { engine::Files::WriteAllBytes(save.dat(), Bytes(good.begin(), good.end() - 5)); }},
        {"only the IV", [&] { engine::Files::WriteAllBytes(save.dat(), Bytes(good.begin(), good.begin() + 16)); }},
        {"last block flipped", [&] { Bytes b = good; b.back() ^= 0x01; engine::Files::WriteAllBytes(save.dat(), b); }},
        {"first cipher block flipped", [&] { Bytes b = good; b[20] ^= 0x80; engine::Files::WriteAllBytes(save.dat(), b); }},
        {"empty", [&] { engine::Files::WriteAllBytes(save.dat(), Bytes{}); }},
        {"written with another key", [&] {
             // The foreign key is in force only while the file is written. The load then uses the
             // default key on a file that is intact but cannot be read with it.
             Persist::SetKeyHalves(Bytes(32, 1), Bytes(32, 2));
             Persist::SaveDataToPath(save.dat(), Writer({3, "foreign"}), true);
             Persist::SetKeyHalves({}, {});
         }},
    };
    for (const auto& c : cases) {
        // Every case starts from the intact file, so the damages do not add up.
        engine::Files::WriteAllBytes(save.dat(), good);
        c.damage();
        // Shows that the real file fails by itself; only then does the successful load below prove
        // that the backup was used.
        EXPECT_FALSE(LoadOne(save.dat())) << c.name;
        auto loaded = Load();
        ASSERT_TRUE(loaded) << c.name;
        EXPECT_EQ(loaded->sequence, 1u) << c.name << ": the backup loads";
        EXPECT_EQ(loaded->payload, "older") << c.name;
    }
}

TEST_F(PersistTest, TheTripleKeepsTheLastGoodSave) {
    // First save: moved into place, no backup yet.
    ASSERT_TRUE(SaveSync({1, "one"}));
    EXPECT_TRUE(fs::exists(save.dat()));
    EXPECT_FALSE(fs::exists(save.tmp()));
    EXPECT_FALSE(fs::exists(save.old()));
    ASSERT_TRUE(SaveSync({2, "two"}));
    EXPECT_EQ(LoadOne(save.dat())->sequence, 2u);
    EXPECT_EQ(LoadOne(save.old())->sequence, 1u);

    // A crash after the temporary file was written: the real file still wins.
    ASSERT_TRUE(Persist::SaveDataToPath(save.tmp(), Writer({3, "three"}), true));
    // The load leaves the temporary file where it is. The next step depends on that, since it
    // promotes this very record 3.
    EXPECT_EQ(Load()->sequence, 2u);

    // An unreadable real file with a good temporary file: the temporary file is promoted and the
    // real file's old content becomes the backup.
    engine::Files::WriteAllText(save.dat(), "garbage that is no record");
    auto promoted = Load();
    ASSERT_TRUE(promoted);
    EXPECT_EQ(promoted->sequence, 3u);
    EXPECT_FALSE(fs::exists(save.tmp()));
    EXPECT_EQ(LoadOne(save.dat())->sequence, 3u);
    // The backup now holds the garbage and no longer record 1: promotion moves the old real file
    // there without judging its content.
    EXPECT_EQ(ReadFile(save.old()), "garbage that is no record");

    // Only the temporary file: moved into place.
    fs::remove(save.dat());
    // Both have to go, otherwise the load would have something else to choose besides the
    // temporary file.
    fs::remove(save.old());
    ASSERT_TRUE(Persist::SaveDataToPath(save.tmp(), Writer({4, "four"}), true));
    EXPECT_EQ(Load()->sequence, 4u);
    EXPECT_TRUE(fs::exists(save.dat()));
    EXPECT_FALSE(fs::exists(save.tmp()));

    // Only the backup: it loads and stays; the next save creates the real file by a move.
    fs::rename(save.dat(), save.old());
    EXPECT_EQ(Load()->sequence, 4u);
    EXPECT_FALSE(fs::exists(save.dat()));
    EXPECT_TRUE(fs::exists(save.old()));
    ASSERT_TRUE(SaveSync({5, "five"}));
    EXPECT_EQ(LoadOne(save.dat())->sequence, 5u);
    // With no real file there is nothing to move into the backup, so the save leaves record 4
    // there and does not lose the only older copy.
    EXPECT_EQ(LoadOne(save.old())->sequence, 4u);

    // Nothing at all.
    for (const auto& p : {save.dat(), save.tmp(), save.old()}) fs::remove(p);
    EXPECT_FALSE(Load());
}

TEST_F(PersistTest, AFailedWriteLeavesThePreviousSaveUntouched) {
    ASSERT_TRUE(SaveSync({1, "keep me"}));
    ASSERT_TRUE(SaveSync({2, "keep me too"}));
    // The raw bytes are kept, because even an equal record saved again would differ on disk
    // through its new IV.
    const std::string dat = ReadFile(save.dat()), old = ReadFile(save.old());

    struct Case {
        const char* name;
        std::function<bool()> save;
    } cases[] = {
        {"writer throws half-way", [&] {
             // The writer has already produced 100 bytes when it throws, so a partial result
             // exists that must not reach any of the three files.
             return Persist::SaveDataWithBackupSync(save.dat(), save.tmp(), save.old(), [](engine::Stream& s) {
                 s.Write(Bytes(100, 7));
                 throw std::runtime_error("writer failed");
             }, true);
         }},
        {"writes fail", [&] {
             return Persist::SaveDataWithBackupSync(save.dat(), save.tmp(), save.old(), [](engine::Stream& s) {
                 // Closing the stream makes the following write fail without an exception from the
                 // writer, so the save has to notice the state of the stream.
                 s.Close();
                 s.Write(Bytes(10, 1));
             }, false);
         }},
        {"temporary path unusable", [&] {
             // A folder in the place of the temporary file keeps it from being opened for writing.
             // It is removed again so that the check for leftovers below stays valid.
             fs::create_directories(save.tmp());
             bool ok = SaveSync({9, "never"});
             fs::remove(save.tmp());
             return ok;
         }},
        {"no writer", [&] { return Persist::SaveDataWithBackupSync(save.dat(), save.tmp(), save.old(), {}, true); }},
        {"background writer throws", [&] {
             // The false comes from the call itself, so the writer already runs inside it and only
             // the writing to disk is left for the background.
             return Persist::SaveDataWithBackup(save.dat(), save.tmp(), save.old(),
                                                [](engine::Stream&) { throw std::runtime_error("no"); }, true);
         }},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.save()) << c.name;
        // Anything queued by mistake would land now, before the files are compared.
        Persist::FlushBackgroundSaves();
        EXPECT_EQ(ReadFile(save.dat()), dat) << c.name;
        EXPECT_EQ(ReadFile(save.old()), old) << c.name;
        EXPECT_FALSE(fs::exists(save.tmp())) << c.name << ": no half-written file is left";
        EXPECT_EQ(Load()->payload, "keep me too") << c.name;
    }
}

TEST_F(PersistTest, EachLoadAttemptReadsIntoAFreshRecord) {
    ASSERT_TRUE(SaveSync({1, "backup"}));
    ASSERT_TRUE(SaveSync({2, "real"}));
    engine::Files::WriteAllText(save.tmp(), "broken");
    // The reader fills part of the record before it finds the real file bad.
    std::function<bool(engine::Stream&, Record&)> reader = [](engine::Stream& s, Record& r) {
        // The attempts run in the order real, temporary, backup. The real file reads well but has
        // sequence 2, "broken" is no record, and only the backup has sequence 1.
        bool ok = ReadRecord(s, r);
        r.payload += "+partial";
        return ok && r.sequence == 1;  // only the backup counts as valid here
    };
    Record out{99, "untouched"};
    EXPECT_TRUE(Persist::LoadRecordOrBackup<Record>(save.dat(), save.tmp(), save.old(), reader, true, out));
    EXPECT_EQ(out.sequence, 1u);
    // The suffix appears once although the reader ran on other files before.
    EXPECT_EQ(out.payload, "backup+partial") << "nothing of the failed attempts leaks into the record";

    Record untouched{99, "untouched"};
    std::function<bool(engine::Stream&, Record&)> never = [](engine::Stream&, Record& r) {
        // The reader changes its record and then rejects it. The caller's record must still say
        // 99, so results are handed over only after a success.
        r.sequence = 5;
        return false;
    };
    EXPECT_FALSE(Persist::LoadRecordOrBackup<Record>(save.dat(), save.tmp(), save.old(), never, true, untouched));
    EXPECT_EQ(untouched.sequence, 99u);
}

TEST_F(PersistTest, BackgroundSavesAreSerialisedAndTheSyncSaveIsNewest) {
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<bool> results;
    bool offMain = false;
    // Changes plain locals without a lock, which works because the callbacks arrive on the main
    // thread while it steps.
    auto done = [&](bool ok) {
        results.push_back(ok);
        offMain = offMain || std::this_thread::get_id() != mainThread;
    };
    for (uint32_t i = 1; i <= 50; ++i)
        ASSERT_TRUE(Persist::SaveDataWithBackup(save.dat(), save.tmp(), save.old(),
                                                Writer({i, "bg " + std::to_string(i) + std::string(2000, 'x')}), true,
                                                done));
    EXPECT_TRUE(results.empty()) << "never inside the call";
    // Must wait for or overtake the 50 queued saves in such a way that none of them can replace
    // record 1000 later. That is why the file is checked both before and after the flush.
    ASSERT_TRUE(SaveSync({1000, "sync"}));
    EXPECT_EQ(LoadOne(save.dat())->sequence, 1000u) << "exactly the newest record";
    Persist::FlushBackgroundSaves();
    EXPECT_EQ(LoadOne(save.dat())->sequence, 1000u) << "no older snapshot lands after the sync save";
    // Flushing waits only for the disk. The callbacks are delivered by frames, so the world has to
    // step before all 50 have arrived.
    ASSERT_TRUE(root.StepUntil([&] { return results.size() == 50; }));
    EXPECT_FALSE(offMain);
    for (bool ok : results) EXPECT_TRUE(ok);

    // Background saves alone: the newest snapshot ends up on disk.
    results.clear();
    // The sequences run from 2001 to 2030, so the last one queued is the one that must remain.
    for (uint32_t i = 1; i <= 30; ++i)
        Persist::SaveDataWithBackup(save.dat(), save.tmp(), save.old(), Writer({2000 + i, "late"}), true, done);
    Persist::FlushBackgroundSaves();
    EXPECT_EQ(LoadOne(save.dat())->sequence, 2030u);
    EXPECT_FALSE(fs::exists(save.tmp()));
    ASSERT_TRUE(root.StepUntil([&] { return results.size() == 30; }));
}

TEST_F(PersistTest, AFailedBackgroundWriteIsReportedNotDropped) {
    std::vector<std::string> reported;
    engine::SetExceptionHandler([&](std::exception_ptr e, std::string_view where) {
        reported.push_back(std::string(where) + ": " + engine::DescribeException(e));
    });
    std::string missing = dir + "/no/such/folder/save";
    std::optional<bool> result;
    // The call returns true because the writer itself succeeds and the save is accepted. The
    // missing folder is met only later, in the background, and shows up as false in the callback
    // and as one reported exception.
    ASSERT_TRUE(Persist::SaveDataWithBackup(missing + ".dat", missing + ".tmp", missing + ".old", Writer({1, "x"}),
                                            true, [&](bool ok) { result = ok; }));
    Persist::FlushBackgroundSaves();
    ASSERT_TRUE(root.StepUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("background save"), std::string::npos) << reported[0];
}

TEST_F(PersistTest, AsynchronousReadsCallBackOnTheMainThread) {
    // Begins with the three bytes of a UTF-8 byte-order mark; the accented letters check that
    // other multi-byte characters are kept.
    const std::string text = "\xEF\xBB\xBFhello, \xC3\xA9t\xC3\xA9";
    engine::Files::WriteAllText(dir + "/bom.txt", text);
    ASSERT_TRUE(Persist::WriteAllText(dir + "/secret.txt", "enciphered text", true));
    Bytes alphabet(26);
    for (int i = 0; i < 26; ++i) alphabet[i] = static_cast<uint8_t>('a' + i);
    engine::Files::WriteAllBytes(dir + "/abc.bin", alphabet);

    int calls = 0;
    // The third one starts with a value, so an empty result proves that the callback ran and wrote
    // it.
    std::optional<std::string> bom, secret, missing = "set";
    Persist::ReadAllTextAsync(dir + "/bom.txt", [&](auto t) { bom = t; ++calls; }, false);
    Persist::ReadAllTextAsync(dir + "/secret.txt", [&](auto t) { secret = t; ++calls; }, true);
    auto handle = Persist::ReadAllTextAsync(dir + "/none.txt", [&](auto t) { missing = t; ++calls; }, false);
    // Even the missing file is not reported inside the call; its handle is still running.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(handle.IsRunning());
    ASSERT_TRUE(root.StepUntil([&] { return calls == 3; }));
    EXPECT_EQ(bom, "hello, \xC3\xA9t\xC3\xA9") << "a byte-order mark is dropped";
    EXPECT_EQ(secret, "enciphered text");
    EXPECT_EQ(missing, std::nullopt);

    // A length of 0 means up to the end of the file, and a length that is too long is cut: 24+100
    // gives the last two of 26 bytes. An offset of 26, exactly at the end, is valid and gives no
    // bytes, while 27 and -1 give no result at all.
    struct Case {
        int64_t offset, length;
        std::optional<std::string> expected;
    } cases[] = {
        {0, 0, "abcdefghijklmnopqrstuvwxyz"},
        {20, 0, "uvwxyz"},
        {2, 3, "cde"},
        {24, 100, "yz"},
        {26, 0, ""},
        {27, 0, std::nullopt},
        {-1, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<Bytes> got;
        bool called = false;
        Persist::ReadByteRangeAsync(dir + "/abc.bin", c.offset, c.length, [&](auto b) { got = b; called = true; });
        // The callback refers to locals of this loop round, so the round must not end before it
        // has been called.
        ASSERT_TRUE(root.StepUntil([&] { return called; }));
        std::string label = std::to_string(c.offset) + "+" + std::to_string(c.length);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << label;
        if (got) {
            EXPECT_EQ(std::string(got->begin(), got->end()), *c.expected) << label;
        }
    }
    bool called = false;
    // The flag is set only if the bytes match, so a wrong result shows up as a wait that fails.
    Persist::ReadAllBytesAsync(dir + "/abc.bin", [&](auto b) { called = b == alphabet; }, false);
    ASSERT_TRUE(root.StepUntil([&] { return called; }));
}

// ---- a writer killed at random points ----

// Runs only as the child of the crash test: saves records in a loop until it is killed.
TEST(PersistCrashChild, SavesUntilKilled) {
    // The parent passes the base path in the environment. In an ordinary run it is absent and the
    // test is skipped, which keeps the endless loop below from starting.
    const char* base = std::getenv("VG_PERSIST_CRASH_BASE");
    if (!base) GTEST_SKIP() << "runs only as the child of the crash test";
    Triple t{base};
    Record last;
    // Continues from whatever the previous child left behind, so sequences keep growing across
    // kills. The result is ignored because a failed load leaves sequence 0.
    Persist::LoadRecordOrBackup<Record>(t.dat(), t.tmp(), t.old(), ReadRecord, true, last);
    // The payload follows from the sequence alone, so the parent can rebuild and compare it:
    // record 5003 ends in 5003 % 5000 = 3 letters z.
    for (uint32_t i = last.sequence + 1;; ++i)
        Persist::SaveDataWithBackupSync(t.dat(), t.tmp(), t.old(),
                                        Writer({i, "record " + std::to_string(i) + std::string(i % 5000, 'z')}), true);
}

TEST(PersistCrash, AKilledWriterAlwaysLeavesALoadableCompleteRecord) {
    std::string dir = engine::testing::MakeTempDir("vg-persist-crash");
    Triple t{dir + "/savegame"};
    // The first record follows the child's pattern, one z for sequence 1, so the comparison after
    // a kill holds even if no child save got through.
    ASSERT_TRUE(Persist::SaveDataWithBackupSync(t.dat(), t.tmp(), t.old(), Writer({1, "record 1z"}), true));
    // The link leads to the running test program itself, which is started again as the child.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string baseVar = "VG_PERSIST_CRASH_BASE=" + t.base;
    // A fixed seed repeats the same series of delays in every run, though the point reached in a
    // save still depends on the machine.
    std::mt19937 random(12345);
    uint32_t previous = 1;
    int progressed = 0;
    for (int kill = 0; kill < 25; ++kill) {
        std::vector<std::string> env{baseVar};
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        // Pointers are taken only once the list is complete, since a growing vector moves its
        // strings and would leave earlier pointers invalid.
        for (auto& e : env) envp.push_back(e.data());
        // posix_spawn finds the end of the environment by this null pointer.
        envp.push_back(nullptr);
        // Limits the child to the saving test; without it the child would run the whole suite,
        // including this test.
        std::string filter = "--gtest_filter=PersistCrashChild.SavesUntilKilled";
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t child = 0;
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        // Sends the child's standard output and error to /dev/null, so that they do not mix with
        // the parent's report.
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        int spawned = posix_spawn(&child, self.c_str(), &quiet, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(spawned, 0);
        // Once it has got at least one save through (a slow machine may take a while to start
        // it), kill it somewhere in the middle of its next saves.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (Record seen; std::chrono::steady_clock::now() < deadline;) {
            if (Persist::LoadRecordOrBackup<Record>(t.dat(), t.tmp(), t.old(), ReadRecord, true, seen) &&
                seen.sequence > previous)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Waits between 0 and just under 30 ms, so the kill hits different stages of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The wait before this has collected the child, so nothing writes to the files any more
        // when they are loaded below.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";

        Record loaded;
        ASSERT_TRUE(Persist::LoadRecordOrBackup<Record>(t.dat(), t.tmp(), t.old(), ReadRecord, true, loaded))
            << "after kill " << kill;
        // An equal sequence is allowed, because a child may be killed before any save of its own
        // got through.
        EXPECT_GE(loaded.sequence, previous) << "after kill " << kill << ": an older record came back";
        // Compares the whole payload, so a record mixed from two saves would be noticed even if
        // its frame were valid.
        EXPECT_EQ(loaded.payload, "record " + std::to_string(loaded.sequence) + std::string(loaded.sequence % 5000, 'z'))
            << "after kill " << kill;
        if (loaded.sequence > previous) ++progressed;
        previous = loaded.sequence;
    }
    // Guards against an empty success: if no child ever saved, every check above would pass on the
    // first record alone.
    EXPECT_GT(progressed, 0) << "the child never got a save through";
    // With an error code the removal does not throw, so a failed clean-up cannot fail the test.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
