/*
 * Checks whole-file helpers, streams, mapped and positional reads and the binary reader and writer
 * by doing real work and comparing the bytes that come back. The file tests build their paths with
 * Path() under the fixture's folder, while the BinaryIO tests stay in memory. Steps inside a test
 * depend on what earlier steps left behind: a file moved away, a stream still open, a position
 * already advanced. Failures are expected as return values (false, -1, null or an empty result).
 * The list of read-only folders belongs to Files itself, so the test that sets it also clears it.
 */
#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/io/Files.h"
#include "engine/io/MappedFile.h"
#include "engine/io/Stream.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>

namespace {

using engine::Files;

using FilesTest = vgtest::TempDirTest;

TEST_F(FilesTest, ReadsAndWritesWholeFiles) {
    EXPECT_TRUE(Files::WriteAllText(Path("a.txt"), "hello"));
    EXPECT_EQ(Files::ReadAllText(Path("a.txt")), "hello");
    // EF BB BF is the UTF-8 byte order mark: reading as text drops it and leaves "hi", while
    // reading as bytes keeps all 3 + 2 = 5.
    EXPECT_TRUE(Files::WriteAllBytes(Path("bom.txt"), std::vector<uint8_t>{0xEF, 0xBB, 0xBF, 'h', 'i'}));
    EXPECT_EQ(Files::ReadAllText(Path("bom.txt")), "hi");
    EXPECT_EQ(Files::ReadAllBytes(Path("bom.txt"))->size(), 5u);
    EXPECT_EQ(Files::FileSize(Path("a.txt")), 5u);
    // Missing is told apart from empty: the result holds no vector at all, not one of size 0.
    EXPECT_FALSE(Files::ReadAllBytes(Path("missing")));
    EXPECT_FALSE(Files::ReadAllBytes(dir));  // a folder is no file
    EXPECT_FALSE(Files::WriteAllText(Path("no/such/folder/x"), "x"));
}

TEST_F(FilesTest, SafeReplaceKeepsTheBackupAndLeavesNoHalfFile) {
    std::string target = Path("save.dat");
    std::string backup = Path("save.bak");
    ASSERT_TRUE(Files::SafeReplace(target, std::string_view("one"), backup));
    EXPECT_EQ(Files::ReadAllText(target), "one");
    EXPECT_FALSE(Files::Exists(backup));  // nothing to keep the first time
    ASSERT_TRUE(Files::SafeReplace(target, std::string_view("two"), backup));
    EXPECT_EQ(Files::ReadAllText(target), "two");
    EXPECT_EQ(Files::ReadAllText(backup), "one");
    // Without a backup path the earlier backup stays as it was, so it still holds "one" and not
    // the "two" replaced here.
    ASSERT_TRUE(Files::SafeReplace(target, std::string_view("three")));
    EXPECT_EQ(Files::ReadAllText(backup), "one");
    // The comparison is by order too: full paths, with save.bak before save.dat.
    EXPECT_EQ(Files::ListFiles(dir), (std::vector<std::string>{backup, target}));  // no temporaries left

    // A path whose parent is a regular file cannot be written (even as root).
    std::string blocked = Path("save.dat/inner");
    EXPECT_FALSE(Files::SafeReplace(blocked, std::string_view("x")));
    // A backup that cannot be made fails the replace and keeps the old file.
    EXPECT_FALSE(Files::SafeReplace(target, std::string_view("four"), Path("save.dat/bak")));
    EXPECT_EQ(Files::ReadAllText(target), "three");
    // Still two files, so neither failed replace left a temporary behind.
    EXPECT_EQ(Files::ListFiles(dir).size(), 2u);
}

TEST_F(FilesTest, MoveReplaceDeleteAndFolders) {
    Files::WriteAllText(Path("a"), "A");
    Files::WriteAllText(Path("b"), "B");
    EXPECT_TRUE(Files::Move(Path("a"), Path("b")));  // replaces
    EXPECT_FALSE(Files::Exists(Path("a")));
    EXPECT_EQ(Files::ReadAllText(Path("b")), "A");
    // The first move took "a" away, so this one has no source.
    EXPECT_FALSE(Files::Move(Path("a"), Path("c")));

    Files::WriteAllText(Path("new"), "N");
    // The new file takes b's place and b's former content, the "A" moved in above, goes to b.old.
    EXPECT_TRUE(Files::Replace(Path("new"), Path("b"), Path("b.old")));
    EXPECT_EQ(Files::ReadAllText(Path("b")), "N");
    EXPECT_EQ(Files::ReadAllText(Path("b.old")), "A");
    EXPECT_FALSE(Files::Exists(Path("new")));
    EXPECT_FALSE(Files::Replace(Path("new"), Path("b"), ""));  // source missing

    EXPECT_TRUE(Files::Delete(Path("b.old")));
    EXPECT_TRUE(Files::Delete(Path("b.old")));  // already gone counts as done
    EXPECT_TRUE(Files::CreateDirectories(Path("x/y/z")));
    Files::WriteAllText(Path("x/y/z/f.json"), "{}");
    Files::WriteAllText(Path("x/g.txt"), "");
    Files::WriteAllText(Path("x/h.json"), "");
    // One file is left of three: g.txt does not fit the pattern, and y/z/f.json fits but lies
    // deeper, as the listing stays in the folder itself.
    EXPECT_EQ(Files::ListFiles(Path("x"), "*.json"), (std::vector<std::string>{Path("x/h.json")}));
    EXPECT_EQ(Files::ListDirectories(Path("x")), (std::vector<std::string>{Path("x/y")}));
    EXPECT_FALSE(Files::DeleteDirectory(Path("x")));  // not empty
    EXPECT_TRUE(Files::DeleteDirectory(Path("x"), true));
    EXPECT_FALSE(Files::DirectoryExists(Path("x")));
    EXPECT_TRUE(Files::ListFiles(Path("nothing")).empty());
    // Each ? takes exactly one character: "01" fills both, "1" leaves the second without one.
    EXPECT_TRUE(Files::WildcardMatch("cache_01.bin", "cache_??.bin"));
    EXPECT_FALSE(Files::WildcardMatch("cache_1.bin", "cache_??.bin"));
}

TEST_F(FilesTest, FileTimesInUtc) {
    Files::WriteAllText(Path("t"), "x");
    engine::DateTime when(2020, 5, 6, 7, 8, 9, 0, engine::DateTimeKind::Utc);
    ASSERT_TRUE(Files::SetLastAccessTimeUtc(Path("t"), when));
    // A day apart from the access time, so that swapping the two or letting one setter overwrite
    // the other's value would show.
    ASSERT_TRUE(Files::SetLastWriteTimeUtc(Path("t"), when.AddDays(1)));
    EXPECT_EQ(Files::LastAccessTimeUtc(Path("t")), when);
    EXPECT_EQ(Files::LastWriteTimeUtc(Path("t")), when.AddDays(1));
    EXPECT_EQ(Files::LastAccessTimeUtc(Path("t"))->Kind(), engine::DateTimeKind::Utc);
    EXPECT_FALSE(Files::LastWriteTimeUtc(Path("missing")));
}

using StreamTest = vgtest::TempDirTest;

TEST_F(StreamTest, MemoryStreamLengthIsNotCapacity) {
    engine::MemoryStream m;
    m.Write(std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(m.Length(), 3);
    EXPECT_GE(m.Capacity(), 3);
    EXPECT_EQ(m.ToVector(), (std::vector<uint8_t>{1, 2, 3}));
    // Seeking past the end is allowed here. The byte then lands at index 5, so the length goes
    // from 3 to 6 and indexes 3 and 4 read as zero.
    m.Seek(5, engine::SeekOrigin::Begin);
    m.WriteByte(9);  // writing past the end fills the gap with zeros
    EXPECT_EQ(m.ToVector(), (std::vector<uint8_t>{1, 2, 3, 0, 0, 9}));
    // The position stood at 6 after the write; shortening the stream pulls it back to the new end.
    m.SetLength(2);
    EXPECT_EQ(m.Position(), 2);
    m.SetPosition(0);
    EXPECT_EQ(m.ReadToEnd(), (std::vector<uint8_t>{1, 2}));
    // The end is reported as -1, a value no byte can have.
    EXPECT_EQ(m.ReadByte(), -1);
    EXPECT_EQ(m.Seek(-1, engine::SeekOrigin::Begin), -1);
    engine::MemoryStream readOnly({1}, false);
    EXPECT_FALSE(readOnly.Write(std::vector<uint8_t>{2}));
}

TEST_F(StreamTest, FileStreamModes) {
    std::string p = Path("f.bin");
    EXPECT_FALSE(engine::FileStream::Open(p, engine::FileMode::OpenRead));
    {
        // The lock lasts as long as f, so the block must end before the file is opened again
        // below.
        auto f = engine::FileStream::Open(p, engine::FileMode::OpenOrCreateExclusive);
        ASSERT_TRUE(f);
        EXPECT_FALSE(engine::FileStream::Open(p, engine::FileMode::OpenOrCreateExclusive));  // locked
        f->Write(std::vector<uint8_t>{1, 2, 3, 4, 5});
        // Five bytes cut to three put the end at 3; the 7 written there makes 1, 2, 3, 7.
        EXPECT_TRUE(f->SetLength(3));
        EXPECT_EQ(f->Seek(0, engine::SeekOrigin::End), 3);
        f->WriteByte(7);
        EXPECT_TRUE(f->Flush());
    }
    EXPECT_EQ(Files::ReadAllBytes(p), (std::vector<uint8_t>{1, 2, 3, 7}));
    {
        // No seek is needed: the 8 lands behind the existing four bytes.
        auto f = engine::FileStream::Open(p, engine::FileMode::Append);
        ASSERT_TRUE(f);
        f->WriteByte(8);
        EXPECT_FALSE(f->CanRead());
    }
    auto r1 = engine::FileStream::Open(p, engine::FileMode::OpenRead);
    auto r2 = engine::FileStream::Open(p, engine::FileMode::OpenRead);  // shared reading
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->ReadToEnd(), (std::vector<uint8_t>{1, 2, 3, 7, 8}));
    EXPECT_FALSE(r2->Write(std::vector<uint8_t>{1}));
    {
        // r1 and r2 are still open here, and open readers do not keep the file from being
        // truncated.
        auto t = engine::FileStream::Open(p, engine::FileMode::CreateTruncate);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->Length(), 0);
    }
    EXPECT_FALSE(engine::FileStream::Open(dir, engine::FileMode::OpenRead));
}

TEST_F(StreamTest, AMappedFileReadsInPlaceThroughASpanStream) {
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(Files::WriteAllBytes(Path("m.bin"), bytes));
    engine::MappedFile file;
    ASSERT_TRUE(file.Open(Path("m.bin")));
    ASSERT_EQ(file.Size(), bytes.size());
    // The stream reads straight from the mapping, so the file has to stay open while the stream is
    // in use.
    engine::SpanStream s(file.Data(), file.Size());
    EXPECT_FALSE(s.CanWrite());
    EXPECT_FALSE(s.Write(bytes.data(), 1));
    EXPECT_EQ(s.ReadByte(), 1);
    // Takes 2, 3 and 4 and moves the position from 1 to 4. The next Take asks for more than is
    // left, returns null and does not move it.
    const uint8_t* at = s.Take(3);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at, file.Data() + 1) << "taken bytes are the file's own";
    EXPECT_EQ(s.Take(4), nullptr) << "only three remain";
    EXPECT_EQ(s.Position(), 4);
    uint8_t rest[8] = {};
    // A read may fall short: 8 asked, 3 given (5, 6, 7). After that 0 means the end, whereas a
    // closed stream answers -1.
    EXPECT_EQ(s.Read(rest, 8), 3);
    EXPECT_EQ(rest[2], 7);
    EXPECT_EQ(s.Read(rest, 8), 0);
    EXPECT_EQ(s.Seek(-2, engine::SeekOrigin::End), 5);
    // Unlike MemoryStream, which can grow to meet its position, a span has a fixed end. The
    // refused seek leaves the position at 5.
    EXPECT_EQ(s.Seek(1, engine::SeekOrigin::End), -1) << "no seeking past the bytes";
    EXPECT_EQ(s.Position(), 5);
    s.Close();
    EXPECT_EQ(s.Read(rest, 1), -1);
    // Even a request for no bytes gives null once closed.
    EXPECT_EQ(s.Take(0), nullptr);

    // The mapping passes to the new object and the old one reports itself closed, so one owner is
    // left.
    engine::MappedFile moved = std::move(file);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_EQ(moved.Data()[6], 7);

    ASSERT_TRUE(Files::WriteAllBytes(Path("empty.bin"), std::vector<uint8_t>{}));
    engine::MappedFile empty;
    // POSIX mmap refuses a length of zero, so an empty file is a case of its own: it opens, with
    // size 0.
    EXPECT_TRUE(empty.Open(Path("empty.bin")));
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_FALSE(empty.Open(Path("missing.bin")));
    EXPECT_FALSE(empty.Open(dir)) << "a folder is no file";
}

// A file read at offsets fills the caller's pieces in order with one call, however many pieces and
// whatever their sizes, and says how much it read where the file ends.
TEST_F(StreamTest, AReadOnlyFileFillsPiecesInOrderFromAnyOffset) {
    std::vector<uint8_t> bytes(10000);
    // i * 7 alone repeats every 256 bytes; i / 256 shifts each block by one, so data from the
    // wrong block shows. Byte 0 is 0, byte 256 is 1792 + 1, which is 1 in eight bits.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 256);
    ASSERT_TRUE(Files::WriteAllBytes(Path("r.bin"), bytes));
    engine::ReadOnlyFile file;
    ASSERT_TRUE(file.Open(Path("r.bin")));
    EXPECT_EQ(file.Size(), int64_t(bytes.size()));

    // Piece sizes 0 to 99 bytes, 100 pieces (more than one call of the system takes at a time).
    struct Case {
        int64_t offset;
        size_t pieces;
    } cases[] = {{0, 100}, {1, 100}, {4093, 37}, {9000, 100}, {9999, 3}, {10000, 2}};
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> out(c.pieces);
        std::vector<engine::ReadPiece> pieces;
        size_t wanted = 0;
        for (size_t k = 0; k < c.pieces; ++k) {
            // Sizes run 0, 37, 74, 11 and so on. As 37 and 100 share no factor, 100 pieces take
            // each size from 0 to 99 once, 4950 bytes in all. The 0xEE fill marks bytes the read
            // did not touch.
            out[k].assign((k * 37) % 100, 0xEE);
            pieces.push_back({out[k].data(), out[k].size()});
            wanted += out[k].size();
        }
        // From 9000 the pieces want 4950 bytes but 1000 remain, so 1000 is expected; from 9999
        // they want 0 + 37 + 74 = 111 and get 1; from 10000, the very end, 0.
        const size_t expected = std::min(wanted, bytes.size() - size_t(c.offset));
        SCOPED_TRACE(testing::Message() << "from " << c.offset << ", " << c.pieces << " pieces");
        EXPECT_EQ(file.ReadAt(c.offset, pieces), int64_t(expected));
        // Both counters run on across the pieces: `at` follows the file, `read` counts bytes until
        // the expected total is reached.
        size_t at = size_t(c.offset), read = 0;
        for (const auto& piece : out)
            for (uint8_t b : piece) {
                if (read++ < expected)
                    ASSERT_EQ(b, bytes[at++]) << "byte " << read - 1;
                else
                    ASSERT_EQ(b, 0xEE) << "past the end nothing is written";
            }
    }
    // An offset beyond the end is an empty read, a negative one an error.
    EXPECT_EQ(file.ReadAt(20000, {}), 0);
    EXPECT_EQ(file.ReadAt(-1, {}), -1);

    engine::ReadOnlyFile moved = std::move(file);
    EXPECT_FALSE(file.IsOpen());
    uint8_t one = 0;
    engine::ReadPiece piece{&one, 1};
    EXPECT_EQ(file.ReadAt(0, {&piece, 1}), -1) << "a file moved away reads nothing";
    EXPECT_EQ(moved.ReadAt(5, {&piece, 1}), 1);
    EXPECT_EQ(one, bytes[5]);
    moved.Close();
    EXPECT_EQ(moved.ReadAt(0, {&piece, 1}), -1);
    EXPECT_FALSE(moved.Open(Path("missing.bin")));
    EXPECT_FALSE(moved.Open(dir)) << "a folder is no file";
}

// The stream carries no type marks, so values must be read back in the order they were written.
TEST(BinaryIO, RoundTripsLittleEndianValuesAndStrings) {
    engine::MemoryStream m;
    engine::BinaryWriter w(m);
    w.WriteBool(true);
    w.WriteI8(-2);
    w.WriteI16(-300);
    w.WriteU16(65000);
    w.WriteI32(-123456789);
    w.WriteU32(0xDEADBEEF);
    w.WriteI64(-1234567890123LL);
    w.WriteU64(0xFEDCBA9876543210ull);
    w.WriteFloat(1.5f);
    w.WriteDouble(-0.1);
    w.WriteString("h\xC3\xA9llo");
    w.WriteString(std::string(200, 'x'));
    EXPECT_TRUE(w.ok());
    // The bool takes byte 0 and the I8 byte 1, so the I16 starts at index 2.
    const auto& bytes = m.Buffer();
    EXPECT_EQ(bytes[2], 0xD4);  // -300 = 0xFED4, low byte first
    EXPECT_EQ(bytes[3], 0xFE);
    // The 200-byte string has a two-byte length prefix: 0xC8 0x01.
    size_t prefix = static_cast<size_t>(m.Length()) - 200 - 2;
    // The length is stored seven bits at a time, lowest first, the top bit saying that more
    // follows: 200 is 0x48 plus 1 × 128, hence 0x48 | 0x80 = 0xC8, then 0x01.
    EXPECT_EQ(bytes[prefix], 0xC8);
    EXPECT_EQ(bytes[prefix + 1], 0x01);

    m.SetPosition(0);
    engine::BinaryReader r(m);
    EXPECT_TRUE(r.ReadBool());
    EXPECT_EQ(r.ReadI8(), -2);
    EXPECT_EQ(r.ReadI16(), -300);
    EXPECT_EQ(r.ReadU16(), 65000);
    EXPECT_EQ(r.ReadI32(), -123456789);
    EXPECT_EQ(r.ReadU32(), 0xDEADBEEF);
    EXPECT_EQ(r.ReadI64(), -1234567890123LL);
    EXPECT_EQ(r.ReadU64(), 0xFEDCBA9876543210ull);
    EXPECT_EQ(r.ReadFloat(), 1.5f);
    EXPECT_EQ(r.ReadDouble(), -0.1);
    EXPECT_EQ(r.ReadString(), "h\xC3\xA9llo");
    EXPECT_EQ(r.ReadString(), std::string(200, 'x'));
    EXPECT_TRUE(r.ok());
    // Nothing is left: the read gives 0, which could pass for a value, so ok() is what tells of
    // the failure. It has to be checked as true before this line.
    EXPECT_EQ(r.ReadI32(), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.ReadString(), "");
}

TEST(BinaryIO, ReaderFailsOnTruncatedOrCorruptData) {
    // The prefix claims five bytes and two follow; the reader gives an empty string, not the part
    // it has.
    engine::MemoryStream truncated({0x05, 'a', 'b'});
    engine::BinaryReader a(truncated);
    EXPECT_EQ(a.ReadString(), "");
    EXPECT_FALSE(a.ok());

    // Five groups of seven bits already cover a 32-bit value, yet the fifth byte still says that
    // more follows, so the number is refused.
    engine::MemoryStream runaway({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    engine::BinaryReader b(runaway);
    EXPECT_EQ(b.Read7BitEncodedInt(), 0);
    EXPECT_FALSE(b.ok());

    // Four times seven one-bits and 7 << 28 make 0x7FFFFFFF, with no byte of text behind them.
    engine::MemoryStream huge({0xFF, 0xFF, 0xFF, 0xFF, 0x07});  // INT_MAX bytes claimed
    engine::BinaryReader c(huge);
    EXPECT_EQ(c.ReadString(), "");
    EXPECT_FALSE(c.ok());
}

}  // namespace

namespace {
TEST_F(FilesTest, WritesUnderAReadOnlyFolderAreRefusedWithoutTouchingTheDisk) {
    std::filesystem::create_directories(Path("data/sub"));
    ASSERT_TRUE(Files::WriteAllText(Path("data/kept.txt"), "old"));
    // The folder and its file are made before this call, since writes there are refused from here
    // on. The trailing slash does not matter: "data" itself counts as read-only below.
    Files::SetReadOnlyFolders({Path("data/")});
    EXPECT_TRUE(Files::IsReadOnly(Path("data")));
    // The ".." is resolved before comparing, so this is data/kept.txt.
    EXPECT_TRUE(Files::IsReadOnly(Path("data/sub/../kept.txt")));
    EXPECT_FALSE(Files::IsReadOnly(Path("database/x")));  // a sibling sharing the prefix
    EXPECT_FALSE(Files::WriteAllText(Path("data/new.txt"), "x"));
    EXPECT_FALSE(Files::SafeReplace(Path("data/kept.txt"), std::string_view("new"), Path("data/kept.old")));
    EXPECT_FALSE(Files::Delete(Path("data/kept.txt")));
    // Moving a file out would remove it from the folder, so the source counts as well as the
    // target.
    EXPECT_FALSE(Files::Move(Path("data/kept.txt"), Path("elsewhere.txt")));
    EXPECT_FALSE(Files::Copy(Path("elsewhere.txt"), Path("data/copy.txt")));
    EXPECT_FALSE(Files::CreateDirectories(Path("data/sub/deeper")));
    EXPECT_TRUE(Files::CreateDirectories(Path("data/sub")));  // already there
    // The folder is empty, so the refusal comes from the read-only rule and not from its contents.
    EXPECT_FALSE(Files::DeleteDirectory(Path("data/sub")));
    EXPECT_FALSE(engine::FileStream::Open(Path("data/stream.bin"), engine::FileMode::CreateTruncate));
    EXPECT_TRUE(engine::FileStream::Open(Path("data/kept.txt"), engine::FileMode::OpenRead));
    EXPECT_EQ(Files::ReadAllText(Path("data/kept.txt")), "old");
    EXPECT_TRUE(Files::WriteAllText(Path("outside.txt"), "x"));
    // Lifts the rule for the last write below and for tests that run later in this process.
    Files::SetReadOnlyFolders({});
    std::vector<std::string> left;
    for (auto& e : std::filesystem::recursive_directory_iterator(Path("data"))) left.push_back(e.path().filename());
    // Directory iteration has no set order, so the names are sorted before comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"kept.txt", "sub"}));
    EXPECT_TRUE(Files::WriteAllText(Path("data/new.txt"), "x"));
}
}  // namespace

TEST_F(FilesTest, StaleTemporaryFilesOfSafeReplaceAreSweptOthersStay) {
    // A process that has ended: its temporary files are stale.
    pid_t gone = fork();
    // A failed fork must stop the test here: waitpid(-1) would wait for any child, and "-1" would
    // end up in the file names.
    ASSERT_NE(gone, -1);
    // _exit leaves at once, without running the exit handlers and buffer flushes copied from the
    // test process.
    if (gone == 0) _exit(0);
    int status = 0;
    // Until it is waited for, an ended child stays a zombie and its process id still exists, so it
    // could pass for running.
    waitpid(gone, &status, 0);
    const std::string d = dir + "/sweep";
    const std::string dead = std::to_string(gone), alive = std::to_string(getpid());
    // The flag says whether the sweep should remove the file. What decides is the name's ending,
    // .tmp, process id, underscore, number, together with whether that process still runs; "12_x"
    // has a letter where the number belongs.
    const std::vector<std::pair<std::string, bool>> files = {
        {d + "/prefs.json.tmp" + dead + "_0", true},
        {d + "/store/ledger.json.tmp" + dead + "_17", true},
        {d + "/a/b/c/state.json.tmp" + dead + "_3", true},
        {d + "/prefs.json.tmp" + alive + "_1", false},  // a save of this process under way
        {d + "/savegame.tmp", false},                   // the safe save's own recovery file
        {d + "/notes.tmp12_x", false},
        {d + "/prefs.json", false},
    };
    for (const auto& [path, stale] : files) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(engine::Files::WriteAllText(path, "x")) << path;
    }
    // The three stale files lie in the folder itself, one level down and three levels down, so the
    // sweep has to go through subfolders.
    EXPECT_EQ(engine::Files::SweepStaleTemporaryFiles(d), 3);
    for (const auto& [path, stale] : files) EXPECT_EQ(engine::Files::Exists(path), !stale) << path;
    EXPECT_EQ(engine::Files::SweepStaleTemporaryFiles(d + "/missing"), 0);
}
