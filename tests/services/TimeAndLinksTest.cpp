/*
 * Exercises the correction of a wrong device clock and the handling of links that open the app,
 * both of which keep static state. For the clock, the tests shift the wall clock, let a checker
 * component ask the loopback server, and read the difference from memory or from its file;
 * destroying the checker and adding another stands for a new launch. A link arrives as launch
 * address or activation event, stays pending, and reaches its registered handler when
 * DoDeepPendingDeeplinks is called. The fixtures clear the statics before and after a test so that
 * no difference, handler or link carries over.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../core/CoreTestSupport.h"
#include "engine/device/Device.h"
#include "engine/io/Files.h"
#include "engine/time/WallClock.h"
#include "platform/Settings.h"
#include "services/DeepLinks.h"
#include "services/TimeChecker.h"

using coretest::Servers;
using vg::DeepLinks;
using vg::TimeChecker;

namespace {

struct NetworkTime : ::testing::Test {
    Servers& net = Servers::Get();
    std::optional<coretest::RootWorld> root;
    double shiftSeconds = 0;  // how far the device clock runs ahead

    void SetUp() override {
        root.emplace();
        // A difference stored by an earlier test would be applied as soon as a checker starts, so
        // both the file and the cached value are cleared.
        engine::Files::Delete(TimeChecker::FilePath());
        TimeChecker::cachedDifference = {};
        net.main->SetRoute("/time", {200, {}, "ok", "text/plain"});
        platform::Settings::Override({{"timeChecker", {{"uri", net.Url("/time")}}}});
    }
    void TearDown() override {
        engine::WallClock::ClearOverride();
        platform::Settings::Reset();
        TimeChecker::cachedDifference = {};
    }
    void ShiftDeviceClock(double seconds) {
        engine::WallClock::ClearOverride();
        // The shift is added to the real clock on each reading, so time keeps running: 90 seconds
        // ahead means the current Unix milliseconds plus 90000. The lambda copies the value
        // because it outlives this call.
        engine::WallClock::SetOverride([seconds] {
            return engine::DateTime::FromUnixMilliseconds(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count() +
                static_cast<int64_t>(seconds * 1000));
        });
    }
    TimeChecker& StartChecker() {
        auto* checker = &root->root->Owner().AddComponent<TimeChecker>();
        return *checker;
    }
    void WaitForRequests(int n) {
        // The server counts a request before the client has dealt with the answer; the extra steps
        // afterwards give the checker time to apply and store the result.
        EXPECT_TRUE(root->StepUntil([&] { return net.main->RequestCount("/time") >= n; }));
        root->Settle(40);
    }
};

}  // namespace

TEST_F(NetworkTime, SmallDriftCountsAsNoneAndADayFastIsStoredAndAppliedNextLaunch) {
    ShiftDeviceClock(90);
    // Request counts are cleared for each launch, so waiting for one request cannot be satisfied
    // by an earlier one.
    net.main->ClearRecords();
    StartChecker();
    WaitForRequests(1);
    EXPECT_EQ(TimeChecker::GetDifference().ticks, 0) << "90 s is within the threshold";

    engine::SceneObject::DestroyImmediate(TimeChecker::instance());
    ShiftDeviceClock(86400);
    net.main->ClearRecords();
    StartChecker();
    WaitForRequests(1);
    // The difference is what must be added to the device clock, so a clock running a day fast
    // gives a negative value. The tolerance of 5 seconds covers the time the exchange takes.
    EXPECT_NEAR(TimeChecker::GetDifference().TotalSeconds(), -86400, 5);
    auto bytes = engine::Files::ReadAllBytes(TimeChecker::FilePath());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 8u);

    // The next launch, offline: the stored difference applies before any check succeeds.
    engine::SceneObject::DestroyImmediate(TimeChecker::instance());
    // With the cached value gone and the new address giving no answer, the day's difference below
    // can come only from the file. It is read without stepping the world, so loading must happen
    // while the component is being added.
    TimeChecker::cachedDifference = {};
    platform::Settings::Override({{"timeChecker", {{"uri", "https://127.0.0.1:1/time"}}}});
    StartChecker();
    EXPECT_NEAR(TimeChecker::GetDifference().TotalSeconds(), -86400, 5);
}

TEST_F(NetworkTime, AnAnswerWithoutAUsableDateChangesNothingUntilTheNextHour) {
    // Five hours is far beyond the threshold, so had a date been accepted the difference would be
    // about -18000 seconds and not zero.
    ShiftDeviceClock(3600 * 5);
    net.main->SetRoute("/time", {301, {{"Location", "/elsewhere"}}, "", "text/plain"});
    net.main->ClearRecords();
    auto& checker = StartChecker();
    WaitForRequests(1);
    EXPECT_EQ(TimeChecker::GetDifference().ticks, 0);
    EXPECT_FALSE(engine::Files::Exists(TimeChecker::FilePath()));
    const auto next = checker.expiry;
    root->Settle(30);
    EXPECT_EQ(net.main->RequestCount("/time"), 1) << "no second check within the hour";
    // Both times are on the shifted clock, so the shift cancels out and the remainder is close to
    // a full hour.
    EXPECT_GT((next - engine::WallClock::UtcNow()).TotalMinutes(), 55);

    // A short "time.dat" is reported and ignored.
    engine::SceneObject::DestroyImmediate(TimeChecker::instance());
    // Written while no checker exists, so the next one meets it at start-up; three bytes fall
    // short of the eight that a stored difference takes.
    engine::Files::WriteAllBytes(TimeChecker::FilePath(), std::vector<uint8_t>{1, 2, 3});
    StartChecker();
    EXPECT_EQ(TimeChecker::GetDifference().ticks, 0);
}

namespace {

// Collects the handler's calls as text lines, so a test can compare command, path and arguments in
// one go.
struct Links : ::testing::Test {
    std::vector<std::string> handled;
    void SetUp() override {
        DeepLinks::ResetForTests();
        engine::Device::launchUrl.clear();
    }
    void TearDown() override {
        DeepLinks::ResetForTests();
        engine::Device::launchUrl.clear();
    }
    void Register() {
        DeepLinks::deeplinkProtocol = "vornygruvel";
        DeepLinks::RegisterDeeplinkHandler("replay", [this](const std::string& path, const std::optional<DeepLinks::Arguments>& args) {
            std::string line = "replay " + path;
            // Absent arguments are told apart from present ones: "replay 9 a=1 b=2" against
            // "replay 9 (no arguments)".
            if (args) {
                for (const auto& [k, v] : *args) line += " " + k + "=" + v;
            } else {
                line += " (no arguments)";
            }
            handled.push_back(line);
        });
    }
};

}  // namespace

TEST_F(Links, TheLaunchLinkRunsOnceWhenTheGameSceneChecks) {
    // The scheme matches whatever its case, while the path AbC123 keeps its own. The link is taken
    // up before the handler exists and has to wait as pending.
    engine::Device::launchUrl = "VornyGruvel://replay/AbC123";
    DeepLinks::Start();
    DeepLinks::Start();  // the listener is installed once
    Register();
    DeepLinks::DoDeepPendingDeeplinks();
    EXPECT_EQ(handled, std::vector<std::string>{"replay AbC123 (no arguments)"});
    DeepLinks::ResumeApplication();  // back from the background without a new link
    DeepLinks::DoDeepPendingDeeplinks();
    EXPECT_EQ(handled.size(), 1u);
}

TEST_F(Links, ForeignSchemesUnknownCommandsAndOddQueriesAreHandledAsThePartsSay) {
    DeepLinks::Start();
    Register();
    // Query pieces are paired in turn, with "=", "&" and ";" all acting as separators. "a=1&b"
    // leaves three pieces, so the arguments are dropped as a whole while the path still runs.
    // Percent escapes are passed on undecoded.
    struct Case {
        const char* link;
        std::vector<std::string> expected;
    } cases[] = {
        {"https://example.com/replay/1", {}},
        {"vornygruvel://pack/pack.halloween2", {}},  // no handler registered at start-up
        {"vornygruvel://replay/9?a=1&b", {"replay 9 (no arguments)"}},
        {"vornygruvel://replay/9?a=1&b=2", {"replay 9 a=1 b=2"}},
        {"vornygruvel://replay/9?a;1;b;2", {"replay 9 a=1 b=2"}},
        {"vornygruvel://replay/%2E%2E%2Fsave", {"replay %2E%2E%2Fsave (no arguments)"}},
        {"vornygruvel://[bad", {}},
    };
    for (const auto& c : cases) {
        handled.clear();
        engine::Device::onDeepLinkActivated(c.link);
        DeepLinks::DoDeepPendingDeeplinks();
        EXPECT_EQ(handled, c.expected) << c.link;
        // A link is used up even when it was refused, so it cannot run at a later check.
        EXPECT_EQ(DeepLinks::GetURLUsedToOpenApp(false), "") << "consumed";
    }

    // Two links in one frame: only the later one.
    handled.clear();
    engine::Device::onDeepLinkActivated("vornygruvel://replay/first");
    engine::Device::onDeepLinkActivated("vornygruvel://replay/second");
    DeepLinks::DoDeepPendingDeeplinks();
    EXPECT_EQ(handled, std::vector<std::string>{"replay second (no arguments)"});
    EXPECT_FALSE(DeepLinks::RegisterDeeplinkHandler("replay", nullptr)) << "a command is registered once";
}
