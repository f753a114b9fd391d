// The reachability ping against the content servers on loopback.
#include "core/TavrelConnectivity.h"

#include "CoreTestSupport.h"

#include "engine/device/Device.h"

#include <gtest/gtest.h>

namespace {

using contentserver::ScriptedRoute;

// The servers live as long as the process and the two settings are static, so each test borrows
// them and puts them back; only the world is new per test.
struct Ping : ::testing::Test {
    coretest::RootWorld root;
    coretest::Servers& net = coretest::Servers::Get();
    std::string savedStorage, savedToken;

    void SetUp() override {
        savedStorage = vg::TavrelConnectivity::ConfigurationStorage();
        savedToken = vg::TavrelConnectivity::ReachabilityToken();
        // The accessors return references, so assigning to the call changes the setting itself.
        vg::TavrelConnectivity::ConfigurationStorage() = net.Url("/config/");
        vg::TavrelConnectivity::ReachabilityToken() = "gruvel-ok";
    }
    void TearDown() override {
        net.main->ClearHooks();
        vg::TavrelConnectivity::ConfigurationStorage() = savedStorage;
        vg::TavrelConnectivity::ReachabilityToken() = savedToken;
    }
    // The answer, or nothing when none came.
    std::optional<bool> RunPing() {
        // Empty means no answer yet, which keeps a time-out apart from an answer of false.
        std::optional<bool> answer;
        vg::TavrelConnectivity::PingTest([&](bool ok) { answer = ok; });
        EXPECT_FALSE(answer) << "never inside the call";
        root.StepUntil([&] { return answer.has_value(); });
        return answer;
    }
};

}  // namespace

TEST_F(Ping, OnlyTheExactTokenCounts) {
    struct Case {
        int status;
        std::string body;
        bool ok;
    } cases[] = {
        {200, "gruvel-ok", true},
        {200, "gruvel-ok\n", false},
        {200, "<html><body>Please log in to the hotel Wi-Fi</body></html>", false},
        {404, "gruvel-ok", false},
        {503, "", false},
    };
    for (const auto& c : cases) {
        ScriptedRoute route;
        route.status = c.status;
        route.body = c.body;
        net.main->SetRoute("/config/common/Test.json", route);
        EXPECT_EQ(RunPing(), std::optional<bool>(c.ok)) << c.status << " \"" << c.body << "\"";
    }
    // One request per case: neither the 404 nor the 503 is tried again.
    EXPECT_EQ(net.main->RequestCount("/config/common/Test.json"), 5);
}

TEST_F(Ping, NoServerOrNoAddressIsUnreachable) {
    // Nothing is expected to listen on port 1, so the connection is refused.
    vg::TavrelConnectivity::ConfigurationStorage() = "https://127.0.0.1:1/";
    EXPECT_EQ(RunPing(), std::optional<bool>(false));
    // Without an address the answer is still false and, as RunPing checks, still arrives after the
    // call has returned.
    vg::TavrelConnectivity::ConfigurationStorage() = "";
    EXPECT_EQ(RunPing(), std::optional<bool>(false));
}

// Needs no world or server. The device flag is process-wide, and the test ends with it set to
// reachable.
TEST(Reachability, FollowsTheDevice) {
    engine::Device::SetInternetReachable(false);
    EXPECT_EQ(vg::TavrelConnectivity::Reachability(), vg::TavrelConnectivity::NetworkReachability::NotReachable);
    EXPECT_FALSE(vg::TavrelConnectivity::Reachable());
    engine::Device::SetInternetReachable(true);
    EXPECT_TRUE(vg::TavrelConnectivity::Reachable());
}
