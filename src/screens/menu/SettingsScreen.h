#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "screens/run/AudioSwitch.h"
#include "screens/run/HUDManager.h"

namespace engine {
class SceneObject;
}
namespace engine::ui {
class Button;
class Image;
class Sprite;
}  // namespace engine::ui

namespace vg {

class TavrelInAppReviewManager;

// The settings screen: sound, music, the driving camera (normal or cockpit view, the
// "CockpitView" preference the run's camera reads), credits, the maker's other games, the
// privacy page, the store review and the app version. Back returns to the screen it was entered
// from; coming back from the credits or the more-games page keeps that target.
//
// Around the menu screens:
//   - the home screen's layout places GameServicesWidget (the sign-in pair, the account screen)
//   - AdMediation::ShowDebugger on the eleventh "AdTester" tap, when an ad layer is running
//   - LoadingDebugger's switch is set here; no loading screen draws its overlay
//
// Tester tools (hidden tap counters on "AdsRemoved" and "AdTester", the theme button under
// "DebugMenu") work only in developer builds (the VG_TESTER_TOOLS build setting): in a default
// build "DebugMenu" and "AdTester" are hidden and "AdsRemoved" is a plain status that taps do
// not change.
class SettingsScreen : public engine::Component {
public:
    static void Describe(engine::Fields<SettingsScreen>& f);

    // The tester tools of this build; tests switch them on.
    static inline bool testerTools =
#ifdef VG_TESTER_TOOLS
        true;
#else
        false;
#endif
    // The hidden tap counters: each tap counts down; both restart at 10 on every enable.
    static inline int forceAds = 10;
    static inline int debugAds = 10;

    // The camera view sprites by path (loaded as the pair: index 0 cockpit view, 1 normal view).
    std::string cockpitSprite = "UI/Sprites/IconCockpit", normalSprite = "UI/Sprites/IconChaseCamera";

    engine::Ref<engine::ui::Image> cameraImage;
    AudioSwitch soundSwitch{AudioSwitch::Kind::Sound, nullptr, nullptr}, musicSwitch{AudioSwitch::Kind::Music, nullptr, nullptr};
    HUDManager::Screen lastScreen = HUDManager::Home;
    engine::Ref<engine::ui::Button> backButton, forceAdsBtn;
    engine::Ref<engine::SceneObject> removedAdsObj;
    engine::Ref<TavrelInAppReviewManager> reviewManager;

    void OnBackPressed();
    void ChangeCamera();
    // Taps on "AdsRemoved": the tenth hides it and shows the banner although ads are removed.
    void ForceAds();
    // Taps on "AdTester": from the tenth the ad and loading overlays, from the eleventh also the
    // ad network's own debugger, from the twelfth the game's debugger screen.
    void DebugAds();
    // "DebugMenu/Theme": the next world theme (after the last, the first) becomes the preferred one.
    void NextTheme();

    // The camera view the preference names: true for the cockpit view.
    static bool CockpitView();

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    void ShowCameraSprite(bool cockpit);
    void ShowThemeName();

    std::array<std::shared_ptr<engine::ui::Sprite>, 2> cameraSprites;
    engine::Ref<engine::SceneObject> themeText;
};

// The credits: the text under "Text (1)/GruvelCredits" with its English role headings replaced
// by the player's language. Back (on screen or the controller's) returns to the settings.
class CreditsScreen : public engine::Component {
public:
    static void Describe(engine::Fields<CreditsScreen>& f);

    engine::Ref<engine::ui::Button> backButton;
    engine::Ref<engine::SceneObject> targetText;

    void LocalizeCredits();
    // The headings of `text` translated, in the table's order.
    static std::string Localized(std::string text);

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void Update() override;
};

// The maker's more-games page: one row per sibling game, named by its game code, whose button
// opens that game's store page ("/otherGames/<code>" of the platform settings); this game's own
// row is hidden. The social buttons open the maker's pages.
class TavrelScreen : public engine::Component {
public:
    static void Describe(engine::Fields<TavrelScreen>& f);

    static constexpr const char* ownCode = "VG";

    HUDManager::Screen lastScreen = HUDManager::Settings;
    engine::Ref<engine::ui::Button> backButton;

    void SetupButton(engine::SceneObject& row);
    // A known code reports the banner as accepted and opens the game's store page; any other
    // code does nothing. False when nothing opened.
    bool OpenGamePage(const std::string& code);
    void OpenTwitter();
    void OpenFaceBook();
    void OpenDiscord();

    // The game a code stands for as analytics names it, or null for an unknown code.
    static const char* GameName(const std::string& code);

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
};

}  // namespace vg
