/*
 * Drives the remote configuration service through fetch, activation, time-outs, caching and a
 * restart, checking both the text of a value and the source it came from. A fetch only brings a
 * document in; its values take effect after a later Activate, and both calls return tasks that
 * finish while frames run. Tests with scripted or packaged answers wait in unscaled time through
 * Await, while a fetch from the HTTP server waits in wall time through AwaitReal. A PlatformWorld
 * comes before the service is used, because it sets the data folder and the settings overrides.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ContentServer.h"
#include "PlatformWorld.h"
#include "engine/io/Files.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/config/LocalRemoteConfig.h"

using namespace platform;

namespace {

// The cast to a reference throws std::bad_cast if the registry holds another implementation, so a
// test stops there instead of running against the wrong service.
LocalRemoteConfig& Config() { return dynamic_cast<LocalRemoteConfig&>(Services::Get<RemoteConfig>()); }

// True means only that the task ended, and a faulted task counts as ended. Callers therefore check
// IsCompleted or IsFaulted afterwards.
template <class T>
bool AwaitReal(tests::PlatformWorld& w, const std::shared_ptr<Task<T>>& task) {
    return w.RunUntilReal([&] { return task->IsDone(); });
}

// The limit is in unscaled time, and the default of 30 leaves room for the 10 second fetch
// time-out tested below.
template <class T>
bool Await(tests::PlatformWorld& w, const std::shared_ptr<Task<T>>& task, double seconds = 30) {
    return w.RunUntil([&] { return task->IsDone(); }, seconds);
}

}  // namespace

TEST(RemoteConfig, ValuesKeepTheirSourceThroughFetchAndActivate) {
    tests::PlatformWorld w;  // the packaged development document
    auto& config = Config();
    config.SetDefaults({{"revives", "1"}, {"only-default", "7"}});
    struct Row {
        const char* key;
        ConfigSource source;
        std::string text;
    };
    // Stage and key go into each failure message because the same rows are checked at several
    // stages.
    auto check = [&](const char* stage, std::initializer_list<Row> rows) {
        for (const auto& r : rows) {
            auto v = config.GetValue(r.key);
            EXPECT_EQ(v.source, r.source) << stage << ": " << r.key;
            EXPECT_EQ(v.text, r.text) << stage << ": " << r.key;
        }
    };
    // "missing" has neither a default nor a remote entry, so it is answered with the Static source
    // instead of an error.
    check("before fetch", {{"revives", ConfigSource::Default, "1"}, {"missing", ConfigSource::Static, ""}});

    // The argument is the oldest acceptable cached answer in seconds, so 0 asks for a fresh fetch.
    // The status must be Pending at once, before a frame has run.
    auto fetch = config.Fetch(0);
    EXPECT_EQ(config.FetchStatus(), LastFetchStatus::Pending);
    ASSERT_TRUE(Await(w, fetch));
    ASSERT_TRUE(fetch->IsCompleted()) << fetch->Error();
    // The fetched document already holds "2" for "revives", but readers keep seeing the default
    // until activation.
    check("fetched, not active", {{"revives", ConfigSource::Default, "1"}});

    auto activate = config.Activate();
    EXPECT_FALSE(activate->IsDone()) << "activation finishes later";
    ASSERT_TRUE(Await(w, activate));
    EXPECT_TRUE(activate->Result());
    // Remote values replace defaults key by key: "revives" goes from "1" to "2", while
    // "only-default" is not in the document and keeps "7".
    check("active", {{"revives", ConfigSource::Remote, "2"},
                     {"only-default", ConfigSource::Default, "7"},
                     {"missing", ConfigSource::Static, ""}});
    EXPECT_EQ(config.GetValue("revives").LongValue(), 2);
    EXPECT_TRUE(config.GetValue("ads-rewarded-enabled").BooleanValue());
    EXPECT_DOUBLE_EQ(config.GetValue("headstart-price").DoubleValue(), 1500.5);
    EXPECT_EQ(config.GetValue("missing").LongValue(), 0);
    EXPECT_FALSE(config.GetValue("missing").BooleanValue());

    // The result tells whether new values came into force. With nothing fetched since the last
    // activation the task still ends normally, with false.
    auto again = config.Activate();
    ASSERT_TRUE(Await(w, again));
    EXPECT_FALSE(again->Result()) << "nothing new fetched";
}

// A 12 second answer against a 10 second limit must fail at 10, not at 12. The injected fault is
// reported when its own latency of 0.5 has passed, well inside the limit.
TEST(RemoteConfig, SlowFetchTimesOutAndFaultsFail) {
    struct Case {
        const char* name;
        double latency;
        std::string fault;
        double failsAfter;
        std::string error;
    } cases[] = {
        {"slower than the time-out", 12, "", 10, "the fetch timed out"},
        {"injected fault", 0.5, "server error", 0.5, "server error"},
    };
    for (const auto& c : cases) {
        tests::PlatformWorld w(nlohmann::json{{"remoteConfig", {{"fetchTimeoutSeconds", 10.0}}}});
        auto& config = Config();
        config.script.latencySeconds = c.latency;
        config.script.fault = c.fault;
        double start = engine::Time::unscaledTime;
        auto fetch = config.Fetch(0);
        ASSERT_TRUE(Await(w, fetch)) << c.name;
        EXPECT_TRUE(fetch->IsFaulted()) << c.name;
        EXPECT_EQ(fetch->Error(), c.error) << c.name;
        // Await looks at the task only between frames, so the measured time can run slightly past
        // the exact moment.
        EXPECT_NEAR(engine::Time::unscaledTime - start, c.failsAfter, 0.1) << c.name;
        EXPECT_EQ(config.FetchStatus(), LastFetchStatus::Failure) << c.name;
        // No defaults are set in this test, so Static shows that the failed fetch left no value
        // behind.
        EXPECT_EQ(config.GetValue("revives").source, ConfigSource::Static) << c.name;
    }
}

TEST(RemoteConfig, MinimumCacheAgeAnswersFromTheLastFetch) {
    tests::PlatformWorld w;
    engine::DateTime now = engine::DateTime::FromUnixSeconds(1'800'000'000);
    // The clock reads `now` by reference, so adding to it ages the last fetch at once, without
    // running frames.
    engine::WallClock::SetOverride([&] { return now; });
    auto& config = Config();
    ASSERT_TRUE(Await(w, config.Fetch(900)));
    EXPECT_EQ(config.RemoteFetches(), 1);
    now = now + engine::TimeSpan(0, 0, 10, 0);
    auto cached = config.Fetch(900);
    ASSERT_TRUE(Await(w, cached));
    EXPECT_TRUE(cached->IsCompleted());
    EXPECT_EQ(config.RemoteFetches(), 1) << "ten minutes is younger than fifteen";
    // Sixteen minutes, 960 seconds, have now passed since the real fetch, which is over 900. The
    // answer from the cache at ten minutes must not have renewed the age, or it would be only six
    // minutes here.
    now = now + engine::TimeSpan(0, 0, 6, 0);
    ASSERT_TRUE(Await(w, config.Fetch(900)));
    EXPECT_EQ(config.RemoteFetches(), 2);
    engine::WallClock::ClearOverride();
}

TEST(RemoteConfig, FetchesOverHttpAndKeepsActiveValuesAndInstallationAcrossStarts) {
    auto root = std::filesystem::path(engine::testing::MakeTempDir("vg-rc"));
    ASSERT_TRUE(engine::Files::WriteAllText((root / "rc.json").string(), R"({"entries": {"revives": "5", "messages": "a,b"}})"));
    contentserver::ContentServerConfig sc;
    sc.root = root;
    sc.plainHttp = true;
    contentserver::ContentServer server(sc);
    ASSERT_TRUE(server.Start());

    tests::PlatformWorld w(nlohmann::json{{"remoteConfig", {{"address", server.Url("/rc.json")}}}});
    std::string installation;
    {
        // Made directly and not through the registry, so that the end of this block acts as the
        // end of one run and `restarted` below as the next start on the same data folder.
        LocalRemoteConfig config;
        installation = config.InstallationId();
        EXPECT_EQ(installation.size(), 32u);
        auto fetch = config.Fetch(0);
        ASSERT_TRUE(AwaitReal(w, fetch));
        ASSERT_TRUE(fetch->IsCompleted()) << fetch->Error();
        ASSERT_TRUE(Await(w, config.Activate()));
        EXPECT_EQ(config.GetValue("revives").text, "5");
        EXPECT_EQ(server.RequestCount("/rc.json"), 1);

        server.SetStatus("/rc.json", 500, "oops");
        auto failed = config.Fetch(0);
        ASSERT_TRUE(AwaitReal(w, failed));
        EXPECT_TRUE(failed->IsFaulted());
        EXPECT_EQ(failed->Error(), "the server answered 500");
        EXPECT_EQ(config.GetValue("revives").text, "5") << "a failed fetch changes nothing";

        // Passing false accepts the token already held, so t1 and t2 match; passing true forces a
        // new one, so t3 differs.
        auto t1 = config.GetInstallationToken(false);
        ASSERT_TRUE(Await(w, t1));
        auto t2 = config.GetInstallationToken(false);
        auto t3 = config.GetInstallationToken(true);
        ASSERT_TRUE(Await(w, t3));
        EXPECT_EQ(t1->Result(), t2->Result());
        EXPECT_NE(t1->Result(), t3->Result());
    }
    // Neither Fetch nor Activate is called on this instance, so its identifier and Remote values
    // can only come from what the first one stored.
    LocalRemoteConfig restarted;
    EXPECT_EQ(restarted.InstallationId(), installation);
    EXPECT_EQ(restarted.GetValue("revives").source, ConfigSource::Remote);
    EXPECT_EQ(restarted.GetValue("messages").text, "a,b");
    server.Stop();
    std::filesystem::remove_all(root);
}
