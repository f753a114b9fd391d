// The HUD screen manager over the real HUD template and over a small HUD that lacks most
// screens: switching, what a missing screen does, the crash and pause reactions and the delayed
// end screen on the game clock.
#include "screens/run/HUDManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Global.h"
#include "core/StartScreen.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "run/Vehicle.h"
#include "services/Analytics.h"
#include "services/DeepLinks.h"
#include "services/TavrelMessages.h"
#include "ui/DynamicDialog.h"

namespace {

using vg::HUDManager;

// The screen manager keeps its state in statics, so a screen change outlives the scene that made
// it, and each test has to start from a reset manager, normal game speed and a player past the
// first launch. OpenHud puts up the real layout and runs the first frame; Shown then reads the
// child objects themselves, so a test can compare what the manager reports with what is switched
// on. Warnings go into a list through the log sink, which lets a test count them.
struct HUDManagerTest : ::testing::Test {
    engine::testing::World world;
    std::vector<std::string> warnings;

    void SetUp() override {
        HUDManager::ResetForTests();
        vg::StartScreenServices::Reset();
        // The first launch shows its driver choice with no HUD screen at all. OpenHud's callers
        // count on Start being current after one frame, so the player has to look like a returning
        // one.
        vg::StartScreenServices::identitySelected = [] { return true; };  // not a first launch
        vg::Analytics::Reset();
        engine::Time::timeScale = 1;
        world.Create("Global").AddComponent<vg::Global>();
        // The sink drops other log levels, so a count of this list speaks of warnings alone.
        engine::SetLogSink([this](engine::LogLevel level, std::string_view line) {
            if (level == engine::LogLevel::Warning) warnings.emplace_back(line);
        });
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture and writes to its vector, so it has to go
        // before the fixture does. A line logged later would otherwise reach a dead object.
        engine::SetLogSink({});
        HUDManager::ResetForTests();
        vg::StartScreenServices::Reset();
        // The time scale is shared by the whole process. A failed assertion can leave a test early
        // in slow motion, and the next one would inherit it.
        engine::Time::timeScale = 1;
    }

    engine::SceneObject& OpenHud() {
        engine::SceneObject& hud = world.Instantiate("res:Gruvel/Screens/HUD");
        world.Step();  // the first frame opens the start screen
        return hud;
    }
    // The screens shown, by child name.
    static std::vector<std::string> Shown(engine::SceneObject& hud) {
        std::vector<std::string> shown;
        // Going by the manager's own name table gives the result in table order and passes over
        // names the layout has no child for. Only the child's own flag is read, so a hidden parent
        // makes no difference.
        for (auto name : HUDManager::screenNames) {
            if (engine::SceneObject* o = hud.FindChild(name); o && o->ActiveSelf()) shown.emplace_back(name);
        }
        return shown;
    }
};

TEST_F(HUDManagerTest, TheTemplateHoldsEveryScreenAndEachValueShowsOnlyItsOwn) {
    engine::SceneObject& hud = OpenHud();
    ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::Start);
    EXPECT_EQ(Shown(hud), std::vector<std::string>{"Start"});
    HUDManager::Screen previous = HUDManager::Start;
    for (int v = 0; v < HUDManager::kScreenCount; ++v) {
        auto screen = static_cast<HUDManager::Screen>(v);
        // A request for the screen already shown changes nothing, so LastScreen would not become
        // the expected previous one. The walk leaves that value out.
        if (screen == previous) continue;
        // Set to something other than Start first, so that the check for Start below can pass only
        // if GoToScreen wrote it.
        HUDManager::goToScreen = HUDManager::Game;
        HUDManager::GoToScreen(screen);
        SCOPED_TRACE(std::string(HUDManager::screenNames[v]));
        ASSERT_NE(HUDManager::GetScreen(screen), nullptr);
        EXPECT_EQ(HUDManager::CurrentScreen(), screen);
        EXPECT_EQ(HUDManager::LastScreen(), previous);
        // Comparing with a list of exactly one name checks two things at once: the new screen is
        // on and the one before it is off.
        EXPECT_EQ(Shown(hud), std::vector<std::string>{std::string(HUDManager::screenNames[v])});
        EXPECT_EQ(HUDManager::goToScreen, HUDManager::Start);  // a reloaded scene opens on Start
        previous = screen;
        // A frame between switches lets the shown screen run its update, so a warning logged there
        // is caught by the final check too.
        world.Step();
    }
    EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : warnings.front());
}

TEST_F(HUDManagerTest, SwitchingToTheShownScreenChangesNothingAndNoneHidesIt) {
    engine::SceneObject& hud = OpenHud();
    // Opening the HUD has already reported the start screen. Clearing here leaves only what the
    // switches below report.
    vg::Analytics::Reset();
    HUDManager::GoToScreen(HUDManager::Game);
    HUDManager::GoToScreen(HUDManager::Crashed);
    // The crash screen is current by now, yet analytics still names Game: the crash counts as part
    // of the run and is not reported as a screen of its own.
    EXPECT_EQ(vg::Analytics::CurrentScreen(), std::optional<std::string>("Game"));
    // If this repeated request counted as a switch, LastScreen would become Crashed and the way
    // back to Game would be lost.
    HUDManager::GoToScreen(HUDManager::Crashed);
    EXPECT_EQ(HUDManager::LastScreen(), HUDManager::Game);
    // None is a real switch: it hides the current screen and moves it to LastScreen, although None
    // has no child object of its own.
    HUDManager::GoToScreen(HUDManager::None);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::None);
    EXPECT_EQ(HUDManager::LastScreen(), HUDManager::Crashed);
    EXPECT_TRUE(Shown(hud).empty());
    EXPECT_EQ(HUDManager::ScreenName(HUDManager::IAPShop), "IAPShop");
    EXPECT_EQ(HUDManager::ScreenName(HUDManager::None), "None");
}

TEST_F(HUDManagerTest, AScreenTheLayoutLacksHidesTheCurrentOneShowsNothingAndLogsOnce) {
    // The shop scene's HUD: three screens only.
    engine::SceneObject& hud = world.Create("ShopHUD");
    // The children start switched off, so one that shows later must have been switched on by the
    // manager.
    for (const char* name : {"HomeScreen", "PrizeScreen", "ShopPanel"}) world.Create(name, &hud).SetActive(false);
    hud.AddComponent<HUDManager>();
    // The manager opens the screen named here in its first frame, so it has to be set before the
    // step.
    HUDManager::goToScreen = HUDManager::Home;
    world.Step();
    EXPECT_EQ(Shown(hud), std::vector<std::string>{"HomeScreen"});
    HUDManager::GoToScreen(HUDManager::Game);
    // The manager's state moves on to Game although there is nothing to show. LastScreen follows
    // as well, so going back works as it would from a present screen.
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Game);
    EXPECT_EQ(HUDManager::LastScreen(), HUDManager::Home);
    EXPECT_TRUE(Shown(hud).empty());
    EXPECT_EQ(HUDManager::GetScreen(HUDManager::Game), nullptr);
    // Prize comes between the two requests for Game, so the second is a true switch and not a
    // repeat that would be ignored before the lookup.
    HUDManager::GoToScreen(HUDManager::Prize);
    HUDManager::GoToScreen(HUDManager::Game);
    HUDManager::GoToScreen(HUDManager::Home);
    EXPECT_EQ(Shown(hud), std::vector<std::string>{"HomeScreen"});
    // Game was switched to twice and asked for once through GetScreen, and all of that together
    // leaves a single warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("GameScreen"), std::string::npos);
}

TEST_F(HUDManagerTest, ACrashSwitchesToTheCrashScreenOnlyFromTheGameScreen) {
    OpenHud();
    HUDManager::GoToScreen(HUDManager::Pause);
    // The crash event arrives while the pause screen is up, so the manager must check the current
    // screen before it reacts.
    vg::Vehicle::onVehicleCrashed.Raise();
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Pause);
    HUDManager::GoToScreen(HUDManager::Game);
    // Going over a cliff is a separate event with the same result as a crash.
    vg::Vehicle::onVehicleCliffed.Raise();
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Crashed);
    // isGameScreen holds on the crash screen too, so code that asks it must not take a true answer
    // to mean that Game is the current screen.
    EXPECT_TRUE(HUDManager::isGameScreen());
}

TEST_F(HUDManagerTest, TheEndScreenWaitsThreeSecondsOfGameTimeAndOnlyFromTheCrashScreen) {
    struct Case {
        const char* what;
        float timeScale;
        HUDManager::Screen during;  // switched to right after the request; None keeps Crashed
        double before, after;       // real seconds: still waiting, then done
        HUDManager::Screen expected;
    };
    // The wait is three seconds of game time. At half speed these last 3 / 0.5 = 6 real seconds,
    // hence the bounds 5.9 and 6.1 in place of 2.9 and 3.1. In the last two cases the player has
    // left the crash screen by the time the wait ends, and the request must then do nothing.
    const Case cases[] = {
        {"plain", 1, HUDManager::None, 2.9, 3.1, HUDManager::GameOver},
        {"slow motion stretches the wait", 0.5f, HUDManager::None, 5.9, 6.1, HUDManager::GameOver},
        {"End pressed first: nothing more", 1, HUDManager::GameOver, 2.9, 3.1, HUDManager::GameOver},
        {"another screen shown: nothing", 1, HUDManager::Pause, 2.9, 3.1, HUDManager::Pause},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own HUD, and the current and last screen of the case before would
        // otherwise carry over into it.
        HUDManager::ResetForTests();
        engine::SceneObject& hud = world.Instantiate("res:Gruvel/Screens/HUD");
        world.Step();
        HUDManager::GoToScreen(HUDManager::Game);
        HUDManager::GoToScreen(HUDManager::Crashed);
        engine::Time::timeScale = c.timeScale;
        HUDManager::ShowDelayedGameOverScreen();
        if (c.during != HUDManager::None) HUDManager::GoToScreen(c.during);
        // This is Crashed when the case makes no switch and the case's own screen otherwise, so
        // one check covers both kinds while the wait runs.
        HUDManager::Screen waiting = HUDManager::CurrentScreen();
        world.RunFor(c.before);
        EXPECT_EQ(HUDManager::CurrentScreen(), waiting);
        // The clock already stands at the first bound, so only the 0.2 seconds between the two
        // bounds are added.
        world.RunFor(c.after - c.before);
        EXPECT_EQ(HUDManager::CurrentScreen(), c.expected);
        engine::Time::timeScale = 1;
        // Destroyed at once, so that the next case does not start with two HUDs in the world.
        engine::SceneObject::DestroyImmediate(&hud);
    }
}

// A quick start (the hub's Play, a revive, a replay) reloads the game scene and switches to the
// run before the HUD's first frame; the start screen, awake in the layout so that it can run at
// load, must not stay drawn over the run, whichever screen the scene before ended on.
TEST_F(HUDManagerTest, AQuickStartBeforeTheFirstFrameShowsOnlyTheRunsScreen) {
    struct Case {
        HUDManager::Screen endedOn;
        HUDManager::Screen next;
    };
    // Game to Game is the awkward case. By the manager's rule a request for the current screen
    // changes nothing, yet here the layout is new and its start screen is awake, so the request
    // still has to be applied to it.
    for (Case c : {Case{HUDManager::GameOver, HUDManager::Game}, Case{HUDManager::Game, HUDManager::Game},
                   Case{HUDManager::None, HUDManager::ReviveStart}}) {
        SCOPED_TRACE(std::string(HUDManager::ScreenName(c.endedOn)) + " -> " + std::string(HUDManager::ScreenName(c.next)));
        HUDManager::ResetForTests();
        HUDManager::GoToScreen(c.endedOn);  // the previous scene's last screen, kept across the load
        engine::SceneObject& hud = world.Instantiate("res:Gruvel/Screens/HUD");
        HUDManager::GoToScreen(c.next);
        // Checked on both sides of the first frame: before it, the awake start screen may have
        // been left on; after it, the manager's own opening of a screen may have replaced the one
        // asked for.
        EXPECT_EQ(Shown(hud), std::vector<std::string>{std::string(HUDManager::screenNames[c.next])});
        world.Step();
        EXPECT_EQ(Shown(hud), std::vector<std::string>{std::string(HUDManager::screenNames[c.next])});
        EXPECT_EQ(HUDManager::CurrentScreen(), c.next);
        engine::SceneObject::DestroyImmediate(&hud);
    }
}

TEST_F(HUDManagerTest, TheStartScreenSwitchesThroughTheManager) {
    OpenHud();
    ASSERT_TRUE(vg::StartScreenServices::goToScreen);
    vg::StartScreenServices::goToScreen(HUDManager::Game);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Game);
}

}  // namespace

namespace {

// The HUD's message dialogs: the general one and the two that show server popups, and the
// "message" deep link that runs a tray notification's tap action.
TEST_F(HUDManagerTest, ServerPopupsGoToTheirDialogByWhetherTheyHaveAnyText) {
    engine::SceneObject& hud = OpenHud();
    const auto* dialogs = HUDManager::MessageDialogs();
    ASSERT_NE(dialogs, nullptr);
    // The test uses three fixed places in the list: 0 is the general dialog, 1 takes popups that
    // have text, 2 takes those without.
    ASSERT_GE(dialogs->size(), 3u);
    EXPECT_EQ(HUDManager::MessageDialog(), (*dialogs)[0].get());
    EXPECT_FALSE(HUDManager::MessageDialogActive());

    vg::TavrelMessages::showPopup.Raise(nullptr);  // nothing to show
    EXPECT_FALSE(HUDManager::MessageDialogActive());

    struct Case {
        const char *head, *body;
        size_t dialog;
    } cases[] = {{"", "", 2}, {"News", "", 1}, {"", "A new road opened", 1}, {"News", "A new road opened", 1}};
    for (const Case& c : cases) {
        vg::TavrelMessages::Popup popup;
        popup.head = c.head;
        popup.body = c.body;
        vg::TavrelMessages::showPopup.Raise(&popup);
        world.Step();
        for (size_t i = 0; i < dialogs->size(); ++i)
            EXPECT_EQ((*dialogs)[i]->Active(), i == c.dialog) << c.head << "/" << c.body << " dialog " << i;
        EXPECT_TRUE(HUDManager::MessageDialogActive());
        // Close it for the next case.
        hud.Find("DynamicDialogs")->Child(c.dialog)->SetActive(false);
    }
}

TEST_F(HUDManagerTest, TheMessageLinkRunsTheNotificationsTapActionAndIgnoresUnknownIds) {
    vg::DeepLinks::ResetForTests();
    vg::TavrelMessages::ClearNotifications();
    // Registered after the reset, so that the link is certain to have its handler when the test
    // follows it.
    HUDManager::RegisterDeeplinkHandlers();
    int taps = 0;
    auto n = std::make_shared<vg::TavrelMessages::Notification>();
    n->id = "season-2";
    n->tapAction = [&] { ++taps; };
    vg::TavrelMessages::AddNotification(n);
    // The id alone picks the notification. The arguments go along to show that their presence does
    // not get in the way.
    vg::DeepLinks::ExecuteDeeplink("message", "season-2", vg::DeepLinks::Arguments{{"x", "1"}});
    EXPECT_EQ(taps, 1);
    // A tray that holds one other notification must not run that one instead, so the count stays
    // at 1.
    vg::DeepLinks::ExecuteDeeplink("message", "no-such-id", std::nullopt);
    EXPECT_EQ(taps, 1);
    // The tap action refers to the local counter, so the notification must leave the shared tray
    // before this test returns.
    vg::TavrelMessages::ClearNotifications();
    vg::DeepLinks::ResetForTests();
}

}  // namespace
