// Versioned derived-file folders in the temporary cache.
#include "core/FileCache.h"

#include "CoreTestSupport.h"

#include "core/TavrelIO.h"
#include "engine/io/Files.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using coretest::WriteFile;
using vg::FileCache;

// Runs each test against a cache root supplied by RootWorld.
struct FileCacheTest : ::testing::Test {
    // Declared before base because members are initialized in order: the root must exist when base
    // asks for the cache path.
    coretest::RootWorld root;
    std::string base = vg::TavrelIO::TemporaryCachePath() + "/meshes";
};

TEST_F(FileCacheTest, CreatingKeepsOnlyTheCurrentVersion) {
    WriteFile(base + "/6a/old.vfm", "old");
    WriteFile(base + "/7a/keep.vfm", "keep");
    WriteFile(base + "/17a/other.vfm", "a version that merely ends alike");
    WriteFile(base + "/loose.bin", "loose");
    // The cleanup happens in the constructor, so the files above have to be written first.
    FileCache cache("meshes", "7a");
    EXPECT_TRUE(cache.Cleaned());
    EXPECT_EQ(cache.GetPath(), base + "/7a");
    EXPECT_FALSE(fs::exists(base + "/6a"));
    EXPECT_FALSE(fs::exists(base + "/17a"));
    EXPECT_FALSE(fs::exists(base + "/loose.bin"));
    EXPECT_EQ(coretest::ReadFile(base + "/7a/keep.vfm"), "keep");

    FileCache unversioned("meshes", std::nullopt);
    EXPECT_FALSE(fs::exists(base)) << "no version: the whole folder goes";
    // A folder that was never there also counts as cleaned.
    FileCache missing("never-made", "1");
    EXPECT_TRUE(missing.Cleaned());
}

TEST_F(FileCacheTest, StoreLoadAndOpenWrite) {
    FileCache cache("itemPreviews", "1.0.0");
    cache.Store("car_3_128.png", [](engine::Stream& s) { s.Write(std::vector<uint8_t>{1, 2, 3}); });
    std::vector<uint8_t> read;
    EXPECT_TRUE(cache.Load("car_3_128.png", [&](engine::Stream& s) {
        read = s.ReadToEnd();
        return true;
    }));
    EXPECT_EQ(read, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(cache.Load("absent.png", [](engine::Stream&) { return true; }));
    // The reader's answer is the result; a reader that throws read nothing valid.
    EXPECT_FALSE(cache.Load("car_3_128.png", [](engine::Stream&) { return false; }));
    EXPECT_FALSE(cache.Load("car_3_128.png", [](engine::Stream&) -> bool { throw std::runtime_error("damaged"); }));
    cache.Store("empty.png", [](engine::Stream&) {});
    // Starts at -1 so that a reader that never ran cannot pass for an empty file.
    int64_t length = -1;
    EXPECT_TRUE(cache.Load("empty.png", [&](engine::Stream& s) {
        length = s.Length();
        return true;
    }));
    EXPECT_EQ(length, 0);

    // Append also creates the file when it does not exist yet.
    auto stream = cache.OpenWrite("theme.vfm", engine::FileMode::Append);
    ASSERT_TRUE(stream);
    stream->Write(std::vector<uint8_t>{9});
    // Destroys the stream so that the byte is written out before the size is read.
    stream.reset();
    EXPECT_EQ(*engine::Files::FileSize(cache.GetPath() + "/theme.vfm"), 1u);

    // Names that would leave the folder are refused.
    for (const char* bad : {"../escape", "a/b", "..", ""}) {
        cache.Store(bad, [](engine::Stream& s) { s.Write(std::vector<uint8_t>{1}); });
        EXPECT_EQ(cache.OpenWrite(bad, engine::FileMode::CreateTruncate), nullptr) << bad;
    }
    EXPECT_FALSE(fs::exists(vg::TavrelIO::TemporaryCachePath() + "/itemPreviews/escape"));
}

}  // namespace
