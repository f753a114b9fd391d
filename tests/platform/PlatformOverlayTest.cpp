/*
 * Tests the overlay that draws ads, purchase sheets, game service screens, toasts, banners and the
 * developer menu over the game. The services hold the state, and the overlay shows it and passes
 * taps back, so a test usually calls a service, runs frames until a panel shows, taps a control
 * and checks the service's notices. Without an overlay the services close their panels themselves,
 * which two tests near the end cover. OverlayWorld bundles the world, the UI kit and the overlay;
 * the last test builds its own to check real pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "PlatformWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiTestKit.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/ads/LocalAdNetwork.h"
#include "platform/android/AndroidBridge.h"
#include "platform/games/LocalGameServices.h"
#include "platform/store/LocalAppStore.h"
#include "platform/ui/PlatformOverlay.h"

using namespace platform;
using engine::SceneObject;
using engine::ui::UiTestKit;

namespace {

// A headless platform world with the UI kit and the overlay installed, as a windowed run has it.
struct OverlayWorld {
    // Members are built in the order they are declared: the kit needs the world, and the overlay
    // is installed after both. Reordering these fields would break that.
    tests::PlatformWorld platform;
    UiTestKit kit;
    // Refers to the installed overlay without owning it. It dangles once a test has destroyed the
    // overlay's root.
    PlatformOverlay& overlay;
    explicit OverlayWorld(const nlohmann::json& overrides = nlohmann::json::object())
        : platform(overrides), kit(platform.world), overlay(PlatformOverlay::Install()) {
        // Runs one frame, so that tests begin with an overlay that has already been updated.
        platform.world.Step();
    }
    SceneObject& Root() { return overlay.Root(); }
    SceneObject& Find(const char* path) { return UiTestKit::Find(Root(), path); }
    // True only if the object exists and it and its parents are active. A panel that was never
    // made and one that is switched off both count as not showing.
    bool Showing(const char* path) {
        SceneObject* o = Root().Find(path);
        return o && o->ActiveInHierarchy();
    }
    bool RunUntil(const std::function<bool()>& done, double seconds = 10) { return platform.RunUntil(done, seconds); }
    // Writes what the overlay looks like when VG_OVERLAY_SHOTS names a folder (for looking at it).
    void Shot(const std::string& name) {
        if (const char* dir = std::getenv("VG_OVERLAY_SHOTS")) {
            EXPECT_TRUE(kit.RenderToPng(std::string(dir) + "/" + name + ".png"));
        }
    }
};

// Every notice of the full-screen formats, in order.
struct Notices {
    std::vector<std::string> seen;
    // Keeps the subscriptions for as long as the recorder lives. The callbacks hold its address,
    // so a Notices object must stay where it was built.
    std::vector<engine::Subscription> subs;
    explicit Notices(AdNetwork& ads) {
        for (AdFormat f : {AdFormat::Rewarded, AdFormat::Interstitial, AdFormat::AppOpen}) {
            // Copied into each callback, because the name is gone when the loop moves on. Entries
            // read like "rewarded:hidden".
            std::string n = AdFormatName(f);
            AdNotices& a = ads.NoticesFor(f);
            subs.push_back(a.onDisplayed.Subscribe([this, n](const AdInfo&) { seen.push_back(n + ":displayed"); }));
            subs.push_back(a.onClicked.Subscribe([this, n](const AdInfo&) { seen.push_back(n + ":clicked"); }));
            subs.push_back(a.onReceivedReward.Subscribe([this, n](const AdInfo&, const AdReward&) { seen.push_back(n + ":reward"); }));
            subs.push_back(a.onHidden.Subscribe([this, n](const AdInfo&) { seen.push_back(n + ":hidden"); }));
        }
    }
    bool Has(const std::string& n) const { return std::find(seen.begin(), seen.end(), n) != seen.end(); }
};

// Initialises the network and loads one unit of the given format until it is ready to show. It
// uses EXPECT because ASSERT does not work in a function that returns a value.
LocalAdNetwork& ReadyAds(OverlayWorld& w, AdFormat format) {
    auto& ads = dynamic_cast<LocalAdNetwork&>(Services::Get<AdNetwork>());
    ads.Initialise();
    EXPECT_TRUE(w.RunUntil([&] { return ads.IsInitialised(); }));
    const std::string kind = format == AdFormat::Rewarded ? "rewarded" : format == AdFormat::AppOpen ? "appOpen" : "interstitial";
    const std::string unit = Settings::String("/ads/units/" + kind);
    if (format == AdFormat::Rewarded) ads.LoadRewarded(unit);
    if (format == AdFormat::Interstitial) ads.LoadInterstitial(unit);
    if (format == AdFormat::AppOpen) ads.LoadAppOpen(unit);
    // The unit may not be known yet, so the pointer is tested before its state.
    EXPECT_TRUE(w.RunUntil([&] { return ads.Unit(unit) && ads.Unit(unit)->state == LocalAdNetwork::UnitState::Ready; }));
    return ads;
}

// Looks up a unit id in the settings; "banner" reads /ads/units/banner.
std::string Unit(const char* kind) { return Settings::String(std::string("/ads/units/") + kind); }

const std::vector<ProductDefinition> kCatalogue = {{"coins.small", ProductKind::Consumable}, {"noads", ProductKind::NonConsumable}};

// Connects with the catalogue above and waits for the connection, which a purchase in these tests
// relies on.
LocalAppStore& ConnectedStore(OverlayWorld& w) {
    auto& store = dynamic_cast<LocalAppStore&>(Services::Get<AppStore>());
    store.Connect(kCatalogue);
    EXPECT_TRUE(w.RunUntil([&] { return store.Connection() == StoreConnection::Connected; }));
    return store;
}

}  // namespace

TEST(PlatformOverlay, InstalledOnceAboveTheGameAndKeptAcrossSceneLoads) {
    OverlayWorld w;
    EXPECT_EQ(&PlatformOverlay::Install(), &w.overlay);
    EXPECT_EQ(PlatformOverlay::Instance(), &w.overlay);
    auto* canvas = w.Root().GetComponent<engine::ui::Canvas>();
    ASSERT_NE(canvas, nullptr);
    // The sort order puts the overlay's canvas above game canvases with a lower one, such as those
    // the tests create with order 10.
    EXPECT_GE(canvas->SortOrder(), PlatformOverlay::kSortOrder);
    // Nothing shows until a service wants it.
    for (const char* screen : {"AdPanel", "Sheet", "GameServices", "Debugger", "Toast", "DeveloperMenu"})
        EXPECT_FALSE(w.Showing(screen)) << screen;

    engine::SceneManager::LoadScene(engine::SceneManager::BuildTable().front().name);
    // Gives the scene load a few frames to finish before looking at what survived it.
    w.platform.world.Step(3);
    EXPECT_EQ(PlatformOverlay::Instance(), &w.overlay);
    // Finding the same object by name rules out that the load destroyed the root and made another.
    EXPECT_EQ(SceneObject::FindByName(PlatformOverlay::kObjectName), &w.Root());
}

TEST(PlatformOverlay, InterstitialPanelClosesByItsCloseButtonOnceSkippable) {
    // The ad may be skipped after one second and runs for three, which leaves room to test the
    // close button before and after it comes on.
    OverlayWorld w(nlohmann::json{{"ads", {{"skipAfterSeconds", 1.0}, {"interstitialSeconds", 3.0}}}});
    LocalAdNetwork& ads = ReadyAds(w, AdFormat::Interstitial);
    Notices notices(ads);
    ads.ShowInterstitial(Unit("interstitial"), "level_end");
    ASSERT_TRUE(w.RunUntil([&] { return notices.Has("interstitial:displayed"); }));
    w.platform.world.Step();
    ASSERT_TRUE(w.Showing("AdPanel"));
    EXPECT_EQ(UiTestKit::ReadText(w.Find("AdPanel/Ad/Title")), "Advertisement");
    EXPECT_NE(UiTestKit::ReadText(w.Find("AdPanel/Ad/Kind")).find("Interstitial"), std::string::npos);
    EXPECT_EQ(UiTestKit::ReadText(w.Find("AdPanel/Ad/Reward")), "") << "no reward line for an interstitial";
    EXPECT_FALSE(UiTestKit::ReadText(w.Find("AdPanel/Countdown")).empty());

    // Not skippable yet: the close button is off and a tap does nothing.
    EXPECT_FALSE(w.Find("AdPanel/Close").GetComponent<engine::ui::Button>()->IsInteractable());
    w.kit.Tap(w.Find("AdPanel/Close"));
    w.platform.world.Step(2);
    // The early tap must leave the panel up, and not be remembered for later.
    EXPECT_TRUE(ads.PanelShowing());

    // A tap on the advertisement is a click.
    w.kit.Tap(w.Find("AdPanel/Ad"));
    EXPECT_TRUE(w.RunUntil([&] { return notices.Has("interstitial:clicked"); }, 1));

    ASSERT_TRUE(w.RunUntil([&] { return ads.Panel() && ads.Panel()->closable; }, 5));
    // One more frame lets the overlay take over the panel's new state before its button is read.
    w.platform.world.Step();
    EXPECT_TRUE(w.Find("AdPanel/Close").GetComponent<engine::ui::Button>()->IsInteractable());
    w.Shot("interstitial");
    w.kit.Tap(w.Find("AdPanel/Close"));
    EXPECT_TRUE(w.RunUntil([&] { return notices.Has("interstitial:hidden"); }, 1)) << "the tap closed it, not the timer";
    EXPECT_FALSE(ads.PanelShowing());
    w.platform.world.Step();
    EXPECT_FALSE(w.Showing("AdPanel"));
}

TEST(PlatformOverlay, RewardedAdRewardsBeforeHiddenWhenClosedAfterTheCountdown) {
    // Shortens the ad to two seconds, so the reward comes well within the waits below.
    OverlayWorld w(nlohmann::json{{"ads", {{"rewardedSeconds", 2.0}}}});
    LocalAdNetwork& ads = ReadyAds(w, AdFormat::Rewarded);
    Notices notices(ads);
    ads.ShowRewarded(Unit("rewarded"), "double_coins");
    ASSERT_TRUE(w.RunUntil([&] { return notices.Has("rewarded:displayed"); }));
    w.platform.world.Step();
    EXPECT_EQ(UiTestKit::ReadText(w.Find("AdPanel/Ad/Reward")), "Watch to the end for your reward");
    w.Shot("rewarded");
    ASSERT_TRUE(w.RunUntil([&] { return notices.Has("rewarded:reward"); }, 5));
    w.platform.world.Step();
    EXPECT_EQ(UiTestKit::ReadText(w.Find("AdPanel/Ad/Reward")), "Reward granted");
    // The overlay keeps it up (no auto close) until the person closes it.
    w.platform.world.Step(120);
    EXPECT_TRUE(ads.PanelShowing());
    w.kit.Tap(w.Find("AdPanel/Close"));
    ASSERT_TRUE(w.RunUntil([&] { return notices.Has("rewarded:hidden"); }, 1));
    // The whole list is compared, so a second reward, a stray click or a hidden notice ahead of
    // the reward would fail.
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"rewarded:displayed", "rewarded:reward", "rewarded:hidden"}));
}

TEST(PlatformOverlay, PanelBlocksTheGameButtonUnderIt) {
    OverlayWorld w;
    // Order 10 keeps the game's canvas below the overlay's.
    SceneObject& gameCanvas = w.kit.CreateCanvas("GameCanvas", 10);
    engine::ui::Button& play = w.kit.CreateButton("Play", gameCanvas, {0, 0}, {400, 300});
    int clicks = 0;
    auto sub = play.onClick.Subscribe([&] { ++clicks; });
    // A first tap proves the button works; otherwise the unchanged count further down would prove
    // nothing.
    w.kit.Tap(play.Owner());
    ASSERT_EQ(clicks, 1) << "the game's button works with nothing over it";

    LocalAdNetwork& ads = ReadyAds(w, AdFormat::AppOpen);
    ads.ShowAppOpen(Unit("appOpen"), "");
    ASSERT_TRUE(w.RunUntil([&] { return w.Showing("AdPanel"); }));
    // The button is 400 by 300 around the centre (640, 360), so it spans 440 to 840 across and 210
    // to 510 up. All three points lie on it, and without the panel each would count as a click.
    for (glm::vec2 at : {glm::vec2{640, 360}, glm::vec2{500, 300}, glm::vec2{800, 450}}) w.kit.Tap(at);
    EXPECT_EQ(clicks, 1) << "taps over the panel never reach the game";

    ASSERT_TRUE(w.RunUntil([&] { return ads.Panel() && ads.Panel()->closable; }, 5));
    w.platform.world.Step();
    w.kit.Tap(w.Find("AdPanel/Close"));
    ASSERT_TRUE(w.RunUntil([&] { return !ads.PanelShowing(); }, 1));
    // The panel leaves the screen a frame after the service has closed it, and until then it could
    // still take the tap.
    w.platform.world.Step();
    w.kit.Tap(play.Owner());
    EXPECT_EQ(clicks, 2) << "the game gets its input back";
}

TEST(PlatformOverlay, PurchaseSheetButtonsDecideThePurchase) {
    struct Case {
        // Name of the button object under Sheet/Card, used to build the path to tap.
        const char* button;
        std::string expected;
    } cases[] = {
        {"Buy", "pending"},
        {"Cancel", "failed UserCancelled"},
        {"Decline", "failed PaymentDeclined"},
        {"AskToBuy", "deferred"},
    };
    for (const auto& c : cases) {
        // A new world for each case keeps orders and notices of one button out of the next. The
        // developer build setting is what brings up Decline and AskToBuy.
        OverlayWorld w(nlohmann::json{{"developerBuild", true}});
        LocalAppStore& store = ConnectedStore(w);
        std::vector<std::string> seen;
        auto s1 = store.onPurchasePending.Subscribe([&](const Order&) { seen.push_back("pending"); });
        auto s2 = store.onPurchaseDeferred.Subscribe([&](const Order&) { seen.push_back("deferred"); });
        // The reason goes into the text, so cancelling and declining can be told apart although
        // both arrive as a failure.
        auto s3 = store.onPurchaseFailed.Subscribe(
            [&](const FailedOrder& f) { seen.push_back(std::string("failed ") + PurchaseFailureReasonName(f.reason)); });
        store.Purchase("coins.small");
        ASSERT_TRUE(w.RunUntil([&] { return w.Showing("Sheet"); })) << c.button;
        EXPECT_FALSE(UiTestKit::ReadText(w.Find("Sheet/Card/Title")).empty()) << c.button;
        EXPECT_EQ(UiTestKit::ReadText(w.Find("Sheet/Card/Price")), store.Sheet()->product.localizedPriceString);
        EXPECT_TRUE(w.Showing("Sheet/Card/Decline")) << "developer builds offer Decline";
        // The sheet waits as long as it takes: well past the headless time it is still open.
        w.platform.world.Step(180);
        // Three seconds have passed without an answer, and the store must still be waiting for the
        // person.
        ASSERT_NE(store.Sheet(), nullptr) << c.button;
        if (std::string(c.button) == "Buy") w.Shot("sheet");
        w.kit.Tap(w.Find((std::string("Sheet/Card/") + c.button).c_str()));
        EXPECT_TRUE(w.RunUntil([&] { return !seen.empty(); }, 2)) << c.button;
        // Exactly one notice is allowed, so a purchase that was both pending and failed would not
        // pass.
        EXPECT_EQ(seen, std::vector<std::string>{c.expected}) << c.button;
        EXPECT_EQ(store.Sheet(), nullptr);
        if (c.expected == "pending") {
            // A bought product stays unconfirmed until Confirm is called. The at(0) throws if the
            // pending order is not in the list.
            store.Confirm(store.UnconfirmedOrders().at(0));
            EXPECT_TRUE(w.RunUntil([&] { return store.ConfirmedOrders().size() == 1; }, 2));
        }
    }
}

TEST(PlatformOverlay, ReleaseBuildsOfferOnlyBuyAndCancel) {
    OverlayWorld w(nlohmann::json{{"developerBuild", false}});
    LocalAppStore& store = ConnectedStore(w);
    store.Purchase("noads");
    ASSERT_TRUE(w.RunUntil([&] { return w.Showing("Sheet"); }));
    EXPECT_TRUE(w.Showing("Sheet/Card/Buy"));
    EXPECT_TRUE(w.Showing("Sheet/Card/Cancel"));
    // The two developer choices must be out of sight, not merely disabled.
    EXPECT_FALSE(w.Showing("Sheet/Card/Decline"));
    EXPECT_FALSE(w.Showing("Sheet/Card/AskToBuy"));
    w.kit.Tap(w.Find("Sheet/Card/Cancel"));
    EXPECT_TRUE(w.RunUntil([&] { return store.Sheet() == nullptr; }, 1));
}

TEST(PlatformOverlay, GameServicesScreenListsAndWaitsForClose) {
    OverlayWorld w;
    auto& games = dynamic_cast<LocalGameServices&>(Services::Get<GameServices>());
    bool signedIn = false;
    games.AuthenticateInteractive([&](bool ok) { signedIn = ok; });
    ASSERT_TRUE(w.RunUntil([&] { return signedIn; }));
    bool reported = false;
    // Gives the achievements list an entry to show; without one the wait for "first_drive" would
    // run out.
    games.ReportProgress("first_drive", 50, [&](bool) { reported = true; });
    ASSERT_TRUE(w.RunUntil([&] { return reported; }));

    std::vector<UIStatus> closed;
    games.ShowAchievementsUI([&](UIStatus s) { closed.push_back(s); });
    ASSERT_TRUE(w.RunUntil([&] { return UiTestKit::ReadText(w.Find("GameServices/Card/List")).find("first_drive") != std::string::npos; }));
    EXPECT_EQ(UiTestKit::ReadText(w.Find("GameServices/Card/Title")), "Achievements");
    w.Shot("achievements");
    w.platform.world.Step(600);  // longer than a headless screen stays
    // The service's screen stays open for as long as the overlay shows it, so only the close
    // button ends it.
    EXPECT_NE(games.Screen(), nullptr);
    w.kit.Tap(w.Find("GameServices/Card/Close"));
    // The callback reports the closing, not the opening, which is why the list stays empty until
    // the tap.
    ASSERT_TRUE(w.RunUntil([&] { return !closed.empty(); }, 1));
    EXPECT_EQ(closed, std::vector<UIStatus>{UIStatus::Valid});
    w.platform.world.Step();
    EXPECT_FALSE(w.Showing("GameServices"));

    // A leaderboard lists its scores in rank order, with the player's new one.
    bool scored = false;
    games.ReportScore(98765, "best_distance", [&](bool ok) { scored = ok; });
    ASSERT_TRUE(w.RunUntil([&] { return scored; }));
    games.ShowLeaderboardUI("best_distance", [&](UIStatus s) { closed.push_back(s); });
    // The "1." is the first rank in the text, a sign that the scores have loaded.
    ASSERT_TRUE(w.RunUntil([&] { return UiTestKit::ReadText(w.Find("GameServices/Card/List")).find("1.") != std::string::npos; }));
    EXPECT_EQ(UiTestKit::ReadText(w.Find("GameServices/Card/Title")), "Leaderboard: best_distance");
    // Only the leading digits are looked for, so the check holds whether the score reads 98765 or
    // 98,765.
    EXPECT_NE(UiTestKit::ReadText(w.Find("GameServices/Card/List")).find("98"), std::string::npos);
    w.Shot("leaderboard");
    w.kit.Tap(w.Find("GameServices/Card/Close"));
    // The list still holds the status of the achievements screen, so the second closing makes two.
    ASSERT_TRUE(w.RunUntil([&] { return closed.size() == 2; }, 1));
}

TEST(PlatformOverlay, ToastAndBannerFollowTheServices) {
    OverlayWorld w;
    Services::Get<AndroidBridge>().ShowToast("Saved to the outbox", false);
    // Waits at most one second, so a toast that came up late would fail as well.
    ASSERT_TRUE(w.RunUntil([&] { return w.Showing("Toast"); }, 1));
    EXPECT_EQ(UiTestKit::ReadText(w.Find("Toast/Text")), "Saved to the outbox");
    w.platform.world.Step(20);
    w.Shot("toast");
    EXPECT_TRUE(w.RunUntil([&] { return !w.Showing("Toast"); }, 5)) << "the toast goes after its time";

    auto& ads = dynamic_cast<LocalAdNetwork&>(Services::Get<AdNetwork>());
    ads.Initialise();
    ASSERT_TRUE(w.RunUntil([&] { return ads.IsInitialised(); }));
    ads.CreateBanner(Unit("banner"), kTopCentre);
    ads.ShowBanner(Unit("banner"));
    // Banner0 is the first banner slot, and it appears only after the banner has been created and
    // shown.
    ASSERT_TRUE(w.RunUntil([&] { return w.Showing("Banners/Banner0"); }, 3));
    const glm::vec2 top = UiTestKit::ScreenCentre(w.Find("Banners/Banner0"));
    // Heights grow upwards on this 720-high screen: above 600 means the top and below 120 the
    // bottom. The 640 is half of the width of 1280.
    EXPECT_GT(top.y, 600) << "top centre";
    EXPECT_NEAR(top.x, 640, 1);
    w.Shot("banner");
    ads.MoveBanner(Unit("banner"), kBottomCentre);
    // A move or a hide reaches the screen with the next frame, so one step is enough.
    w.platform.world.Step();
    EXPECT_LT(UiTestKit::ScreenCentre(w.Find("Banners/Banner0")).y, 120) << "bottom centre";
    ads.HideBanner(Unit("banner"));
    w.platform.world.Step();
    EXPECT_FALSE(w.Showing("Banners/Banner0"));
}

TEST(PlatformOverlay, DeveloperMenuOpensOnF10AndRunsItsCommands) {
    OverlayWorld w;
    EXPECT_FALSE(w.overlay.DeveloperMenuOpen());
    w.kit.PressKey(engine::KeyCode::F10);
    ASSERT_TRUE(w.overlay.DeveloperMenuOpen());
    ASSERT_TRUE(w.Showing("DeveloperMenu/Item0"));
    // Items count from 0, so Item1 is the second command. The tap below relies on it being the
    // interstitial.
    EXPECT_EQ(UiTestKit::ReadText(w.Find("DeveloperMenu/Item1")), "Show interstitial ad");
    w.Shot("devmenu");

    w.kit.Tap(w.Find("DeveloperMenu/Item1"));
    auto& ads = dynamic_cast<LocalAdNetwork&>(Services::Get<AdNetwork>());
    // The command has to load the ad before showing it, hence the long wait.
    ASSERT_TRUE(w.RunUntil([&] { return w.Showing("AdPanel"); }, 10)) << "loaded, then shown over the menu";
    ASSERT_TRUE(w.RunUntil([&] { return ads.Panel() && ads.Panel()->closable; }, 5));
    w.platform.world.Step();
    w.kit.Tap(w.Find("AdPanel/Close"));
    EXPECT_TRUE(w.RunUntil([&] { return !ads.PanelShowing(); }, 1));

    // The same key opens and closes the menu.
    w.kit.PressKey(engine::KeyCode::F10);
    EXPECT_FALSE(w.overlay.DeveloperMenuOpen());
}

TEST(PlatformOverlay, TakesClicksInASceneWithoutAnEventSystemOfItsOwn) {
    OverlayWorld w;
    using engine::ui::EventSystem;
    // Destroyed at once and not at the end of the frame, so the next check already finds no event
    // system.
    SceneObject::DestroyImmediate(&EventSystem::Current()->Owner());  // a scene without one
    ASSERT_EQ(EventSystem::Current(), nullptr);
    w.platform.world.Step();
    ASSERT_NE(EventSystem::Current(), nullptr);
    // Within one frame the overlay notices that there is none and supplies its own; without it no
    // tap would reach a button.
    EXPECT_EQ(EventSystem::Current()->Owner().Name(), "OverlayEventSystem");

    w.kit.PressKey(engine::KeyCode::F10);
    ASSERT_TRUE(w.overlay.DeveloperMenuOpen());
    w.kit.Tap(w.Find("DeveloperMenu/Item1"));
    EXPECT_TRUE(w.RunUntil([&] { return w.Showing("AdPanel"); }, 10)) << "the click reached the menu";

    // A scene's own event system takes over; the overlay's stands aside.
    SceneObject& own = w.platform.world.Create("SceneEvents");
    own.AddComponent<EventSystem>();
    // The input module goes with the event system, which needs one to receive input.
    own.AddComponent<engine::ui::StandaloneInputModule>();
    w.platform.world.Step();
    EXPECT_EQ(EventSystem::Current(), own.GetComponent<EventSystem>());
    // The overlay's event system is switched off but kept, so it can still be found under the
    // root. Two active ones would compete for the input.
    EXPECT_FALSE(w.Root().Find("OverlayEventSystem")->ActiveSelf());
}

TEST(PlatformOverlay, HeadlessRunsWithoutItKeepDecidingByThemselves) {
    tests::PlatformWorld w;
    // Unlike Install, which OverlayWorld uses to get an overlay regardless, this call does nothing
    // in a headless run, so services there go on closing panels by timer.
    PlatformOverlay::InstallIfWindowed();
    EXPECT_EQ(PlatformOverlay::Instance(), nullptr) << "a headless run gets no overlay by itself";
}

TEST(PlatformOverlay, ReleasesTheServicesHooksWhenDestroyed) {
    OverlayWorld w;
    LocalAdNetwork& ads = ReadyAds(w, AdFormat::Interstitial);
    // Takes the overlay away while the ad network lives on. A hook left behind would keep the next
    // ad waiting for a tap that can't come.
    SceneObject::DestroyImmediate(&w.Root());
    EXPECT_EQ(PlatformOverlay::Instance(), nullptr);
    ads.ShowInterstitial(Unit("interstitial"), "");
    EXPECT_TRUE(w.RunUntil([&] { return !ads.PanelShowing(); }, 10)) << "the headless timer closes it again";
}

// The panel through the real renderer (EGL offscreen), with the generated sprites and the font.
TEST(PlatformOverlay, PanelDrawsThroughTheRendererAboveTheGame) {
    tests::PlatformWorld w;
    engine::render::RenderOptions o;
    o.backend = engine::render::Backend::Offscreen;
    o.width = 1280;
    o.height = 720;
    // Makes a missing driver show up as a null renderer, so the test is skipped and does not go on
    // to read pixels nobody drew.
    o.fallBackToNull = false;
    std::string error;
    engine::render::RenderSystem* rs = engine::render::Install(o, &error);
    if (!rs) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
    UiTestKit kit(w.world);
    SceneObject& cam = w.world.Create("Camera");
    auto& camera = cam.AddComponent<engine::render::Camera>();
    camera.clearFlags = engine::render::ClearFlags::Color;
    camera.backgroundColor = engine::Color::Black();
    // A bright game screen under the overlay.
    SceneObject& game = kit.CreateCanvas("Game", 10);
    // The yellow covers the whole screen with red and green at 0.9 and blue at 0.2. Dark corner
    // pixels then prove that the backdrop lies over it, and the low blue keeps it out of the count
    // of white pixels.
    kit.CreateImage("Sky", game, {0, 0}, {1280, 720}).SetColor({0.9f, 0.9f, 0.2f, 1});
    PlatformOverlay::Install();
    w.world.Step();

    auto& ads = dynamic_cast<LocalAdNetwork&>(Services::Get<AdNetwork>());
    ads.Initialise();
    ASSERT_TRUE(w.RunUntil([&] { return ads.IsInitialised(); }, 5));
    ads.LoadRewarded(Unit("rewarded"));
    ASSERT_TRUE(w.RunUntil([&] { return ads.IsRewardedReady(Unit("rewarded")); }, 5));
    ads.ShowRewarded(Unit("rewarded"), "");
    ASSERT_TRUE(w.RunUntil([&] { return ads.Panel() && ads.Panel()->displayed; }, 5));
    // Gives the overlay and the renderer frames in which to draw the panel before it is read back.
    w.world.Step(2);

    engine::render::Image frame;
    ASSERT_TRUE(rs->ReadPixels(nullptr, frame));
    ASSERT_EQ(frame.Width(), 1280);
    // A point near the lower left corner, away from the ad itself.
    engine::Color corner = frame.GetPixel(20, 700);  // rows from the top: the backdrop over the game
    EXPECT_LT(corner.r, 0.15f) << corner.ToHex();
    EXPECT_LT(corner.g, 0.15f) << corner.ToHex();
    int bright = 0;  // the "Advertisement" title in white glyphs
    // The area is 340 by 50, or 17,000 pixels. More than 500 white ones, about three in a hundred,
    // are enough for drawn text without depending on the exact glyph shapes.
    for (int y = 235; y < 285; ++y)
        for (int x = 470; x < 810; ++x) {
            engine::Color c = frame.GetPixel(x, y);
            if (c.r > 0.8f && c.g > 0.8f && c.b > 0.8f) ++bright;
        }
    EXPECT_GT(bright, 500);
    if (const char* dir = std::getenv("VG_OVERLAY_SHOTS")) {
        std::string why;
        EXPECT_TRUE(rs->WriteScreenshot(std::string(dir) + "/rendered.png", why)) << why;
    }
}
