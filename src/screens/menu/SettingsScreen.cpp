/*
 * Drives the settings menu, the credits and the more-games page, three components that share the
 * helpers below for finding children, wiring buttons and playing sounds. Awake looks up the
 * children and subscribes the buttons, and OnEnable then refreshes what can differ between two
 * showings, so anything OnEnable touches has to be found in Awake first. Moves between screens go
 * through HUDManager. Settings and more-games keep their origin in `lastScreen` and skip a few
 * screens that must not replace it. The camera choice is stored in Prefs, while the tester
 * counters live only in memory.
 */
#include "screens/menu/SettingsScreen.h"

#include <utility>

#include "core/RootPlatform.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "data/ThemeInfo.h"
#include "engine/device/Device.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "platform/Settings.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "screens/hub/HubSprites.h"
#include "screens/menu/LoadingDebugger.h"
#include "services/Analytics.h"
#include "services/DebuggerScreen.h"
#include "services/TavrelInAppReviewManager.h"
#include "services/TavrelSocialMedia.h"
#include "store/AdMediation.h"
#include "store/AdsDebugger.h"
#include "store/BannerAd.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(SettingsScreen, "SettingsScreen");
ENGINE_REGISTER_COMPONENT(CreditsScreen, "CreditsScreen");
ENGINE_REGISTER_COMPONENT(TavrelScreen, "TavrelScreen");

namespace {
using Sound = AudioManager::SoundType;
void Select() { AudioManager::PlaySoundEffect(Sound::UI_Select); }
void BackSound() { AudioManager::PlaySoundEffect(Sound::UI_Button_Back); }

constexpr const char* kCockpitView = "CockpitView";
constexpr const char* kOverrideTheme = "OverrideTheme";
// The start value of both tap counters. They count down from it, so the tenth tap is the one that
// reaches 0.
constexpr int kTapCount = 10;

// Null when nothing lies at the path or when the object there has no Button.
engine::ui::Button* ButtonAt(engine::SceneObject& root, const std::string& path) {
    engine::SceneObject* o = root.Find(path);
    return o ? o->GetComponent<engine::ui::Button>() : nullptr;
}

// The subscription is never released, so a handler that captures `this` relies on the button not
// outliving the screen. A missing button is tolerated: nothing is subscribed, and the null
// returned can be stored as it is.
template <class Fn>
engine::ui::Button* Wire(engine::SceneObject& root, const std::string& path, Fn fn) {
    engine::ui::Button* b = ButtonAt(root, path);
    if (b) b->onClick.SubscribeForever(std::move(fn));
    return b;
}

// Takes null so that the result of a Find can be passed straight in; an object without a Text is
// left alone.
void SetText(engine::SceneObject* o, const std::string& value) {
    if (!o) return;
    if (auto* t = o->GetComponent<engine::ui::Text>()) t->SetText(value);
}

void SetActive(engine::SceneObject& root, const char* path, bool active) {
    if (engine::SceneObject* o = root.Find(path)) o->SetActive(active);
}
}  // namespace

// ---- settings ----

void SettingsScreen::Describe(engine::Fields<SettingsScreen>& f) {
    f.Field("cockpitSprite", &SettingsScreen::cockpitSprite);
    f.Field("normalSprite", &SettingsScreen::normalSprite);
    f.Operation("OnBackPressed", &SettingsScreen::OnBackPressed);
    f.Operation("ChangeCamera", &SettingsScreen::ChangeCamera);
    f.Operation("ForceAds", &SettingsScreen::ForceAds);
    f.Operation("DebugAds", &SettingsScreen::DebugAds);
}

// Only a stored 1 means the cockpit view. An absent key or any other number means the normal view.
bool SettingsScreen::CockpitView() {
    return engine::Prefs::HasKey(kCockpitView) && engine::Prefs::GetInt(kCockpitView) == 1;
}

void SettingsScreen::Awake() {
    engine::SceneObject& root = Owner();
    cameraSprites = {hub::LoadSprite(cockpitSprite), hub::LoadSprite(normalSprite)};
    if (engine::SceneObject* o = root.Find("Grid/Camera/Image")) cameraImage = o->GetComponent<engine::ui::Image>();
    // Both switches are bound before their buttons are wired, because Press and the Show calls in
    // OnEnable work on the bound object.
    soundSwitch.Bind(root.Find("Grid/Sound"));
    musicSwitch.Bind(root.Find("Grid/Music"));
    Wire(root, "Grid/Sound", [this] { soundSwitch.Press(); });
    Wire(root, "Grid/Music", [this] { musicSwitch.Press(); });
    Wire(root, "Grid/Camera", [this] { ChangeCamera(); });
    Wire(root, "Grid/Credits", [] {
        Select();
        HUDManager::GoToScreen(HUDManager::Credits);
    });
    Wire(root, "Grid/TavrelButton", [] {
        Select();
        HUDManager::GoToScreen(HUDManager::Tavrel);
    });
    Wire(root, "Grid/Privacy", [] {
        Select();
        TavrelSocialMedia::PrivacyPage();
    });
    if (engine::SceneObject* review = root.Find("Grid/ReviewUs")) {
        // A manager already placed on the button's object is used; otherwise one is added there,
        // so the handler below has one to call.
        reviewManager = review->GetComponent<TavrelInAppReviewManager>();
        if (!reviewManager.Get()) reviewManager = &review->AddComponent<TavrelInAppReviewManager>();
        Wire(root, "Grid/ReviewUs", [this] {
            Select();
            if (auto* r = reviewManager.Get()) r->NativeReview();
        });
    }
    backButton = Wire(root, "Back", [this] { OnBackPressed(); });

    // Tester tools: only in developer builds.
    SetActive(root, "DebugMenu", testerTools);
    SetActive(root, "AdTester", testerTools);
    // Read once, in Awake: switching `testerTools` on later leaves these buttons without handlers
    // and `themeText` empty.
    if (testerTools) {
        themeText = root.Find("DebugMenu/Theme/Text");
        Wire(root, "DebugMenu/Theme", [this] { NextTheme(); });
        Wire(root, "AdTester", [this] { DebugAds(); });
    }
    // Looked up in all builds, since OnEnable shows it as the ads-removed status; only its tap
    // handler depends on the tester tools.
    removedAdsObj = root.Find("AdsRemoved");
    if (removedAdsObj.Get()) {
        forceAdsBtn = removedAdsObj.Get()->GetComponent<engine::ui::Button>();
        if (auto* b = forceAdsBtn.Get(); b && testerTools) b->onClick.SubscribeForever([this] { ForceAds(); });
    }

    SetText(root.Find("Version/Text"), Translation::Format("common.version", engine::Device::AppVersion()));
    SetActive(root, "BG", true);
    SetActive(root, "AutoRecordButton", false);
}

void SettingsScreen::OnEnable() {
    ShowCameraSprite(CockpitView());
    // The pages opened from here must not become the Back target, or Back would bounce between
    // them and the settings. Coming from Home stores Home; going on to Credits and returning makes
    // the last screen Credits, which is skipped, so Back still leads to Home.
    HUDManager::Screen last = HUDManager::LastScreen();
    if (last != HUDManager::Credits && last != HUDManager::Tavrel && last != HUDManager::None &&
        last != HUDManager::Settings)
        lastScreen = last;
    soundSwitch.Show();
    musicSwitch.Show();
    Gamepad::SetFirstButtonForNavigation(backButton.Get());
    // Also brings the status back after ForceAds has hidden it, as long as `adsRemoved` is still
    // set.
    if (auto* o = removedAdsObj.Get()) o->SetActive(GameData::adsRemoved);
    // The counters are static and would otherwise carry over: six taps, leaving and returning
    // means ten taps are needed again.
    forceAds = kTapCount;
    debugAds = kTapCount;
    if (testerTools) ShowThemeName();
}

void SettingsScreen::Update() {
    if (Gamepad::GetButtonDown(Gamepad::Button::BACK)) OnBackPressed();
}

// Serves both the on-screen button and the controller's Back. A return to Start needs the vehicle
// shown again, which is done before the screen changes.
void SettingsScreen::OnBackPressed() {
    BackSound();
    Analytics::OpenScreen(std::string(HUDManager::ScreenName(lastScreen)));
    if (lastScreen == HUDManager::Start) {
        if (GameManager* m = GameManager::instance.Get()) m->ShowVehicle();
    }
    HUDManager::GoToScreen(lastScreen);
}

// Anything but a stored 1 counts as the normal view, so the first press on such a value stores 1.
// The picture is set from the value just written and needs no second read.
void SettingsScreen::ChangeCamera() {
    int value = engine::Prefs::GetInt(kCockpitView) == 1 ? 0 : 1;
    engine::Prefs::SetInt(kCockpitView, value);
    ShowCameraSprite(value == 1);
    Select();
}

void SettingsScreen::ShowCameraSprite(bool cockpit) {
    if (auto* image = cameraImage.Get()) {
        // A sprite that is null leaves the current picture in place instead of blanking the
        // button.
        if (auto& sprite = cameraSprites[cockpit ? 0 : 1]) image->SetSprite(sprite);
    }
}

// Describe registers this apart from the button, so the build check is repeated here. The ninth
// tap leaves the counter at 1 and returns; the tenth brings it to 0 and goes on.
void SettingsScreen::ForceAds() {
    if (!testerTools) return;
    if (--forceAds > 0) return;
    if (auto* o = removedAdsObj.Get()) o->SetActive(false);
    GameManager::ShowBannerAd(true);
}

void SettingsScreen::DebugAds() {
    if (!testerTools) return;
    // From 10, the tenth tap gives 0 and activates the two overlays, the eleventh gives -1 and
    // adds the ad debugger, and the twelfth gives -2 and adds the game's debugger. The counter is
    // not reset here, so each further tap repeats all these steps until the screen is enabled
    // again.
    --debugAds;
    if (debugAds > 0) return;
    AdsDebugger::Activate();
    LoadingDebugger::Activate();
    if (debugAds < 0) {
        if (AdMediation* ads = AdMediation::instance) ads->ShowDebugger();
    }
    // One tap more opens the game's own debugger screen (the frame rate, the quality overlay,
    // the products, the installation id).
    if (debugAds < -1) DebuggerScreen::Open();
}

void SettingsScreen::NextTheme() {
    auto set = ThemeInfoSet::instance();
    // An empty set has to leave here, because the count is the divisor of the modulo below.
    if (!set || set->Count() == 0) return;
    engine::Prefs::SetInt(kOverrideTheme, 1);
    ThemeInfo::current();  // chooses the first theme when none is current yet
    // Wraps at the end: with three themes, index 1 leads to 2, and index 2 leads to 3 % 3 = 0.
    int next = (ThemeInfo::currentIndex() + 1) % set->Count();
    ThemeInfo::SetTheme(next);
    ThemeInfo::SetThemePreference(next);
    ShowThemeName();
}

void SettingsScreen::ShowThemeName() {
    // Without a theme set or a current theme the label is emptied, so no old name stays on it.
    auto theme = ThemeInfoSet::instance() ? ThemeInfo::current() : nullptr;
    SetText(themeText.Get(), theme ? theme->Name() : std::string());
}

// ---- credits ----

void CreditsScreen::Describe(engine::Fields<CreditsScreen>& f) {
    f.Operation("LocalizeCredits", &CreditsScreen::LocalizeCredits);
}

void CreditsScreen::Awake() {
    backButton = Wire(Owner(), "Back", [] {
        BackSound();
        HUDManager::GoToScreen(HUDManager::Settings);
    });
    targetText = Owner().Find("Text (1)/GruvelCredits");
}

void CreditsScreen::Start() { LocalizeCredits(); }

void CreditsScreen::OnEnable() { Gamepad::SetFirstButtonForNavigation(backButton.Get()); }

void CreditsScreen::Update() {
    if (Gamepad::GetButtonDown(Gamepad::Button::BACK)) {
        BackSound();
        HUDManager::GoToScreen(HUDManager::Settings);
    }
}

// Rebuilds the text line by line, swapping each line that equals a heading for its translation and
// keeping the line breaks as they were.
std::string CreditsScreen::Localized(std::string text) {
    // Matched exactly, case included, against a whole line. At most one entry can fit a line, so
    // the order of the entries does not affect the result.
    static const std::pair<const char*, const char*> headings[] = {
        {"Created By", "credits.createdby"},
        {"Producers", "credits.producers"},
        {"Lead Designer", "credits.leaddesigner"},
        {"Lead Programmer", "credits.leadprogrammer"},
        {"Lead 3D Artist", "credits.leadartist"},
        {"Programming", "credits.programming"},
        {"3D Art", "credits.3dart"},
        {"Marketing & Social Media", "credits.marketing"},
        {"Animation", "credits.animation"},
        {"Audio", "credits.audio"},
        {"2D Art & Concept", "credits.concept"},
        {"Music", "settings.music"},
        {"Built With", "credits.builtwith"},
    };
    // A heading is a line of its own: names and library lines that hold the same words stay.
    std::string out;
    size_t start = 0;
    // The `<=` admits the empty piece after a final line break. For "Audio\n" the first pass ends
    // at 5 and moves start to 6, the text's size; the second pass adds an empty line and stops, so
    // the break survives. An empty text takes one pass and stays empty.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // With Windows line ends the '\r' would spoil the comparison, so it is taken off here and
        // put back after the line is written.
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.pop_back();
        for (const auto& [english, key] : headings) {
            if (line != english) continue;
            // Before the tables are read a lookup answers the key itself: the English stays then.
            if (auto translated = Translation::Lookup(key); translated && !translated->empty() && *translated != key)
                line = *translated;
            // The heading has been found, so the search ends even when no usable translation
            // replaced it.
            break;
        }
        out += line;
        if (cr) out += '\r';
        if (end == text.size()) break;
        out += '\n';
        start = end + 1;
    }
    text = std::move(out);
    return text;
}

// Reads the label and writes the result back to it, so a second call finds only the headings that
// are still in English.
void CreditsScreen::LocalizeCredits() {
    engine::SceneObject* o = targetText.Get();
    auto* t = o ? o->GetComponent<engine::ui::Text>() : nullptr;
    if (t) t->SetText(Localized(t->GetText()));
}

// ---- more games ----

void TavrelScreen::Describe(engine::Fields<TavrelScreen>& f) {
    f.Operation("OpenTwitter", &TavrelScreen::OpenTwitter);
    f.Operation("OpenFaceBook", &TavrelScreen::OpenFaceBook);
    f.Operation("OpenDiscord", &TavrelScreen::OpenDiscord);
}

// Codes match exactly; null tells OpenGamePage to report and open nothing.
const char* TavrelScreen::GameName(const std::string& code) {
    static const std::pair<const char*, const char*> games[] = {
        {"ZT", "Trezzle"}, {"XQ", "Mavlock"}, {"VG", "VornyGruvel"},
        {"OB", "Orbleton"}, {"JG", "Jaspring"}, {"QD", "Quindle"},
    };
    for (const auto& [c, name] : games)
        if (code == c) return name;
    return nullptr;
}

void TavrelScreen::Awake() {
    engine::SceneObject& root = Owner();
    backButton = Wire(root, "Landscape/Back", [] {
        BackSound();
        HUDManager::GoToScreen(HUDManager::Settings);
    });
    if (engine::SceneObject* content = root.Find("Landscape/Scroll View/Viewport/Content")) {
        for (size_t i = 0; i < content->ChildCount(); ++i) SetupButton(*content->Child(i));
    }
    Wire(root, "Landscape/Twitter", [this] { OpenTwitter(); });
    Wire(root, "Landscape/Facebook", [this] { OpenFaceBook(); });
    Wire(root, "Landscape/Discord", [this] { OpenDiscord(); });
}

void TavrelScreen::SetupButton(engine::SceneObject& row) {
    // The row's object name is its game code, so renaming a row in the layout changes which page
    // it opens.
    const std::string code = row.Name();
    if (code == ownCode) {
        row.SetActive(false);
        return;
    }
    // A button on the row itself is preferred; otherwise one among its children is used.
    auto* b = row.GetComponent<engine::ui::Button>();
    if (!b) b = row.GetComponentInChildren<engine::ui::Button>(true);
    // The code is captured by copy, because the local string is gone by the time of the click.
    if (b) b->onClick.SubscribeForever([this, code] { OpenGamePage(code); });
}

void TavrelScreen::OnEnable() {
    HUDManager::Screen last = HUDManager::LastScreen();
    // Unlike in SettingsScreen, Settings is accepted as an origin here, being the usual way in.
    if (last != HUDManager::Credits && last != HUDManager::None && last != HUDManager::Tavrel) lastScreen = last;
    Gamepad::SetFirstButtonForNavigation(backButton.Get());
}

void TavrelScreen::Update() {
    if (Gamepad::GetButtonDown(Gamepad::Button::BACK) || Gamepad::GetButtonDown(Gamepad::Button::ACTION)) {
        BackSound();
        HUDManager::GoToScreen(lastScreen);
    }
}

bool TavrelScreen::OpenGamePage(const std::string& code) {
    const char* game = GameName(code);
    if (!game) return false;
    // Reported before the address is looked up, so a tap on a known game counts even when no page
    // is set and the result is false.
    Analytics::TavrelScreenBanner(game, true);
    const std::string url = platform::Settings::String("/otherGames/" + code);
    if (url.empty()) {
        engine::LogWarning("More games: no store page is set for the game " + code);
        return false;
    }
    return RootPlatform::Current().OpenURL(url);
}

void TavrelScreen::OpenTwitter() { TavrelSocialMedia::Open(TavrelSocialMedia::Network::Twitter); }
void TavrelScreen::OpenFaceBook() { TavrelSocialMedia::Open(TavrelSocialMedia::Network::Facebook); }
void TavrelScreen::OpenDiscord() { TavrelSocialMedia::Open(TavrelSocialMedia::Network::Discord); }

}  // namespace vg
