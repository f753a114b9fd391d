/*
 * Connects the menu to the platform's game services through an account screen and a sign-in
 * widget. Both listen to the manager's sign-in event, but for different spans: the screen only
 * while enabled, the widget from Awake until it is destroyed. A click on the widget starts a
 * sign-in or opens the account screen, and the event's answer decides which widget button shows.
 * When the event reports signed out, an enabled account screen sends the HUD home.
 */
#include "screens/menu/GameServicesScreen.h"

#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "platform/Services.h"
#include "platform/games/GameServices.h"
#include "run/AudioManager.h"
#include "screens/run/HUDManager.h"
#include "services/GameServicesManager.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(GameServicesScreen, "GameServicesScreen");
ENGINE_REGISTER_COMPONENT(GameServicesWidget, "GameServicesWidget");

namespace {
using Sound = AudioManager::SoundType;
void Select() { AudioManager::PlaySoundEffect(Sound::UI_Select); }

void BackHome() {
    AudioManager::PlaySoundEffect(Sound::UI_Button_Back);
    HUDManager::GoToScreen(HUDManager::Home);
}

platform::GameServices* Platform() { return &platform::Services::Get<platform::GameServices>(); }

// Gives null both when the path leads nowhere and when the object has no Button, so callers need a
// single check and a layout may leave a button out.
engine::ui::Button* ButtonAt(engine::SceneObject& root, const char* path) {
    engine::SceneObject* o = root.Find(path);
    return o ? o->GetComponent<engine::ui::Button>() : nullptr;
}
}  // namespace

// ---- the account screen ----

void GameServicesScreen::Describe(engine::Fields<GameServicesScreen>& f) {
    f.Operation("OnAchievementsClicked", &GameServicesScreen::OnAchievementsClicked);
    f.Operation("OnLeaderboardsClicked", &GameServicesScreen::OnLeaderboardsClicked);
    f.Operation("OnSavedGamesClicked", &GameServicesScreen::OnSavedGamesClicked);
    f.Operation("OnSignOutClicked", &GameServicesScreen::OnSignOutClicked);
}

void GameServicesScreen::Awake() {
    engine::SceneObject& root = Owner();
    if (auto* b = ButtonAt(root, "Body/Achievements")) b->onClick.SubscribeForever([this] { OnAchievementsClicked(); });
    if (auto* b = ButtonAt(root, "Body/Leaderboards")) b->onClick.SubscribeForever([this] { OnLeaderboardsClicked(); });
    if (auto* b = ButtonAt(root, "Body/SignOut")) b->onClick.SubscribeForever([this] { OnSignOutClicked(); });
    // Back is kept in a member, unlike the other buttons, because OnEnable needs it again for
    // controller navigation.
    backButton = ButtonAt(root, "Body/Back");
    if (auto* b = backButton.Get()) b->onClick.SubscribeForever([] { BackHome(); });
    instance = this;
}

void GameServicesScreen::OnEnable() {
    onSignedIn = GameServicesManager::SignedInEvent.Subscribe([this](bool signedIn) { OnSignedIn(signedIn); });
    Gamepad::SetFirstButtonForNavigation(backButton.Get());
}

// Dropping the subscription here keeps a hidden account screen from pulling the HUD home when the
// player signs out somewhere else.
void GameServicesScreen::OnDisable() { onSignedIn = {}; }

void GameServicesScreen::OnDestroy() {
    // Clears the pointer only if it still names this object, so a newer screen that has registered
    // itself stays registered.
    if (instance == this) instance = nullptr;
}

void GameServicesScreen::Update() {
    if (Gamepad::GetButtonDown(Gamepad::Button::BACK)) BackHome();
}

void GameServicesScreen::OnSignedIn(bool signedIn) {
    if (!signedIn) HUDManager::GoToScreen(HUDManager::Home);
}

void GameServicesScreen::OnScreenClosed(int status) {
    // Signing out raises the sign-in event, which brings the HUD home while this screen shows.
    if (status == kNotAuthorized) GameServicesManager::SignOut();
}

void GameServicesScreen::OnAchievementsClicked() {
    Select();
    // The callback captures nothing and ends in a static method, so an answer may arrive after
    // this screen has gone.
    if (auto* services = Platform())
        services->ShowAchievementsUI([](platform::UIStatus s) { OnScreenClosed(static_cast<int>(s)); });
}

void GameServicesScreen::OnLeaderboardsClicked() {
    Select();
    if (auto* services = Platform())
        services->ShowLeaderboardUI("", [](platform::UIStatus s) { OnScreenClosed(static_cast<int>(s)); });
}

void GameServicesScreen::OnSavedGamesClicked() { Select(); }

void GameServicesScreen::OnSignOutClicked() {
    GameServicesManager::SignOut();
    Select();
    // Goes home directly as well, so the player leaves this screen even if the sign-out event
    // brings no answer.
    HUDManager::GoToScreen(HUDManager::Home);
}

// ---- the sign-in widget ----

void GameServicesWidget::Describe(engine::Fields<GameServicesWidget>& f) {
    f.Operation("OnSignInButtonClicked", &GameServicesWidget::OnSignInButtonClicked);
    f.Operation("OnUserButtonClicked", &GameServicesWidget::OnUserButtonClicked);
}

void GameServicesWidget::Awake() {
    // Subscribed for the widget's whole life rather than per enable, so signedOut stays right and
    // the buttons are switched even while the menu is hidden.
    onSignedIn = GameServicesManager::SignedInEvent.Subscribe([this](bool signedIn) { OnSignedIn(signedIn); });
    signInButtonXform = Owner().Find("SignInButton");
    userButtonXform = Owner().Find("UserButton");
    if (auto* o = signInButtonXform.Get()) signInButton = o->GetComponent<engine::ui::Button>();
    if (auto* o = userButtonXform.Get()) userButton = o->GetComponent<engine::ui::Button>();
    if (auto* b = signInButton.Get()) b->onClick.SubscribeForever([this] { OnSignInButtonClicked(); });
    if (auto* b = userButton.Get()) b->onClick.SubscribeForever([this] { OnUserButtonClicked(); });
    instance = this;
}

void GameServicesWidget::OnDestroy() {
    onSignedIn = {};
    if (instance == this) instance = nullptr;
}

void GameServicesWidget::OnEnable() {
    // The user button needs three things: no sign-out remembered by the game, a finished sign-in,
    // and a signed-in user. While a sign-in is still running the sign-in button shows, and
    // OnSignedIn corrects the pair later.
    Show(!signedOut && GameServicesManager::UserSignInComplete() && GameServicesManager::UserSignedIn());
}

// Static so that callers need no widget at hand; without one it does nothing. It sets the same
// flag that locks the sign-in button, so passing true during a pending sign-in also lifts that
// lock.
void GameServicesWidget::EnableInteraction(bool enable) {
    if (!instance) return;
    if (auto* b = instance->signInButton.Get()) b->SetInteractable(enable);
    if (auto* b = instance->userButton.Get()) b->SetInteractable(enable);
}

void GameServicesWidget::Show(bool signedIn) {
    // The two objects get opposite values, so one of the pair shows at a time.
    if (auto* o = userButtonXform.Get()) o->SetActive(signedIn);
    if (auto* o = signInButtonXform.Get()) o->SetActive(!signedIn);
}

void GameServicesWidget::OnSignedIn(bool signedIn) {
    signedOut = !signedIn;
    // Both answers unlock the buttons. After a failed sign-in the sign-in button would otherwise
    // stay locked and the player could not try again.
    if (auto* b = signInButton.Get()) b->SetInteractable(true);
    if (auto* b = userButton.Get()) b->SetInteractable(true);
    Show(signedIn);
}

void GameServicesWidget::OnSignInButtonClicked() {
    // Locked before the request is made: if the answer came during the SignIn call, locking
    // afterwards would undo the unlock done by OnSignedIn.
    if (auto* b = signInButton.Get()) b->SetInteractable(false);
    GameServicesManager::SignIn();
}

void GameServicesWidget::OnUserButtonClicked() {
    Select();
    HUDManager::GoToScreen(HUDManager::GameServices);
}

}  // namespace vg
