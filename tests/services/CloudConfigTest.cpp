/*
 * Runs CloudConfig against the test web server, from a signed master file to the answers its
 * callers get. A test puts a file or route on the server, points the masterUri setting at it, and
 * steps the root world until the callback has fired. CloudConfig keeps static state and the
 * settings override is global, so both are reset between tests; a reset in the middle of a test
 * stands for a new launch. The version rules are also checked on their own, as a plain function
 * without a server.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../core/CoreTestSupport.h"
#include "SignText.h"
#include "engine/crypto/Crypto.h"
#include "engine/device/Device.h"
#include "platform/Settings.h"
#include "services/CloudConfig.h"

using vg::CloudConfig;
using coretest::Servers;

namespace {

// The key file is read on the first call and kept for the whole run. A failed signing is reported
// as a test failure and gives an empty text, so the caller still runs on.
std::string Signed(const std::string& payload) {
    static const std::string key = coretest::ReadFile(VG_DEV_SIGNING_PRIVATE_KEY);
    std::string error;
    auto text = signtext::Sign(payload, key, &error);
    EXPECT_TRUE(text) << error;
    return text.value_or("");
}

// The folder carries the test's name, so files and routes of different tests do not meet on the
// shared server.
struct Master : ::testing::Test {
    Servers& net = Servers::Get();
    std::string folder = "/master/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::optional<coretest::RootWorld> root;

    void SetUp() override {
        CloudConfig::ResetForTests();
        root.emplace();
        // The server object is shared by the tests, and one of them compares a request count with
        // an exact number.
        net.main->ClearRecords();
    }
    void TearDown() override {
        CloudConfig::ResetForTests();
        platform::Settings::Reset();
    }
    std::string Serve(const std::string& name, const std::string& body, int maxAge = 600) {
        // The leading slash must go: joining a path that starts with one would replace the content
        // root instead of extending it.
        auto file = net.content / (folder.substr(1) + "/" + name);
        coretest::WriteFile(file, body);
        // The cache lifetime travels in a side file next to the body, named after it with
        // ".headers" added.
        coretest::WriteFile(file.string() + ".headers", "Cache-Control: max-age=" + std::to_string(maxAge) + "\n");
        return net.Url(folder + "/" + name);
    }
    void UseMaster(const std::string& address) { platform::Settings::Override({{"cloudConfig", {{"masterUri", address}}}}); }
    // The outer optional tells "no answer yet" from a null config, which is a valid answer. A
    // callback that never comes fails the expectation, so a test that wants null cannot pass by
    // timing out.
    std::shared_ptr<const CloudConfig> Current() {
        std::optional<std::shared_ptr<const CloudConfig>> answer;
        CloudConfig::GetCurrent([&](std::shared_ptr<const CloudConfig> c) { answer = c; });
        EXPECT_TRUE(root->StepUntil([&] { return answer.has_value(); }));
        return answer.value_or(nullptr);
    }
    std::optional<std::string> Await(std::function<void(CloudConfig::TextCallback)> call) {
        // The flag is needed because an empty result is also an answer; waiting for a value would
        // then never end.
        bool done = false;
        std::optional<std::string> result;
        call([&](std::optional<std::string> v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(root->StepUntil([&] { return done; }));
        return result;
    }
};

}  // namespace

TEST_F(Master, OfflineFirstGivesNothingThenASignedFileIsFetchedCachedAndUsedOffline) {
    UseMaster("https://127.0.0.1:1/master.txt");  // nothing listens there
    // Without a cached copy or a reachable server the callback still comes, with null.
    EXPECT_EQ(Current(), nullptr);

    const std::string body = Signed(R"({"uri":"", "imageShareText":"Beat me!", "replaySubmit":"https://r.example/up",
        "replaySubmit2":"https://r.example/up2?u=${user_id}", "translationPatchConfig":"https://t.example/p", "shopInfo":5})");
    UseMaster(Serve("master.txt", body));
    auto config = Current();
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->valid);
    EXPECT_EQ(config->imageShareText, std::optional<std::string>("Beat me!"));
    EXPECT_EQ(config->replaySubmitUri, std::optional<std::string>("https://r.example/up2?u=${user_id}"));  // the later key wins
    // The winning address holds ${user_id}, while the one under the first key does not.
    EXPECT_TRUE(config->replaySubmitRequiresUserId);
    EXPECT_FALSE(config->shopInfo.has_value());  // not a text
    EXPECT_EQ(CloudConfig::GetImageShareText(), std::optional<std::string>("Beat me!"));

    // A new launch offline reads the enciphered cached copy.
    CloudConfig::ResetForTests();
    // The same dead address gave null at the start. The only difference now is the copy stored by
    // the good fetch, which the reset leaves in place.
    UseMaster("https://127.0.0.1:1/master.txt");
    auto cached = Current();
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->imageShareText, std::optional<std::string>("Beat me!"));
}

TEST_F(Master, AFileWithoutAValidSignatureIsNeverUsed) {
    const std::string good = Signed(R"({"imageShareText":"signed"})");
    // The altered case keeps the first line of the good text, its signature, and puts another
    // payload behind it. The last case is properly signed, so it shows that a signature alone is
    // not enough: the payload must be a JSON object.
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"no signature line", R"({"imageShareText":"unsigned"})"},
        {"altered payload", good.substr(0, good.find('\n') + 1) + R"({"imageShareText":"altered"})"},
        {"signed, not an object", Signed("[1,2,3]")},
    };
    for (const auto& c : cases) {
        CloudConfig::ResetForTests();
        // Each case gets its own address (m-0.txt, m-1.txt, m-2.txt), because the answers may be
        // cached for 600 seconds and an earlier one could otherwise stand in for this one.
        UseMaster(Serve(std::string("m-") + std::to_string(&c - cases) + ".txt", c.body));
        EXPECT_EQ(Current(), nullptr) << c.what;
    }
}

TEST_F(Master, TheUserIdIsFetchedOnceAndEveryValueIsEscapedIntoAddresses) {
    const std::string userIdPath = folder + "/uid";
    // With no-store the HTTP cache cannot hide a second request, so the count below measures what
    // CloudConfig itself remembers.
    net.main->SetRoute(userIdPath, {200, {{"Cache-Control", "no-store"}}, "user-77", "text/plain"});
    const std::string master = Signed(R"({"replaySubmit":"https://r.example/up?u=${user_id}&n=${length}&h=${md5}",
        "replayFetch":"https://r.example/get/${replay_id}?u=${user_id}",
        "getUserId":")" + net.Url(userIdPath) + R"(?d=${device_id}&c=${country_code}"})");
    UseMaster(Serve("master.txt", master));
    const std::vector<uint8_t> md5 = engine::Crypto::Md5({'r', 'e', 'p'});
    auto first = Await([&](auto cb) { CloudConfig::GetReplaySubmitUri(1234, md5, cb); });
    // The hash goes in as URL-safe Base64 and the length as a plain decimal number.
    EXPECT_EQ(first, std::optional<std::string>("https://r.example/up?u=user-77&n=1234&h=" + vg::Base64Url::Encode(md5)));
    auto second = Await([&](auto cb) { CloudConfig::GetReplaySubmitUri(5, md5, cb); });
    ASSERT_TRUE(second);
    EXPECT_EQ(net.main->RequestCount(userIdPath), 1) << "the second upload uses the remembered id";

    // The slashes, the question mark, the equals sign and the hash are escaped, so an odd replay
    // id stays within its one path segment.
    auto fetch = Await([&](auto cb) { CloudConfig::GetReplayFetchUri("../../x?y=1#z", cb); });
    EXPECT_EQ(fetch, std::optional<std::string>("https://r.example/get/..%2F..%2Fx%3Fy%3D1%23z?u=user-77"));

    // An answer that is not an id is not kept, and the address gets no id.
    CloudConfig::ResetForTests();
    net.main->SetRoute(userIdPath, {200, {{"Cache-Control", "no-store"}}, "a b/../c", "text/plain"});
    EXPECT_EQ(Await([](auto cb) { CloudConfig::GetUserId(cb); }), std::nullopt);
    EXPECT_FALSE(CloudConfig::user_id.has_value());
}

TEST(MasterVersions, TheVersionListsDecideValidUpdateOrBlacklisted) {
    using R = CloudConfig::VersionCheckResult;
    // In an array, "2.0" matches through "Android 2.0" and "2.1" through the bare entry, while 1.9
    // matches neither and needs an update. In an object, missing from "current" is no reason to
    // update: 1.5 stays valid. Once there is a whitelist, 1.5 is blacklisted for not being on it.
    // A missing or unreadable list gives Valid, so a broken file locks nobody out.
    struct Case {
        std::optional<std::string> list;
        const char* version;
        R expected;
    } cases[] = {
        {std::nullopt, "2.0", R::Valid},
        {"false", "2.0", R::Valid},
        {"true", "2.0", R::UpdateRequired},
        {R"(["Android 2.0","2.1"])", "2.0", R::Valid},
        {R"(["Android 2.0","2.1"])", "2.1", R::Valid},
        {R"(["Android 2.0","2.1"])", "1.9", R::UpdateRequired},
        {R"({"current":["2.1"],"blacklisted":["1.0"]})", "1.0", R::Blacklisted},
        {R"({"current":["2.1"],"blacklisted":["1.0"]})", "1.5", R::Valid},
        {R"({"current":["2.1"],"blacklisted":["1.0"],"whitelisted":["1.4"]})", "1.5", R::Blacklisted},
        {R"({"current":["2.1"],"blacklisted":["1.0"],"whitelisted":["1.4"]})", "1.4", R::Valid},
        {R"({"current":[]})", "1.4", R::Valid},
        {"not json", "1.0", R::Valid},
        {"42", "1.0", R::Valid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudConfig::DecideVersion(c.list, c.version, "Android"), c.expected) << c.list.value_or("(none)") << " " << c.version;
    // An MD5 hash has 16 bytes, which take 22 characters when the two padding signs are left off.
    EXPECT_EQ(vg::Base64Url::Encode(engine::Crypto::Md5({'a'})).size(), 22u);
    // The 16 bits split into 62, 63 and 60 (the last four bits filled up with zeros), which are
    // "-", "_" and "8" in the URL-safe alphabet.
    EXPECT_EQ(vg::Base64Url::Encode({0xfb, 0xff}), "-_8");
}

TEST_F(Master, TheVersionCheckFollowsTheConfiguredList) {
    // The inner Serve must run first, as its address becomes part of the signed payload. The
    // version list itself carries no signature. It names the running app version, and since a
    // missing list would give Valid, the Blacklisted result shows that the list was really read.
    UseMaster(Serve("master.txt", Signed(R"({"updateRequired":")" + Serve("versions.json", R"({"blacklisted":[")" +
                                                                      engine::Device::AppVersion() + R"("]})") + R"("})")));
    std::optional<CloudConfig::VersionCheckResult> result;
    CloudConfig::CheckUpdateRequired([&](CloudConfig::VersionCheckResult r) { result = r; });
    ASSERT_TRUE(root->StepUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, CloudConfig::VersionCheckResult::Blacklisted);
}
