// One HTTP exchange completed on the main thread, against the content servers on loopback.
#include "core/TavrelHttp.h"

#include "CoreTestSupport.h"

#include "engine/device/Device.h"
#include "engine/time/Time.h"

#include <gtest/gtest.h>

namespace {

using contentserver::ScriptedRoute;
using coretest::Servers;
using vg::TavrelHttp;
using Status = TavrelHttp::WebExceptionStatus;
using Bytes = std::vector<uint8_t>;

// The servers are held by reference and not owned here, so routes, records and hooks set through
// net are not tied to the life of one test. Each test gets its own RootWorld, whose steps deliver
// the finished exchanges on the main thread.
struct TavrelHttpTest : ::testing::Test {
    coretest::RootWorld root;
    Servers& net = Servers::Get();

    // Runs even after a fatal ASSERT has left a test early, which makes it the place for undoing
    // shared state. The time-out test sets the static timeScale to 0 and relies on this line to
    // start game time again.
    void TearDown() override {
        engine::Time::timeScale = 1;
        net.main->ClearHooks();
    }

    // Starts the exchange, sets the callback right after, and steps until it was called.
    std::shared_ptr<TavrelHttp> Run(std::shared_ptr<TavrelHttp> http, int* calls = nullptr) {
        // Counts into the caller's variable when one is given, else into the local one. The
        // callback captures whichever it is by reference.
        int local = 0;
        int& count = calls ? *calls : local;
        http->onResponse = [&count](TavrelHttp&) { ++count; };
        // The worker may have finished already, as it has after the sleep in the
        // refused-connection test. A count of zero here shows that completion waits for a step of
        // the world instead of firing as soon as the callback is set.
        EXPECT_EQ(count, 0) << "never inside the call";
        EXPECT_TRUE(root.StepUntil([&] { return count > 0; })) << http->request.url;
        // The first call ends StepUntil, so a second one could only show up in further steps.
        root.Settle(5);
        EXPECT_EQ(count, 1) << "exactly once";
        // The callback refers to a counter on this stack frame, while the returned exchange lives
        // on in the caller. Leaving it set would keep a dangling reference.
        http->onResponse = nullptr;
        return http;
    }
    std::shared_ptr<TavrelHttp> Get(const std::string& url) { return Run(TavrelHttp::Request("GET", url)); }
};

TEST_F(TavrelHttpTest, SendsItsHeadersAndSortsTextFromBytes) {
    // The header loop further down reads all recorded requests, so those of earlier tests have to
    // go first.
    net.main->ClearRecords();
    // The content type decides where a body ends up, whether or not it arrives in chunks:
    // "Text/HTML; Charset=UTF-8" fills text despite its case and parameter,
    // "application/octet-stream" fills bytes. An empty body fills neither. The binary body is
    // built with an explicit length of 4, because its first byte is zero and would end a C string
    // at once.
    struct Case {
        const char* path;
        const char* contentType;
        std::string body;
        bool chunked;
        bool expectText;
        bool expectBytes;
    } cases[] = {
        {"/t/plain", "text/plain", "plain text", false, true, false},
        {"/t/json", "application/json", "{\"a\":1}", false, true, false},
        {"/t/json-charset", "application/json; charset=utf-8", "{\"b\":2}", false, true, false},
        {"/t/upper", "Text/HTML; Charset=UTF-8", "<p>hi</p>", false, true, false},
        {"/t/binary", "application/octet-stream", std::string("\x00\x01\x02\xff", 4), false, false, true},
        {"/t/chunked", "application/binary", std::string(5000, '\x07'), true, false, true},
        {"/t/chunked-json", "application/json", "{\"chunked\":true}", true, true, false},
        {"/t/empty", "application/octet-stream", "", false, false, false},
    };
    for (const auto& c : cases) {
        ScriptedRoute route;
        route.contentType = c.contentType;
        route.body = c.body;
        route.chunked = c.chunked;
        net.main->SetRoute(c.path, route);
        auto http = Get(net.Url(c.path));
        EXPECT_EQ(http->errorMessage, std::nullopt) << c.path << ": " << http->errorMessage.value_or("");
        EXPECT_EQ(http->StatusCode(), 200) << c.path;
        EXPECT_EQ(http->text.has_value(), c.expectText) << c.path;
        EXPECT_EQ(http->bytes.has_value(), c.expectBytes) << c.path;
        if (http->text) {
            EXPECT_EQ(*http->text, c.body) << c.path;
        }
        if (http->bytes) {
            EXPECT_EQ(*http->bytes, Bytes(c.body.begin(), c.body.end())) << c.path;
        }
    }
    auto records = net.main->Requests();
    // Without this the loop would pass on an empty list without having checked a header.
    ASSERT_FALSE(records.empty());
    for (const auto& r : records) {
        EXPECT_EQ(r.Header("User-Agent"), "VornyGruvel/1.0.0 (Android)") << "the product name without spaces";
        EXPECT_EQ(r.Header("Accept-Language"), engine::Device::SystemLanguage());
    }
    // While this static hook is set its result replaces the device language in the header. Get
    // creates and completes the exchange before the hook is cleared again, so it is in force for
    // the whole request.
    TavrelHttp::language = [] { return std::string("cs"); };
    net.main->ClearRecords();
    Get(net.Url("/t/plain"));
    TavrelHttp::language = nullptr;
    EXPECT_EQ(net.main->Requests().at(0).Header("Accept-Language"), "cs");
}

// A 404, a 500 and a 304 all complete as ProtocolError. The response stays readable through
// response, with status, headers and body, but the body is not sorted into text or bytes as it is
// after a 200.
TEST_F(TavrelHttpTest, ErrorStatusesKeepTheirResponse) {
    net.main->SetStatus("/broken", 500, "server exploded");
    coretest::WriteFile(net.content / "etag.txt", "validated");
    auto first = Get(net.Url("/etag.txt"));
    ASSERT_EQ(first->StatusCode(), 200);
    // Sending the ETag of the first answer back in If-None-Match makes the server reply 304
    // without a body, since the file has not changed in between.
    engine::HttpRequest conditional;
    conditional.url = net.Url("/etag.txt");
    conditional.headers = {{"If-None-Match", first->ResponseHeader("ETag")}};

    // The initialisers run in order, so all three exchanges have completed before the loop looks
    // at the first.
    struct Case {
        std::shared_ptr<TavrelHttp> http;
        int status;
        std::string body;
    } cases[] = {
        {Get(net.Url("/missing.txt")), 404, "not found\n"},
        {Get(net.Url("/broken")), 500, "server exploded"},
        {Run(TavrelHttp::Request(conditional, std::nullopt)), 304, ""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.http->errorMessage) << c.status;
        EXPECT_EQ(c.http->webException, Status::ProtocolError) << c.status;
        // Fatal, because the lines below dereference the optional response.
        ASSERT_TRUE(c.http->response) << c.status;
        EXPECT_EQ(c.http->StatusCode(), c.status);
        EXPECT_EQ(c.http->response->BodyText(), c.body) << c.status;
        EXPECT_FALSE(c.http->ResponseHeader("Date").empty()) << c.status;
        EXPECT_FALSE(c.http->text || c.http->bytes) << c.status;
    }
}

TEST_F(TavrelHttpTest, AShortBodyAndAnOversizedBodyFail) {
    // The header promises 1000 bytes and the server sends 100, so the connection ends 900 bytes
    // early. The content type would otherwise put the body into bytes; that it stays unset shows
    // that the partial content is not handed out.
    ScriptedRoute shortRoute;
    shortRoute.contentType = "application/binary";
    shortRoute.body = std::string(100, 's');
    shortRoute.declaredLength = 1000;
    net.main->SetRoute("/short", shortRoute);
    auto cut = Get(net.Url("/short"));
    EXPECT_EQ(cut->errorMessage, "stream too short");
    EXPECT_FALSE(cut->bytes);

    coretest::WriteFile(net.content / "big.bin", std::string(5000, 'b'));
    engine::HttpRequest capped;
    capped.url = net.Url("/big.bin");
    // The file has 5000 bytes against a limit of 1000. The exchange then fails as a whole instead
    // of returning the first 1000 bytes.
    capped.maxBodyBytes = 1000;
    auto big = Run(TavrelHttp::Request(capped, std::nullopt));
    EXPECT_TRUE(big->errorMessage);
    EXPECT_EQ(big->webException, Status::MessageLengthLimitExceeded);
    EXPECT_FALSE(big->bytes);
}

TEST_F(TavrelHttpTest, TheTimeOutCountsUnscaledTimeAndRunsWhilePaused) {
    ScriptedRoute never;
    never.neverAnswer = true;
    net.main->SetRoute("/never", never);
    // Stops game time before the request starts while unscaled time runs on. If the time-out were
    // measured in game time, it would not expire here.
    engine::Time::timeScale = 0;
    const double start = engine::Time::unscaledTime;
    const double gameStart = engine::Time::time;
    int calls = 0;
    auto http = TavrelHttp::Request("GET", net.Url("/never"));
    // Run is not used because this test has to steer the clock itself between the start and the
    // completion.
    http->onResponse = [&](TavrelHttp&) { ++calls; };
    root.world.RunUntil(start + 19.5);
    EXPECT_EQ(calls, 0) << "still waiting before 20 s";
    // Past 20 s the abort is issued; the clock then stands still while the worker winds down, so
    // the check does not depend on how quickly the machine answers.
    root.world.RunUntil(start + 20.05);
    root.world.Clock().SetFrameTime(0);
    ASSERT_TRUE(root.StepUntil([&] { return calls > 0; }));
    // Frames after the freeze add nothing, so the clock still stands where RunUntil left it. The
    // upper bound leaves room for one 1/60 s frame beyond 20.05, which is about 20.067.
    const double elapsed = engine::Time::unscaledTime - start;
    EXPECT_GE(elapsed, 20.0);
    EXPECT_LT(elapsed, 20.1);
    EXPECT_EQ(engine::Time::time, gameStart) << "game time stood still";
    EXPECT_EQ(http->webException, Status::Timeout);
    EXPECT_TRUE(http->errorMessage);
    root.Settle(5);
    EXPECT_EQ(calls, 1);
    // The frame time has to be back before the next RunUntil, since the clock makes no progress
    // toward its target with frames of length zero.
    root.world.Clock().SetFrameTime(1.0 / 60.0);

    // A shorter time-out of its own, from a description.
    int shortCalls = 0;
    auto quick = TavrelHttp::Request(nlohmann::json{{"uri", net.Url("/never")}, {"timeout", 2}});
    quick->onResponse = [&](TavrelHttp&) { ++shortCalls; };
    // timeScale is still 0, so the time-out of 2 s given in the description is also measured while
    // the game is paused. The checks at 1.9 and 2.05 bracket it.
    const double quickStart = engine::Time::unscaledTime;
    root.world.RunUntil(quickStart + 1.9);
    EXPECT_EQ(shortCalls, 0);
    root.world.RunUntil(quickStart + 2.05);
    root.world.Clock().SetFrameTime(0);
    ASSERT_TRUE(root.StepUntil([&] { return shortCalls > 0; }));
    root.world.Clock().SetFrameTime(1.0 / 60.0);
    EXPECT_EQ(quick->webException, Status::Timeout);
}

TEST_F(TavrelHttpTest, AbortAndRefusedConnectionsCompleteExactlyOnce) {
    net.main->SetDelay("/slow", 30);
    auto aborted = TavrelHttp::Request("GET", net.Url("/slow"));
    // Aborts before a callback exists. Run attaches one afterwards and still sees a single call,
    // because the completion is delivered in a later step.
    aborted->Abort();
    Run(aborted);
    EXPECT_EQ(aborted->webException, Status::RequestCanceled);
    EXPECT_TRUE(aborted->errorMessage);

    int closedPort = 0;
    {
        // Port 0 lets the system choose a free port. The server is destroyed at the end of this
        // scope, which leaves a port number with nothing listening on it, so that connecting is
        // refused.
        contentserver::ContentServerConfig config;
        config.root = net.content;
        config.plainHttp = true;
        contentserver::ContentServer closed(config);
        ASSERT_TRUE(closed.Start(0));
        closedPort = closed.Port();
    }
    int calls = 0;
    auto refused = TavrelHttp::Request("GET", "http://127.0.0.1:" + std::to_string(closedPort) + "/x");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the worker has long failed
    Run(refused, &calls);
    EXPECT_EQ(refused->webException, Status::ConnectFailure);
    EXPECT_EQ(calls, 1);
}

TEST_F(TavrelHttpTest, CertificatesAreCheckedAgainstTheTrustedSet) {
    // A 404 counts as success here: the file does not exist, but a status can only arrive once the
    // connection was accepted. A rejected certificate gives TrustFailure and no response at all.
    // Plain HTTP has no certificate to check.
    struct Case {
        const char* name;
        std::string url;
        bool accepted;
    } cases[] = {
        {"test CA, localhost", net.Url("/missing.txt"), true},
        {"unknown CA", net.untrusted->Url("/missing.txt"), false},
        {"other host name", net.wrongHost->Url("/missing.txt"), false},
        {"plain HTTP", net.plain->Url("/missing.txt"), true},
    };
    for (const auto& c : cases) {
        auto http = Get(c.url);
        if (c.accepted) {
            EXPECT_EQ(http->StatusCode(), 404) << c.name << ": " << http->errorMessage.value_or("");
        } else {
            EXPECT_EQ(http->webException, Status::TrustFailure) << c.name;
            EXPECT_EQ(http->response, std::nullopt) << c.name;
        }
    }
    // Without the trusted set the test CA means nothing.
    ASSERT_TRUE(vg::TavrelHttpCert::SetTrusted({}));
    EXPECT_EQ(Get(net.Url("/missing.txt"))->webException, Status::TrustFailure);
    // The trusted set is shared by all exchanges, so the test CA must be put back for the tests
    // that follow. The request after it confirms that it works again.
    ASSERT_TRUE(vg::TavrelHttpCert::SetTrusted({net.certs.caCert.string()}));
    EXPECT_EQ(Get(net.Url("/missing.txt"))->StatusCode(), 404);
}

TEST_F(TavrelHttpTest, DescriptionRequests) {
    net.main->ClearRecords();
    // Without a method of its own, a description with a body or content becomes POST and one
    // without becomes GET. An object body is sent as JSON, a string as text/plain and separate
    // content as application/binary, unless contentType is given. With an explicit GET both the
    // body and its content type are left out. A plain string instead of an object is taken as the
    // address.
    struct Case {
        const char* name;
        nlohmann::json description;
        std::optional<Bytes> content;
        const char* method;
        const char* contentType;
        std::string body;
    } cases[] = {
        {"object body", {{"uri", net.Url("/echo")}, {"body", {{"a", 1}}}}, std::nullopt, "POST", "application/json", "{\"a\":1}"},
        {"text body", {{"uri", net.Url("/echo")}, {"body", "hello"}}, std::nullopt, "POST", "text/plain", "hello"},
        {"own content type", {{"uri", net.Url("/echo")}, {"body", "x=1"}, {"contentType", "application/x-www-form-urlencoded"}},
         std::nullopt, "POST", "application/x-www-form-urlencoded", "x=1"},
        {"GET drops the body", {{"uri", net.Url("/echo")}, {"body", "dropped"}, {"method", "GET"}}, std::nullopt, "GET", "", ""},
        {"PUT", {{"uri", net.Url("/echo")}, {"body", "put"}, {"method", "PUT"}}, std::nullopt, "PUT", "text/plain", "put"},
        {"address with content", net.Url("/echo"), Bytes{'b', 'i', 'n'}, "POST", "application/binary", "bin"},
        {"address alone", net.Url("/echo"), std::nullopt, "GET", "", ""},
    };
    for (const auto& c : cases) {
        auto http = Run(TavrelHttp::Request(c.description, c.content));
        EXPECT_EQ(http->ResponseHeader("X-Echo-Method"), c.method) << c.name;
        EXPECT_EQ(http->ResponseHeader("X-Echo-Content-Type"), c.contentType) << c.name;
        // The echoed body may have been sorted into text or into bytes, so it is read from
        // whichever is set; with neither set it counts as empty.
        std::string got = http->text ? *http->text : http->bytes ? std::string(http->bytes->begin(), http->bytes->end()) : "";
        EXPECT_EQ(got, c.body) << c.name;
    }

    net.main->ClearRecords();
    // The numeric header value 5 is sent as the string "5". The range 2 to 5 becomes "bytes=2-5",
    // which in HTTP includes both ends and so asks for four bytes.
    Run(TavrelHttp::Request(nlohmann::json{{"uri", net.Url("/echo")},
                                           {"headers", {{"X-Token", "abc"}, {"X-Number", 5}}},
                                           {"referer", "https://example.invalid/page"},
                                           {"range", 2},
                                           {"rangeEnd", 5}}));
    auto record = net.main->Requests().at(0);
    EXPECT_EQ(record.Header("X-Token"), "abc");
    EXPECT_EQ(record.Header("X-Number"), "5");
    EXPECT_EQ(record.Header("Referer"), "https://example.invalid/page");
    EXPECT_EQ(record.Header("Range"), "bytes=2-5");

    // A number, an array and null are neither an address nor a description. Request itself throws,
    // so there is no exchange to step for them.
    for (const nlohmann::json& bad : {nlohmann::json(42), nlohmann::json::array({1}), nlohmann::json()})
        EXPECT_THROW(TavrelHttp::Request(bad), std::invalid_argument) << bad.dump();
}

TEST_F(TavrelHttpTest, RedirectsAreFollowedButNeverDownToPlainHttp) {
    coretest::WriteFile(net.content / "target.txt", "arrived");
    // The first redirect has a relative Location that stays on the same HTTPS server; the second
    // names a full address on the plain HTTP server.
    ScriptedRoute moved;
    moved.status = 302;
    moved.headers = {{"Location", "/target.txt"}};
    net.main->SetRoute("/moved", moved);
    ScriptedRoute downgrade;
    downgrade.status = 302;
    downgrade.headers = {{"Location", net.plain->Url("/target.txt")}};
    net.main->SetRoute("/downgrade", downgrade);

    auto followed = Get(net.Url("/moved"));
    EXPECT_EQ(followed->StatusCode(), 200);
    EXPECT_EQ(followed->text, "arrived");
    // effectiveUrl holds the address after the redirect, with the relative Location resolved
    // against the original one.
    EXPECT_EQ(followed->response->effectiveUrl, net.Url("/target.txt"));

    // The count checked below must cover only this request. A count of zero shows that the plain
    // server was not even contacted, not merely that its answer was dropped.
    net.plain->ClearRecords();
    auto refused = Get(net.Url("/downgrade"));
    EXPECT_TRUE(refused->errorMessage);
    EXPECT_FALSE(refused->text);
    EXPECT_EQ(net.plain->RequestCount("/target.txt"), 0);
}

TEST_F(TavrelHttpTest, AThrowingCallbackIsSwallowed) {
    // Run would replace the callback with its own, so the test steps by hand and waits for
    // Completed(). An exception leaving the callback would come out of StepUntil and fail the
    // test.
    auto bad = TavrelHttp::Request("GET", net.Url("/missing.txt"));
    bad->onResponse = [](TavrelHttp&) { throw std::runtime_error("callback failed"); };
    ASSERT_TRUE(root.StepUntil([&] { return bad->Completed(); }));
    EXPECT_EQ(Get(net.Url("/missing.txt"))->StatusCode(), 404) << "later exchanges still complete";
}

TEST(TavrelHttpDates, Rfc1123) {
    engine::DateTime time(2026, 12, 27, 13, 5, 9, 0, engine::DateTimeKind::Utc);
    EXPECT_EQ(TavrelHttp::DateString(time), "Sun, 27 Dec 2026 13:05:09 GMT");
    engine::DateTime parsed;
    ASSERT_TRUE(TavrelHttp::TryParseDate("Sun, 27 Dec 2026 13:05:09 GMT", parsed));
    EXPECT_EQ(parsed, time);
    EXPECT_EQ(parsed.Kind(), engine::DateTimeKind::Utc);
    // The weekday, the time and the closing GMT are all required, and the ISO form is not
    // accepted.
    for (const char* bad : {"", "27 Dec 2026", "Sun, 27 Dec 2026 13:05:09", "2026-12-27T13:05:09Z", "yesterday"})
        EXPECT_FALSE(TavrelHttp::TryParseDate(bad, parsed)) << bad;
    // Case, surrounding spaces and parameters after the semicolon do not matter, but the whole
    // type has to match: "application/jsonp" is refused although it begins with
    // "application/json".
    EXPECT_TRUE(TavrelHttp::IsTextContentType("TEXT/plain"));
    EXPECT_TRUE(TavrelHttp::IsTextContentType(" application/json ; charset=utf-8"));
    EXPECT_FALSE(TavrelHttp::IsTextContentType("application/jsonp"));
    EXPECT_FALSE(TavrelHttp::IsTextContentType("image/png"));
}

}  // namespace
