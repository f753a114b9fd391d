/*
 * Checks the typed getters and the fetch schedule of CloudSettings on virtual time. A scripted
 * service delivers a document after a chosen latency, while RunFor calls Refresh before every
 * frame and so drives the cycle that Setup began. The wall clock is computed from the same virtual
 * time, which lets quarter hours pass in a short test. Results are read from the getters, the
 * count of onRefresh events and the expiry time.
 */
#include <gtest/gtest.h>

#include "core/Global.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/config/LocalRemoteConfig.h"
#include "services/CloudSettings.h"

using vg::CloudSettings;

namespace {

// A world with the app root, a scripted remote-config service and a wall clock that follows the
// virtual clock, so minutes of schedule pass in a test.
struct Remote : ::testing::Test {
    engine::testing::World world;
    std::shared_ptr<platform::LocalRemoteConfig> service;
    engine::DateTime start = engine::DateTime(2026, 12, 27, 12, 0, 0, 0, engine::DateTimeKind::Utc);
    int refreshes = 0;
    engine::Subscription refreshed;

    void SetUp() override {
        engine::WallClock::SetOverride([this] {
            return start + engine::TimeSpan::FromSeconds(engine::Time::unscaledTime);
        });
        world.Create("Global").AddComponent<vg::Global>();
        service = std::make_shared<platform::LocalRemoteConfig>();
        // The service must be in place before a test calls Setup, which starts the first cycle.
        platform::Services::Set<platform::RemoteConfig>(service);
        CloudSettings::Reset();
        refreshed = CloudSettings::onRefresh.Subscribe([this] { ++refreshes; });
    }
    void TearDown() override {
        // The subscription and the clock override both capture this fixture, so they are released
        // before it is destroyed.
        refreshed.Reset();
        CloudSettings::Reset();
        engine::WallClock::ClearOverride();
    }
    // The app root calls Refresh every frame.
    void RunFor(double seconds) {
        // The loop ends on the first frame at or after the target, so a run can last up to one
        // frame longer than asked. The tests leave a margin for that.
        double until = engine::Time::unscaledTime + seconds;
        while (engine::Time::unscaledTime < until) {
            CloudSettings::Refresh();
            world.Step();
        }
    }
};

}  // namespace

TEST_F(Remote, GettersGiveTheCallersDefaultUntilAValueIsActiveAndRejectValuesThatDoNotConvert) {
    EXPECT_EQ(CloudSettings::GetInt("collected-coin-value", 5), 5);
    service->SetDefaults({{"revives", "3"}});
    EXPECT_EQ(CloudSettings::GetInt("revives", 1), 3) << "a default registered in the service counts";

    // The document spells its keys with underscores, while callers ask with hyphens:
    // "collected-coin-value" finds "collected_coin_value". The values are all texts, so each
    // getter has to convert.
    service->script.document = nlohmann::json{{"collected_coin_value", "7"}, {"not_int", "seven"},
                                              {"too_big", "3000000000"}, {"huge_float", "1e40"},
                                              {"nan_float", "nan"}, {"flag", "Yes"}, {"odd_flag", "maybe"},
                                              {"price", "2.5"}};
    service->script.latencySeconds = 0.3;
    CloudSettings::Setup();
    // Long enough for one whole cycle, which takes about twenty seconds.
    RunFor(25);
    // 3000000000 is above the largest 32-bit int, 2147483647, and 1e40 is above the float range of
    // about 3.4e38, so both give the default. "nan" would parse as a float but is refused too.
    // "maybe" is asked for with a default of true, so reading it as false would show.
    struct Case {
        const char* key;
        std::function<bool()> check;
    } cases[] = {
        {"collected-coin-value", [] { return CloudSettings::GetInt("collected-coin-value", 5) == 7; }},
        {"not-int", [] { return CloudSettings::GetInt("not-int", 4) == 4; }},
        {"too-big", [] { return CloudSettings::GetInt("too-big", 4) == 4; }},
        {"huge-float", [] { return CloudSettings::GetFloat("huge-float", 1.5f) == 1.5f; }},
        {"nan-float", [] { return CloudSettings::GetFloat("nan-float", 1.5f) == 1.5f; }},
        {"price", [] { return CloudSettings::GetFloat("price", 0) == 2.5f; }},
        {"flag", [] { return CloudSettings::GetBoolean("flag", false); }},
        {"odd-flag", [] { return CloudSettings::GetBoolean("odd-flag", true); }},
        {"missing", [] { return CloudSettings::GetString("missing", "x") == "x"; }},
    };
    for (auto& c : cases) EXPECT_TRUE(c.check()) << c.key;
}

TEST_F(Remote, ACycleActivatesAndRaisesOnRefreshAboutTwentySecondsAfterItStarts) {
    service->script.document = nlohmann::json{{"messages", "spring"}};
    service->script.latencySeconds = 2.0;
    CloudSettings::Setup();
    // The answer is there after 2 seconds, yet it must not become active before the cycle ends.
    RunFor(19.5);
    EXPECT_EQ(refreshes, 0) << "never earlier";
    RunFor(1.0);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(CloudSettings::GetString("messages", "default"), "spring");
    EXPECT_EQ(CloudSettings::RetryDelay(), 1);
    // The fifteen minutes count from the start of the cycle, not from the activation some twenty
    // seconds later.
    EXPECT_EQ(*CloudSettings::Expiry(), start + engine::TimeSpan::FromMinutes(15));
    RunFor(1.0);
    EXPECT_FALSE(CloudSettings::InstanceId.empty());
    RunFor(60);
    EXPECT_EQ(refreshes, 1) << "no second cycle before the fifteen minutes";
}

TEST_F(Remote, SlowOrFailedFetchesRetryAfterOneThreeNineThenFifteenMinutes) {
    service->script.document = nlohmann::json{{"messages", "spring"}};
    service->script.latencySeconds = 12;  // longer than the ten seconds a cycle waits
    CloudSettings::Setup();
    std::vector<int> delays;
    for (int attempt = 0; attempt < 5; ++attempt) {
        engine::DateTime began = engine::WallClock::UtcNow();
        // Half a second past the ten-second wait, so the failure has been handled and the new
        // expiry is set.
        RunFor(10.5);
        auto wait = *CloudSettings::Expiry() - began;
        // Rounding to whole minutes drops the seconds that the wait and the frames add.
        delays.push_back(static_cast<int>(std::lround(wait.TotalMinutes())));
        // Runs just past the expiry, so the next pass of the loop begins with a fresh cycle.
        RunFor((*CloudSettings::Expiry() - engine::WallClock::UtcNow()).TotalSeconds() + 0.1);
    }
    // Each delay is three times the last, 1, 3 and 9; the next would be 27 and is held at 15.
    EXPECT_EQ(delays, (std::vector<int>{1, 3, 9, 15, 15}));
    // The document does arrive after 12 seconds, but too late for its cycle, so it is never
    // activated.
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(CloudSettings::GetString("messages", "default"), "default");
}
