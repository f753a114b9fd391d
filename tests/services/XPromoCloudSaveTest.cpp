// Cross-promotion against the content server (the shipped promotion file, release dates, body
// patterns from the server) and cloud save on the local game services (each call's outcome).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/CoreFixtures.h"
#include "../core/CoreTestSupport.h"
#include "SignText.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/config/LocalRemoteConfig.h"
#include "platform/games/LocalGameServices.h"
#include "platform/review/UrlOpener.h"
#include "services/CloudConfig.h"
#include "services/GameServicesManager.h"
#include "services/TavrelCloudSave.h"
#include "services/TavrelMessages.h"
#include "services/XPromo.h"

using vg::TavrelMessages;
using vg::XPromo;

namespace {

// Signs the master file for the promotion tests; a failure shows up as a failed expectation and an
// empty text.
std::string Signed(const std::string& payload) {
    static const std::string key = coretest::ReadFile(VG_DEV_SIGNING_PRIVATE_KEY);
    std::string error;
    auto text = signtext::Sign(payload, key, &error);
    EXPECT_TRUE(text) << error;
    return text.value_or("");
}

// Takes a promotion from the server to the player: UseFile publishes it behind a signed master
// file, Start waits for the notification, and calling its tap action raises a popup that is kept
// in lastPopup. The opener records where the popup's buttons lead.
struct Promo : ::testing::Test {
    coretest::Servers& net = coretest::Servers::Get();
    std::string folder = "/xpromo/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    vgtest::FreshProcess fresh;
    std::optional<coretest::RootWorld> root;
    std::shared_ptr<platform::LocalUrlOpener> opener = std::make_shared<platform::LocalUrlOpener>();
    std::vector<const TavrelMessages::Popup*> popups;
    // A copy of the popup, because the event passes a pointer that need not stay valid once the
    // listener has returned.
    std::optional<TavrelMessages::Popup> lastPopup;
    engine::Subscription listener;

    void SetUp() override {
        XPromo::ResetForTests();
        TavrelMessages::ResetForTests();
        vg::CloudConfig::ResetForTests();
        root.emplace();
        platform::Services::Set<platform::UrlOpener>(opener);
        // Time stands still at noon on 1 December 2026, so whether a game counts as released does
        // not depend on the day the tests run.
        engine::WallClock::SetOverride([] { return engine::DateTime(2026, 12, 1, 12, 0, 0, 0, engine::DateTimeKind::Utc); });
        listener = TavrelMessages::showPopup.Subscribe([this](const TavrelMessages::Popup* p) { lastPopup = *p; });
    }
    void TearDown() override {
        listener.Reset();
        XPromo::ResetForTests();
        TavrelMessages::ResetForTests();
        vg::CloudConfig::ResetForTests();
        engine::WallClock::ClearOverride();
        platform::Settings::Reset();
    }
    std::string Serve(const std::string& name, const std::string& body) {
        coretest::WriteFile(net.content / (folder.substr(1) + "/" + name), body);
        return net.Url(folder + "/" + name);
    }
    void UseFile(const std::string& body) {
        std::string file = Serve("xpromo.json", body);
        // The promotion file itself is served unsigned; the signature covers the master file that
        // names it.
        nlohmann::json master = {{"xpromoconfig", file}};
        platform::Settings::Override({{"cloudConfig", {{"masterUri", Serve("master.txt", Signed(master.dump()))}}}});
    }
    // Starts the promotion and waits for its notification, or for the time it would take.
    std::shared_ptr<TavrelMessages::Notification> Start(bool expectNotification = true) {
        XPromo::SetupXPromoNotification();
        // When no notification is expected the full limit has to pass before the wait gives up, so
        // it is ten times shorter in that case. The result is then null, which is why callers
        // check it before use.
        bool got = root->StepUntil([] { return TavrelMessages::GetNotification(XPromo::NOTIFICATION_ID) != nullptr; },
                                   expectNotification ? 15 : 1.5);
        EXPECT_EQ(got, expectNotification);
        return TavrelMessages::GetNotification(XPromo::NOTIFICATION_ID);
    }
    // The added keys follow the last member directly, so they must start with a comma or be empty.
    static std::string Entry(const std::string& keys) {
        return R"({"ANDROID":{"url":"https://store.example/wayfell","game_name":"Wayfell","analytics_tag":"xp",
                  "icon_url":"res:Common/NotificationIcons/Wayfell")" + keys + "}}";
    }
};

}  // namespace

TEST_F(Promo, TheShippedPromotionInvitesThePlayerAndLeadsToTheStore) {
    UseFile(coretest::ReadFile(std::string(VG_LIVE_CONTENT_DIR) + "/xpromo/xpromo.json"));
    auto note = Start();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->title, "Wayfell");
    EXPECT_EQ(note->sub, "t9n:notification.expand");
    EXPECT_TRUE(XPromo::instance().xPromoSprite) << "the icon came before the notification";
    EXPECT_TRUE(XPromo::instance().available());

    // The tap raises the popup event at once, so lastPopup can be read without stepping the world.
    note->tapAction();
    ASSERT_TRUE(lastPopup);
    EXPECT_EQ(lastPopup->GetHead(), "Wayfell");
    EXPECT_NE(lastPopup->GetBody().find("Wayfell"), std::string::npos) << lastPopup->GetBody();
    ASSERT_TRUE(lastPopup->buttons);
    ASSERT_EQ(lastPopup->buttons->size(), 2u) << "no and yes";
    (*lastPopup->buttons)[1].action();
    EXPECT_EQ(opener->Opened(), (std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.wayfell.game"}));
}

TEST_F(Promo, BeforeItsReleaseTheGameIsOnlyAnnouncedWithItsDate) {
    // In the patterns {0} is the game's name and {1} its release date, written out: 2027-02-14
    // turns into "14 February 2027".
    UseFile(Entry(R"(,"available_date":"2027-02-14","available_msg":"{0} out now","unavailable_msg":"{0} comes {1}")"));
    auto note = Start();
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(XPromo::instance().available());
    note->tapAction();
    ASSERT_TRUE(lastPopup);
    EXPECT_EQ(lastPopup->GetBody(), "Wayfell comes 14 February 2027");
    ASSERT_EQ(lastPopup->buttons->size(), 1u) << "a single okay";
    // There is nothing to open before the release, so the single button carries no action.
    EXPECT_FALSE((*lastPopup->buttons)[0].action);

    // The clock moves past the release without anything being loaded again, so availability is
    // worked out from the current time on each call and not fixed at loading.
    engine::WallClock::SetOverride([] { return engine::DateTime(2027, 2, 14, 0, 0, 1, 0, engine::DateTimeKind::Utc); });
    EXPECT_TRUE(XPromo::instance().available()) << "released at midnight UTC";
}

TEST_F(Promo, ServerPatternsNeverBreakTheBodyAndOneBodyServesBoth) {
    // Index 5 has no argument and the last brace is never closed. Both must come through untouched
    // while {0} is still filled in.
    UseFile(Entry(R"(,"body_msg":"{5} play {0} {")"));
    auto note = Start();
    ASSERT_NE(note, nullptr);
    // A single body_msg fills both messages, so the text is the same before and after the release.
    EXPECT_EQ(XPromo::instance().availableMsg, XPromo::instance().unavailableMsg);
    note->tapAction();
    ASSERT_TRUE(lastPopup);
    EXPECT_EQ(lastPopup->GetBody(), "{5} play Wayfell {") << "placeholders without arguments stay as written";
}

TEST_F(Promo, AnEntryThatIsNotWholeOrTooNewGivesNoPromotion) {
    // In turn: the icon address is missing, the entry is complete but its version is 2, there is
    // no Android entry, the text is not JSON, and the JSON is an array instead of an object.
    for (const char* body : {R"({"ANDROID":{"url":"https://x.example","game_name":"G","analytics_tag":"t"}})",
                             R"({"ANDROID":{"version":2,"url":"https://x.example","game_name":"G","analytics_tag":"t","icon_url":"i"}})",
                             R"({"IOS":{}})", "not json", "[1]"}) {
        // The cases share one test, so the statics are cleared by hand each time; a configuration
        // held from the previous case would hide the new file.
        XPromo::ResetForTests();
        TavrelMessages::ResetForTests();
        vg::CloudConfig::ResetForTests();
        UseFile(body);
        Start(false);
        EXPECT_FALSE(XPromo::instance().loaded) << body;
    }
}

TEST_F(Promo, AnIconThatFailsStillBringsTheNotification) {
    // The icon address is 36 characters long: 4 for "res:", 7 for "Common/", 18 for
    // "NotificationIcons/" and 7 for the name. Its position is found in a second, identical copy
    // of the entry.
    UseFile(Entry("").replace(Entry("").find("res:Common/NotificationIcons/Wayfell"), 36, "res:Common/NotificationIcons/Nope"));
    auto note = Start();
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(XPromo::instance().xPromoSprite);
}

// ---- cloud save ----

namespace {

// Runs cloud save on a bare world with local game services, without a content server. Calls answer
// through callbacks, so the helpers run the world for a while before they look at the result.
struct Cloud : ::testing::Test {
    vgtest::FreshProcess fresh;
    engine::testing::World world;
    std::shared_ptr<platform::LocalGameServices> games;

    void SetUp() override {
        vg::GameServicesManager::Reset();
        vg::TavrelCloudSave::ResetForTests();
        // The saved games live in this world's data directory, which is also where their state
        // persists between calls.
        games = std::make_shared<platform::LocalGameServices>(world.DataDir() + "/games.json");
        platform::Services::Set<platform::GameServices>(games);
        platform::Services::Set<platform::RemoteConfig>(std::make_shared<platform::LocalRemoteConfig>());
        engine::SceneObject::Create("Global")->AddComponent<vg::Global>();
        // The count of sign-in requests is a stored preference, and a leftover value would use up
        // the limit before the test begins.
        engine::Prefs::DeleteKey(vg::TavrelCloudSave::kNagCountKey);
    }
    void TearDown() override {
        vg::TavrelCloudSave::ResetForTests();
        vg::GameServicesManager::Reset();
        platform::Settings::Reset();
    }
    void SignIn() {
        // The decider stands in for the player's answer to the sign-in dialog.
        games->SetSignInDecider([] { return true; });
        bool done = false;
        games->AuthenticateInteractive([&](bool) { done = true; });
        world.RunFor(1.0);
        ASSERT_TRUE(done);
    }
    // Waits for an outcome callback.
    std::optional<bool> Await(const std::function<bool(vg::TavrelCloudSave::Outcome)>& call, bool* started = nullptr) {
        std::optional<bool> outcome;
        // Two results are kept apart: the return value says whether the call was started, the
        // callback how it ended. An empty outcome means that no callback came within the time run.
        bool s = call([&](bool ok) { outcome = ok; });
        if (started) *started = s;
        world.RunFor(1.0);
        return outcome;
    }
};

}  // namespace

TEST_F(Cloud, SignedInFilesAreReadAndWritesReportTheirRealOutcome) {
    using vg::TavrelCloudSave;
    std::vector<std::string> loaded;
    TavrelCloudSave::Create();
    EXPECT_TRUE(TavrelCloudSave::active);
    // The handler receives a list of byte blocks, and the first one is turned back into text for
    // comparison.
    EXPECT_TRUE(TavrelCloudSave::AddFileHandler("profile", [&](const auto& data) {
        loaded.push_back(std::string(data.at(0).begin(), data.at(0).end()));
    }));
    EXPECT_FALSE(TavrelCloudSave::AddFileHandler("profile", nullptr)) << "each name once";
    EXPECT_FALSE(TavrelCloudSave::SaveFile("profile", {1})) << "not opened since sign-in";

    SignIn();
    // Signing in through the game services is not enough by itself in this test: OnSignin is what
    // makes cloud save open the files that have handlers.
    TavrelCloudSave::OnSignin(true);
    world.RunFor(1.0);
    EXPECT_TRUE(loaded.empty()) << "an empty saved game hands nothing over";
    ASSERT_EQ(TavrelCloudSave::savedGameFiles.count("profile"), 1u);

    const std::string text = "coins=1200";
    bool started = false;
    auto saved = Await([&](auto done) { return TavrelCloudSave::SaveFile("profile", {text.begin(), text.end()}, done); }, &started);
    EXPECT_TRUE(started);
    EXPECT_EQ(saved, true);
    // This replaces the earlier text with a single "x", which the reload below must return instead
    // of "coins=1200".
    EXPECT_EQ(Await([&](auto done) { return TavrelCloudSave::ResolveFile("profile", {'x'}, done); }), true)
        << "a second write opens the saved game again";

    // Forgetting the opened files forces OnSignin to open and read them again, as after a fresh
    // start.
    TavrelCloudSave::savedGameFiles.clear();
    TavrelCloudSave::OnSignin(true);
    world.RunFor(1.0);
    EXPECT_EQ(loaded, (std::vector<std::string>{"x"}));
    EXPECT_NE(TavrelCloudSave::savedGameFiles.at("profile").description.find("Saved game at "), std::string::npos);

    games->SignOut();
    EXPECT_EQ(Await([&](auto done) { return TavrelCloudSave::SaveFile("profile", {'y'}, done); }), false)
        << "a refused commit is reported as such";
    // The deletion fails, yet the name is dropped from the opened files, so the second attempt
    // does not even start.
    EXPECT_EQ(Await([&](auto done) { return TavrelCloudSave::DeleteFile("profile", done); }), false);
    EXPECT_FALSE(TavrelCloudSave::DeleteFile("profile")) << "forgotten";
}

TEST_F(Cloud, APlayerWhoIsNotSignedInIsAskedALimitedNumberOfTimes) {
    using vg::TavrelCloudSave;
    TavrelCloudSave::Create();
    int asked = 0;
    games->SetSignInDecider([&] {
        ++asked;
        return false;
    });
    // Four launches call OnSignin twice each. The second call of a launch changes nothing, so the
    // stored count rises by one per launch to 4, while the player is asked during the first two
    // alone.
    for (int launch = 0; launch < 4; ++launch) {
        // The flag is static and spent by the first request, so setting it again stands for a
        // restart; the stored count carries on across it.
        TavrelCloudSave::bSignInNag = true;  // a new process
        TavrelCloudSave::OnSignin(false);
        TavrelCloudSave::OnSignin(false);  // once per process
        world.RunFor(1.0);
    }
    EXPECT_EQ(asked, 2) << "the remote default allows two";
    EXPECT_EQ(engine::Prefs::GetInt(TavrelCloudSave::kNagCountKey, 0), 4);
}
