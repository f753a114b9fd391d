// The HTTP client against the real content server on loopback, over HTTPS with certificates made
// for this run.
#include "engine/net/Http.h"
#include "engine/threads/ThreadPool.h"

#include "ContentServer.h"
#include "TestCertificates.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <dlfcn.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using contentserver::ContentServer;
using contentserver::ContentServerConfig;
using contentserver::ScriptedRoute;
using contentserver::TestCertificates;
using engine::HttpError;
using engine::HttpExchange;
using engine::HttpRequest;
using engine::HttpResponse;

// Shorter than the 30 second delay the tests put on /slow, so an exchange that ignored its timeout
// or an abort would run into this bound and fail.
constexpr double completionDeadline = 15.0;  // seconds; only a bound for a hung exchange

// The parent folders come first because a stream does not create them. The temporary stream is
// closed at the end of its statement, so the file is complete on return, and binary mode keeps its
// bytes as given.
void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Polls like the main thread does, once per "frame", until done or the deadline passes.
bool WaitDone(const HttpExchange& exchange, double seconds = completionDeadline) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Completion is tested before the deadline, so an exchange that finishes during the last sleep
    // still counts as done.
    while (!exchange.IsDone()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs one exchange to its end and hands back its response by value, so the result outlives the
// exchange. A hung exchange is recorded with ADD_FAILURE, since the ASSERT macros cannot be used
// in a function that returns a value; it is then aborted and waited for again before its response
// is read.
HttpResponse Exchange(HttpRequest request) {
    auto exchange = HttpExchange::Start(std::move(request));
    if (!WaitDone(*exchange)) {
        ADD_FAILURE() << "exchange not done within " << completionDeadline << " s";
        exchange->Abort();
        WaitDone(*exchange);
    }
    return exchange->Response();
}

HttpRequest Get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

// Base64 of the MD5 digest in the form that can stand in a query string without escaping. The 16
// digest bytes encode to 24 characters, of which the last two are padding, so 22 remain.
std::string UrlSafeMd5(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    // EVP_EncodeBlock writes 24 characters and a closing zero byte, 25 in all, so 32 leaves room;
    // the string is then cut to the returned length, which leaves the zero byte out.
    std::string out(32, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(length));
    for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}

// Certificates and the four servers are made once for the suite, because each test would otherwise
// pay for generating and starting them. Tests therefore share request records and client settings:
// a test that counts requests clears the records first, and one that changes the trust anchors
// must put them back itself.
class HttpTest : public ::testing::Test {
protected:
    static inline fs::path folder;
    static inline TestCertificates certs;
    static inline std::unique_ptr<ContentServer> server;          // trusted test CA
    static inline std::unique_ptr<ContentServer> untrustedServer; // certificate of an unknown CA
    static inline std::unique_ptr<ContentServer> wrongHostServer; // trusted CA, another host name
    static inline std::unique_ptr<ContentServer> plainServer;     // plain HTTP

    // The order matters: certificates and content must be on disk before the servers are
    // configured with them, and the extra anchor must be set before the first HTTPS exchange.
    static void SetUpTestSuite() {
        folder = fs::temp_directory_path() / ("vg-net-test-" + std::to_string(::getpid()));
        // Process ids are reused, so a folder left behind by a run that was killed could carry the
        // same name.
        fs::remove_all(folder);
        certs = TestCertificates::Generate(folder / "certs");
        fs::path root = folder / "content";
        WriteFile(root / "hello.txt", "Hello, world!\n");
        WriteFile(root / "alphabet.bin", "abcdefghijklmnopqrstuvwxyz");
        WriteFile(root / "data.json", R"({"answer":42})");
        WriteFile(root / "big.bin", std::string(100000, 'x'));
        WriteFile(root / "sub/inner.txt", "inner");
        WriteFile(root / "cached.txt", "cache me");
        // The server takes this neighbour file as extra response headers for cached.txt.
        WriteFile(root / "cached.txt.headers", "Cache-Control: max-age=600\nX-Extra: yes\n");
        // A sibling of the served root, so its text can appear in an answer only if a request got
        // out of that root.
        WriteFile(folder / "outside/secret.txt", "SECRET");
        fs::create_directory_symlink(folder / "outside", root / "link-out");
        fs::create_symlink(folder / "outside/secret.txt", root / "escape.txt");
        fs::create_symlink(root / "hello.txt", root / "alias.txt");  // a link that stays inside is fine

        // All four servers share one root and one replay folder and differ in certificate, key and
        // protocol.
        auto make = [&](const fs::path& cert, const fs::path& key, bool plain) {
            ContentServerConfig config;
            config.root = root;
            config.replayFolder = folder / "replays";
            config.certFile = cert;
            config.keyFile = key;
            config.plainHttp = plain;
            // 65536 bytes: room for the 5000 byte replay below, and far below the 999999999 bytes
            // one request announces in order to be refused.
            config.maxReplayBytes = 64 * 1024;
            auto s = std::make_unique<ContentServer>(config);
            // Port 0 lets the system pick a free port, so parallel runs do not collide; the URLs
            // are then asked from the server. The lambda returns a value, which rules out
            // ASSERT_TRUE here.
            if (!s->Start(0)) ADD_FAILURE() << "content server did not start";
            return s;
        };
        server = make(certs.serverCert, certs.serverKey, false);
        untrustedServer = make(certs.untrustedServerCert, certs.untrustedServerKey, false);
        wrongHostServer = make(certs.wrongHostCert, certs.wrongHostKey, false);
        plainServer = make({}, {}, true);
        std::string error;
        // This CA alone is added. The certificate of untrustedServer comes from another one and
        // must keep failing.
        ASSERT_TRUE(engine::Http::SetExtraTrustAnchors({certs.caCert.string()}, &error)) << error;
    }

    // The client is shut down before the servers go, so no exchange is left talking to a server
    // that is being destroyed. The folder goes last, and the error code overload keeps a failed
    // removal from throwing.
    static void TearDownTestSuite() {
        engine::Http::SetCertificateCheck({});
        engine::Http::Shutdown();
        for (auto* s : {&server, &untrustedServer, &wrongHostServer, &plainServer}) s->reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    void TearDown() override {
        // A check may hold references to local variables of the test that installed it, so it must
        // be gone before a later test makes a connection.
        engine::Http::SetCertificateCheck({});
        // The tests script routes, delays and statuses on this server alone, so the other three
        // have nothing to reset.
        server->ClearHooks();
    }

    // Shorthand for the main HTTPS server; tests of the other servers build the address from that
    // server.
    static std::string Url(const std::string& path) { return server->Url(path); }
};

// libcurl is not linked into the program: it loads with the first exchange, or on a pool worker
// when asked to (the player asks once its first frame is out), and exchanges then run through it.
TEST_F(HttpTest, TheNetworkLibraryLoadsAfterTheStartAndOnAWorkerWhenAsked) {
    // RTLD_NOLOAD makes dlopen report a library that is already in the process without loading it.
    // A non-null handle still adds a reference, which dlclose gives back so that the probe changes
    // nothing.
    auto loaded = [] {
        void* handle = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
        if (handle) dlclose(handle);
        return handle != nullptr;
    };
    // ctest runs each test in a process of its own; this one comes first in the file.
    ASSERT_FALSE(loaded()) << "libcurl was loaded before any exchange (linked into the program?)";
    engine::Http::LoadInBackground();
    // The load runs on a pool worker; without this wait the next check would race with it.
    engine::ThreadPool::WaitIdle();
    EXPECT_TRUE(loaded());
    HttpResponse r = Exchange(Get(Url("/hello.txt")));
    EXPECT_EQ(r.errorKind, HttpError::None) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(std::string(r.body.begin(), r.body.end()), "Hello, world!\n");
}

TEST_F(HttpTest, GetDeliversBodyAndHeadersAndSendsTheCallersHeaders) {
    // Earlier tests in the same process may have fetched the same file, and the record count below
    // must be exactly 1.
    server->ClearRecords();
    HttpRequest request = Get(Url("/hello.txt"));
    request.headers = {{"User-Agent", "VornyGruvel/1.0 (Linux)"}, {"Accept-Language", "de"}};
    HttpResponse response = Exchange(request);

    EXPECT_EQ(response.error, "");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.BodyText(), "Hello, world!\n");
    EXPECT_EQ(response.Header("content-type"), "text/plain; charset=utf-8");  // names are case-insensitive
    // 13 visible characters and spaces plus the newline.
    EXPECT_EQ(response.Header("CONTENT-LENGTH"), "14");
    EXPECT_FALSE(response.Header("ETag").empty());
    EXPECT_FALSE(response.Header("Last-Modified").empty());
    EXPECT_TRUE(response.Header("Date").ends_with(" GMT")) << response.Header("Date");
    EXPECT_EQ(response.FindHeader("X-Not-There"), nullptr);
    EXPECT_EQ(response.effectiveUrl, Url("/hello.txt"));

    auto records = server->Requests();
    // Stops the test here if no request was recorded, because the next lines index the first
    // record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Header("User-Agent"), "VornyGruvel/1.0 (Linux)");
    EXPECT_EQ(records[0].Header("Accept-Language"), "de");
    EXPECT_EQ(server->RequestCount("/hello.txt"), 1);
}

TEST_F(HttpTest, SidecarHeadersAndInsideLinksAreServed) {
    HttpResponse cached = Exchange(Get(Url("/cached.txt")));
    EXPECT_EQ(cached.status, 200);
    EXPECT_EQ(cached.Header("Cache-Control"), "max-age=600");
    EXPECT_EQ(cached.Header("X-Extra"), "yes");
    // The header file configures another file and is not content itself, so asking for it by name
    // finds nothing.
    EXPECT_EQ(Exchange(Get(Url("/cached.txt.headers"))).status, 404);
    HttpResponse alias = Exchange(Get(Url("/alias.txt")));
    EXPECT_EQ(alias.status, 200);
    EXPECT_EQ(alias.BodyText(), "Hello, world!\n");
}

TEST_F(HttpTest, ErrorStatusesKeepTheirBodies) {
    server->SetStatus("/broken", 500, "server exploded");
    server->SetStatus("/teapot", 418, "{\"error\":\"short and stout\"}");
    struct Case {
        const char* path;
        int status;
        const char* body;
    } cases[] = {
        {"/missing.txt", 404, "not found\n"},
        {"/broken", 500, "server exploded"},
        {"/teapot", 418, "{\"error\":\"short and stout\"}"},
    };
    for (const auto& c : cases) {
        HttpResponse response = Exchange(Get(Url(c.path)));
        // An HTTP error status is still a completed exchange. TransportOk speaks about the
        // connection, so callers must look at the status as well.
        EXPECT_TRUE(response.TransportOk()) << c.path << ": " << response.error;
        EXPECT_EQ(response.status, c.status) << c.path;
        EXPECT_EQ(response.BodyText(), c.body) << c.path;
        EXPECT_FALSE(response.Header("Date").empty()) << c.path;
    }
}

// Both ends of a range are inclusive, so 2 to 5 is four bytes, "cdef". An end past the file is cut
// to the last byte, 25. A start at or past the size, 26, gives 416 with an empty body, and
// Content-Range then carries just the size.
TEST_F(HttpTest, ByteRanges) {
    struct Case {
        std::uint64_t from;
        // No value means up to the end of the file.
        std::optional<std::uint64_t> to;
        int status;
        const char* body;
        const char* contentRange;
    } cases[] = {
        {2, 5, 206, "cdef", "bytes 2-5/26"},
        {20, std::nullopt, 206, "uvwxyz", "bytes 20-25/26"},
        {0, 0, 206, "a", "bytes 0-0/26"},
        {24, 1000, 206, "yz", "bytes 24-25/26"},
        {26, std::nullopt, 416, "", "bytes */26"},
        {100, 200, 416, "", "bytes */26"},
    };
    for (const auto& c : cases) {
        HttpRequest request = Get(Url("/alphabet.bin"));
        request.range = HttpRequest::ByteRange{c.from, c.to};
        HttpResponse response = Exchange(request);
        std::string label = std::to_string(c.from) + "-" + (c.to ? std::to_string(*c.to) : "");
        EXPECT_EQ(response.status, c.status) << label;
        EXPECT_EQ(response.BodyText(), c.body) << label;
        EXPECT_EQ(response.Header("Content-Range"), c.contentRange) << label;
    }
}

TEST_F(HttpTest, ConditionalRequestsAnswer304WhileTheFileIsUnchanged) {
    HttpResponse first = Exchange(Get(Url("/data.json")));
    // The validators for the table below come from this answer, so the test cannot go on without
    // it.
    ASSERT_EQ(first.status, 200);
    std::string etag = first.Header("ETag");
    std::string lastModified = first.Header("Last-Modified");
    ASSERT_FALSE(etag.empty());

    // If-None-Match may list several tags and one match is enough for 304. The date in 2000 is
    // older than the file written for this run, so the file counts as changed and is sent in full.
    struct Case {
        const char* header;
        std::string value;
        int status;
    } cases[] = {
        {"If-None-Match", etag, 304},
        {"If-None-Match", "\"other\", " + etag, 304},
        {"If-None-Match", "\"stale\"", 200},
        {"If-Modified-Since", lastModified, 304},
        {"If-Modified-Since", "Sat, 01 Jan 2000 00:00:00 GMT", 200},
    };
    for (const auto& c : cases) {
        HttpRequest request = Get(Url("/data.json"));
        request.headers = {{c.header, c.value}};
        HttpResponse response = Exchange(request);
        EXPECT_EQ(response.status, c.status) << c.header << ": " << c.value;
        // The body is empty exactly when the status is 304; the ETag is repeated in both cases.
        EXPECT_EQ(response.body.empty(), c.status == 304) << c.header << ": " << c.value;
        EXPECT_EQ(response.Header("ETag"), etag) << c.header << ": " << c.value;
    }
}

// Content-Length states the size a GET would deliver, here 100000. The client must not wait for
// those bytes, or the exchange would hang.
TEST_F(HttpTest, HeadSendsHeadersWithoutBody) {
    HttpRequest request = Get(Url("/big.bin"));
    request.method = "HEAD";
    HttpResponse response = Exchange(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.Header("Content-Length"), "100000");
    EXPECT_TRUE(response.body.empty());
}

TEST_F(HttpTest, RequestBodiesRoundTripForEveryMethod) {
    std::vector<std::uint8_t> binary(200000);
    // The added i >> 8 shifts the pattern by one in each block of 256: byte 0 is 0 and byte 256 is
    // 1793, stored as 1. Neighbouring blocks differ, so a lost or swapped one shows up in the
    // comparison.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    struct Case {
        const char* method;
        std::vector<std::uint8_t> body;
        const char* contentType;
    } cases[] = {
        {"POST", binary, "application/binary"},
        {"POST", {'h', 'i', 0, '!'}, "text/plain"},
        {"PUT", {'p', 'u', 't'}, "text/plain"},
        {"POST", {}, "application/binary"},
        {"DELETE", {}, nullptr},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        request.method = c.method;
        request.url = Url("/echo");
        request.body = c.body;
        // With no content type the header is left out, and the echo below must then report an
        // empty one: the client may not add a type of its own.
        if (c.contentType) request.headers = {{"Content-Type", c.contentType}};
        // Started directly instead of through Exchange, because the progress values belong to the
        // exchange object and not to its response.
        auto exchange = HttpExchange::Start(request);
        ASSERT_TRUE(WaitDone(*exchange)) << c.method;
        const HttpResponse& response = exchange->Response();
        EXPECT_EQ(response.status, 200) << c.method << " " << response.error;
        EXPECT_EQ(response.Header("X-Echo-Method"), c.method);
        EXPECT_EQ(response.body, c.body) << c.method << " of " << c.body.size() << " bytes";
        EXPECT_EQ(response.Header("X-Echo-Content-Type"), c.contentType ? c.contentType : "") << c.method;
        EXPECT_EQ(exchange->Progress().uploaded, c.body.size()) << c.method;
        // Also holds for the empty bodies, where uploaded divided by total would be 0 / 0.
        EXPECT_EQ(exchange->UploadProgress(), 1.0f);
    }
}

TEST_F(HttpTest, FormPostsAreEscaped) {
    engine::HttpForm form;
    form.Add("event", "app launch").Add("data", "a=b&c/d+é").Add("empty", "");
    // A space becomes a plus sign, so a literal plus has to become %2B to stay distinct. The
    // letter é is escaped as its two UTF-8 bytes, and an empty value keeps its key and equals
    // sign.
    EXPECT_EQ(form.Body(), "event=app+launch&data=a%3Db%26c%2Fd%2B%C3%A9&empty=");
    // The form rules differ from those for URLs: the asterisk stays as it is, while the tilde is
    // escaped.
    EXPECT_EQ(engine::HttpForm::Escape("AZaz09-._*~ !"), "AZaz09-._*%7E+%21");

    HttpResponse response = Exchange(form.MakePost(Url("/echo")));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.BodyText(), form.Body());
    EXPECT_EQ(response.Header("X-Echo-Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(HttpTest, RedirectsAreFollowedOnlyWhenAskedAndNeverDownToPlainHttp) {
    ScriptedRoute redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", "/hello.txt"}};
    server->SetRoute("/moved", redirect);
    ScriptedRoute downgrade;
    downgrade.status = 302;
    // An absolute address on the plain server, unlike the relative one above, so following it
    // would leave HTTPS.
    downgrade.headers = {{"Location", plainServer->Url("/hello.txt")}};
    server->SetRoute("/downgrade", downgrade);

    // Get leaves followRedirects at its default, which hands the 302 to the caller as an ordinary
    // answer.
    HttpResponse notFollowed = Exchange(Get(Url("/moved")));
    EXPECT_EQ(notFollowed.status, 302);
    EXPECT_EQ(notFollowed.Header("Location"), "/hello.txt");

    HttpRequest follow = Get(Url("/moved"));
    follow.followRedirects = true;
    HttpResponse followed = Exchange(follow);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.BodyText(), "Hello, world!\n");
    // The address that finally answered, not the one that was asked for.
    EXPECT_EQ(followed.effectiveUrl, Url("/hello.txt"));
    EXPECT_EQ(followed.FindHeader("Location"), nullptr);  // headers are the final response's

    HttpRequest down = Get(Url("/downgrade"));
    down.followRedirects = true;
    plainServer->ClearRecords();
    HttpResponse refused = Exchange(down);
    EXPECT_FALSE(refused.TransportOk());
    EXPECT_NE(refused.error, "");
    // Shows that the request was not sent at all, rather than sent and its answer thrown away.
    EXPECT_EQ(plainServer->RequestCount("/hello.txt"), 0);
}

// Plain HTTP is refused only as the target of a redirect from HTTPS; a caller may still ask for it
// directly.
TEST_F(HttpTest, PlainHttpWorks) {
    HttpResponse response = Exchange(Get(plainServer->Url("/sub/inner.txt")));
    EXPECT_EQ(response.status, 200) << response.error;
    EXPECT_EQ(response.BodyText(), "inner");
}

TEST_F(HttpTest, TimeOutEndsADelayedAnswer) {
    server->SetDelay("/slow", 30);
    HttpRequest request = Get(Url("/slow"));
    request.timeoutSeconds = 0.5;
    auto started = std::chrono::steady_clock::now();
    HttpResponse response = Exchange(request);
    EXPECT_EQ(response.errorKind, HttpError::Timeout) << response.error;
    EXPECT_NE(response.error.find("timed out"), std::string::npos) << response.error;
    // No status line arrived, so the status stays 0.
    EXPECT_EQ(response.status, 0);
    // A loose bound for slow machines, yet well below the 30 second delay: the exchange ended
    // through its own timeout of 0.5 seconds and not through the server's answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(HttpTest, AbortEndsTheExchangeAtAnyTime) {
    server->SetDelay("/slow", 30);
    ScriptedRoute never;
    never.neverAnswer = true;
    server->SetRoute("/never", never);

    // Right after the start, before the worker has taken it.
    auto early = HttpExchange::Start(Get(Url("/slow")));
    early->Abort();
    // While the server holds the answer.
    auto waiting = HttpExchange::Start(Get(Url("/never")));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until the server has recorded the request, so that the abort meets an exchange which
    // is waiting for its answer and not one still connecting.
    while (server->RequestCount("/never") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The route gives no answer, so being done here would mean the exchange had failed by itself.
    EXPECT_FALSE(waiting->IsDone());
    waiting->Abort();
    waiting->Abort();  // repeated aborts are harmless

    for (auto* exchange : {early.get(), waiting.get()}) {
        // Abort only asks for the end; the response may be read once the exchange reports that it
        // is done.
        ASSERT_TRUE(WaitDone(*exchange));
        EXPECT_EQ(exchange->Response().errorKind, HttpError::Aborted);
        EXPECT_EQ(exchange->Response().error, "aborted");
    }
    // A finished exchange ignores Abort.
    HttpRequest quick = Get(Url("/hello.txt"));
    auto done = HttpExchange::Start(quick);
    ASSERT_TRUE(WaitDone(*done));
    done->Abort();
    // The late abort must not replace a result the caller may already have read.
    EXPECT_EQ(done->Response().status, 200);
    EXPECT_TRUE(done->Response().TransportOk());
}

TEST_F(HttpTest, BodyCapFailsLargerAnswers) {
    ScriptedRoute chunked;
    // A chunked answer carries no Content-Length, so the client learns its size only as the bytes
    // arrive.
    chunked.chunked = true;
    chunked.body = std::string(50000, 'c');
    chunked.contentType = "application/binary";
    server->SetRoute("/chunked", chunked);
    // The cap is inclusive: 50000 bytes pass a cap of 50000. A cap of 0 switches the limit off and
    // does not mean that the body must be empty.
    struct Case {
        const char* path;
        std::uint64_t cap;
        bool fits;
    } cases[] = {
        {"/big.bin", 1000, false},      // declared length over the cap
        {"/big.bin", 100000, true},     // exactly the cap
        {"/chunked", 1000, false},      // no declared length: counted while reading
        {"/chunked", 0, true},          // no cap
        {"/chunked", 50000, true},
    };
    for (const auto& c : cases) {
        HttpRequest request = Get(Url(c.path));
        request.maxBodyBytes = c.cap;
        HttpResponse response = Exchange(request);
        std::string label = std::string(c.path) + " cap " + std::to_string(c.cap);
        if (c.fits) {
            EXPECT_TRUE(response.TransportOk()) << label << ": " << response.error;
            EXPECT_EQ(response.status, 200) << label;
        } else {
            EXPECT_EQ(response.errorKind, HttpError::TooLarge) << label << ": " << response.error;
            EXPECT_NE(response.error.find("cap"), std::string::npos) << label;
            // What was received before the failure may still be in the body, but it stays within
            // the cap.
            EXPECT_LE(response.body.size(), c.cap) << label;
        }
    }
}

// The refusal has to come during the TLS handshake, before the request is sent. That is why,
// besides the error, the server's own count must stay at 0.
TEST_F(HttpTest, CertificatesOutsideTheTrustAnchorsAreRefused) {
    struct Case {
        const char* name;
        ContentServer* target;
    } cases[] = {
        {"unknown CA", untrustedServer.get()},
        {"other host name", wrongHostServer.get()},
    };
    for (const auto& c : cases) {
        // Each target is cleared itself, since both keep their records from test to test.
        c.target->ClearRecords();
        HttpResponse response = Exchange(Get(c.target->Url("/hello.txt")));
        EXPECT_EQ(response.errorKind, HttpError::Tls) << c.name << ": " << response.error;
        EXPECT_NE(response.error.find("TLS"), std::string::npos) << c.name << ": " << response.error;
        EXPECT_EQ(response.status, 0) << c.name;
        EXPECT_TRUE(response.body.empty()) << c.name;
        EXPECT_EQ(c.target->RequestCount("/hello.txt"), 0) << c.name;
    }
}

TEST_F(HttpTest, WithoutOurAnchorTheTestCaIsNotTrusted) {
    // A call replaces the whole list of extra anchors, so an empty list removes the CA that the
    // suite set up. It takes effect on the next exchange, even though earlier ones reached this
    // server.
    ASSERT_TRUE(engine::Http::SetExtraTrustAnchors({}));
    HttpResponse refused = Exchange(Get(Url("/hello.txt")));
    EXPECT_EQ(refused.errorKind, HttpError::Tls) << refused.error;
    // The anchor as PEM text works as well as its file.
    ASSERT_TRUE(engine::Http::SetExtraTrustAnchors({ReadFile(certs.caCert)}));
    EXPECT_EQ(Exchange(Get(Url("/hello.txt"))).status, 200);
    std::string error;
    // A file that is not there makes the call fail and fills in the error text. The text is
    // optional, as the next call shows with a block that has PEM markers but no certificate
    // inside.
    EXPECT_FALSE(engine::Http::SetExtraTrustAnchors({(folder / "no-such.pem").string()}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(engine::Http::SetExtraTrustAnchors({"-----BEGIN CERTIFICATE-----\ngarbage\n-----END CERTIFICATE-----\n"}));
    // The anchors are process-wide and TearDown does not reset them, so the tests that follow in
    // this process depend on this line.
    ASSERT_TRUE(engine::Http::SetExtraTrustAnchors({certs.caCert.string()}));
    EXPECT_EQ(Exchange(Get(Url("/hello.txt"))).status, 200);
}

TEST_F(HttpTest, CertificateCheckSeesTheLeafAndCanRefuseIt) {
    // A connection made before the check was installed must not carry later exchanges past it.
    ASSERT_EQ(Exchange(Get(Url("/hello.txt"))).status, 200);

    std::vector<engine::CertificateInfo> seen;
    // The client calls the check during its own work, possibly on another thread, so the list is
    // read and written under this lock.
    std::mutex seenMutex;
    engine::Http::SetCertificateCheck([&](const engine::CertificateInfo& info) {
        std::lock_guard lock(seenMutex);
        seen.push_back(info);
        // Refuses every certificate, although this chain has already been verified.
        return false;
    });
    server->ClearRecords();
    HttpResponse refused = Exchange(Get(Url("/hello.txt")));
    EXPECT_EQ(refused.errorKind, HttpError::Tls) << refused.error;
    EXPECT_NE(refused.error.find("certificate check"), std::string::npos) << refused.error;
    // The check ran before the request went out, so the server saw none.
    EXPECT_EQ(server->RequestCount("/hello.txt"), 0);
    {
        std::lock_guard lock(seenMutex);
        // The lines below index the first entry.
        ASSERT_FALSE(seen.empty());
        EXPECT_NE(seen[0].subject.find("CN=localhost"), std::string::npos) << seen[0].subject;
        EXPECT_NE(seen[0].issuer.find("CN=Vorny Gruvel test CA"), std::string::npos) << seen[0].issuer;
        // 32 bytes of SHA-256 as two hex digits each, without separators.
        EXPECT_EQ(seen[0].sha256Fingerprint.size(), 64u);
        // The PEM text matches the certificate file byte for byte, so the two can be compared as
        // plain strings.
        EXPECT_EQ(seen[0].pem, ReadFile(certs.serverCert));
    }

    // The check runs after chain verification: an untrusted chain never reaches it.
    {
        std::lock_guard lock(seenMutex);
        seen.clear();
    }
    EXPECT_EQ(Exchange(Get(untrustedServer->Url("/hello.txt"))).errorKind, HttpError::Tls);
    {
        std::lock_guard lock(seenMutex);
        EXPECT_TRUE(seen.empty());
    }

    engine::Http::SetCertificateCheck([](const engine::CertificateInfo& info) {
        return info.subject.find("CN=localhost") != std::string::npos;
    });
    EXPECT_EQ(Exchange(Get(Url("/hello.txt"))).status, 200);
    // An exception from the check counts as a refusal; it neither lets the connection through nor
    // escapes into the client.
    engine::Http::SetCertificateCheck([](const engine::CertificateInfo&) -> bool { throw std::runtime_error("bad hook"); });
    EXPECT_EQ(Exchange(Get(Url("/hello.txt"))).errorKind, HttpError::Tls);
}

TEST_F(HttpTest, ManyConcurrentExchangesAllComplete) {
    // One path in five answers late, so exchanges finish in another order than they were started
    // and a mixed-up response would show.
    server->SetDelay("/sub/inner.txt", 0.2);
    const char* paths[] = {"/hello.txt", "/alphabet.bin", "/data.json", "/sub/inner.txt", "/missing.txt"};
    // Same order as the paths above; exchange i uses entry i % 5 of both arrays, so the two must
    // be changed together.
    const char* bodies[] = {"Hello, world!\n", "abcdefghijklmnopqrstuvwxyz", R"({"answer":42})", "inner", "not found\n"};
    std::vector<std::shared_ptr<HttpExchange>> exchanges;
    for (int i = 0; i < 60; ++i) exchanges.push_back(HttpExchange::Start(Get(Url(paths[i % 5]))));
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        ASSERT_TRUE(WaitDone(*exchanges[i])) << "exchange " << i;
        const HttpResponse& response = exchanges[i]->Response();
        EXPECT_TRUE(response.TransportOk()) << i << ": " << response.error;
        // Entry 4 is the missing file, for instance exchanges 4, 9 and 14.
        EXPECT_EQ(response.status, i % 5 == 4 ? 404 : 200) << i;
        EXPECT_EQ(response.BodyText(), bodies[i % 5]) << i;
    }
}

// The first four paths hide dots or slashes behind percent codes:
// "/sub/..%2f..%2foutside/secret.txt" decodes to a path one level above the root. The next two go
// through the symbolic links made in the setup, and the last decodes to an absolute path.
TEST_F(HttpTest, TheServerNeverServesOutsideItsFolder) {
    const char* paths[] = {
        "/%2e%2e/outside/secret.txt",
        "/sub/%2e%2e/%2e%2e/outside/secret.txt",
        "/..%2foutside%2fsecret.txt",
        "/sub/..%2f..%2foutside/secret.txt",
        "/link-out/secret.txt",
        "/escape.txt",
        "/%2fetc%2fpasswd",
    };
    for (const char* path : paths) {
        HttpResponse response = Exchange(Get(Url(path)));
        // Refused or not found are both accepted; what counts is that no text from outside the
        // root comes back.
        EXPECT_TRUE(response.status == 403 || response.status == 404) << path << " -> " << response.status;
        EXPECT_EQ(response.BodyText().find("SECRET"), std::string::npos) << path;
        EXPECT_EQ(response.BodyText().find("root:"), std::string::npos) << path;
    }
}

TEST_F(HttpTest, FailuresBeforeAnyAnswer) {
    ContentServerConfig config;
    config.root = folder / "content";
    config.plainHttp = true;
    int closedPort = 0;
    {
        // This server exists just to find a port that was free a moment ago. It is destroyed at
        // the end of the block, so nothing listens there and the connection is refused.
        ContentServer closed(config);
        ASSERT_TRUE(closed.Start(0));
        closedPort = closed.Port();
    }
    struct Case {
        std::string url;
        HttpError kind;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/hello.txt", HttpError::Connect},
        {"ftp://127.0.0.1/hello.txt", HttpError::BadRequest},
        {"not a url", HttpError::BadRequest},
    };
    // The three addresses fail at different stages: the first reaches the network and is turned
    // away, while the other two are rejected for their scheme or their form.
    for (const auto& c : cases) {
        HttpResponse response = Exchange(Get(c.url));
        EXPECT_EQ(response.errorKind, c.kind) << c.url << ": " << response.error;
        EXPECT_FALSE(response.error.empty()) << c.url;
        EXPECT_EQ(response.status, 0) << c.url;
    }
    HttpRequest badHeader = Get(Url("/hello.txt"));
    // The line break would end this header and turn the rest of the value into a Host header of
    // its own, so the request is rejected.
    badHeader.headers = {{"X-Injected", "a\r\nHost: elsewhere"}};
    EXPECT_EQ(Exchange(badHeader).errorKind, HttpError::BadRequest);
}

TEST_F(HttpTest, ShutdownAbortsRunningExchangesAndTheClientStartsAgain) {
    ScriptedRoute never;
    never.neverAnswer = true;
    server->SetRoute("/never", never);
    // Held open by the server, so that Shutdown finds an exchange in the middle of its work.
    auto held = HttpExchange::Start(Get(Url("/never")));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server->RequestCount("/never") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    engine::Http::Shutdown();
    // Checked without waiting: Shutdown has to have ended the running exchanges by the time it
    // returns, or a caller could still be waiting for one.
    ASSERT_TRUE(held->IsDone());
    EXPECT_EQ(held->Response().errorKind, HttpError::Aborted);
    // No call is needed to start the client again; the next exchange does it.
    EXPECT_EQ(Exchange(Get(Url("/hello.txt"))).status, 200);
}

// The steps build on each other: submit announces length and MD5 and answers with two addresses,
// the bytes go to the first, and the answer to that upload is posted to the second. The replay can
// then be fetched by its id.
TEST_F(HttpTest, ReplayServiceRoundTrip) {
    std::string replay;
    // 31 is odd, so the pattern runs through all 256 byte values, zero included, before it
    // repeats; text handling on the way would damage it.
    for (int i = 0; i < 5000; ++i) replay += static_cast<char>((i * 31) & 0xff);
    std::string md5 = UrlSafeMd5(replay);

    HttpResponse submit = Exchange(Get(Url("/replay/submit?user=u1&length=" + std::to_string(replay.size()) + "&md5=" + md5)));
    ASSERT_EQ(submit.status, 200) << submit.BodyText();
    auto init = nlohmann::json::parse(submit.BodyText());
    ASSERT_TRUE(init["upload"].is_string());
    ASSERT_TRUE(init["onUploaded"].is_string());

    // A wrong content type or altered bytes are refused and store nothing.
    HttpRequest wrongType;
    wrongType.method = "POST";
    wrongType.url = init["upload"];
    wrongType.SetBody(replay);
    wrongType.headers = {{"Content-Type", "text/plain"}};
    EXPECT_EQ(Exchange(wrongType).status, 415);
    // Copied with address and body, so the two refused requests differ from the good one in one
    // point each.
    HttpRequest altered = wrongType;
    altered.headers = {{"Content-Type", "application/binary"}};
    // Flips one bit and keeps the length, so only the comparison with the announced MD5 can notice
    // it.
    altered.body[10] ^= 1;
    HttpResponse alteredResponse = Exchange(altered);
    EXPECT_EQ(alteredResponse.status, 400);
    EXPECT_TRUE(nlohmann::json::parse(alteredResponse.BodyText())["error"].is_string());

    // Copied from wrongType, whose bytes were not altered. The same upload address still works
    // after two refused attempts.
    HttpRequest upload = wrongType;
    upload.headers = {{"Content-Type", "application/binary"}};
    HttpResponse uploaded = Exchange(upload);
    ASSERT_EQ(uploaded.status, 200) << uploaded.BodyText();

    HttpRequest confirm;
    confirm.method = "POST";
    confirm.url = init["onUploaded"];
    // The upload's answer is passed on unchanged, with its content type.
    confirm.body = uploaded.body;
    confirm.headers = {{"Content-Type", uploaded.Header("Content-Type")}};
    HttpResponse confirmed = Exchange(confirm);
    ASSERT_EQ(confirmed.status, 200) << confirmed.BodyText();
    auto answer = nlohmann::json::parse(confirmed.BodyText());
    std::string id = nlohmann::json::parse(uploaded.BodyText())["id"];
    EXPECT_EQ(answer["url"], "vornygruvel://replay/" + id);
    EXPECT_EQ(answer["link"], answer["url"]);
    EXPECT_TRUE(answer["subject"].is_string());
    // The placeholder must arrive as it is, not filled in by the server.
    EXPECT_NE(answer["body"].get<std::string>().find("{0}"), std::string::npos);

    HttpRequest header = Get(Url("/replay/" + id));
    // Bytes 0 to 63 inclusive are 64 bytes, hence the substr length below.
    header.range = HttpRequest::ByteRange{0, 63};
    HttpResponse head = Exchange(header);
    EXPECT_EQ(head.status, 206);
    EXPECT_EQ(head.BodyText(), replay.substr(0, 64));
    HttpResponse whole = Exchange(Get(Url("/replay/" + id)));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.BodyText(), replay);

    // A length of 0 is a bad request, while one above the configured limit is answered with 413 on
    // the announcement alone, before any bytes are sent. An id of the right shape that was not
    // stored gives 404.
    struct Bad {
        std::string target;
        int status;
    } bads[] = {
        {"/replay/submit?length=0&md5=" + md5, 400},
        {"/replay/submit?length=999999999&md5=" + md5, 413},
        {"/replay/submit?length=10&md5=short", 400},
        {"/replay/0123456789abcdef0123456789abcdef", 404},
    };
    for (const auto& bad : bads) EXPECT_EQ(Exchange(Get(Url(bad.target))).status, bad.status) << bad.target;
    HttpRequest unknownConfirm = confirm;
    // An id that is really a path is answered like an unknown one.
    unknownConfirm.SetBody(R"({"id":"../../etc/passwd"})");
    EXPECT_EQ(Exchange(unknownConfirm).status, 404);
}

}  // namespace
