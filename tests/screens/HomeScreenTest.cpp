// The home screen, the first launch's driver choice and the first-run layout of the start
// screen, through their real layouts in the game scene's HUD, tapped with the UI test kit.
// With VG_HUD_PICTURES set to a folder, the screens are also drawn for looking at.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/StartScreen.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/input/Screen.h"
#include "engine/scene/SceneManager.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/device/Device.h"
#include "ui/DynamicDialog.h"
#include "ui/PopupDialog.h"
#include "engine/ui/UiTestKit.h"
#include "run/GameManager.h"
#include "run/RunFixture.h"
#include "screens/ScreenPictures.h"
#include "screens/menu/FirstRunScreens.h"
#include "screens/menu/HomeScreen.h"
#include "screens/run/HUDManager.h"
#include "services/TavrelMessages.h"
#include "store/StoreManager.h"
#include "ui/Gamepad.h"

namespace {

using engine::ui::UiTestKit;
using vg::HomeScreen;
using vg::HUDManager;
using vg::StoreManager;

// Puts the home screen over a real game scene in which a run has started and then been frozen by a
// time scale of 0. Tests tap the real layout through the kit, or raise store and tray events, and
// then step the world before they look. What runs on real time, such as a tile's fade, still works
// while frozen; a test that depends on game time sets the scale back to 1 itself.
struct HomeTest : ::testing::Test {
    runtest::RunWorld run{3, 0};
    // The kit works on the run's world, so it has to be declared after it: members are built in
    // order of declaration.
    UiTestKit kit{*run.world};

    void SetUp() override {
        vg::Translation::ResetForTests();
        vg::TavrelMessages::ClearNotifications();
        engine::anim::Install();  // the dialogs' open and close clips
        run.world->Create("Global").AddComponent<vg::Global>();
        vg::Gamepad::Create();
        // Starting takes a number of frames that the test does not fix. The limit of 40 turns a
        // run that never starts into a failed assertion rather than an endless loop.
        for (int i = 0; i < 40 && !vg::GameManager::gameStarted; ++i) run.world->Step();
        ASSERT_TRUE(vg::GameManager::gameStarted);
        run.world->Step(2);
        engine::Time::timeScale = 0;  // the run waits while the menu is looked at
        HUDManager::GoToScreen(HUDManager::Home);
        // The screen gets a frame after the switch, and only then is its instance checked, since
        // the tests dereference it without asking.
        run.world->Step();
        ASSERT_TRUE(HomeScreen::instance.Get());
    }
    void TearDown() override {
        // The tray is shared by the whole process, so notes left here would show up in the next
        // test's count.
        vg::TavrelMessages::ClearNotifications();
        engine::Time::timeScale = 1;
        engine::Screen::Reset();
    }
    HomeScreen& Home() { return *HomeScreen::instance.Get(); }
    // Paths start at the home screen's own object, not at the HUD root.
    engine::SceneObject& On(const char* path) { return UiTestKit::Find(*HUDManager::GetScreen(HUDManager::Home), path); }
    void StepSeconds(double seconds) { run.world->RunFor(seconds); }
    void Raise(StoreManager::SKPaymentTransactionState state) {
        StoreManager::TransactionUpdateEvent.Raise("vg.coins.small", state);
        // A frame follows each event, so that work the screen leaves to its update is done before
        // the caller checks.
        run.world->Step();
    }
    static std::shared_ptr<vg::TavrelMessages::Notification> Note(const std::string& id) {
        auto n = std::make_shared<vg::TavrelMessages::Notification>();
        // The id is what RemoveNotification goes by, so two notes in one test need different ids.
        n->id = id;
        n->title = "Welcome";
        return n;
    }
};

TEST_F(HomeTest, EachMenuTileFadesThroughBlackToItsScreen) {
    struct Case {
        const char* tile;
        HUDManager::Screen screen;
    };
    for (Case c : {Case{"Main/Buttons/SettingsButton", HUDManager::Settings}, Case{"Main/Buttons/Missions", HUDManager::Missions},
                   Case{"Main/Buttons/IAPShopButton", HUDManager::IAPShop}}) {
        // The case before ended on another screen. Its tile can be tapped only once Home is up
        // again.
        HUDManager::GoToScreen(HUDManager::Home);
        run.world->Step();
        SCOPED_TRACE(c.tile);
        if (!On(c.tile).ActiveInHierarchy()) continue;  // missions hidden while the missions system is off
        kit.Tap(On(c.tile));
        run.world->Step();
        EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Home) << "the switch waits for the fade";
        // The run's clock stands still here, so the fade has to run on real time. If it used game
        // time, the menu could never leave Home during a paused run.
        StepSeconds(0.3);
        EXPECT_EQ(HUDManager::CurrentScreen(), c.screen);
    }
}

TEST_F(HomeTest, EveryPurchaseStateShowsItsLineAndOnlyPurchasingHoldsTheScreen) {
    engine::Time::timeScale = 1;  // the line's dismissal counts game time
    struct Case {
        StoreManager::SKPaymentTransactionState state;
        const char* key;
        bool interactable;
    };
    for (Case c : {Case{StoreManager::Purchasing, "iap.purchasing", false},
                   Case{StoreManager::Purchased, "iap.purchasesuccessful", true},
                   Case{StoreManager::Failed, "iap.transactionfailed", true},
                   Case{StoreManager::Deferred, "iap.transactiondeferred", true}}) {
        SCOPED_TRACE(c.key);
        // Each case starts from a held screen, so Purchased, Failed and Deferred have to release
        // it and do not pass merely because it was never held. For the Purchasing case the same
        // state is simply raised twice.
        Raise(StoreManager::Purchasing);
        Raise(c.state);
        EXPECT_TRUE(Home().TransactionShown());
        EXPECT_EQ(Home().TransactionText(), vg::Translation::Get(c.key));
        EXPECT_EQ(Home().Group().interactable, c.interactable);
        // The condition stays true, so this runs the full 2.1 seconds, just past the two seconds
        // after which a dismissable line goes.
        run.RunWhile(2.1, [] { return true; });
        EXPECT_EQ(Home().TransactionShown(), c.state == StoreManager::Purchasing) << "only Purchasing stays";
        // The Purchasing line does not go by itself and would still be up in the next case.
        Home().HideTransactionMessage();
    }
}

TEST_F(HomeTest, ADismissableLineHidesTwoSecondsAfterItWasShownWhateverItShowsBy) {
    engine::Time::timeScale = 1;
    Raise(StoreManager::Purchased);  // dismissable
    run.RunWhile(1.0, [] { return true; });
    Raise(StoreManager::Purchasing);  // replaces the text, stays by itself
    EXPECT_EQ(Home().TransactionText(), vg::Translation::Get("iap.purchasing"));
    // The steps add up to 1.0 + 0.9 = 1.9 seconds since the first message, so the line still
    // shows; another 0.2 makes 2.1 and it goes. Had the second message restarted the count, it
    // would have lasted to 3.0, and had it cancelled the count, it would have stayed.
    run.RunWhile(0.9, [] { return true; });
    EXPECT_TRUE(Home().TransactionShown());
    run.RunWhile(0.2, [] { return true; });
    EXPECT_FALSE(Home().TransactionShown()) << "the first message's dismissal hides the second";
}

TEST_F(HomeTest, TheNotificationsButtonCountsTheTrayAndTheLastRemovalClosesTheDrawer) {
    auto* bell = On("Main/Notifications").GetComponent<engine::ui::Button>();
    ASSERT_TRUE(bell);
    // From here on the screen keeps the button in step with the tray: hidden at zero, otherwise
    // shown with the count.
    Home().SetNotificationsButton(bell, true);
    EXPECT_FALSE(On("Main/Notifications").ActiveSelf()) << "no notification, no button";

    vg::TavrelMessages::AddNotification(Note("welcome"));
    vg::TavrelMessages::AddNotification(Note("bonus"));
    // Nothing tells the button about the new notes; a single frame is enough for it to show and
    // count both.
    run.world->Step();
    ASSERT_TRUE(On("Main/Notifications").ActiveSelf());
    EXPECT_EQ(On("Main/Notifications/Image/Counter/text").GetComponent<engine::ui::Text>()->GetText(), "2");

    int opened = 0, closed = 0;
    auto o = Home().onNotificationDrawerOpen.Subscribe([&] { ++opened; });
    auto c = Home().onNotificationDrawerClosed.Subscribe([&] { ++closed; });
    kit.Tap(On("Main/Notifications"));
    StepSeconds(0.5);
    EXPECT_TRUE(Home().NotificationDrawerOpen());
    EXPECT_EQ(opened, 1);

    vg::TavrelMessages::RemoveNotification("welcome");
    run.world->Step();
    EXPECT_TRUE(Home().NotificationDrawerOpen()) << "one is left";
    EXPECT_EQ(On("Main/Notifications/Image/Counter/text").GetComponent<engine::ui::Text>()->GetText(), "1");
    // The tray empties while the drawer is open. The drawer then closes without a tap, the closed
    // event is raised once, and the button disappears with the count.
    vg::TavrelMessages::RemoveNotification("bonus");
    run.world->Step();
    EXPECT_FALSE(Home().NotificationDrawerOpen());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(On("Main/Notifications").ActiveSelf());
}

TEST_F(HomeTest, TheDimmerAndTheControllersBackCloseTheDrawer) {
    Home().OpenNotificationDrawer();
    run.world->Step();
    kit.Tap(On("ScreenDimmer"));
    run.world->Step();
    EXPECT_FALSE(Home().NotificationDrawerOpen());

    Home().OpenNotificationDrawer();
    run.world->Step();
    kit.PressKey(engine::KeyCode::UpArrow);  // the keyboard becomes the current controller
    // The key is looked up for the current controller instead of being written out, so the arrow
    // key above must be pressed first, or the lookup may answer for another controller.
    kit.PressKey(vg::Gamepad::instance.Get()->GetKeyCodeFromButton(vg::Gamepad::Button::BACK));
    run.world->Step();
    EXPECT_FALSE(Home().NotificationDrawerOpen());
}

TEST_F(HomeTest, TheProfileCardSellsOnlyAnOfferItHolds) {
    engine::Time::timeScale = 1;  // the dialog's closing animation runs on game time
    Home().OpenNotificationDrawer();
    run.world->Step();
    EXPECT_FALSE(On("Main/NotificationArea/Container/Profile/Upgrade").ActiveSelf());
    int payments = 0;
    std::string asked;
    // Payments are counted here instead of being sent to a store. The function refers to locals of
    // this test, which is why it is cleared on the last line.
    StoreManager::requestPayment = [&](const std::string& id) {
        ++payments;
        asked = id;
    };
    Home().profilePopup.Upgrade();  // no offer: nothing
    EXPECT_FALSE(HUDManager::MessageDialogActive());

    // An offer is no more than these fields. Refresh makes the Upgrade button follow them, so it
    // has to be called after they are set.
    Home().profilePopup.productid = "vg.milesclub";
    Home().profilePopup.price = "$2.99";
    Home().profilePopup.Refresh();
    EXPECT_TRUE(On("Main/NotificationArea/Container/Profile/Upgrade").ActiveSelf());
    // Upgrade only opens a question. The payment is asked for once the dialog's first option has
    // been tapped and the dialog has closed, so a player who backs out is not charged.
    Home().profilePopup.Upgrade();
    run.world->Step();
    ASSERT_TRUE(HUDManager::MessageDialogActive());
    kit.Tap(UiTestKit::Find(HUDManager::MessageDialog()->Popup()->Owner(), "Dialog/Options/Option0"));
    StepSeconds(1);
    EXPECT_FALSE(HUDManager::MessageDialogActive());
    EXPECT_EQ(payments, 1);
    EXPECT_EQ(asked, "vg.milesclub");
    EXPECT_FALSE(Home().Group().interactable) << "held until the purchase ends";
    // The hold lasts until a store update ends it. A failure counts as an end too, otherwise the
    // player would be stuck on a dead screen.
    Raise(StoreManager::Failed);
    EXPECT_TRUE(Home().Group().interactable);
    StoreManager::requestPayment = nullptr;
}

TEST_F(HomeTest, ABlockedVersionShowsOnlyTheUpdateLock) {
    // The lock is applied when the screen comes up, and a request for Home while on Home would
    // change nothing. The test therefore leaves first, sets the flag and comes back.
    HUDManager::GoToScreen(HUDManager::Settings);
    run.world->Step();
    vg::GameManager::gameVersionLocked = true;
    HUDManager::GoToScreen(HUDManager::Home);
    run.world->Step();
    EXPECT_TRUE(On("UpdateLock").ActiveSelf());
    EXPECT_FALSE(On("Main").ActiveSelf());
    EXPECT_NE(On("UpdateLock/version").GetComponent<engine::ui::Text>()->GetText().find(engine::Device::AppVersion()),
              std::string::npos);
    // The flag is static and would lock the home screen of later tests.
    vg::GameManager::gameVersionLocked = false;
}

// The game scene as a first launch loads it: nothing starts a run by itself.
struct FirstLaunch : ::testing::Test {
    // Held by pointer because one test may load the game several times, each time into a new
    // world.
    std::unique_ptr<engine::testing::World> world;

    // Plays one launch of the game: shared state is reset, a new world is made and the game scene
    // is loaded into it. The save is deliberately left alone apart from its distance, so calling
    // this twice acts as two launches of the same profile, while a test that wants a new player
    // replaces GameData first.
    void Load(float travelled) {
        runtest::RunWorld::Reset();
        vg::StartScreenServices::Reset();
        world = std::make_unique<engine::testing::World>();
        // Both seeds are fixed, so the world comes out the same on each load.
        engine::Random::InitState(3);
        vg::WorldBuilder::rngSeed = 3;
        // Only a missing save is created. Replacing an existing one would forget the chosen driver
        // between two launches.
        if (!vg::GameData::current) vg::GameData::current = std::make_unique<vg::GameData>();
        vg::GameData::current->travelledDistanceTotal = travelled;
        vg::GameManager::gameLoaded = true;
        // The scene is loaded by name, and the table has to be there before the name can be looked
        // up.
        engine::SceneManager::LoadBuildTable();
        engine::SceneManager::LoadScene("Game");
        world->Create("Global").AddComponent<vg::Global>();
        vg::Gamepad::Create();
        world->Step(5);
    }
    void TearDown() override {
        // The world goes first, while the services and the save that its objects may still use are
        // in place.
        world.reset();
        runtest::RunWorld::Reset();
        vg::StartScreenServices::Reset();
        vg::GameData::current.reset();
        engine::Screen::Reset();
    }
    engine::SceneObject& Start(const char* path) { return UiTestKit::Find(*HUDManager::GetScreen(HUDManager::Start), path); }
};

TEST_F(FirstLaunch, TheDriverChoiceComesFirstOnceAndSeatsTheChosenDriver) {
    // A fresh save has no driver chosen, and Load would keep whatever save it found.
    vg::GameData::current = std::make_unique<vg::GameData>();
    Load(0);
    auto* choice = vg::IdentitySelectionScreen::Instance.Get();
    ASSERT_TRUE(choice);
    EXPECT_TRUE(choice->Showing());
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::None) << "no HUD screen while choosing";

    UiTestKit kit{*world};
    // The tap alone stores the choice: one frame later the save is marked and holds index 1 for
    // this driver. The start screen follows only after the panel has gone, hence the 0.8 seconds
    // below.
    kit.Tap(UiTestKit::Find(*HUDManager::instance.Get()->Owner().Find("IdentitySelectionScreen"), "Panel/Content/Drivers/Mirela"));
    world->Step();
    EXPECT_TRUE(vg::GameData::WasIdentitySelected());
    EXPECT_EQ(vg::GameData::current->driverIndex, 1);
    world->RunFor(0.8);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Start);
    EXPECT_FALSE(choice->Showing());

    // The next launch of the same profile goes straight to the start screen.
    Load(0);
    // The second load made a new world, so the pointer taken above is dead and the instance has to
    // be fetched again.
    ASSERT_TRUE(vg::IdentitySelectionScreen::Instance.Get());
    EXPECT_FALSE(vg::IdentitySelectionScreen::Instance.Get()->Showing());
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Start);
}

TEST_F(FirstLaunch, ANewPlayerSeesTheStartRowLockedUntilARunCountsDistance) {
    vg::GameData::current = std::make_unique<vg::GameData>();
    // With the driver already chosen, the launch goes straight to the start screen and the lock
    // can be looked at by itself.
    vg::GameData::current->identitySelected = true;
    Load(0);
    ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::Start);
    EXPECT_FALSE(Start("ButtonRow/Customization").ActiveSelf());
    EXPECT_TRUE(Start("ButtonRow/Start/Play/TutorialHand").ActiveSelf());
    // The two slots are locked by turning their buttons off, not by hiding them. The
    // half-transparent icon is what tells the player.
    EXPECT_FALSE(Start("ButtonRow/Start/Empty").GetComponent<engine::ui::Button>()->Interactable());
    EXPECT_FALSE(Start("ButtonRow/Start/Add").GetComponent<engine::ui::Button>()->Interactable());
    EXPECT_FLOAT_EQ(Start("ButtonRow/Start/Empty/Icon").GetComponent<engine::ui::Image>()->GetColor().a, 0.5f);
    EXPECT_FALSE(engine::ui::CanvasGroup::For(Start("NotificationArea")).interactable);
    // Shown again within the scene: still locked (nothing undoes it).
    HUDManager::GoToScreen(HUDManager::Home);
    world->Step();
    HUDManager::GoToScreen(HUDManager::Start);
    world->Step();
    EXPECT_FALSE(Start("ButtonRow/Customization").ActiveSelf());

    // The same save is launched again with a distance of 120, so the distance is the only thing
    // that can have undone the lock.
    Load(120);
    ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::Start);
    EXPECT_TRUE(Start("ButtonRow/Customization").ActiveSelf());
    EXPECT_FALSE(Start("ButtonRow/Start/Play/TutorialHand").ActiveSelf());
    EXPECT_TRUE(Start("ButtonRow/Start/Add").GetComponent<engine::ui::Button>()->Interactable());
}

// Pictures of the home screen (with the drawer open), the driver choice and the locked start row.
TEST_F(HomeTest, PicturesOfTheHomeScreenInBothOrientations) {
    const char* folder = screentest::PicturesFolder();
    if (!folder) GTEST_SKIP() << "set VG_HUD_PICTURES to a folder to draw the pictures";
    vg::TavrelMessages::AddNotification(Note("welcome"));
    Home().SetNotificationsButton(On("Main/Notifications").GetComponent<engine::ui::Button>(), true);
    for (const screentest::PictureShape& shape : screentest::kPictureShapes) {
        screentest::ApplyShape(shape);
        // Half a second lets the layout settle into the new shape before the picture is taken.
        run.world->RunFor(0.5);
        EXPECT_TRUE(kit.RenderToPng(screentest::PicturePath(folder, "Home", shape)));
        Home().OpenNotificationDrawer();
        run.world->Step(2);
        EXPECT_TRUE(kit.RenderToPng(screentest::PicturePath(folder, "HomeDrawer", shape)));
        // The drawer is closed before the purchase line is shown, and that line is hidden before
        // the next shape, so each picture shows one state.
        Home().CloseNotificationDrawer();
        Home().ShowTransactionMessage(vg::Translation::Get("iap.purchasing"), false);
        run.world->Step(2);
        EXPECT_TRUE(kit.RenderToPng(screentest::PicturePath(folder, "HomePurchasing", shape)));
        Home().HideTransactionMessage();
    }
}

TEST_F(FirstLaunch, PicturesOfTheDriverChoiceAndTheFirstRunStartScreen) {
    const char* folder = screentest::PicturesFolder();
    if (!folder) GTEST_SKIP() << "set VG_HUD_PICTURES to a folder to draw the pictures";
    for (const screentest::PictureShape& shape : screentest::kPictureShapes) {
        // The shape is set before the load, so the scene is laid out for it from its first frame.
        screentest::ApplyShape(shape);
        // The step below marks the driver as chosen, so each shape needs a new save or the choice
        // would appear in the first picture only.
        vg::GameData::current = std::make_unique<vg::GameData>();
        Load(0);
        EXPECT_TRUE(UiTestKit{*world}.RenderToPng(screentest::PicturePath(folder, "DriverChoice", shape)));
        vg::GameData::current->identitySelected = true;
        Load(0);
        world->Step(30);
        EXPECT_TRUE(UiTestKit{*world}.RenderToPng(screentest::PicturePath(folder, "StartFirstRun", shape)));
    }
}

}  // namespace
