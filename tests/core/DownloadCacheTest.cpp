// The on-disk HTTP cache against the content server on loopback: freshness, revalidation,
// offline use, byte ranges, eviction, encipherment, coalescing, packaged "res:" addresses and
// damaged or hostile entries.
#include "core/DownloadCache.h"

#include "CoreTestSupport.h"

#include "core/Persist.h"
#include "core/TavrelIO.h"
#include "engine/crypto/Crypto.h"
#include "engine/io/Files.h"
#include "engine/time/WallClock.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using contentserver::ScriptedRoute;
using coretest::ReadFile;
using coretest::Servers;
using coretest::WriteFile;
using vg::DownloadCache;
using Bytes = std::vector<uint8_t>;
using engine::DateTime;

// A 1x1 PNG.
const char* kDotPng = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// Each call decodes a new copy, so a caller such as HugePngHeader may alter the bytes.
Bytes DotPng() { return *engine::Crypto::Base64Decode(kDotPng); }

// A PNG header that claims 8000 x 8000 pixels.
Bytes HugePngHeader() {
    Bytes png = DotPng();
    // IHDR data starts at byte 16: width, then height, big-endian.
    for (int i = 0; i < 2; ++i) {
        uint32_t v = 8000;
        // 8000 is 0x1F40, so the four bytes are 00 00 1F 40, written at 16 to 19 for the width and
        // at 20 to 23 for the height.
        png[16 + i * 4] = static_cast<uint8_t>(v >> 24);
        png[17 + i * 4] = static_cast<uint8_t>(v >> 16);
        png[18 + i * 4] = static_cast<uint8_t>(v >> 8);
        png[19 + i * 4] = static_cast<uint8_t>(v);
    }
    return png;
}

// The folder is made on first use and then shared by all tests in the process. Dot.png and
// DotBytes.bytes hold the same image under two extensions, and Hello.txt is there to be read as
// text and to fail as an image.
std::string AssetRoot() {
    static const std::string root = [] {
        std::string dir = engine::testing::MakeTempDir("vg-cache-assets");
        Bytes png = DotPng();
        WriteFile(dir + "/CacheTest/Hello.txt", "packaged hello");
        WriteFile(dir + "/CacheTest/Dot.png", std::string(png.begin(), png.end()));
        WriteFile(dir + "/CacheTest/DotBytes.bytes", std::string(png.begin(), png.end()));
        return dir;
    }();
    return root;
}

engine::testing::WorldOptions WithAssets() {
    engine::testing::WorldOptions options;
    options.extraAssetRoots = {AssetRoot()};
    return options;
}

// The world is new for each test while the servers are shared by the whole process. That is why
// request records are cleared before a test, and the clock override and scripted routes after it.
// Text, Range and Sprite turn the callback interface into plain calls by stepping the world until
// the answer arrives.
struct DownloadCacheTest : ::testing::Test {
    coretest::RootWorld root{WithAssets()};
    Servers& net = Servers::Get();

    void SetUp() override { net.main->ClearRecords(); }
    void TearDown() override {
        engine::WallClock::ClearOverride();
        net.main->ClearHooks();
    }

    // The device clock moved on by `seconds` (fixed from now on).
    static void ShiftClock(double seconds) {
        // Clearing first makes UtcNow read the real clock, so shifts do not add up: a shift of 700
        // followed by one of 60 ends at 60 seconds ahead.
        engine::WallClock::ClearOverride();
        DateTime shifted = engine::WallClock::UtcNow().AddSeconds(seconds);
        engine::WallClock::SetOverride([shifted] { return shifted; });
    }

    // A server file with its response headers.
    std::string Serve(const std::string& path, const std::string& body, const std::string& headers) {
        // The leading slash is dropped because joining a path with an absolute one would discard
        // the content folder.
        WriteFile(net.content / path.substr(1), body);
        std::string sidecar = (net.content / path.substr(1)).string() + ".headers";
        if (headers.empty()) {
            // A sidecar left by an earlier call for the same path would otherwise keep sending its
            // headers. Removing a file that does not exist is no error.
            fs::remove(sidecar);
        } else {
            WriteFile(sidecar, headers);
        }
        return net.Url(path);
    }

    std::optional<std::string> Text(DownloadCache& cache, const std::string& uri, const std::string& name = "") {
        // The outer optional says whether the callback ran, the inner one what it delivered. A
        // plain optional could not tell a failed fetch from one still running.
        std::optional<std::optional<std::string>> got;
        auto done = [&](std::optional<std::string> t) { got = std::move(t); };
        // Without a name the cache files the entry under the MD5 of the address; with one, the
        // name decides the entry.
        if (name.empty()) {
            cache.FetchText(uri, done);
        } else {
            cache.FetchText(name, uri, done);
        }
        EXPECT_TRUE(root.StepUntil([&] { return got.has_value(); })) << uri;
        // A time-out and a failed fetch both return nothing here; the expectation above is what
        // reports the time-out.
        return got.value_or(std::nullopt);
    }

    // Both ends are inclusive, so 0 to 99 is 100 bytes. An end of 0 means up to the last byte,
    // which makes 0, 0 the whole body.
    std::optional<Bytes> Range(DownloadCache& cache, const std::string& uri, int32_t start, int32_t end) {
        std::optional<std::optional<Bytes>> got;
        cache.FetchBytes("", uri, start, end, [&](std::optional<Bytes> b) { got = std::move(b); });
        EXPECT_TRUE(root.StepUntil([&] { return got.has_value(); })) << uri;
        return got.value_or(std::nullopt);
    }

    // A null sprite is a valid answer, meaning the image was refused or not found, so the outer
    // optional records that the callback ran.
    std::shared_ptr<vg::CacheSprite> Sprite(DownloadCache& cache, const std::string& uri) {
        std::optional<std::shared_ptr<vg::CacheSprite>> got;
        cache.FetchSprite(uri, [&](std::shared_ptr<vg::CacheSprite> s) { got = std::move(s); });
        EXPECT_TRUE(root.StepUntil([&] { return got.has_value(); })) << uri;
        return got.value_or(nullptr);
    }

    // The server counts by path, so its base address is cut off first. This fits only addresses of
    // the main server.
    int Requests(const std::string& uri) { return net.main->RequestCount(uri.substr(net.main->BaseUrl().size())); }
};

TEST_F(DownloadCacheTest, AFreshEntryIsServedWithoutARequestAndItsInfoIsComplete) {
    std::string uri = Serve("/fresh.txt", "fresh body", "Cache-Control: max-age=600\n");
    DownloadCache cache("config", false, 0, false);
    EXPECT_EQ(Text(cache, uri), "fresh body");
    EXPECT_EQ(Text(cache, uri), "fresh body");
    EXPECT_EQ(Requests(uri), 1);

    // No owner name was given, so both files are named by the MD5 of the address.
    std::string entry = engine::Crypto::Md5Hex(uri);
    EXPECT_EQ(cache.CachePath(), vg::TavrelIO::PersistentDataPath() + "/config/");
    EXPECT_EQ(ReadFile(cache.DataPath(entry)), "fresh body");
    auto info = nlohmann::json::parse(ReadFile(cache.InfoPath(entry)));
    EXPECT_EQ(info["uri"], uri);
    // The final address is written only when it differs from the one asked for, as the redirect
    // test shows.
    EXPECT_FALSE(info.contains("responseUri"));
    EXPECT_EQ(info["contentType"], "text/plain; charset=utf-8");
    EXPECT_TRUE(info["etag"].is_string());
    EXPECT_TRUE(info["lastModified"].get<std::string>().ends_with(" GMT"));
    // "fresh body" is 10 bytes long.
    EXPECT_EQ(info["length"], 10);
    EXPECT_FALSE(info.contains("partialStart"));
    DateTime expires;
    ASSERT_TRUE(vg::TavrelHttp::TryParseDate(info["expires"].get<std::string>(), expires));
    double ahead = (expires - engine::WallClock::UtcNow()).TotalSeconds();
    // The tolerance covers the time the test itself takes and the whole seconds of an HTTP date.
    EXPECT_NEAR(ahead, 600, 5);

    // With true the first argument is an address to be hashed, without it an entry name. Both
    // lookups lead to the same record.
    const auto* byHash = cache.GetFileInfo(uri, true);
    ASSERT_NE(byHash, nullptr);
    EXPECT_EQ(byHash, cache.GetFileInfo(entry));
    EXPECT_EQ(cache.FileCount(), 1);
    EXPECT_EQ(cache.FileNames(), std::vector<std::string>{entry});
}

TEST_F(DownloadCacheTest, TheFinalAddressOfARedirectIsKept) {
    std::string target = Serve("/redirect-target.txt", "moved body", "Cache-Control: max-age=600\n");
    ScriptedRoute moved;
    moved.status = 301;
    // The redirect has no caching headers of its own, so the entry can be stored only on the
    // strength of the target's max-age.
    moved.headers = {{"Location", "/redirect-target.txt"}};
    net.main->SetRoute("/redirect-me", moved);
    std::string uri = net.Url("/redirect-me");
    DownloadCache cache("redirects", false, 0, false);
    EXPECT_EQ(Text(cache, uri), "moved body");
    const auto* info = cache.GetFileInfo(uri, true);
    ASSERT_NE(info, nullptr);
    // The entry stays filed under the address that was asked for, so the next request for it finds
    // the copy.
    EXPECT_EQ(info->uri, uri);
    EXPECT_EQ(info->responseUri, target);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(cache.InfoPath(info->filename)))["responseUri"], target);
}

TEST_F(DownloadCacheTest, AStaleEntryRevalidatesWith304AndKeepsItsBody) {
    std::string uri = Serve("/reval.txt", "validated body", "Cache-Control: max-age=600\n");
    DownloadCache cache("messages", false, 0, false);
    ASSERT_EQ(Text(cache, uri), "validated body");
    // The tag is copied out because the record itself is updated by the revalidation below.
    std::string etag = cache.GetFileInfo(uri, true)->etag;

    // 700 seconds is past the max-age of 600, so the next fetch must ask the server.
    ShiftClock(700);
    // The file is unchanged (same validators); its freshness is longer now.
    Serve("/reval.txt", "validated body", "Cache-Control: max-age=86400\n");
    // Drops the first download from the records, so the one request counted below is the
    // revalidation.
    net.main->ClearRecords();
    EXPECT_EQ(Text(cache, uri), "validated body");
    auto records = net.main->Requests();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Header("If-None-Match"), etag);
    EXPECT_FALSE(records[0].Header("If-Modified-Since").empty());
    const auto* info = cache.GetFileInfo(uri, true);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(records[0].Header("If-None-Match"), info->etag);
    // The clock stands still at the shifted time, so only a renewed expiry can make the entry
    // fresh; the old one passed 100 seconds ago.
    EXPECT_FALSE(info->IsStale(engine::WallClock::UtcNow())) << "the 304 refreshed its freshness";
    EXPECT_NE(ReadFile(cache.InfoPath(info->filename)).find("\"expires\""), std::string::npos);
    EXPECT_EQ(info->length, 14) << "a 304 keeps the length";
    EXPECT_EQ(ReadFile(cache.DataPath(info->filename)), "validated body");
}

TEST_F(DownloadCacheTest, AStaleEntryIsUsedWhenTheServerFails) {
    std::string uri = Serve("/offline.txt", "last good copy", "Cache-Control: max-age=60\n");
    DownloadCache cache("translations", false, 0, false);
    ASSERT_EQ(Text(cache, uri), "last good copy");
    // An hour is past the max-age of 60, so each round below has to try the server before it falls
    // back to the copy.
    ShiftClock(3600);
    // Even a 404 counts as a failed request here and not as news that the file is gone.
    for (int status : {500, 404, 503}) {
        net.main->SetStatus("/offline.txt", status, "down");
        EXPECT_EQ(Text(cache, uri), "last good copy") << status;
    }
    EXPECT_NE(cache.GetFileInfo(uri, true), nullptr) << "a failed request never loses the copy";
    // No copy and no server: nothing.
    net.main->SetStatus("/never-cached.txt", 500, "down");
    EXPECT_EQ(Text(cache, net.Url("/never-cached.txt")), std::nullopt);
    // A refused connection works the same.
    DownloadCache other("offline-refused", false, 0, false);
    // This cache has its own empty folder, so there is no older copy to fall back on.
    EXPECT_EQ(Text(other, "http://127.0.0.1:1/none"), std::nullopt);
}

// The columns tell apart three outcomes: whether an entry is kept, whether it has no expiry at
// all, and whether it can be used now without a request. "public" alone is kept but stale at once,
// as is an Expires date that is past or unreadable. A date as far off as 2050 counts as no expiry.
// no-cache and must-revalidate prevent storing even beside "public" or a max-age.
TEST_F(DownloadCacheTest, CachingHeadersDecideWhatIsStored) {
    struct Case {
        const char* path;
        const char* headers;
        bool stored;
        bool neverStale;
        bool freshNow;
    } cases[] = {
        {"/h/max-age.txt", "Cache-Control: max-age=600\n", true, false, true},
        {"/h/public.txt", "Cache-Control: public\n", true, false, false},
        {"/h/private-quoted.txt", "Cache-Control: private, max-age=\"600\"\n", true, false, true},
        {"/h/immutable.txt", "Cache-Control: max-age=600, immutable\n", true, true, true},
        {"/h/no-store.txt", "Cache-Control: no-store\n", false, false, false},
        {"/h/no-cache.txt", "Cache-Control: public, No-Cache\n", false, false, false},
        {"/h/must-revalidate.txt", "Cache-Control: max-age=600, must-revalidate\n", false, false, false},
        {"/h/other-directive.txt", "Cache-Control: s-maxage=600\n", false, false, false},
        {"/h/expires-far.txt", "Expires: Sat, 01 Jan 2050 00:00:00 GMT\n", true, true, true},
        {"/h/expires-past.txt", "Expires: Thu, 01 Jan 2015 00:00:00 GMT\n", true, false, false},
        {"/h/expires-bad.txt", "Expires: tomorrow-ish\n", true, false, false},
        {"/h/neither.txt", "", false, false, false},
    };
    DownloadCache cache("headers", false, 0, false);
    for (const auto& c : cases) {
        std::string uri = Serve(c.path, std::string("body of ") + c.path, c.headers);
        // Delivery does not depend on storing: the caller gets the body even under no-store.
        EXPECT_EQ(Text(cache, uri), std::string("body of ") + c.path) << c.path << ": always delivered";
        const auto* info = cache.GetFileInfo(uri, true);
        ASSERT_EQ(info != nullptr, c.stored) << c.path;
        EXPECT_EQ(fs::exists(cache.DataPath(engine::Crypto::Md5Hex(uri))), c.stored) << c.path;
        // The remaining columns describe an entry, so they apply only when there is one.
        if (!info) continue;
        EXPECT_EQ(!info->bExpires, c.neverStale) << c.path;
        EXPECT_EQ(!info->IsStale(engine::WallClock::UtcNow()), c.freshNow) << c.path;
    }
    // A response that may not be cached removes an earlier copy.
    std::string uri = Serve("/h/later-no-store.txt", "v1", "Cache-Control: max-age=60\n");
    ASSERT_EQ(Text(cache, uri), "v1");
    ASSERT_NE(cache.GetFileInfo(uri, true), nullptr);
    Serve("/h/later-no-store.txt", "v2", "Cache-Control: no-store\n");
    // Until the first copy is stale the cache would not ask again and could not learn of the new
    // header; 120 seconds is past its max-age of 60.
    ShiftClock(120);
    EXPECT_EQ(Text(cache, uri), "v2");
    EXPECT_EQ(cache.GetFileInfo(uri, true), nullptr);
    EXPECT_FALSE(fs::exists(cache.DataPath(engine::Crypto::Md5Hex(uri))));
}

TEST_F(DownloadCacheTest, ByteRangesArePartialEntries) {
    std::string body;
    // The alphabet repeats every 26 bytes, so a slice taken from a slightly wrong offset does not
    // match.
    for (int i = 0; i < 5000; ++i) body += static_cast<char>('a' + i % 26);
    std::string uri = Serve("/replay.bin", body, "Cache-Control: max-age=600\n");
    DownloadCache cache("replays", false, 10, false);

    auto head = Range(cache, uri, 0, 99);
    ASSERT_TRUE(head);
    EXPECT_EQ(std::string(head->begin(), head->end()), body.substr(0, 100));
    const auto* info = cache.GetFileInfo(uri, true);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->partialStart, 0);
    EXPECT_EQ(info->partialEnd, 99);
    // The length is that of the full body on the server, while the file on disk holds only the 100
    // bytes of the range. IsComplete is therefore false.
    EXPECT_EQ(info->length, 5000);
    EXPECT_FALSE(info->IsComplete());
    EXPECT_EQ(*engine::Files::FileSize(cache.DataPath(info->filename)), 100u);
    auto json = nlohmann::json::parse(ReadFile(cache.InfoPath(info->filename)));
    EXPECT_EQ(json["partialEnd"], 99);
    EXPECT_FALSE(json.contains("partialStart")) << "zero is not written";

    // Inside the held range: from disk.
    auto inner = Range(cache, uri, 10, 19);
    ASSERT_TRUE(inner);
    EXPECT_EQ(std::string(inner->begin(), inner->end()), body.substr(10, 10));
    EXPECT_EQ(Requests(uri), 1);
    // Cached text needs the whole body.
    std::optional<std::optional<std::string>> cachedText;
    cache.FetchCachedText(info->filename, [&](auto t) { cachedText = t; });
    ASSERT_TRUE(cachedText.has_value()) << "a partial entry answers at once";
    EXPECT_EQ(*cachedText, std::nullopt);

    // The whole body goes to the network without conditional headers.
    net.main->ClearRecords();
    // The held 100 bytes cannot answer this, so the body is downloaded in full and replaces the
    // partial entry.
    auto whole = Range(cache, uri, 0, 0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 5000u);
    auto records = net.main->Requests();
    ASSERT_EQ(records.size(), 1u);
    // A conditional request could be answered with 304, and then only the partial copy would be at
    // hand.
    EXPECT_EQ(records[0].Header("If-None-Match"), "");
    EXPECT_EQ(records[0].Header("Range"), "");
    // Looked up again because the download stored the entry anew.
    info = cache.GetFileInfo(uri, true);
    EXPECT_TRUE(info->IsComplete());
    auto tail = Range(cache, uri, 4990, 0);
    ASSERT_TRUE(tail);
    EXPECT_EQ(std::string(tail->begin(), tail->end()), body.substr(4990));
    // The records were cleared before the full download, so this one request is that download, and
    // the tail came from disk.
    EXPECT_EQ(Requests(uri), 1);
    // A negative start gives no bytes at all; it is not counted back from the end.
    EXPECT_EQ(Range(cache, uri, -1, 5), std::nullopt);
}

TEST_F(DownloadCacheTest, AServerThatIgnoresRangesStillGivesTheBytesAskedFor) {
    ScriptedRoute route;
    route.contentType = "application/binary";
    route.body = "0123456789abcdefghij";
    route.headers = {{"Cache-Control", "max-age=600"}};
    // The scripted route sends its 20 bytes whatever range the request names.
    net.main->SetRoute("/no-ranges.bin", route);
    std::string uri = net.Url("/no-ranges.bin");
    DownloadCache cache("no-ranges", false, 0, false);
    auto part = Range(cache, uri, 5, 9);
    ASSERT_TRUE(part);
    // Bytes 5 to 9 are cut out of the full answer before the caller gets them.
    EXPECT_EQ(std::string(part->begin(), part->end()), "56789");
    const auto* info = cache.GetFileInfo(uri, true);
    ASSERT_NE(info, nullptr);
    // As the whole body arrived, it is stored as a complete entry, and the later range from 15 on
    // needs no second request.
    EXPECT_TRUE(info->IsComplete());
    EXPECT_EQ(info->length, 20);
    auto again = Range(cache, uri, 15, 0);
    ASSERT_TRUE(again);
    EXPECT_EQ(std::string(again->begin(), again->end()), "fghij");
    EXPECT_EQ(Requests(uri), 1);
}

TEST_F(DownloadCacheTest, TheLeastRecentlyUsedEntryIsEvicted) {
    // The files are put in place before the cache exists, because it takes stock of its folder
    // when it is constructed.
    std::string folder = vg::TavrelIO::PersistentDataPath() + "/images/";
    // A base one day back keeps these times well behind the present, so whatever is used during
    // the test ranks as newer.
    DateTime base = engine::WallClock::UtcNow().AddDays(-1);
    for (int i = 0; i < 11; ++i) {
        std::string entry = "entry" + std::to_string(i);
        WriteFile(folder + entry + ".data", "body " + std::to_string(i));
        WriteFile(folder + entry + ".info", nlohmann::json{{"uri", "https://x.invalid/" + entry}}.dump());
        // Entry 3 was used longest ago.
        int minutes = i == 3 ? -100 : i;
        // The access time is set by hand because the usage order is read from it. Entry 3 lands
        // 100 minutes before the base, entry 0 at the base and entry 10 ten minutes after it.
        engine::Files::SetLastAccessTimeUtc(folder + entry + ".data", base.AddMinutes(minutes));
    }
    {
        // Eleven entries meet a limit of ten, so opening the cache already evicts the oldest,
        // entry3, with both of its files.
        DownloadCache cache("images", false, 10, false);
        EXPECT_EQ(cache.FileCount(), 10);
        EXPECT_EQ(cache.GetFileInfo("entry3"), nullptr);
        EXPECT_FALSE(fs::exists(folder + "entry3.data"));
        EXPECT_FALSE(fs::exists(folder + "entry3.info"));
        EXPECT_EQ(cache.UsageOrder().front(), "entry0");
        cache.SetFileUsed("entry0");  // now the newest; entry1 is the oldest
        EXPECT_EQ(cache.UsageOrder().back(), "entry0");

        std::string uri = Serve("/lru-new.txt", "new", "Cache-Control: max-age=600\n");
        EXPECT_EQ(Text(cache, uri), "new");
        // The order is now entry2, entry4 to entry10, entry0 and the new one, which makes ten.
        EXPECT_EQ(cache.FileCount(), 10);
        EXPECT_EQ(cache.GetFileInfo("entry1"), nullptr) << "storing the eleventh evicts at once";
        EXPECT_NE(cache.GetFileInfo("entry0"), nullptr);
    }
    // The order survives a restart: it is kept in the bodies' access times.
    DownloadCache reopened("images", false, 10, false);
    EXPECT_EQ(reopened.FileCount(), 10);
    EXPECT_EQ(reopened.UsageOrder().front(), "entry2");
    // Last but one, because the text stored after entry0 was used is the newest.
    EXPECT_EQ(reopened.UsageOrder()[reopened.UsageOrder().size() - 2], "entry0");
}

TEST_F(DownloadCacheTest, AnEncipheredCacheKeepsNothingInClear) {
    std::string uri = Serve("/master.json", "{\"uri\":\"secret address\"}", "Cache-Control: max-age=600\n");
    {
        DownloadCache cache("config-enc", false, 0, true);
        // The explicit name makes the entry "master", so its files can be found without hashing
        // the address.
        ASSERT_EQ(Text(cache, uri, "master"), "{\"uri\":\"secret address\"}");
        // The metadata is checked as well as the body, since it holds the address in its "uri"
        // field.
        for (const auto& path : {cache.DataPath("master"), cache.InfoPath("master")}) {
            std::string raw = ReadFile(path);
            EXPECT_EQ(raw.find("secret"), std::string::npos) << path;
            EXPECT_EQ(raw.find("uri"), std::string::npos) << path;
            EXPECT_EQ((raw.size() - 16) % 16, 0u) << path;
            // Only the owner may read and write the file; the mask leaves just the permission bits
            // in the comparison.
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
                << path;
        }
    }
    // A second instance has nothing in memory, so it must decipher the metadata from disk to know
    // the address.
    DownloadCache reopened("config-enc", false, 0, true);
    const auto* info = reopened.GetFileInfo("master");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->uri, uri);
    std::optional<std::string> cached;
    reopened.FetchCachedText("master", [&](auto t) { cached = t; });
    // A complete entry is read in the background, so the answer needs stepping, unlike the
    // immediate refusal of a partial one.
    ASSERT_TRUE(root.StepUntil([&] { return cached.has_value(); }));
    EXPECT_EQ(cached, "{\"uri\":\"secret address\"}");
    EXPECT_EQ(Requests(uri), 1);
}

TEST_F(DownloadCacheTest, RequestsForOneEntryAreCoalesced) {
    std::string uri = Serve("/coalesce.txt", "shared answer", "Cache-Control: max-age=600\n");
    // The delay keeps the first request pending while the other callers join it.
    net.main->SetDelay("/coalesce.txt", 0.3);
    DownloadCache cache("coalesce", false, 0, false);
    std::vector<std::optional<std::string>> texts;
    std::optional<Bytes> range;
    // An empty range could mean a failure or no answer yet, so a separate flag marks the callback.
    bool rangeDone = false;
    for (int i = 0; i < 3; ++i) cache.FetchText(uri, [&](auto t) { texts.push_back(t); });
    cache.FetchBytes("", uri, 2, 4, [&](auto b) { range = b; rangeDone = true; });
    ASSERT_TRUE(root.StepUntil([&] { return texts.size() == 3 && rangeDone; }));
    // Three texts and one byte range are served by a single download.
    EXPECT_EQ(Requests(uri), 1);
    for (const auto& t : texts) EXPECT_EQ(t, "shared answer");
    ASSERT_TRUE(range);
    // It shared the pending whole-body request and gets the bytes it asked for out of it.
    EXPECT_EQ(std::string(range->begin(), range->end()), "are");
}

TEST_F(DownloadCacheTest, ResourceAddressesComeFromThePackagedTree) {
    DownloadCache cache("res", false, 0, false);
    // The address names the asset without its extension.
    EXPECT_EQ(Text(cache, "res:CacheTest/Hello"), "packaged hello");
    EXPECT_EQ(Text(cache, "res:CacheTest/Missing"), std::nullopt);
    // These try to climb out of the tree, name an absolute path, climb out from inside a folder,
    // and give no path at all. Each must answer with nothing and still run its callback.
    for (const char* hostile : {"res:../secret", "res:/etc/passwd", "res:CacheTest/../../x", "res:"})
        EXPECT_EQ(Text(cache, hostile), std::nullopt) << hostile;

    auto png = Sprite(cache, "res:CacheTest/Dot");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->texture->width, 1);
    EXPECT_EQ(png->pivotX, 0);
    EXPECT_EQ(png->pivotY, 0);
    // An image packed as plain bytes is decoded like a .png, and its texture is named after the
    // full address.
    auto fromBytes = Sprite(cache, "res:CacheTest/DotBytes");
    ASSERT_NE(fromBytes, nullptr);
    EXPECT_EQ(fromBytes->texture->name, "res:CacheTest/DotBytes");
    EXPECT_EQ(Sprite(cache, "res:CacheTest/Hello"), nullptr) << "a text that is no image";
    EXPECT_EQ(Sprite(cache, "res:CacheTest/Nothing"), nullptr);
    // Even the missing and refused addresses never turn into a request to the server.
    EXPECT_EQ(net.main->Requests().size(), 0u);
}

TEST_F(DownloadCacheTest, SpritesAreDecodedOnceAndBadImagesRefused) {
    Bytes png = DotPng();
    std::string uri = Serve("/dot.png", std::string(png.begin(), png.end()), "Cache-Control: max-age=600\n");
    DownloadCache cache("sprites", false, 100, false);
    auto first = Sprite(cache, uri);
    ASSERT_NE(first, nullptr);
    // A downloaded sprite's texture carries the entry name, whereas a packaged one carries its
    // address.
    EXPECT_EQ(first->texture->name, engine::Crypto::Md5Hex(uri));
    EXPECT_TRUE(first->texture->clampWrap);
    std::shared_ptr<vg::CacheSprite> second;
    // Called directly and without stepping, so the sprite can be there only if the callback ran
    // inside the call. The first sprite is still held, which keeps the texture alive.
    cache.FetchSprite(uri, [&](auto s) { second = s; });
    ASSERT_NE(second, nullptr) << "a live texture answers at once";
    EXPECT_EQ(second->texture, first->texture);

    // The file is tiny but claims 64 million pixels, about 256 MB at four bytes each. Both bad
    // files have a valid max-age, so it is the decoding that refuses them, not the caching rules.
    Bytes huge = HugePngHeader();
    std::string hugeUri = Serve("/huge.png", std::string(huge.begin(), huge.end()), "Cache-Control: max-age=600\n");
    std::string junkUri = Serve("/junk.png", "not an image at all", "Cache-Control: max-age=600\n");
    EXPECT_EQ(Sprite(cache, hugeUri), nullptr);
    EXPECT_EQ(Sprite(cache, junkUri), nullptr);
}

TEST_F(DownloadCacheTest, DamagedAndHostileEntriesAreHandled) {
    std::string folder = vg::TavrelIO::PersistentDataPath() + "/damaged/";
    // The server's text and the text planted on disk differ, so each answer below shows where it
    // came from.
    std::string uriNoInfo = Serve("/noinfo.txt", "from server", "Cache-Control: max-age=600\n");
    std::string uriBadInfo = Serve("/badinfo.txt", "from server", "Cache-Control: max-age=600\n");
    std::string uriOldExpiry = Serve("/oldexpiry.txt", "from server", "Cache-Control: max-age=600\n");
    // A body without metadata: no address, no range, never stale.
    WriteFile(folder + engine::Crypto::Md5Hex(uriNoInfo) + ".data", "disk copy");
    WriteFile(folder + engine::Crypto::Md5Hex(uriBadInfo) + ".data", "disk copy");
    // Broken metadata is treated like absent metadata: the body is still used, without a request.
    WriteFile(folder + engine::Crypto::Md5Hex(uriBadInfo) + ".info", "{not json");
    // An integer "expires" is a UTC file time; this one is in the past.
    WriteFile(folder + engine::Crypto::Md5Hex(uriOldExpiry) + ".data", "disk copy");
    WriteFile(folder + engine::Crypto::Md5Hex(uriOldExpiry) + ".info",
              nlohmann::json{{"expires", DateTime(2020, 1, 1, 0, 0, 0, 0, engine::DateTimeKind::Utc).ToFileTimeUtc()},
                             {"uri", uriOldExpiry}}.dump());
    // Names this cache never writes.
    WriteFile(folder + "bad name!.data", "x");
    // Seventy characters are too many for an entry name, though each of them is allowed.
    WriteFile(folder + std::string(70, 'a') + ".data", "x");

    DownloadCache cache("damaged", false, 0, false);
    // The three hashed names count as entries, including those without usable metadata; the two
    // odd names do not.
    EXPECT_EQ(cache.FileCount(), 3);
    EXPECT_FALSE(fs::exists(folder + "bad name!.data"));
    const auto* noInfo = cache.GetFileInfo(uriNoInfo, true);
    ASSERT_NE(noInfo, nullptr);
    EXPECT_EQ(noInfo->uri, "");
    EXPECT_FALSE(noInfo->bExpires);
    EXPECT_TRUE(cache.GetFileInfo(uriOldExpiry, true)->bExpires);

    EXPECT_EQ(Text(cache, uriNoInfo), "disk copy");
    EXPECT_EQ(Text(cache, uriBadInfo), "disk copy");
    EXPECT_EQ(Text(cache, uriOldExpiry), "from server") << "stale: revalidated, and the server sent a new body";
    // Neither body has a known expiry, so nothing ever prompted a request for them.
    EXPECT_EQ(Requests(uriNoInfo) + Requests(uriBadInfo), 0);

    // A body that cannot be read (here: not enciphered in an enciphered cache) is dropped and
    // fetched again once.
    std::string uriEnc = Serve("/enc-damaged.txt", "fresh from server", "Cache-Control: max-age=600\n");
    std::string encFolder = vg::TavrelIO::PersistentDataPath() + "/damaged-enc/";
    std::string encEntry = engine::Crypto::Md5Hex(uriEnc);
    WriteFile(encFolder + encEntry + ".data", "plain garbage, not an envelope");
    DownloadCache enc("damaged-enc", false, 0, true);
    // Opening the cache does not check the body: the entry counts until the first read fails.
    ASSERT_EQ(enc.FileCount(), 1);
    EXPECT_EQ(Text(enc, uriEnc), "fresh from server");
    EXPECT_EQ(Requests(uriEnc), 1);
    // The replacement is stored enciphered, so it reads back with the enciphered flag set.
    EXPECT_EQ(vg::Persist::ReadAllText(enc.DataPath(encEntry), true), "fresh from server");

    // Hostile owner names become their MD5 and stay inside the folder.
    std::string uri = Serve("/hostile.txt", "hostile", "Cache-Control: max-age=600\n");
    // The names climb upwards, contain a slash, are 65 characters long and hold a zero byte; the
    // explicit length 5 keeps the character after that zero. The empty string stands for "x y",
    // because Text takes an empty name to mean that none was given.
    for (const std::string& name : std::vector<std::string>{"../../outside", "a/b", std::string(65, 'n'), std::string("nul\0x", 5), std::string()}) {
        EXPECT_EQ(Text(cache, uri, name.empty() ? "x y" : name), "hostile") << name;
        std::string entry = DownloadCache::EntryName(name.empty() ? "x y" : name);
        // 32 is the length of an MD5 in hex, which shows that the name was replaced and not merely
        // trimmed.
        EXPECT_EQ(entry.size(), 32u) << name;
        EXPECT_TRUE(fs::exists(folder + entry + ".data")) << name;
    }
    EXPECT_FALSE(fs::exists(vg::TavrelIO::PersistentDataPath() + "/outside.data"));
    // Letters, underscore, digits and hyphen are kept as they are, so ordinary owner names stay
    // readable on disk.
    EXPECT_EQ(DownloadCache::EntryName("master"), "master");
    EXPECT_EQ(DownloadCache::EntryName("user_id-2"), "user_id-2");

    // RemoveFile works on entry names, so the owner's name is converted first.
    cache.RemoveFile(DownloadCache::EntryName("../../outside"));
    EXPECT_FALSE(fs::exists(folder + DownloadCache::EntryName("../../outside") + ".data"));
}

}  // namespace

namespace {
// An answer is taken when its range starts at the byte asked for, does not run past the last one
// wanted, and matches the body's length. Bytes 10 to 14 of 15 satisfy a request for 10 to 19,
// because the file ends there; 11 to 19 do not, since the first byte is missing.
TEST_F(DownloadCacheTest, APartialAnswerIsTakenOnlyWhenItHoldsTheRangeAskedFor) {
    std::string hundred(100, 'x');
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        int32_t start, end;
        bool taken;
    } cases[] = {
        {"another range", {{"Content-Range", "bytes 500-599/5000"}}, hundred, 0, 99, false},
        {"no Content-Range", {}, hundred, 0, 99, false},
        {"a body shorter than its range", {{"Content-Range", "bytes 0-99/5000"}}, std::string(50, 'x'), 0, 99, false},
        {"a body longer than its range", {{"Content-Range", "bytes 0-49/5000"}}, hundred, 0, 99, false},
        {"a last byte past the range asked for", {{"Content-Range", "bytes 0-199/5000"}}, std::string(200, 'x'), 0, 99, false},
        {"a first byte after the one asked for", {{"Content-Range", "bytes 11-19/5000"}}, std::string(9, 'x'), 10, 19, false},
        {"less than asked, from the first byte", {{"Content-Range", "bytes 10-14/15"}}, std::string(5, 'x'), 10, 19, true},
        {"the range asked for", {{"Content-Range", "bytes 10-19/5000"}}, std::string(10, 'x'), 10, 19, true},
        {"to the end", {{"Content-Range", "bytes 4990-4999/5000"}}, std::string(10, 'x'), 4990, 0, true},
    };
    int n = 0;
    for (auto& c : cases) {
        ScriptedRoute route;
        route.status = 206;
        route.contentType = "application/binary";
        route.body = c.body;
        route.headers = c.headers;
        // Every case may be cached by its headers, so an entry that is not stored was refused
        // because of its range.
        route.headers.emplace_back("Cache-Control", "max-age=600");
        // The cases share one cache folder, so each gets its own path and with it its own entry.
        std::string path = "/partial-" + std::to_string(n++) + ".bin";
        net.main->SetRoute(path, route);
        std::string uri = net.Url(path);
        DownloadCache cache("partial", false, 0, false);
        auto got = Range(cache, uri, c.start, c.end);
        const auto* info = cache.GetFileInfo(uri, true);
        if (c.taken) {
            ASSERT_TRUE(got) << c.name;
            EXPECT_EQ(std::string(got->begin(), got->end()), c.body) << c.name;
            ASSERT_NE(info, nullptr) << c.name;
            // A shorter answer still counts as held from the start that was asked for.
            EXPECT_EQ(info->partialStart, c.start) << c.name;
        } else {
            EXPECT_EQ(got, std::nullopt) << c.name;
            EXPECT_EQ(info, nullptr) << c.name << ": nothing stored";
            EXPECT_FALSE(engine::Files::Exists(cache.DataPath(DownloadCache::EntryName(engine::Crypto::Md5Hex(uri)))))
                << c.name;
        }
    }
}

TEST_F(DownloadCacheTest, ACachedBodyShorterThanItsRangeRemovesItselfAndFetchesOnceMore) {
    std::string body;
    for (int i = 0; i < 5000; ++i) body += static_cast<char>('a' + i % 26);
    std::string uri = Serve("/short-on-disk.bin", body, "Cache-Control: max-age=600\n");
    // One pass damages a partial entry and the other a complete one, each in its own folder so
    // that the second does not start from the first one's file.
    for (bool whole : {false, true}) {
        DownloadCache cache(whole ? "short-whole" : "short-range", false, 0, false);
        int32_t end = whole ? 0 : 99;
        ASSERT_TRUE(Range(cache, uri, 0, end));
        const auto* info = cache.GetFileInfo(uri, true);
        ASSERT_NE(info, nullptr);
        // The path is copied out before the fetch that replaces the entry.
        std::string data = cache.DataPath(info->filename);
        // Cuts the file behind the cache's back: the metadata still promises 100 or 5000 bytes
        // while only 50 are left.
        std::filesystem::resize_file(data, 50);
        // Both passes use the same address and their requests add up, so the check compares with
        // the count before the damaged read.
        int before = Requests(uri);
        auto got = Range(cache, uri, 0, end);
        ASSERT_TRUE(got) << whole;
        EXPECT_EQ(std::string(got->begin(), got->end()), whole ? body : body.substr(0, 100)) << whole;
        EXPECT_EQ(Requests(uri), before + 1) << "fetched once more";
        EXPECT_EQ(*engine::Files::FileSize(data), whole ? 5000u : 100u) << "and stored whole again";
    }
}
}  // namespace
