// The settings, credits, more-games and game-services screens through their real layouts in the
// game scene's HUD, tapped with the UI test kit. With VG_HUD_PICTURES set to a folder, each
// screen is also drawn at 1280x720 and at 720x1280 with a notch, for looking at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/QualityManager.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "data/ThemeInfo.h"
#include "engine/input/Screen.h"
#include "engine/prefs/Prefs.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiTestKit.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/games/LocalGameServices.h"
#include "platform/review/UrlOpener.h"
#include "run/AudioManager.h"
#include "run/RunFixture.h"
#include "screens/menu/GameServicesScreen.h"
#include "screens/menu/LoadingDebugger.h"
#include "screens/menu/SettingsScreen.h"
#include "screens/run/HUDManager.h"
#include "services/DebuggerScreen.h"
#include "services/GameServicesManager.h"
#include "store/AdsDebugger.h"
#include "store/BannerAd.h"
#include "ui/Gamepad.h"
#include "screens/ScreenPictures.h"

namespace {

using engine::ui::UiTestKit;
using vg::HUDManager;
using vg::SettingsScreen;

// The language and the tester tools of the process, set before the scene loads.
struct Process {
    // Puts the process-wide state into a known condition. Static switches, preferences and
    // services outlast a single test, so they are set here and not assumed to be at their
    // defaults.
    Process(int language, bool testerTools) {
        vg::Translation::ResetForTests();
        vg::Translation::systemLanguage = [language] { return language; };
        SettingsScreen::testerTools = testerTools;
        // Without the key the camera view starts out as normal, which the camera test relies on
        // for its first picture.
        engine::Prefs::DeleteKey("CockpitView");
        // Makes the settings screen show its "AdsRemoved" status, the object that the tester tools
        // count taps on.
        vg::GameData::adsRemoved = true;
        vg::BannerAd::ResetForTests();
        vg::AdsDebugger::DeActivate();
        vg::LoadingDebugger::DeActivate();
        vg::GameServicesManager::Reset();
        vg::GameServicesWidget::signedOut = false;
        // The pages the buttons open, as the packaged platform settings give them.
        platform::Settings::Override({{"otherGames", {{"ZT", "https://store.example/apps/trezzle"}}},
                                      {"socialMedia", {{"discord", "https://discord.gg/vornygruvel-example"}}}});
        // The opener and the services are also kept as members, so that a test can ask the very
        // objects the game uses what was opened or shown.
        opener = std::make_shared<platform::LocalUrlOpener>();
        platform::Services::Set<platform::UrlOpener>(opener);
        services = std::make_shared<platform::LocalGameServices>();
        platform::Services::Set<platform::GameServices>(services);
    }
    // Clears the switches again for tests outside this fixture. It runs after the world is gone,
    // as the order of the members in Menus arranges.
    ~Process() {
        vg::Translation::ResetForTests();
        SettingsScreen::testerTools = false;
        vg::GameData::adsRemoved = false;
        vg::BannerAd::ResetForTests();
        vg::AdsDebugger::DeActivate();
        vg::LoadingDebugger::DeActivate();
        vg::GameServicesManager::Reset();
        engine::Prefs::DeleteKey("CockpitView");
        platform::Settings::Reset();
    }
    std::shared_ptr<platform::LocalUrlOpener> opener;
    std::shared_ptr<platform::LocalGameServices> services;
};

// Numbers as Translation::systemLanguage reports them, not positions in the list of languages.
constexpr int kEnglish = 10, kGerman = 15;

// The choices are template parameters because gtest builds a fixture without arguments, yet the
// language and the tester tools must be fixed before the scene loads.
template <bool TesterTools, int Language = kEnglish>
struct Menus : ::testing::Test {
    // The order of these three members matters. They are built from top to bottom, so the process
    // state is set before the run world loads its scene, and the kit gets a world that exists.
    // Destruction goes the other way, so the world is gone before Process resets the state.
    Process process{Language, TesterTools};
    runtest::RunWorld run{3, 0};
    UiTestKit kit{*run.world};

    void SetUp() override {
        run.world->Create("Global").AddComponent<vg::Global>();
        vg::Gamepad::Create();  // the controller layer the app root carries
        // Stops after 40 frames, so a run that fails to start becomes a failed assertion and not
        // an endless loop. A fatal failure in SetUp also keeps gtest from running the test's body.
        for (int i = 0; i < 40 && !vg::GameManager::gameStarted; ++i) run.world->Step();
        ASSERT_TRUE(vg::GameManager::gameStarted);
        run.world->Step(2);
        // The time scale is global, which is why TearDown puts it back to 1.
        engine::Time::timeScale = 0;  // the run waits while the menus are looked at
        // Starting from home gives the settings' back button a known place to return to.
        HUDManager::GoToScreen(HUDManager::Home);
        run.world->Step();
    }
    void TearDown() override {
        engine::Time::timeScale = 1;
        // Undoes the screen shape that the picture tests apply.
        engine::Screen::Reset();
    }
    // The screen must exist, since the pointer from GetScreen is dereferenced unchecked.
    engine::SceneObject& On(HUDManager::Screen s, const char* path) { return UiTestKit::Find(*HUDManager::GetScreen(s), path); }
    // Runs a frame after the tap, so that a test can check the result straight away.
    void Tap(HUDManager::Screen s, const char* path) {
        kit.Tap(On(s, path));
        run.world->Step();
    }
    // The key code for a button depends on the current controller, so the keyboard has to become
    // current before the code is looked up. Swapping the two presses could look up the key of
    // another device.
    void Press(vg::Gamepad::Button b) {
        ASSERT_TRUE(vg::Gamepad::instance.Get());
        kit.PressKey(engine::KeyCode::UpArrow);  // the keyboard becomes the current controller
        kit.PressKey(vg::Gamepad::instance.Get()->GetKeyCodeFromButton(b));
    }
    void OpenSettings() {
        HUDManager::GoToScreen(HUDManager::Settings);
        run.world->Step();
    }
};
using MenuScreensTest = Menus<false>;
using TesterToolsTest = Menus<true>;

// The walk is home, settings, credits, settings, more games, settings, back. The last step must
// reach home: a rule that simply went to the previous screen would return to the more-games page
// instead.
TEST_F(MenuScreensTest, BackFromSettingsReturnsWhereItCameFromPastTheCreditsAndTheMoreGamesPage) {
    OpenSettings();
    Tap(HUDManager::Settings, "Grid/Credits");
    ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::Credits);
    Tap(HUDManager::Credits, "Back");
    ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::Settings);
    Tap(HUDManager::Settings, "Grid/TavrelButton");
    ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::Tavrel);
    Tap(HUDManager::Tavrel, "Landscape/Back");
    ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::Settings);
    Tap(HUDManager::Settings, "Back");
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Home);

    // The controller: BACK leaves the credits for the settings, and the settings for home.
    OpenSettings();
    Tap(HUDManager::Settings, "Grid/Credits");
    Press(vg::Gamepad::Button::BACK);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Settings);
    // The second BACK is pressed on the settings, which were reached from the credits by the
    // first, and must still remember home.
    Press(vg::Gamepad::Button::BACK);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Home);
}

TEST_F(MenuScreensTest, SoundMusicAndTheCameraViewSwitchAtOnceAndShowTheirState) {
    OpenSettings();
    // The starting state is read and not assumed, so the test holds whichever way the sound was
    // set before. If it was on, the first tap must hide "On" and show "Off", and the second tap
    // brings it back.
    const bool sound = vg::AudioManager::IsSoundEnabled();
    Tap(HUDManager::Settings, "Grid/Sound");
    EXPECT_NE(vg::AudioManager::IsSoundEnabled(), sound);
    EXPECT_EQ(On(HUDManager::Settings, "Grid/Sound/On").ActiveSelf(), !sound);
    EXPECT_EQ(On(HUDManager::Settings, "Grid/Sound/Off").ActiveSelf(), sound);
    Tap(HUDManager::Settings, "Grid/Sound");
    EXPECT_EQ(vg::AudioManager::IsSoundEnabled(), sound);

    const bool music = vg::AudioManager::IsMusicEnabled();
    Tap(HUDManager::Settings, "Grid/Music");
    EXPECT_NE(vg::AudioManager::IsMusicEnabled(), music);
    EXPECT_EQ(On(HUDManager::Settings, "Grid/Music/Off").ActiveSelf(), music);

    // No preference shows the normal view; one tap stores the cockpit view and shows it.
    auto* image = On(HUDManager::Settings, "Grid/Camera/Image").GetComponent<engine::ui::Image>();
    ASSERT_TRUE(image && image->GetSprite());
    // Kept for comparison: the first tap must show another sprite, and the second must bring this
    // one back.
    auto normal = image->GetSprite();
    Tap(HUDManager::Settings, "Grid/Camera");
    // The default of -1 tells a missing key from a stored 0. The second tap below stores 0; it
    // doesn't delete the key.
    EXPECT_EQ(engine::Prefs::GetInt("CockpitView", -1), 1);
    EXPECT_TRUE(SettingsScreen::CockpitView());
    ASSERT_TRUE(image->GetSprite());
    EXPECT_NE(image->GetSprite(), normal);
    Tap(HUDManager::Settings, "Grid/Camera");
    EXPECT_EQ(engine::Prefs::GetInt("CockpitView", -1), 0);
    EXPECT_EQ(image->GetSprite(), normal);
}

// With testerTools off the buttons are hidden and the counting itself must do nothing either, so
// both ways in are tried.
TEST_F(MenuScreensTest, TheDefaultBuildHasNoTesterTools) {
    OpenSettings();
    EXPECT_FALSE(On(HUDManager::Settings, "DebugMenu").ActiveSelf());
    EXPECT_FALSE(On(HUDManager::Settings, "AdTester").ActiveSelf());
    engine::SceneObject& removed = On(HUDManager::Settings, "AdsRemoved");
    ASSERT_TRUE(removed.ActiveSelf());  // a plain status for players who removed the ads
    // Twelve taps go past the tenth, which would force the banner in a build with tester tools.
    for (int i = 0; i < 12; ++i) {
        kit.Tap(removed);
        run.world->Step();
    }
    EXPECT_TRUE(removed.ActiveSelf());
    EXPECT_FALSE(vg::BannerAd::status);
    // The "AdTester" button is inactive here, so the method is called directly. Twelve calls would
    // pass the tenth, eleventh and twelfth steps, which turn on the overlays and open the
    // debuggers when the tools are enabled.
    for (int i = 0; i < 12; ++i) HUDManager::GetScreen(HUDManager::Settings)->GetComponent<SettingsScreen>()->DebugAds();
    EXPECT_FALSE(vg::AdsDebugger::Active());
    EXPECT_FALSE(vg::LoadingDebugger::DebugMode());
}

// Covers both counters: "AdsRemoved" acts on the tenth tap of one visit, and "AdTester" acts on
// the tenth, eleventh and twelfth in turn.
TEST_F(TesterToolsTest, TenTapsForceTheBannerAndTheOverlaysAndTheCountRestartsOnEveryVisit) {
    OpenSettings();
    engine::SceneObject& removed = On(HUDManager::Settings, "AdsRemoved");
    // One tap short of the limit, so nothing may have happened yet.
    for (int i = 0; i < 9; ++i) Tap(HUDManager::Settings, "AdsRemoved");
    EXPECT_TRUE(removed.ActiveSelf());
    EXPECT_FALSE(vg::BannerAd::status);
    // Leaving and coming back starts the count again.
    Tap(HUDManager::Settings, "Back");
    OpenSettings();
    // These nine bring the total to eighteen, yet still nothing may happen, because leaving the
    // screen dropped the first nine. The next tap is the tenth of this visit: it hides the status
    // and forces the banner.
    for (int i = 0; i < 9; ++i) Tap(HUDManager::Settings, "AdsRemoved");
    EXPECT_TRUE(removed.ActiveSelf());
    Tap(HUDManager::Settings, "AdsRemoved");
    EXPECT_FALSE(removed.ActiveSelf());
    EXPECT_TRUE(vg::BannerAd::status);

    for (int i = 0; i < 9; ++i) Tap(HUDManager::Settings, "AdTester");
    EXPECT_FALSE(vg::AdsDebugger::Active());
    Tap(HUDManager::Settings, "AdTester");
    EXPECT_TRUE(vg::AdsDebugger::Active());
    EXPECT_TRUE(vg::LoadingDebugger::DebugMode());
    // The counter runs downwards: 0 after the tenth tap and -1 after the eleventh.
    EXPECT_EQ(SettingsScreen::debugAds, 0);
    Tap(HUDManager::Settings, "AdTester");  // the eleventh also opens the ad network's debugger
    EXPECT_EQ(SettingsScreen::debugAds, -1);
    // The game's own debugger screen must not exist before the twelfth tap, so that the lookup
    // below proves which tap made it.
    EXPECT_EQ(vg::DebuggerScreen::instance.Get(), nullptr);

    // The twelfth opens the game's debugger screen; its frame-rate switch starts the quality
    // manager measuring and shows the quality overlay.
    Tap(HUDManager::Settings, "AdTester");
    vg::DebuggerScreen* debugger = vg::DebuggerScreen::instance.Get();
    ASSERT_NE(debugger, nullptr);
    EXPECT_TRUE(debugger->Owner().ActiveInHierarchy());
    run.world->Step();
    // The debugger is not one of HUDManager's screens, so On() and Tap() can't reach it; its
    // buttons are looked up from its own object.
    kit.Tap(UiTestKit::Find(debugger->Owner(), "Buttons/FrameRate"));
    run.world->Step();
    // The switch has to work even where no quality manager was set up beforehand, so the instance
    // is checked before its flag.
    ASSERT_NE(vg::QualityManager::instance, nullptr);
    EXPECT_TRUE(vg::QualityManager::instance->processFramerate);
    ASSERT_NE(vg::QualityDebugger::instance, nullptr);
    EXPECT_TRUE(vg::QualityDebugger::instance->Owner().ActiveInHierarchy());
    // Home only hides the debugger. The object stays alive, and the next tap must show the same
    // instance and not build a second one.
    kit.Tap(UiTestKit::Find(debugger->Owner(), "Buttons/Home"));
    EXPECT_FALSE(debugger->Owner().ActiveSelf());
    // Another twelfth tap shows the same screen again.
    Tap(HUDManager::Settings, "AdTester");
    EXPECT_EQ(vg::DebuggerScreen::instance.Get(), debugger);
    EXPECT_TRUE(debugger->Owner().ActiveSelf());
}

// One tap must change the theme, its stored preference and the label together, and a full round
// must end where it began.
TEST_F(TesterToolsTest, TheThemeButtonCyclesThroughEveryThemeAndWraps) {
    OpenSettings();
    auto set = vg::ThemeInfoSet::instance();
    // With a single theme the next index equals the first, and a button that did nothing would
    // pass.
    ASSERT_TRUE(set && set->Count() > 1);
    // The stored theme may be any of them, so the expected index is counted from here, modulo the
    // number of themes.
    const int first = vg::ThemeInfo::currentIndex();
    Tap(HUDManager::Settings, "DebugMenu/Theme");
    EXPECT_EQ(vg::ThemeInfo::currentIndex(), (first + 1) % set->Count());
    EXPECT_EQ(engine::Prefs::GetInt("OverrideTheme"), 1);
    EXPECT_EQ(vg::ThemeInfo::GetThemePreference(), (first + 1) % set->Count());
    EXPECT_EQ(UiTestKit::ReadText(On(HUDManager::Settings, "DebugMenu/Theme/Text")), vg::ThemeInfo::current()->Name());
    // Starts at 1 because one tap has already been made. With 4 themes and a start at 2, that tap
    // gives 3 and these three give 0, 1 and 2.
    for (int i = 1; i < set->Count(); ++i) Tap(HUDManager::Settings, "DebugMenu/Theme");
    EXPECT_EQ(vg::ThemeInfo::currentIndex(), first);
}

TEST_F(MenuScreensTest, TheMoreGamesPageHidesThisGameAndOpensTheOthersStorePages) {
    OpenSettings();
    Tap(HUDManager::Settings, "Grid/TavrelButton");
    // A common prefix for the entries. The joined strings below are temporaries, but they last
    // until the end of the full statement, so the pointer from c_str() stays valid during the
    // call.
    const char* content = "Landscape/Scroll View/Viewport/Content/";
    EXPECT_FALSE(On(HUDManager::Tavrel, (std::string(content) + "VG").c_str()).ActiveSelf());
    // Only the growth is compared, so an address opened earlier wouldn't disturb the check.
    size_t before = process.opener->Opened().size();
    Tap(HUDManager::Tavrel, (std::string(content) + "ZT").c_str());
    ASSERT_EQ(process.opener->Opened().size(), before + 1);
    // The address comes from the "otherGames" entry that Process overrides under the same code,
    // "ZT".
    EXPECT_EQ(process.opener->Opened().back(), "https://store.example/apps/trezzle");
    Tap(HUDManager::Tavrel, "Landscape/Discord");
    EXPECT_EQ(process.opener->Opened().back(), "https://discord.gg/vornygruvel-example");
    auto* page = HUDManager::GetScreen(HUDManager::Tavrel)->GetComponent<vg::TavrelScreen>();
    // An unknown code must be refused with a plain false, and has no name either.
    EXPECT_FALSE(page->OpenGamePage("XX"));
    EXPECT_EQ(vg::TavrelScreen::GameName("XX"), nullptr);
    // The controller's ACTION leaves as BACK does.
    Press(vg::Gamepad::Button::ACTION);
    // Opening store pages leaves the more-games page current, so there is still a page for ACTION
    // to leave.
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Settings);
}

TEST_F(MenuScreensTest, TheVersionLineAndTheCreditsReadInEnglish) {
    OpenSettings();
    EXPECT_EQ(UiTestKit::ReadText(On(HUDManager::Settings, "Version/Text")), "Version 1.0.0");
    Tap(HUDManager::Settings, "Grid/Credits");
    std::string credits = UiTestKit::ReadText(On(HUDManager::Credits, "Text (1)/GruvelCredits"));
    // The newline is part of the search, so the heading has to end its line.
    EXPECT_NE(credits.find("Created By\n"), std::string::npos);
    EXPECT_NE(credits.find("Bullet Physics"), std::string::npos);
}

using CreditsInGerman = Menus<false, kGerman>;

// Checks the real credits first, then the line rule on a short text made for it.
TEST_F(CreditsInGerman, HeadingsAreTranslatedOnlyWhereTheyStandAsALine) {
    OpenSettings();
    Tap(HUDManager::Settings, "Grid/Credits");
    std::string credits = UiTestKit::ReadText(On(HUDManager::Credits, "Text (1)/GruvelCredits"));
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the credits begin with the heading.
    EXPECT_EQ(credits.rfind("Entwickelt von\n", 0), 0u) << credits;
    // The newlines on both sides show that a heading in the middle of the text is matched as a
    // whole line.
    EXPECT_NE(credits.find("\nErstellt mit\n"), std::string::npos);
    EXPECT_EQ(credits.find("Created By"), std::string::npos);

    // "Music" alone becomes "Musik", but "Music Box Trio" is a name and stays. The lines that end
    // in \r\n show that the \r is left out of the comparison and kept in the result, and "3D Art"
    // shows that a last line without a newline is still translated.
    EXPECT_EQ(vg::CreditsScreen::Localized("Created By\nAda\n\nMusic\nMusic Box Trio\r\nLead 3D Artist\r\n3D Art"),
              "Entwickelt von\nAda\n\nMusik\nMusic Box Trio\r\nLeitung 3D-Grafik\r\n3D-Grafik");
    EXPECT_EQ(vg::CreditsScreen::Localized(""), "");
    EXPECT_EQ(vg::CreditsScreen::Localized("Audio"), "Audio");
}

TEST_F(MenuScreensTest, SigningInShowsTheUserButtonAndSigningOutOfTheAccountScreenGoesHome) {
    // The widget is placed under the home screen by the test, and its two buttons take turns with
    // the signed-in state.
    engine::SceneObject& widget = run.world->Instantiate("Gruvel/Screens/GameServicesWidget", HUDManager::GetScreen(HUDManager::Home));
    run.world->Step();
    engine::SceneObject& signIn = UiTestKit::Find(widget, "SignInButton");
    engine::SceneObject& user = UiTestKit::Find(widget, "UserButton");
    EXPECT_TRUE(signIn.ActiveSelf());
    EXPECT_FALSE(user.ActiveSelf());

    kit.Tap(signIn);
    run.world->Step();
    // One frame after the tap the request is still pending; a disabled button can't start a second
    // sign-in meanwhile.
    EXPECT_FALSE(signIn.GetComponent<engine::ui::Button>()->Interactable());  // until the answer comes
    // The game's time scale is 0 here, yet the answer must arrive, so signing in may not wait on
    // the paused run.
    run.world->RunFor(0.5);
    ASSERT_TRUE(user.ActiveSelf());
    EXPECT_FALSE(signIn.ActiveSelf());

    kit.Tap(user);
    run.world->Step();
    ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::GameServices);
    Tap(HUDManager::GameServices, "Body/Leaderboards");
    ASSERT_TRUE(process.services->Screen());
    EXPECT_EQ(process.services->Screen()->kind, platform::GameServicesScreen::Kind::AllLeaderboards);
    // Closing the leaderboards in the ordinary way must leave the player signed in on the account
    // screen, unlike the refused answer in the next test.
    process.services->CloseScreen();
    run.world->RunFor(0.2);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::GameServices);

    Tap(HUDManager::GameServices, "Body/SignOut");
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Home);
    EXPECT_TRUE(signIn.ActiveSelf());
    // The button was disabled during the sign-in and has to be usable again, or the player
    // couldn't sign in a second time.
    EXPECT_TRUE(signIn.GetComponent<engine::ui::Button>()->Interactable());
    EXPECT_FALSE(user.ActiveSelf());
}

// The game and the services disagree about the player here, and the services' answer must win.
TEST_F(MenuScreensTest, ANotAuthorisedAnswerFromTheServicesScreensSignsOutAndGoesHome) {
    // Signs in through the manager, since the widget isn't needed for this case.
    vg::GameServicesManager::SignIn();
    run.world->RunFor(0.5);
    HUDManager::GoToScreen(HUDManager::GameServices);
    run.world->Step();
    process.services->SignOut();  // the services forgot the player behind the game's back
    // The game still takes the player for signed in and asks for the achievements; the refusal
    // that comes back is what signs out and leaves the screen.
    Tap(HUDManager::GameServices, "Body/Achievements");
    run.world->RunFor(0.5);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Home);

    // Back, on screen and on the controller, also goes home.
    HUDManager::GoToScreen(HUDManager::GameServices);
    // The player is signed out by now, but the screen can still be opened and must still have a
    // way back.
    run.world->Step();
    Tap(HUDManager::GameServices, "Body/Back");
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Home);
    HUDManager::GoToScreen(HUDManager::GameServices);
    run.world->Step();
    Press(vg::Gamepad::Button::BACK);
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Home);
}

TEST_F(MenuScreensTest, PicturesOfTheMenuScreensInBothOrientations) {
    const char* folder = screentest::PicturesFolder();
    // Skipping makes it plain in the results that nothing was drawn, where an empty pass would
    // hide it.
    if (!folder) GTEST_SKIP() << "set VG_HUD_PICTURES to a folder to draw the pictures";
    const HUDManager::Screen screens[] = {HUDManager::Settings, HUDManager::Credits, HUDManager::Tavrel,
                                          HUDManager::GameServices};
    for (const screentest::PictureShape& shape : screentest::kPictureShapes) {
        screentest::ApplyShape(shape);
        for (HUDManager::Screen s : screens) {
            HUDManager::GoToScreen(s);
            // Two frames let the screen lay itself out in the new shape before it is drawn.
            run.world->Step(2);
            // The file name is built from both the screen and the shape, so one picture doesn't
            // overwrite another.
            std::string file = screentest::PicturePath(folder, HUDManager::ScreenName(s), shape);
            EXPECT_TRUE(kit.RenderToPng(file)) << file;
        }
        // Returns home, so that the next shape also begins its round from there.
        HUDManager::GoToScreen(HUDManager::Home);
    }
}

TEST_F(TesterToolsTest, PicturesOfTheDebuggerScreenInBothOrientations) {
    const char* folder = screentest::PicturesFolder();
    if (!folder) GTEST_SKIP() << "set VG_HUD_PICTURES to a folder to draw the pictures";
    OpenSettings();
    // Twelve taps are what it takes to open the debugger screen, as the test of the tester tools
    // shows.
    for (int i = 0; i < 12; ++i) Tap(HUDManager::Settings, "AdTester");
    vg::DebuggerScreen* debugger = vg::DebuggerScreen::instance.Get();
    ASSERT_NE(debugger, nullptr);
    run.world->Step();
    // Turns on the quality overlay, so that it appears in the pictures too.
    kit.Tap(UiTestKit::Find(debugger->Owner(), "Buttons/FrameRate"));
    for (const screentest::PictureShape& shape : screentest::kPictureShapes) {
        screentest::ApplyShape(shape);
        // The debugger stays open from one shape to the next, so it only needs time to lay itself
        // out again.
        run.world->Step(2);
        std::string file = screentest::PicturePath(folder, "DebuggerScreen", shape);
        EXPECT_TRUE(kit.RenderToPng(file)) << file;
    }
}

}  // namespace
