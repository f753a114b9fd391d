/*
 * Checks the services that reach outside the game: crash logs, attribution events, social network
 * reports, web pages, store reviews and the online core. A test registers a local implementation
 * through platform::Services or overrides settings, calls the service, steps the world where
 * needed and reads what was recorded. The fixture's scripted platform keeps page openings in its
 * call list, while the install test talks to an HTTP server it starts itself. Settings, crash
 * state and the installed platform are process-wide, so the order of setup and reset matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../core/CoreFixtures.h"
#include "ContentServer.h"
#include "core/Global.h"
#include "engine/device/Device.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "platform/JsonFile.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/attribution/LocalAttribution.h"
#include "platform/crash/LocalCrashReporting.h"
#include "platform/review/StoreReview.h"
#include "platform/online/OnlineServices.h"
#include "platform/review/UrlOpener.h"
#include "platform/social/SocialEventsEndpoint.h"
#include "services/InitialiseGamingServices.h"
#include "services/SocialAppEvents.h"
#include "services/TavrelAttribution.h"
#include "services/TavrelCrashReporting.h"
#include "services/TavrelInAppReviewManager.h"
#include "services/TavrelSocialMedia.h"

namespace {

// The app root on a scripted platform in a fresh data folder that is also the device's.
struct Outside : ::testing::Test {
    vgtest::FreshProcess fresh;
    engine::testing::World world;
    // Borrowed: SetUp hands ownership to RootPlatform, so the pointer is to be used only while
    // that platform is installed.
    vgtest::ScriptedPlatform* root = nullptr;

    void SetUp() override {
        engine::DeviceOptions device;
        device.dataDir = world.DataDir();
        engine::Device::Init(device);
        vg::TavrelCrashReporting::Reset();
        auto scripted = std::make_unique<vgtest::ScriptedPlatform>();
        root = scripted.get();
        vg::RootPlatform::Install(std::move(scripted));
        engine::SceneObject::Create("Global")->AddComponent<vg::Global>();
    }
    void TearDown() override {
        vg::TavrelCrashReporting::Reset();
        platform::Settings::Reset();
    }
    // Network answers come in real time, which world steps alone do not wait for, so each round
    // sleeps 2 ms. The condition is tested before the deadline, so one already met returns true
    // without a step; after the given seconds the result is false.
    bool RunUntilReal(const std::function<bool()>& done, double seconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            world.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

// Reads the crash file line by line, one JSON object each, and keeps only the messages of kind
// log. The non-throwing parse turns a broken line into a discarded value, which is not an object
// and is skipped.
std::vector<std::string> Messages(const platform::LocalCrashReporting& crash) {
    std::vector<std::string> out;
    std::ifstream in(crash.FilePath());
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.value("kind", "") == "log") out.push_back(j.value("message", ""));
    }
    return out;
}

}  // namespace

TEST_F(Outside, CrashReportingDropsWhatComesBeforeItIsReady) {
    platform::Settings::Override({{"crashReporting", {{"startSeconds", 0.0}}}});
    auto crash = std::make_shared<platform::LocalCrashReporting>();
    platform::Services::Set<platform::CrashReporting>(crash);
    auto op = vg::TavrelCrashReporting::InitSystem();
    EXPECT_EQ(vg::TavrelCrashReporting::InitSystem(), op);  // one start
    // The start has been requested but no frame has run, so this line and the key below are
    // dropped rather than queued; later only the entries made after the start are found.
    vg::TavrelCrashReporting::Log("first frame");
    vg::TavrelCrashReporting::SetCustomKey("early", "1");
    EXPECT_FALSE(vg::TavrelCrashReporting::bInited());
    world.Step(3);
    ASSERT_TRUE(op->IsDone());
    EXPECT_TRUE(vg::TavrelCrashReporting::bInited());
    vg::TavrelCrashReporting::Log("later frame");
    vg::TavrelCrashReporting::SetCustomKey("late", "2");
    EXPECT_EQ(Messages(*crash), std::vector<std::string>{"later frame"});
    EXPECT_EQ(crash->CustomKeys().count("early"), 0u);
    EXPECT_EQ(crash->CustomKeys().at("late"), "2");

    vg::TavrelCrashReporting::Create();
    vg::TavrelCrashReporting::Create();
    EXPECT_EQ(vg::Global::instance->Owner().GetComponents<vg::TavrelCrashReporting>().size(), 1u);
    auto* c = vg::TavrelCrashReporting::instance();
    ASSERT_NE(c, nullptr);
    int thrown = 0;
    // Throws come 61 calls apart: 1, 62, 123. The loop stops exactly on the third, so a longer
    // spacing would give two.
    for (int i = 0; i < 123; ++i) {
        try {
            c->throwExceptionEvery60Updates();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "test exception please ignore");
            ++thrown;
        }
    }
    EXPECT_EQ(thrown, 3);  // the 1st, 62nd and 123rd call
}

TEST_F(Outside, AttributionEventsCarryTheirValuesAndPricesReadTheSameEverywhere) {
    auto sdk = std::make_shared<platform::LocalAttribution>();
    platform::Services::Set<platform::Attribution>(sdk);
    vg::TavrelAttribution::Setup(platform::Settings::String("/attribution/devKey"), "", "com.vornygruvel.game");
    EXPECT_NE(vg::Global::instance->Owner().GetComponent<vg::TavrelAttribution>(), nullptr);
    // A comma-decimal locale must not change how a price reads.
    const char* oldLocale = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the returned string.
    std::string keep = oldLocale ? oldLocale : "C";
    // The locale applies to the whole process and is put back before the other events. Where it is
    // not installed the call returns null and changes nothing.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    vg::TavrelAttribution::PurchaseEvent("pack.coins", "EUR", "1.99", "1");
    vg::TavrelAttribution::PurchaseEvent("pack.bad", "EUR", "1,99 €", "1");  // not a number: nothing sent
    std::setlocale(LC_NUMERIC, keep.c_str());
    vg::TavrelAttribution::ScoreEvent("3", "1500");
    vg::TavrelAttribution::AchievementEvent("runbronze");
    vg::TavrelAttribution::WatchRewardAdEvent("revive", false);
    world.Step(2);

    std::vector<nlohmann::json> events;
    for (const auto& r : sdk->Records())
        if (r.value("call", "") == "event") events.push_back(r);
    // Five calls were made and the unreadable price sent nothing, leaving four. Being an ASSERT,
    // it also guards the indexing below.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]["name"], "af_purchase");
    EXPECT_EQ(events[0]["values"]["af_revenue"], "1.99");
    EXPECT_EQ(events[0]["values"]["af_currency"], "EUR");
    EXPECT_EQ(events[0]["values"]["af_content_id"], "pack.coins");
    EXPECT_EQ(events[1]["name"], "af_level_achieved");
    EXPECT_EQ(events[1]["values"]["af_score"], "1500");
    EXPECT_EQ(events[2]["values"]["af_description"], "runbronze");
    EXPECT_EQ(events[3]["name"], "reward_video");
    // The flag travels as text with a capital letter, not as a JSON boolean.
    EXPECT_EQ(events[3]["values"]["af_success"], "False");
}

TEST_F(Outside, InstallIsReportedUntilTheNetworkAcceptsItAndEveryLaunchIsReported) {
    auto dir = std::filesystem::path(engine::testing::MakeTempDir("vg-social"));
    contentserver::ContentServerConfig sc;
    sc.root = dir;
    sc.plainHttp = true;
    contentserver::ContentServer server(sc);
    ASSERT_TRUE(server.Start());
    const std::string appId = "1234567890123456";
    const std::string path = "/" + appId + "/activities";
    // The rows depend on their order: the installed mark left by one launch carries over to the
    // next.
    struct Launch {
        int status;           // the endpoint's answer; 0: unreachable
        bool tracking;
        size_t requests;      // form posts that reached the endpoint
        bool installedAfter;
    } launches[] = {
        {500, true, 2, false},  // rejected: not installed, tried again next launch
        {0, true, 0, false},    // offline
        {200, false, 2, true},  // accepted
        {200, true, 1, true},   // later launches: the launch report only
    };
    engine::Prefs::DeleteKey(vg::SocialAppEvents::INSTALLED_PREF);
    // Every send is noted in the endpoint's log before it goes out.
    auto sends = [&] {
        size_t n = 0;
        std::ifstream in(platform::DataFile("social_events.jsonl"));
        for (std::string line; std::getline(in, line);) n += !line.empty();
        return n;
    };
    for (const auto& launch : launches) {
        const size_t requestsBefore = server.Requests().size();
        const size_t sendsBefore = sends();
        // Until the install is accepted a launch sends two reports, install and activation; after
        // that only activation. Read before OnLaunch, which can set the mark. The rows give 2, 2,
        // 2, 1.
        const size_t expectedSends = engine::Prefs::HasKey(vg::SocialAppEvents::INSTALLED_PREF) ? 1 : 2;
        platform::Settings::Override({{"socialAppEvents", {{"address", launch.status ? server.BaseUrl() : "http://127.0.0.1:9"}}},
                                      {"android", {{"limitAdTracking", !launch.tracking}}}});
        if (launch.status) server.SetRoute(path, {launch.status, {}, "{}", "application/json"});
        vg::SocialAppEvents::OnLaunch(appId);
        // Both counts are needed: offline the server sees nothing, so only the endpoint's log
        // tells that the sends took place.
        ASSERT_TRUE(RunUntilReal([&] {
            return sends() - sendsBefore == expectedSends && server.Requests().size() - requestsBefore == launch.requests;
        })) << launch.status;
        auto all = server.Requests();
        std::vector<contentserver::RecordedRequest> requests(all.begin() + requestsBefore, all.end());
        EXPECT_EQ(engine::Prefs::HasKey(vg::SocialAppEvents::INSTALLED_PREF), launch.installedAfter) << launch.status;
        for (const auto& r : requests) {
            EXPECT_EQ(r.path, path);
            EXPECT_NE(r.body.find("application_tracking_enabled=1"), std::string::npos);
            // An equality of two booleans: the advertiser id must be present with tracking allowed
            // and absent without it.
            EXPECT_EQ(r.body.find("advertiser_id=") != std::string::npos, launch.tracking) << r.body;
            EXPECT_NE(r.body.find(launch.tracking ? "advertiser_tracking_enabled=1" : "advertiser_tracking_enabled=0"),
                      std::string::npos);
        }
        if (!requests.empty()) {
            EXPECT_NE(requests.back().body.find("event=CUSTOM_APP_EVENTS"), std::string::npos);
            EXPECT_NE(requests.back().body.find("fb_mobile_activate_app"), std::string::npos);
        }
        // Two requests mean that the install report was still due, and it has to arrive before the
        // activation.
        if (requests.size() == 2) {
            EXPECT_NE(requests.front().body.find("event=MOBILE_APP_INSTALL"), std::string::npos);
        }
    }
    server.Stop();
    std::filesystem::remove_all(dir);
}

TEST_F(Outside, SocialPagesOpenOnlyForKnownNetworksAndSafeAddresses) {
    platform::Settings::Override({{"socialMedia", {{"twitter", "https://twitter.example/vg"}, {"instagram", ""}}}});
    EXPECT_TRUE(vg::TavrelSocialMedia::Open(vg::TavrelSocialMedia::Network::Twitter));
    EXPECT_FALSE(vg::TavrelSocialMedia::Open(vg::TavrelSocialMedia::Network::Instagram));  // no address
    EXPECT_FALSE(vg::TavrelSocialMedia::Open(4));
    EXPECT_TRUE(vg::TavrelSocialMedia::PrivacyPage());
    // Must be collected before the platform is replaced below, as root belongs to it.
    std::vector<std::string> opened;
    for (const auto& call : root->calls)
        if (call.rfind("open ", 0) == 0) opened.push_back(call);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "open https://twitter.example/vg");
    EXPECT_EQ(opened[1], "open " + platform::Settings::String("/socialMedia/privacy"));

    // The real root platform: only the web and mail reach the opener, whole and untouched.
    vg::RootPlatform::Install(nullptr);
    auto opener = std::make_shared<platform::LocalUrlOpener>();
    platform::Services::Set<platform::UrlOpener>(opener);
    // An allowed scheme is not enough: a line break or a space inside an https address also gets
    // it refused.
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {{"https://example.com/a?b=c", true}, {"http://example.com", true},  {"mailto:x@example.com", true},
                 {"file:///etc/passwd", false},       {"javascript:alert(1)", false}, {"--help", false},
                 {"https://a.example/\n--x", false},   {"https://a b.example", false}, {"", false}};
    for (const auto& c : cases) {
        size_t before = opener->Opened().size();
        EXPECT_EQ(vg::RootPlatform::Current().OpenURL(c.url), c.opens) << c.url;
        // The count checks that a refused address never reached the opener, beyond returning
        // false.
        EXPECT_EQ(opener->Opened().size() - before, c.opens ? 1u : 0u) << c.url;
    }
}

TEST_F(Outside, AReviewFlowThatSucceedsOpensTheStorePageAndAFailedOneNothing) {
    struct StoreRoot : vg::Global {
        std::string GetStoreURL() override { return "https://store.example/details?id=com.vornygruvel.game"; }
    };
    // SetUp already made a Global; it is removed and its instance cleared so that the root with
    // the store address takes its place.
    engine::SceneObject::DestroyImmediate(&vg::Global::instance->Owner());
    vg::Global::instance = nullptr;
    engine::SceneObject::Create("Global")->AddComponent<StoreRoot>();
    auto& settings = *engine::SceneObject::Create("Settings");
    // Adding the manager also brings in the store review component, as the check below shows.
    auto& manager = settings.AddComponent<vg::TavrelInAppReviewManager>();
    EXPECT_NE(settings.GetComponent<vg::TavrelStoreReview>(), nullptr);
    auto opens = [this] {
        size_t n = 0;
        for (const auto& call : root->calls) n += call.rfind("open ", 0) == 0;
        return n;
    };
    // Each round clears the calls first, so an opening from the first run cannot be counted in the
    // second, which has a fault and must open nothing.
    for (const char* fault : {"", "service unavailable"}) {
        root->calls.clear();
        platform::Settings::Override({{"review", {{"fault", fault}}}});
        manager.NativeReview();
        world.Step(5);
        EXPECT_EQ(opens(), std::string(fault).empty() ? 1u : 0u) << fault;
    }
    root->calls.clear();
    // No step follows: this path opens the page within the call.
    manager.NonNativeReview();
    ASSERT_EQ(opens(), 1u);
    EXPECT_EQ(root->calls.back(), "open https://store.example/details?id=com.vornygruvel.game");
}

TEST_F(Outside, TheOnlineCoreStartsWithTheComponentsEnvironment) {
    auto& obj = *engine::SceneObject::Create("Services");
    auto& init = obj.AddComponent<vg::InitialiseGamingServices>();
    EXPECT_EQ(init.environment, "production");
    // Time is given for the start to finish; afterwards the service must report the environment
    // set on the component.
    world.RunFor(1.0);
    EXPECT_EQ(platform::Services::Get<platform::OnlineServices>().State(), platform::OnlineServicesState::Initialised);
    EXPECT_EQ(platform::Services::Get<platform::OnlineServices>().Environment(), "production");
}
