// Banner and app-open ads on the local ad network, the banner strip that lifts the HUD, and the
// age gate that keeps the network off for young players.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Global.h"
#include "data/GameData.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/RectTransform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/WallClock.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/ads/LocalAdNetwork.h"
#include "platform/config/LocalRemoteConfig.h"
#include "run/GameManager.h"
#include "services/CloudSettings.h"
#include "store/AdMediation.h"
#include "store/AgeEntry.h"
#include "store/AdsDebugger.h"
#include "store/BannerAd.h"

using vg::BannerAd;
using vg::OpenAd;

namespace {

// Drives the banner, the app-open ad, the age gate and the debug overlay against the local ad
// network inside a test world, so waits are simulated rather than real. A test asks for something
// through static calls, runs the world so that loads can finish, then reads static state and the
// show and hide counters filled by the fixture's two subscriptions. That static state outlives a
// test, so both SetUp and TearDown reset it. No banner loads until a test calls StartNetwork,
// which makes it possible to look at requests made earlier.
struct AdFormats : ::testing::Test {
    engine::testing::World world;
    engine::ui::UiTestKit kit{world};
    std::shared_ptr<platform::LocalRemoteConfig> remote = std::make_shared<platform::LocalRemoteConfig>();
    engine::DateTime now{2026, 5, 4, 12, 0, 0, 0, engine::DateTimeKind::Utc};
    int shows = 0, hides = 0;
    engine::Subscription showSub, hideSub;

    void SetUp() override {
        // The clock reads the fixture's now at each call, so a test moves time by assigning now.
        // The lambda holds a pointer to the fixture, which is why TearDown has to clear the
        // override.
        engine::WallClock::SetOverride([this] { return now; });
        world.Create("Global").AddComponent<vg::Global>();
        platform::Services::Reset();
        platform::Services::Set<platform::RemoteConfig>(remote);
        vg::CloudSettings::Reset();
        BannerAd::ResetForTests();
        BannerAd::bannerAdUnitId = platform::Settings::String("/ads/units/banner");
        OpenAd::openAdUnitId = platform::Settings::String("/ads/units/appOpen");
        vg::GameData::adsRemoved = false;
        // The age lives both in the preferences and in a static field. Both are cleared, or an age
        // left by an earlier test could decide whether ads are restricted here.
        engine::Prefs::DeleteKey(vg::AgeEntry::KEY);
        vg::AgeEntry::storedAge = 0;
        showSub = BannerAd::onShow.Subscribe([this] { ++shows; });
        hideSub = BannerAd::onHide.Subscribe([this] { ++hides; });
        BannerAd::Install();
    }
    void TearDown() override {
        // The subscriptions go first, so nothing raised during the resets below reaches the
        // counters.
        showSub.Reset();
        hideSub.Reset();
        BannerAd::ResetForTests();
        engine::Prefs::DeleteKey(vg::AgeEntry::KEY);
        vg::CloudSettings::Reset();
        platform::Services::Reset();
        engine::WallClock::ClearOverride();
    }
    // SetUp registers no ad network, so this relies on Services handing out the local one. The
    // reference cast throws if it is another type, which fails the test at once.
    platform::LocalAdNetwork& Ads() {
        return dynamic_cast<platform::LocalAdNetwork&>(platform::Services::Get<platform::AdNetwork>());
    }
    // Consent is given before initialising, and two simulated seconds then let the start and the
    // first loads finish. Tests rely on a banner and an app-open ad being ready on return.
    void StartNetwork() {
        Ads().SetHasUserConsent(true);
        Ads().Initialise();
        world.RunFor(2);
    }
};

TEST_F(AdFormats, ABannerAskedForBeforeAnyLoadShowsOnceTheFirstOneHasLoaded) {
    BannerAd::ShowBanner(0, platform::kTopCentre);
    world.RunFor(1);
    EXPECT_FALSE(BannerAd::GetShowing());
    EXPECT_EQ(shows, 0);
    // GetPosition tells where a banner is on screen, not where one was requested: it is -1 until
    // the banner shows and again after removal.
    EXPECT_EQ(BannerAd::GetPosition(), -1);

    StartNetwork();
    EXPECT_EQ(BannerAd::loadedCount, 1);
    EXPECT_TRUE(BannerAd::GetShowing());
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(BannerAd::GetPosition(), platform::kTopCentre);

    BannerAd::RemoveBanner();
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(BannerAd::GetPosition(), -1) << "hidden, even though a position was asked for";
    BannerAd::RemoveBanner();
    EXPECT_EQ(hides, 1) << "no banner shows: nothing is raised";
}

TEST_F(AdFormats, TheRemoteSwitchHidesAShowingBannerAtTheNextRefreshAndShowsItAgain) {
    StartNetwork();
    BannerAd::ShowBanner(0, platform::kBottomCentre);
    ASSERT_TRUE(BannerAd::GetShowing());
    remote->SetDefaults({{"ads_banners", "false"}});
    // Raising the refresh makes the banner code read the switch again. The request survives being
    // switched off, so the second refresh brings the banner back without another ShowBanner call,
    // and shows goes from 1 to 2.
    vg::CloudSettings::onRefresh.Raise();
    EXPECT_FALSE(BannerAd::GetShowing());
    EXPECT_EQ(hides, 1);
    remote->SetDefaults({{"ads_banners", "true"}});
    vg::CloudSettings::onRefresh.Raise();
    EXPECT_TRUE(BannerAd::GetShowing());
    EXPECT_EQ(shows, 2);
}

TEST_F(AdFormats, FailedBannerLoadsRetryOnADoublingDelayCappedAtThirtySeconds) {
    std::vector<int> waits;
    for (int i = 0; i < 6; ++i) {
        // The delay is read before the failure call because that call already moves it on: 3, 6,
        // 12, 24, then 48 is cut to 30 and stays there. A successful load returns it to 3. No
        // world time passes, so the scheduled retries themselves play no part.
        waits.push_back(BannerAd::retryTime);
        BannerAd::RetryAdLoadAfterFailure();
    }
    EXPECT_EQ(waits, (std::vector<int>{3, 6, 12, 24, 30, 30}));
    BannerAd::AdLoadedSuccess();
    EXPECT_EQ(BannerAd::retryTime, 3);
}

TEST_F(AdFormats, TheBannerStripLiftsTheHudByOneHundredUnitsWhileABannerShows) {
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& hud = kit.CreateElement("HudManager", canvas, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    auto& strip = kit.CreateElement("BannerStrip", canvas, {0, 0}, {0, 50}, {0, 0}, {1, 0});
    strip.AddComponent<vg::BannerAdObject>();
    world.Step();
    auto& hudRect = dynamic_cast<engine::RectTransform&>(hud.GetTransform());
    auto& stripRect = dynamic_cast<engine::RectTransform&>(strip.GetTransform());
    EXPECT_FALSE(strip.ActiveSelf());
    StartNetwork();
    BannerAd::ShowBanner(0, platform::kBottomCentre);
    // The strip was inactive a moment ago, so it has to hear the show event while switched off.
    // The change is visible without a world step because a loaded banner shows within the
    // ShowBanner call.
    EXPECT_TRUE(strip.ActiveSelf());
    // Element 2 is the safe margin used at the bottom edge, and the lift is added to it: a margin
    // of 34 would give 134 for both the strip's height and the HUD's lower offset. Removal takes
    // the margin away too, back to 0.
    float margin = vg::Global::GetSafeMargins()[2];
    EXPECT_FLOAT_EQ(stripRect.SizeDelta().y, margin + 100);
    EXPECT_FLOAT_EQ(hudRect.OffsetMin().y, margin + 100);
    BannerAd::RemoveBanner();
    EXPECT_FALSE(strip.ActiveSelf());
    EXPECT_EQ(hudRect.OffsetMin(), glm::vec2(0, 0));
}

TEST_F(AdFormats, TheAppOpenAdShowsAfterMoreThanThirtyMinutesAwayOnlyAndNotTwice) {
    StartNetwork();
    ASSERT_TRUE(Ads().IsAppOpenReady(OpenAd::openAdUnitId));
    int opened = 0;
    auto sub = OpenAd::onShow.Subscribe([&] { ++opened; });
    struct Away {
        int minutes;
        bool adsRemoved;
        bool shows;
    } cases[] = {{30, false, false}, {31, true, false}, {31, false, true}, {90, false, true}};
    for (const Away& c : cases) {
        vg::GameData::adsRemoved = c.adsRemoved;
        int before = opened;
        OpenAd::OnApplicationPause(true);
        // Running the world does not move now, so the time away is exactly the case's minutes,
        // measured between the pause and the first return.
        now = now.AddMinutes(c.minutes);
        OpenAd::OnApplicationPause(false);
        OpenAd::OnApplicationPause(false);  // a second return notice: no second ad
        world.RunFor(8);  // the ad shows, closes and the next one loads
        EXPECT_EQ(opened - before, c.shows ? 1 : 0) << c.minutes << " minutes, ads removed " << c.adsRemoved;
    }
    vg::GameData::adsRemoved = false;
}

TEST_F(AdFormats, AYoungPlayerKeepsTheNetworkOffAndTheAgeIsNeverLogged) {
    std::vector<std::string> lines;
    // The sink is in place before the mediation component exists, so its start-up lines are caught
    // as well. It writes into a local vector and is therefore removed before the test ends.
    engine::SetLogSink([&](engine::LogLevel, std::string_view m) { lines.emplace_back(m); });
    engine::Prefs::SetInt(vg::AgeEntry::KEY, 12);
    auto& root = world.Create("AppRoot");
    root.AddComponent<vg::AdMediation>();
    // The mediation component gets the same two seconds StartNetwork uses, so a network still off
    // here was held back by the age and not by lack of time.
    world.RunFor(2);
    EXPECT_FALSE(Ads().IsInitialised());
    EXPECT_TRUE(vg::AgeEntry::AdsRestricted());
    engine::SetLogSink({});
    for (const std::string& line : lines) EXPECT_EQ(line.find("12"), std::string::npos) << line;

    BannerAd::ShowBanner(0, 1);
    world.RunFor(2);
    EXPECT_FALSE(BannerAd::GetShowing()) << "remembered, never served";

    // The answer follows the stored preference at once, with no restart. Ages 12 and 16 lie on
    // either side of the limit; the exact limit is not pinned here.
    engine::Prefs::SetInt(vg::AgeEntry::KEY, 16);
    EXPECT_FALSE(vg::AgeEntry::AdsRestricted());
}

TEST_F(AdFormats, TheAgeSliderKeepsWholeYearsAndDoneStoresThemOnce) {
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& gate = kit.CreateElement("AgeGate", canvas, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    auto& dialog = kit.CreateElement("Dialog", gate, {0, 0}, {400, 300});
    auto& content = kit.CreateElement("Content", dialog, {0, 0}, {400, 200});
    auto& sliderObject = kit.CreateElement("Slider", content, {0, 0}, {300, 30});
    auto& slider = sliderObject.AddComponent<engine::ui::Slider>();
    slider.maxValue = 100;
    kit.CreateText("Text", content, "", {100, 30});
    auto& options = kit.CreateElement("Options", dialog, {0, -120}, {400, 60});
    auto& done = kit.CreateButton("0", options, {0, 0}, {160, 50}).Owner();
    auto& entry = gate.AddComponent<vg::AgeEntry>();
    world.Step();
    ASSERT_TRUE(vg::AgeEntry::TryToShow());
    world.Step();
    EXPECT_TRUE(vg::AgeEntry::CurrentlyShowing());
    EXPECT_FALSE(done.ActiveSelf()) << "no age chosen: Done is hidden";
    // Calling the handler directly goes around the hidden button, which shows that DonePressed
    // itself refuses to store an age nobody chose.
    entry.DonePressed();
    EXPECT_FALSE(engine::Prefs::HasKey(vg::AgeEntry::KEY));

    int heard = 0;
    auto listener = vg::AgeEntry::onRefresh.Subscribe([&](int a) { heard = a; });
    EXPECT_EQ(vg::AgeEntry::GetPlayerAge(), 0);
    // The fraction is cut off, not rounded: 15.9 gives 15, where rounding would make the player a
    // year older.
    slider.SetValue(15.9f);
    EXPECT_EQ(entry.age, 15);
    EXPECT_EQ(kit.ReadText(*content.Find("Text")), "15");
    EXPECT_TRUE(done.ActiveSelf());
    kit.Tap(done);
    world.RunFor(1);
    EXPECT_EQ(engine::Prefs::GetInt(vg::AgeEntry::KEY), 15);
    EXPECT_EQ(heard, 15);
    EXPECT_FALSE(vg::AgeEntry::CurrentlyShowing());
    EXPECT_FALSE(vg::AgeEntry::TryToShow()) << "asked once per installation";
}

TEST_F(AdFormats, TheDebuggerOverlayFollowsItsSwitchAndShowsTheLastResults) {
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& overlay = kit.CreateElement("AdsDebugger", canvas, {0, 0}, {400, 200});
    auto& text = kit.CreateText("Text", overlay, "", {400, 200}).Owner();
    overlay.AddComponent<vg::AdsDebugger>();
    world.Step();
    EXPECT_FALSE(overlay.ActiveSelf());
    vg::AdsDebugger::getText = [] { return std::string("pacing lines"); };
    vg::AdsDebugger::lastInterResult = "shown";
    vg::AdsDebugger::lastError = "none";
    vg::AdsDebugger::Activate();
    // The overlay gets one frame to build its text: the last interstitial result, the last error,
    // an empty line, then whatever getText returns.
    world.Step();
    EXPECT_TRUE(overlay.ActiveSelf());
    EXPECT_EQ(kit.ReadText(text), "shown\nnone\n\npacing lines");
    vg::AdsDebugger::DeActivate();
    EXPECT_FALSE(overlay.ActiveSelf());
    // These statics are not covered by the fixture's resets, so the test puts them back itself.
    vg::AdsDebugger::getText = nullptr;
    vg::AdsDebugger::lastInterResult.clear();
    vg::AdsDebugger::lastError.clear();
}

}  // namespace
