/*
 * Checks the local crash, attribution, online, notification, share, Android, review and social
 * event services inside a PlatformWorld. Results arrive through callbacks, notices or tasks after
 * the call has returned, so several tests first check that nothing has come yet, then advance the
 * world and look again. What the services recorded is read back from their files or record lists.
 * The social events test differs in that it talks to an HTTP server it starts itself.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ContentServer.h"
#include "PlatformWorld.h"
#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/android/AndroidBridge.h"
#include "platform/attribution/LocalAttribution.h"
#include "platform/crash/LocalCrashReporting.h"
#include "platform/notify/LocalNotifications.h"
#include "platform/online/OnlineServices.h"
#include "platform/review/StoreReview.h"
#include "platform/review/UrlOpener.h"
#include "platform/share/ShareSheet.h"
#include "platform/social/SocialEventsEndpoint.h"

using namespace platform;

TEST(CrashReporting, ReadyAfterItsStartWritesEarlyRecordsThenAndTakesEngineExceptions) {
    tests::PlatformWorld w;
    auto& crash = dynamic_cast<LocalCrashReporting&>(Services::Get<CrashReporting>());
    bool readyNotice = false;
    auto sub = crash.onReady.Subscribe([&] { readyNotice = true; });
    crash.Log("before start");
    crash.Start();
    // Start only begins the start-up; readiness comes some frames later. The key set on the next
    // line therefore falls between the two, a state in which records must still be accepted.
    EXPECT_FALSE(crash.IsReady());
    crash.SetCustomKey("vehicle", "van");
    ASSERT_TRUE(w.RunUntil([&] { return crash.IsReady(); }, 5));
    EXPECT_TRUE(readyNotice);
    crash.LogException("NullReference", "no car", "at Drive()");
    // Guarded catches the exception instead of letting it reach the test. The crash service gets
    // the exception's text as the message and the guard's context, "a component", as the stack
    // trace.
    engine::Guarded("a component", [] { throw std::runtime_error("boom"); });

    // Four calls give four lines in call order: the early message, the key, the reported exception
    // and the guarded one. A lost early record would shift the indexes below.
    auto lines = JsonLinesFile::ReadAll(crash.FilePath());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["message"], "before start");
    EXPECT_EQ(lines[1]["kind"], "key");
    EXPECT_EQ(lines[2]["type"], "NullReference");
    EXPECT_EQ(lines[2]["keys"]["vehicle"], "van") << "custom keys go with each exception";
    EXPECT_EQ(lines[3]["message"], "boom");
    EXPECT_EQ(lines[3]["stackTrace"], "a component");
}

TEST(Attribution, ConversionDataAfterStartFirstLaunchOnlyOnce) {
    tests::PlatformWorld w;
    std::vector<std::string> firstLaunch;
    std::string failure;
    // Each pass builds a new LocalAttribution in the same world, as if the app had been started
    // again. The second must learn from what the first left behind that the first launch is over.
    for (int start = 0; start < 2; ++start) {
        LocalAttribution attribution;
        auto s1 = attribution.onConversionDataSuccess.Subscribe([&](const Attribution::Data& d) { firstLaunch.push_back(d.at("is_first_launch")); });
        attribution.Initialise(Settings::String("/attribution/devKey"), Settings::String("/attribution/appId"));
        attribution.Start();
        attribution.SendEvent("af_purchase", {{"af_revenue", "2.99"}});
        // One notice is expected per start, so the count equals the pass number until frames run:
        // 0 in the first pass and 1 in the second, where the earlier notice is still in the list.
        EXPECT_EQ(firstLaunch.size(), static_cast<size_t>(start)) << "not inside Start";
        ASSERT_TRUE(w.RunUntil([&] { return firstLaunch.size() == static_cast<size_t>(start + 1); }, 5));
        EXPECT_FALSE(attribution.Records()[0].dump().find(Settings::String("/attribution/devKey")) != std::string::npos)
            << "the key is never recorded";
    }
    EXPECT_EQ(firstLaunch, (std::vector<std::string>{"true", "false"}));

    // Start without a preceding Initialise has to report through the failure notice, and not stay
    // silent.
    LocalAttribution uninitialised;
    auto s2 = uninitialised.onConversionDataFail.Subscribe([&](const std::string& e) { failure = e; });
    uninitialised.Start();
    EXPECT_TRUE(w.RunUntil([&] { return !failure.empty(); }, 5));
}

TEST(OnlineServices, InitialiseSucceedsForAKnownEnvironmentAndFailsOtherwise) {
    struct Case {
        const char* environment;
        std::string fault;
        bool ok;
    } cases[] = {{"production", "", true}, {"staging", "", false}, {"production", "no network", false}};
    for (const auto& c : cases) {
        // The fault is a setting, so each case needs a world of its own with its own overrides.
        tests::PlatformWorld w(nlohmann::json{{"onlineServices", {{"fault", c.fault}}}});
        auto& online = Services::Get<OnlineServices>();
        auto task = online.Initialise(c.environment);
        EXPECT_EQ(online.State(), OnlineServicesState::Initialising);
        ASSERT_TRUE(w.RunUntil([&] { return task->IsDone(); }, 5));
        // IsDone holds for success and failure alike, while IsCompleted holds for success only.
        // That is why the wait uses the first and the verdict the second.
        EXPECT_EQ(task->IsCompleted(), c.ok) << c.environment << " " << task->Error();
        EXPECT_EQ(online.State() == OnlineServicesState::Initialised, c.ok);
    }
}

TEST(Notifications, TheScheduleIsKeptInAFileAndReplacedById) {
    tests::PlatformWorld w;
    // A fixed clock makes the fire times exact, because the delays given below are counted from
    // now in milliseconds.
    engine::WallClock::SetOverride([] { return engine::DateTime::FromUnixSeconds(1'800'000'000); });
    {
        auto& n = Services::Get<LocalNotifications>();
        n.SetActivityClassName("com.vornygruvel.game.GameActivity");
        n.SetNotification(5, 5 * 86'400'000LL, "Come back", "Your van misses you", "icon_small");
        n.SetNotification(1, 86'400'000LL, "Trial", "Your trial ends", "icon_small");
        // Reuses id 5, so this replaces the first "Come back" entry and two notifications remain,
        // not three.
        n.SetNotification(5, 10 * 86'400'000LL, "Come back!", "Ten days", "icon_small");
    }
    // A second object has nothing in memory from the calls above, so whatever it lists must have
    // come from the file.
    FileNotifications reread;
    auto list = reread.Scheduled();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[1].title, "Come back!");
    // The base is 1,800,000,000 s in milliseconds; ten days add 864,000,000, which gives
    // 1,800,864,000,000. The replaced entry's five days must not show.
    EXPECT_EQ(list[1].fireAtMs, 1'800'000'000'000LL + 10 * 86'400'000LL);
    EXPECT_EQ(list[1].kind, "Notification");
    EXPECT_FALSE(list[1].extra.has_value());
    EXPECT_EQ(reread.ActivityClassName(), "com.vornygruvel.game.GameActivity");
    reread.ClearNotifications();
    EXPECT_TRUE(FileNotifications().Scheduled().empty());
    // The override is global and would otherwise carry over into later tests.
    engine::WallClock::ClearOverride();
}

TEST(ShareSheet, CopiesTheFileToTheOutboxRecordsAndToasts) {
    tests::PlatformWorld w;
    const std::string file = w.world.DataDir() + "/replay.bin";
    ASSERT_TRUE(engine::Files::WriteAllText(file, "replay bytes"));
    auto& share = dynamic_cast<LocalShareSheet&>(Services::Get<ShareSheet>());
    std::vector<bool> results;
    share.Show({file, "My run", "Look at this"}, [&](bool ok) { results.push_back(ok); });
    share.Show({w.world.DataDir() + "/missing.bin", "", "x"}, [&](bool ok) { results.push_back(ok); });
    // Both callbacks wait for the next frame, including the one for the missing file, whose
    // failure could have been known at once.
    EXPECT_TRUE(results.empty());
    w.world.Step();
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    // The failed share is recorded too, so the list holds two entries although one file was
    // copied.
    ASSERT_EQ(share.Records().size(), 2u);
    std::string copied = share.Records()[0]["file"];
    EXPECT_EQ(engine::Files::ReadAllText(copied), "replay bytes");
    EXPECT_EQ(LocalShareSheet::ClipboardText({"", "My run", "Look at this"}), "My run\nLook at this");
    auto& bridge = dynamic_cast<LocalAndroidBridge&>(Services::Get<AndroidBridge>());
    ASSERT_NE(bridge.CurrentToast(), nullptr);
    // The toast's length comes from the settings; the extra 0.1 s takes the clock safely past its
    // end.
    w.world.RunFor(Settings::Number("/android/toastSeconds/short") + 0.1);
    EXPECT_EQ(bridge.CurrentToast(), nullptr);
}

TEST(AndroidBridge, FactsFromSettingsAndTheEnvironment) {
    tests::PlatformWorld w(nlohmann::json{{"android", {{"tv", true}, {"apiLevel", 29}, {"limitAdTracking", true}}}});
    engine::Device::SetLocaleCountry("AU");
    auto& bridge = Services::Get<AndroidBridge>();
    EXPECT_TRUE(bridge.IsTelevision());
    EXPECT_EQ(bridge.ApiLevel(), 29);
    EXPECT_EQ(bridge.LocaleCountry(), "AU");
    EXPECT_TRUE(bridge.HasStoragePermission());
    std::optional<std::pair<std::string, bool>> ad;
    std::optional<bool> granted;
    bridge.GetAdvertisingId([&](const std::string& id, bool tracking) { ad = {id, tracking}; });
    bridge.RequestStoragePermission([&](bool g) { granted = g; });
    EXPECT_FALSE(ad.has_value());
    w.world.Step();
    ASSERT_TRUE(ad && granted);
    // The setting limits tracking while the callback's flag says that tracking is allowed, so the
    // sense is reversed: true in the settings arrives here as false.
    EXPECT_FALSE(ad->second);
    EXPECT_EQ(ad->first, "00000000-0000-0000-0000-000000000000");
    bridge.MoveTaskToBack();  // no window headless: nothing to minimise, still recorded
    EXPECT_EQ(dynamic_cast<LocalAndroidBridge&>(bridge).TimesSentHome(), 1);
}

TEST(StoreReview, RecordedAndTheStorePageOpensOnlyWhenAllowed) {
    // Both values run the same calls, so the setting alone accounts for the difference in opened
    // addresses.
    for (bool allowed : {false, true}) {
        tests::PlatformWorld w(nlohmann::json{{"review", {{"openStorePage", allowed}}}});
        auto& review = dynamic_cast<LocalStoreReview&>(Services::Get<StoreReview>());
        std::optional<std::string> error;
        review.RequestReviewFlow([&](const std::string& e) { error = e; });
        review.OpenStorePage();
        w.world.Step();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, "");
        auto& urls = dynamic_cast<LocalUrlOpener&>(Services::Get<UrlOpener>());
        EXPECT_EQ(urls.Opened().size(), allowed ? 1u : 0u);
        if (allowed) {
            EXPECT_EQ(urls.Opened()[0], Settings::String("/review/storePageUrl"));
        }
        // The review request and the store page call each leave a record, even in the pass where
        // no page was opened.
        EXPECT_EQ(JsonLinesFile::ReadAll(DataFile(Settings::String("/review/file"))).size(), 2u);
    }
}

TEST(SocialEventsEndpoint, PostsAFormToTheAppsActivitiesAddress) {
    auto root = std::filesystem::path(engine::testing::MakeTempDir("vg-social"));
    contentserver::ContentServerConfig sc;
    sc.root = root;
    sc.plainHttp = true;
    contentserver::ContentServer server(sc);
    ASSERT_TRUE(server.Start());
    // The server has to be running before the world is built, since its address goes into the
    // world's settings. The slash added at the end must not be doubled in the request path, which
    // is compared exactly below.
    tests::PlatformWorld w(nlohmann::json{{"socialAppEvents", {{"address", server.BaseUrl() + "/"}}}});
    std::string path = "/";
    path.append(Settings::String("/socialAppEvents/appId")).append("/activities");
    server.SetRoute(path, {200, {}, "{\"success\":true}", "application/json"});
    auto task = Services::Get<SocialEventsEndpoint>().SendEvent(Settings::String("/socialAppEvents/appId"), "MOBILE_APP_INSTALL", {{"advertiser_tracking_enabled", "0"}});
    // The answer comes from a server outside the frame loop, so this waits with RunUntilReal, not
    // the RunUntil used for the local services.
    ASSERT_TRUE(w.RunUntilReal([&] { return task->IsDone(); }));
    ASSERT_TRUE(task->IsCompleted()) << task->Error();
    EXPECT_EQ(task->Result(), 200);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, path);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    // The event name comes first and the extra fields follow, joined as an HTML form body. Calls
    // without the last argument simply add no fields.
    EXPECT_EQ(requests[0].body, "event=MOBILE_APP_INSTALL&advertiser_tracking_enabled=0");

    // Any answer is an answer; only a network error faults.
    server.SetStatus(path, 503);
    auto answered = Services::Get<SocialEventsEndpoint>().SendEvent(Settings::String("/socialAppEvents/appId"), "CUSTOM_APP_EVENTS");
    ASSERT_TRUE(w.RunUntilReal([&] { return answered->IsDone(); }));
    EXPECT_EQ(answered->Result(), 503);
    server.Stop();
    // With the server stopped there is no answer at all, so the task faults, unlike the 503 above,
    // which completed with its status as the result.
    auto unreachable = Services::Get<SocialEventsEndpoint>().SendEvent(Settings::String("/socialAppEvents/appId"), "CUSTOM_APP_EVENTS");
    ASSERT_TRUE(w.RunUntilReal([&] { return unreachable->IsDone(); }));
    EXPECT_TRUE(unreachable->IsFaulted());
    std::filesystem::remove_all(root);
}
