/*
 * Checks that WAV and Ogg bytes become the right samples, and that damaged input gives an error
 * naming the file. The WAV tests build their files in memory with the small writers below, so each
 * can bend one header field. The Ogg tests start from a music file among the engine's resources
 * and cut it or rewrite its last page. Decoded clips hold their samples, while streamed ones are
 * read through a reader whose counts are in frames; a stereo frame is two samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/audio/AudioClip.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

// Writes the lowest byte first, as RIFF files want, whatever the byte order of the machine. A rate
// of 22050, which is 0x5622, becomes 22 56 00 00.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Copies exactly four characters, so shorter names need their padding space, as in "fmt ".
void Tag(std::vector<uint8_t>& b, const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
}

// The defaults describe valid 16-bit mono PCM, so a test names only what it wants to be different.
struct WavSpec {
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    std::vector<uint8_t> data;
    bool dataFirst = false;
};

std::vector<uint8_t> Wav(const WavSpec& s) {
    std::vector<uint8_t> fmt, data, out;
    Tag(fmt, "fmt ");
    Put32(fmt, 16);
    Put16(fmt, s.format);
    Put16(fmt, s.channels);
    Put32(fmt, s.rate);
    // Bytes per second: 22050 * 1 * 16 / 8 = 44100 for the defaults. The next field is the size of
    // one frame, 2 bytes.
    Put32(fmt, s.rate * s.channels * s.bits / 8);
    Put16(fmt, s.channels * s.bits / 8);
    Put16(fmt, s.bits);
    Tag(data, "data");
    Put32(data, static_cast<uint32_t>(s.data.size()));
    data.insert(data.end(), s.data.begin(), s.data.end());
    // Chunks are padded to an even length, but the size written above does not count the padding
    // byte.
    if (s.data.size() & 1) data.push_back(0);
    Tag(out, "RIFF");
    Put32(out, static_cast<uint32_t>(4 + fmt.size() + data.size()));
    Tag(out, "WAVE");
    // A chunk we do not know comes first, as many tools write one.
    Tag(out, "LIST");
    // The odd size makes the reader skip 3 bytes and the padding byte. A reader that forgot the
    // padding would look for the next chunk one byte too early.
    Put32(out, 3);
    out.insert(out.end(), {'a', 'b', 'c', 0});
    const auto& first = s.dataFirst ? data : fmt;
    const auto& second = s.dataFirst ? fmt : data;
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// A file that cannot be opened gives an empty vector and no error.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(WavClip, Reads8And16BitPcmMonoAndStereo) {
    std::string error;
    // Three samples, low byte first: 00 80 is -32768, ff 7f is 32767 and 01 00 is 1, which covers
    // both ends of the range.
    auto mono16 = AudioClip::FromWav("a", Wav({.data = {0x00, 0x80, 0xff, 0x7f, 0x01, 0x00}}), error);
    ASSERT_TRUE(mono16) << error;
    EXPECT_EQ(mono16->Channels(), 1);
    EXPECT_EQ(mono16->Frequency(), 22050);
    EXPECT_EQ(mono16->Frames(), 3);
    EXPECT_EQ(mono16->Samples(), (std::vector<int16_t>{-32768, 32767, 1}));

    // 8-bit samples are unsigned with silence at 128, so a value becomes (v - 128) * 256: 0 gives
    // -32768, 255 gives 32512 and 128 gives 0.
    auto stereo8 = AudioClip::FromWav("b", Wav({.channels = 2, .rate = 11025, .bits = 8, .data = {0, 255, 128, 128, 64}}), error);
    ASSERT_TRUE(stereo8) << error;
    EXPECT_EQ(stereo8->Channels(), 2);
    EXPECT_EQ(stereo8->Frames(), 2);  // the odd trailing byte is not a whole frame
    EXPECT_EQ(stereo8->Samples(), (std::vector<int16_t>{-32768, 32512, 0, 0}));
    EXPECT_FLOAT_EQ(stereo8->Length(), 2.0f / 11025);
    EXPECT_EQ(stereo8->GetLoadType(), AudioClip::LoadType::Decompressed);
}

TEST(WavClip, BadFilesAreCleanErrors) {
    std::vector<uint8_t> good = Wav({.data = std::vector<uint8_t>(64, 0)});
    // Takes 10 of the 64 sample bytes away, while the header goes on claiming all 64.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
    // Twelve bytes are the RIFF tag, the size and the WAVE tag, with no chunk after them.
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 12);
    std::vector<uint8_t> notRiff = good;
    std::memcpy(notRiff.data(), "RIFX", 4);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "not a WAV file"},
        {"not RIFF", notRiff, "not a WAV file"},
        {"Ogg bytes", {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, "not a WAV file"},
        {"truncated data", truncated, "truncated"},
        {"header only", headerOnly, "truncated"},
        {"float samples", Wav({.format = 3, .bits = 32, .data = {0, 0, 0, 0}}), "only PCM"},
        {"24-bit", Wav({.bits = 24, .data = {0, 0, 0}}), "24 bits"},
        {"six channels", Wav({.channels = 6, .data = std::vector<uint8_t>(12, 0)}), "channel count 6"},
        {"data before format", Wav({.data = {0, 0}, .dataFirst = true}), "before the format"},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(AudioClip::FromWav("Bad.wav", c.bytes, error)) << c.what;
        EXPECT_NE(error.find("Bad.wav"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(WavClip, ABadFileFailsItsLoadWithoutTakingOthersDown) {
    std::string dir = engine::testing::MakeTempDir("vg-clips");
    std::filesystem::create_directories(dir + "/Audio");
    // The tag is right but the file ends within the size field, so it is found by name and fails
    // only when it is read.
    std::vector<uint8_t> bad = {'R', 'I', 'F', 'F', 1, 2};
    std::ofstream(dir + "/Audio/Broken.wav", std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), 6);
    {
        // The inner scope ends the world before its asset folder is removed.
        engine::testing::World world({.extraAssetRoots = {dir}});
        // Exists only asks whether there is a file, so it says yes for one that cannot be loaded.
        EXPECT_TRUE(AudioClip::Exists("Audio/Broken"));
        EXPECT_FALSE(Resources::Load<AudioClip>("Audio/Broken"));
        // The engine's own clips stay available next to the extra root, and the failed load before
        // this one must not disturb them.
        EXPECT_TRUE(Resources::Load<AudioClip>("Audio/Ui/Click"));
        EXPECT_FALSE(AudioClip::Exists("Audio/Nothing"));
        // The same clip is found by its plain name above; a path that climbs out with ".." is not.
        EXPECT_FALSE(AudioClip::Exists("../Audio/Ui/Click"));
    }
    std::filesystem::remove_all(dir);
}

TEST(OggClip, DecodesAGeneratedFileAndStreamsTheSameSamples) {
    engine::testing::World world;
    auto music = Resources::Load<AudioClip>("Audio/Music/MenuLoop");
    ASSERT_TRUE(music);
    EXPECT_EQ(music->Channels(), 2);
    EXPECT_EQ(music->Frequency(), 44100);
    EXPECT_NEAR(music->Length(), 8.0f, 0.01f);
    ASSERT_EQ(music->GetLoadType(), AudioClip::LoadType::Decompressed);

    const auto file = Resources::Find("Audio/Music/MenuLoop", {".ogg"});
    ASSERT_TRUE(file);
    std::string error;
    // Forces streaming on a file that is decoded by default, so the two results can be compared
    // sample by sample.
    auto streamed = AudioClip::FromOgg("MenuLoop", ReadFile(file->file), error, AudioClip::StreamChoice::Stream);
    ASSERT_TRUE(streamed) << error;
    EXPECT_EQ(streamed->GetLoadType(), AudioClip::LoadType::Streamed);
    EXPECT_TRUE(streamed->Samples().empty());
    EXPECT_EQ(streamed->Frames(), music->Frames());

    // A stream read in pieces, then from a seek, gives the decoded samples.
    auto reader = streamed->OpenReader();
    // Room for 4000 frames of two samples each. Read takes and returns frames, which is why the
    // position is doubled when it indexes the decoded samples.
    std::vector<int16_t> piece(4000 * 2);
    int64_t at = 0;
    for (int i = 0; i < 5; ++i) {
        int64_t n = reader->Read(piece.data(), 4000);
        ASSERT_EQ(n, 4000);
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), music->Samples().begin() + at * 2)) << "piece " << i;
        at += n;
    }
    // With 100 frames left, a request for 4000 returns a short count, and the one after it returns
    // 0 for the end.
    ASSERT_TRUE(reader->Seek(music->Frames() - 100));
    EXPECT_EQ(reader->Read(piece.data(), 4000), 100);
    EXPECT_EQ(reader->Read(piece.data(), 4000), 0);

    int16_t peak = 0;
    for (int16_t s : music->Samples()) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
    EXPECT_GT(peak, 8000) << "the music is not silent";
}

TEST(OggClip, CorruptStreamsAreCleanErrors) {
    engine::testing::World world;
    const auto file = Resources::Find("Audio/Music/MenuLoop", {".ogg"});
    ASSERT_TRUE(file);
    std::vector<uint8_t> bytes = ReadFile(file->file);
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 200);
    std::vector<uint8_t> garbage(4096, 0x5a);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"empty", {}}, {"garbage", garbage}, {"cut in the headers", cut}};
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(AudioClip::FromOgg("Bad.ogg", c.bytes, error)) << c.what;
        // rfind from position 0 tests whether the text begins with this prefix, so the name must
        // lead the message.
        EXPECT_EQ(error.rfind("Bad.ogg: ", 0), 0u) << c.what << ": " << error;
    }
}

TEST(AudioClipLoad, LoadsInTheBackground) {
    engine::testing::World world;
    auto request = Resources::LoadAsync<AudioClip>("Audio/Sfx/Crash");
    EXPECT_FALSE(request->IsDone()) << "never done inside the call";
    // Drain finishes the decoding, but the request is looked at only after a frame, the point by
    // which its result must have been handed over.
    BackgroundJobs::Drain();  // decoded on a reader thread
    world.Step();
    ASSERT_TRUE(request->IsDone());
    ASSERT_TRUE(request->Asset()) << request->Error();
    EXPECT_GT(request->Asset()->Length(), 1.0f);
    EXPECT_EQ(request->Asset(), Resources::Load<AudioClip>("Audio/Sfx/Crash")) << "one cached clip";
}

namespace {

// The checksum of Ogg pages: it works from the highest bit down, starts at zero and has no final
// inversion. `0u - (c >> 31)` is all ones when the top bit is set and zero otherwise, so the
// polynomial is applied without a branch.
uint32_t OggCrc(const uint8_t* p, size_t n) {
    uint32_t c = 0;
    for (size_t i = 0; i < n; ++i) {
        c ^= static_cast<uint32_t>(p[i]) << 24;
        for (int k = 0; k < 8; ++k) c = (c << 1) ^ (0x04c11db7u & (0u - (c >> 31)));
    }
    return c;
}

// The music file with its last page claiming another end position (the stream's length), the
// page's checksum made right again.
std::vector<uint8_t> OggClaimingLength(std::vector<uint8_t> bytes, uint64_t granule) {
    // Keeps the last match, since the end position of the last page gives the length of the
    // stream. The loop stops 27 bytes before the end, the size of the fixed page header, so the
    // fields read below lie within the file.
    size_t last = 0;
    for (size_t i = 0; i + 27 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, "OggS", 4) == 0) last = i;
    uint8_t* page = bytes.data() + last;
    for (int i = 0; i < 8; ++i) page[6 + i] = static_cast<uint8_t>(granule >> (8 * i));
    // A page is its fixed header, a table of page[26] segment sizes, and the segments themselves.
    // Two segments of 255 and 10 bytes give 27 + 2 + 265 = 294.
    size_t size = 27 + page[26];
    for (int s = 0; s < page[26]; ++s) size += page[27 + s];
    // The checksum is computed with its own field set to zero, so the old value has to go first.
    std::memset(page + 22, 0, 4);
    const uint32_t crc = OggCrc(page, size);
    for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return bytes;
}

}  // namespace

TEST(OggClip, AHeaderThatLiesAboutTheLengthIsRefusedWithoutDecodingItsClaim) {
    engine::testing::World world;
    const auto file = Resources::Find("Audio/Music/MenuLoop", {".ogg"});
    ASSERT_TRUE(file);
    const std::vector<uint8_t> bytes = ReadFile(file->file);
    std::string error;
    // Claims eight seconds, about the true length. If this failed, the refusals below could come
    // from a broken page and would prove nothing about the claimed length.
    auto honest = AudioClip::FromOgg("Same.ogg", OggClaimingLength(bytes, 8 * 44100), error);
    ASSERT_TRUE(honest) << error << " (the page rewrite itself must keep the file valid)";

    struct Case {
        const char* what;
        uint64_t granule;
        const char* reason;
    } cases[] = {
        {"days of sound", 1ull << 40, "more than an hour"},
        {"four times its length", 4ull * 8 * 44100, "ends early"},
    };
    for (const auto& c : cases) {
        for (auto choice : {AudioClip::StreamChoice::Decode, AudioClip::StreamChoice::Auto}) {
            error.clear();
            auto clip = AudioClip::FromOgg("Lying.ogg", OggClaimingLength(bytes, c.granule), error, choice);
            if (clip) {
                // Only a stream is handed over on a claim it cannot check up front; it plays what is there.
                ASSERT_EQ(clip->GetLoadType(), AudioClip::LoadType::Streamed) << c.what;
                auto reader = clip->OpenReader();
                // 65536 samples are 32768 stereo frames, the count asked for in each read.
                std::vector<int16_t> buffer(1 << 16);
                int64_t total = 0;
                for (int64_t n; (n = reader->Read(buffer.data(), 1 << 15)) > 0;) total += n;
                // The last page's samples are no longer trimmed to the claimed end, so a little more.
                EXPECT_NEAR(static_cast<double>(total), static_cast<double>(honest->Frames()), 4096) << c.what;
                // The clip goes on reporting the claimed length, so a reader must rely on Read
                // returning 0 and not on Frames.
                EXPECT_LT(total, clip->Frames()) << c.what;
                // A clip was returned, so there is no error text to examine.
                continue;
            }
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        }
    }
}
