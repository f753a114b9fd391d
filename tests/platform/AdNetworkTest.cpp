/*
 * Drives the local ad network through rewarded, interstitial and banner ads and checks which
 * notices arrive, in what order and at what time. Each test builds a PlatformWorld, takes the
 * network from Services and subscribes an AdLog before initialising, so the log sees the notices
 * from the start. Load and Show calls only begin the work: results come as notices in later
 * frames, which RunUntil steps through until a condition holds or its limit runs out. Settings
 * decide the delays, and a test that needs other values passes them to the world it builds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformWorld.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/ads/LocalAdNetwork.h"

using namespace platform;

namespace {

// Records every notice of the four formats as "format:notice" with the unscaled time.
struct AdLog {
    // Entry i here belongs to entry i of times. Add is the one place that appends to either, which
    // keeps the two the same length.
    std::vector<std::string> notices;
    std::vector<double> times;
    // The handlers capture this, so a log must not be copied or moved after it is built. The tests
    // declare it after the world, so it is destroyed before the world.
    std::vector<engine::Subscription> subs;
    explicit AdLog(AdNetwork& ads) {
        subs.push_back(ads.onInitialised.Subscribe([this] { Add("initialised"); }));
        // The handlers hold their own copy of n, because the loop's string is gone by the time a
        // notice arrives.
        for (AdFormat f : {AdFormat::Rewarded, AdFormat::Interstitial, AdFormat::Banner, AdFormat::AppOpen}) {
            std::string n = AdFormatName(f);
            AdNotices& a = ads.NoticesFor(f);
            subs.push_back(a.onLoaded.Subscribe([this, n](const AdInfo&) { Add(n + ":loaded"); }));
            subs.push_back(a.onLoadFailed.Subscribe(
                [this, n](const std::string&, const AdError& e) { Add(n + ":loadFailed " + std::to_string(e.code)); }));
            subs.push_back(a.onDisplayed.Subscribe([this, n](const AdInfo&) { Add(n + ":displayed"); }));
            subs.push_back(a.onDisplayFailed.Subscribe(
                [this, n](const AdInfo&, const AdError& e) { Add(n + ":displayFailed " + std::to_string(e.code)); }));
            subs.push_back(a.onClicked.Subscribe([this, n](const AdInfo&) { Add(n + ":clicked"); }));
            // A reward labelled "reward" with amount 1 is stored as "rewarded:reward reward 1", so
            // one string checks the format, label and amount together.
            subs.push_back(a.onReceivedReward.Subscribe([this, n](const AdInfo&, const AdReward& r) {
                Add(n + ":reward " + r.label + " " + std::to_string(r.amount));
            }));
            subs.push_back(a.onHidden.Subscribe([this, n](const AdInfo&) { Add(n + ":hidden"); }));
        }
    }
    void Add(std::string n) {
        notices.push_back(std::move(n));
        times.push_back(engine::Time::unscaledTime);
    }
    // Matches the whole text, code included: after "interstitial:loadFailed 204" a search for
    // "interstitial:loadFailed" finds nothing.
    bool Has(const std::string& n) const { return std::find(notices.begin(), notices.end(), n) != notices.end(); }
    // Gives the time of the first match, or -1 when there is none. A repeat of the same notice
    // does not show here.
    double TimeOf(const std::string& n) const {
        auto it = std::find(notices.begin(), notices.end(), n);
        return it == notices.end() ? -1 : times[it - notices.begin()];
    }
};

// The tests need the local class for its panel and debugger controls. The cast is to a reference,
// so another implementation behind the service would throw instead of giving null.
LocalAdNetwork& LocalAds() { return dynamic_cast<LocalAdNetwork&>(Services::Get<AdNetwork>()); }

// Unit("banner") reads the setting "/ads/units/banner". The world must exist first, since it
// brings the settings.
std::string Unit(const char* format) { return Settings::String(std::string("/ads/units/") + format); }

// An ASSERT returns only from the function it stands in, so a failure here marks the test as
// failed but does not stop the caller.
void InitialiseAds(tests::PlatformWorld& w, AdNetwork& ads) {
    ads.SetHasUserConsent(true);
    ads.Initialise();
    ASSERT_FALSE(ads.IsInitialised()) << "initialising finishes later";
    ASSERT_TRUE(w.RunUntil([&] { return ads.IsInitialised(); }, 5));
}

}  // namespace

TEST(AdNetwork, RewardedLoadsShowsRewardsAndHidesInOrderOnRealTime) {
    tests::PlatformWorld w;
    LocalAdNetwork& ads = LocalAds();
    AdLog log(ads);
    InitialiseAds(w, ads);
    const std::string unit = Unit("rewarded");
    ASSERT_FALSE(unit.empty()) << "the ad unit comes from the settings";

    // Taken before the load call so that the difference below is the whole load delay. The 0.05
    // tolerance leaves room for time moving in frame steps.
    double loadAt = engine::Time::unscaledTime;
    ads.LoadRewarded(unit);
    EXPECT_FALSE(ads.IsRewardedReady(unit));
    ASSERT_TRUE(w.RunUntil([&] { return log.Has("rewarded:loaded"); }, 5));
    EXPECT_NEAR(log.TimeOf("rewarded:loaded") - loadAt, Settings::Number("/ads/loadSeconds"), 0.05);
    EXPECT_TRUE(ads.IsRewardedReady(unit));

    // Scaled time now stands still, so the countdown below can end only if the network counts
    // unscaled time.
    engine::Time::timeScale = 0;  // the game mutes and pauses itself while the ad shows
    // Notices from this index on belong to the show. The same number also proves that Show itself
    // sent none.
    size_t before = log.notices.size();
    double showAt = engine::Time::unscaledTime;
    ads.ShowRewarded(unit, "revive");
    EXPECT_EQ(log.notices.size(), before) << "no notice inside Show";
    EXPECT_FALSE(ads.IsRewardedReady(unit)) << "a shown ad is consumed";
    ASSERT_TRUE(ads.PanelShowing());
    EXPECT_EQ(ads.Panel()->info.placement, "revive");
    EXPECT_FALSE(ads.PressClose()) << "no close control during the countdown";
    // The one press was refused and no decider is set, so the ad has to finish and hide by itself.
    ASSERT_TRUE(w.RunUntil([&] { return log.Has("rewarded:hidden"); }, 20));
    // The time scale is global, so it goes back to normal before anything else depends on it.
    engine::Time::timeScale = 1;

    // Comparing the whole tail also catches an extra or repeated notice, which Has would let
    // through.
    std::vector<std::string> tail(log.notices.begin() + static_cast<long>(before), log.notices.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"rewarded:displayed", "rewarded:reward reward 1", "rewarded:hidden"}));
    EXPECT_LT(log.TimeOf("rewarded:displayed") - showAt, 0.1) << "displayed on the first visible frame";
    // The countdown is measured from the displayed notice, not from the call to ShowRewarded.
    EXPECT_NEAR(log.TimeOf("rewarded:reward reward 1") - log.TimeOf("rewarded:displayed"),
                Settings::Number("/ads/rewardedSeconds"), 0.05);
    EXPECT_GT(log.TimeOf("rewarded:hidden"), log.TimeOf("rewarded:reward reward 1"));
    EXPECT_FALSE(ads.PanelShowing());
    EXPECT_FALSE(ads.IsRewardedReady(unit)) << "not ready until loaded again";
}

TEST(AdNetwork, LoadAndShowFailures) {
    struct Case {
        const char* name;
        double fillRate;
        bool initialise;
        bool showWithoutLoad;
        std::string expected;
    } cases[] = {
        {"no fill", 0.0, true, false, "interstitial:loadFailed 204"},
        {"not initialised", 1.0, false, false, "interstitial:loadFailed -5"},
        {"shown before ready", 1.0, true, true, "interstitial:displayFailed -24"},
    };
    // Each case gets its own world, because the settings differ and the second case needs a
    // network that was not initialised.
    for (const auto& c : cases) {
        // A fill rate of 0 makes the load end with code 204. The other cases use 1, so their
        // failures cannot come from a lack of ads.
        tests::PlatformWorld w(nlohmann::json{{"ads", {{"fillRate", c.fillRate}}}});
        LocalAdNetwork& ads = LocalAds();
        AdLog log(ads);
        if (c.initialise) InitialiseAds(w, ads);
        const std::string unit = Unit("interstitial");
        if (c.showWithoutLoad) {
            ads.ShowInterstitial(unit, "");
        } else {
            ads.LoadInterstitial(unit);
        }
        EXPECT_FALSE(log.Has(c.expected)) << c.name << ": not inside the call";
        EXPECT_TRUE(w.RunUntil([&] { return log.Has(c.expected); }, 5)) << c.name;
        EXPECT_FALSE(ads.IsInterstitialReady(unit)) << c.name;
        EXPECT_FALSE(ads.PanelShowing()) << c.name;
    }
}

TEST(AdNetwork, InterstitialIsSkippableClickableAndConsumed) {
    // The close control is offered after 1 second, well before the countdown ends.
    tests::PlatformWorld w(nlohmann::json{{"ads", {{"skipAfterSeconds", 1.0}}}});
    LocalAdNetwork& ads = LocalAds();
    AdLog log(ads);
    InitialiseAds(w, ads);
    const std::string unit = Unit("interstitial");
    ads.LoadInterstitial(unit);
    ASSERT_TRUE(w.RunUntil([&] { return ads.IsInterstitialReady(unit); }, 5));
    // The viewer clicks the advertisement once, then closes it as soon as the close control shows.
    bool clicked = false;
    double closedAfter = -1;
    // The decider is asked again and again while the panel shows. The first answer is Click, which
    // leaves the ad open; then None until the panel is closable at about 1 second, when the
    // elapsed time is noted and Close is returned.
    ads.SetPanelDecider([&](const AdPanelState& s) {
        if (!clicked) {
            clicked = true;
            return AdPanelAction::Click;
        }
        if (s.closable) {
            closedAfter = s.elapsed;
            return AdPanelAction::Close;
        }
        return AdPanelAction::None;
    });
    ads.ShowInterstitial(unit, "");
    ASSERT_TRUE(w.RunUntil([&] { return log.Has("interstitial:hidden"); }, 10));
    EXPECT_TRUE(log.Has("interstitial:clicked"));
    EXPECT_NEAR(closedAfter, 1.0, 0.05) << "closed early, before the 3 s countdown";
    EXPECT_FALSE(ads.IsInterstitialReady(unit));
    // The first show used up the loaded ad, so a second one without a load fails like the "shown
    // before ready" case above.
    ads.ShowInterstitial(unit, "");
    EXPECT_TRUE(w.RunUntil([&] { return log.Has("interstitial:displayFailed -24"); }, 1)) << "consumed";
}

TEST(AdNetwork, BannerLoadsOnCreateAndKeepsPositionColourAndVisibility) {
    tests::PlatformWorld w;
    LocalAdNetwork& ads = LocalAds();
    AdLog log(ads);
    InitialiseAds(w, ads);
    const std::string unit = Unit("banner");
    // There is no separate load call for a banner: creating it starts the load.
    ads.CreateBanner(unit, kBottomCentre);
    // Set while the banner is still loading, so the colour check below also shows that the load
    // does not reset it.
    ads.SetBannerBackgroundColour(unit, 0x112233ff);
    ASSERT_TRUE(w.RunUntil([&] { return log.Has("banner:loaded"); }, 5));
    ads.ShowBanner(unit);
    ads.MoveBanner(unit, kTopCentre);
    ads.MoveBanner(unit, 42);  // not a position: ignored
    const auto* row = ads.Unit(unit);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->bannerVisible);
    EXPECT_EQ(row->bannerPosition, kTopCentre);
    EXPECT_EQ(row->bannerColour, 0x112233ffu);
    ads.HideBanner(unit);
    // Hiding only clears the visible flag. The unit's row stays, so it can still be read here.
    EXPECT_FALSE(ads.Unit(unit)->bannerVisible);
    ads.ShowDebugger();
    EXPECT_TRUE(ads.DebuggerShowing());
    EXPECT_EQ(ads.DebuggerRows().size(), 1u);
}
