/*
 * Drives the menu's buttons, its notification drawer, the purchase status line and the update
 * lock. Awake finds the children by path and hooks the clicks once; OnEnable subscribes to tray
 * and store events and OnDisable drops them, so those events reach the screen while it is enabled.
 * A purchase goes from ProfilePopup::Upgrade to StoreManager and comes back through OnTransaction,
 * which writes the status line and locks or unlocks the canvas group. Children are kept in Refs
 * and tested before use, so a missing one skips its feature.
 */
#include "screens/menu/HomeScreen.h"

#include <utility>

#include "core/Global.h"
#include "core/StartScreen.h"
#include "core/TavrelExtensions.h"
#include "core/Translation.h"
#include "engine/device/Device.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "missions/GruvelMissions.h"
#include "run/AudioManager.h"
#include "store/TransactionStatus.h"
#include "run/GameManager.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/HUDManager.h"
#include "services/Analytics.h"
#include "services/TavrelMessages.h"
#include "ui/DynamicDialog.h"
#include "ui/Fader.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(HomeScreen, "HomeScreen");

namespace {

using X = TavrelExtensions;
using engine::ui::Button;
using engine::ui::Text;

void Sound(AudioManager::SoundType type) { AudioManager::PlaySoundEffect(type); }

}  // namespace

void HomeScreen::Describe(engine::Fields<HomeScreen>&) {}

// ---- profile card ----

void HomeScreen::ProfilePopup::Build(engine::SceneObject* card, HomeScreen* owner) {
    root = card;
    screen = owner;
    graphics.clear();
    // A layout without the card ends here; Refresh and Upgrade can still be called, as both test
    // what they use.
    if (!card) return;
    if (engine::SceneObject* icon = card->Find("Icon")) {
        rankImg = icon->GetComponent<engine::ui::Image>();
        AddGraphic(rankImg.Get());
    }
    if (auto* name = X::Get<Text>(*card, "Name")) AddGraphic(name);
    if (auto* value = X::Get<Text>(*card, "Description/Value")) AddGraphic(value);
    upgradeBtn = X::Get<Button>(*card, "Upgrade");
    if (auto* b = upgradeBtn.Get()) b->onClick.SubscribeForever([this] { Upgrade(); });
}

void HomeScreen::ProfilePopup::Refresh() {
    // Without an offer the card has nothing to sell: no Upgrade button.
    if (auto* b = upgradeBtn.Get()) b->Owner().SetActive(!productid.empty());
}

void HomeScreen::ProfilePopup::Upgrade() {
    if (productid.empty()) return;
    DynamicDialog* dialog = HUDManager::MessageDialog();
    if (!dialog) return;
    // The dialog may answer later, when the offer has changed or the screen is gone, so the
    // callback owns a copy of the id and a Ref it tests.
    std::string product = productid;
    engine::Ref<HomeScreen> home = screen;
    dialog->Show("", "t9n:offerwall.milesclub.1",
                 [product, home](int option) {
                     // Option 0 is the one that buys; another answer leaves screen and store
                     // untouched.
                     if (option != 0) return;
                     // Locked before the request, not after: a result reported from inside the
                     // call would unlock the group first, and a late lock would then leave the
                     // menu dead.
                     if (auto* h = home.Get()) h->Group().interactable = false;
                     // True means the store took the request; its outcome arrives through
                     // TransactionUpdateEvent.
                     if (StoreManager::RequestProductPayment(product)) return;
                     // Refused at once (no store): the screen is usable again and says so.
                     if (auto* h = home.Get()) h->OnTransaction(product, StoreManager::Failed);
                 },
                 {price});
}

// ---- screen ----

engine::ui::CanvasGroup& HomeScreen::Group() {
    // Looked up once and cached. The group is the parent's when there is a parent, so switching it
    // off blocks the sibling screens under it too. One is added if none is found, so callers get a
    // reference without a test.
    if (!cg.Get()) {
        engine::SceneObject* parent = Owner().Parent() ? Owner().Parent() : &Owner();
        cg = parent->GetComponent<engine::ui::CanvasGroup>();
        if (!cg.Get()) cg = &parent->AddComponent<engine::ui::CanvasGroup>();
    }
    return *cg.Get();
}

// SubscribeForever gives no handle to drop, so the click hooks belong here: in OnEnable every
// showing would add another and one tap would act several times.
void HomeScreen::Awake() {
    engine::SceneObject& root = Owner();
    mainObj = root.Find("Main");
    updateLock = root.Find("UpdateLock");
    if (auto* store = X::Get<Button>(root, "UpdateLock")) store->onClick.SubscribeForever([] { Global::GoToStore(""); });
    if (auto* version = X::Get<Text>(root, "UpdateLock/version")) {
        version->SetText(Translation::Format("common.version", engine::Device::AppVersion()));
    }

    if (engine::SceneObject* main = mainObj.Get()) {
        if (engine::SceneObject* missions = main->Find("Buttons/Missions")) {
            // Decided once, here; a mission system that appears later does not bring the button
            // back.
            missions->SetActive(GruvelMissions::System() != nullptr);
            if (auto* b = X::Get<Button>(*missions)) b->onClick.SubscribeForever([this] { FadeTo(HUDManager::Missions); });
        }
        settingsButton = X::Get<Button>(*main, "Buttons/SettingsButton");
        if (auto* b = settingsButton.Get()) b->onClick.SubscribeForever([this] { FadeTo(HUDManager::Settings); });
        iapShopButton = X::Get<Button>(*main, "Buttons/IAPShopButton");
        if (auto* b = iapShopButton.Get()) b->onClick.SubscribeForever([this] { FadeTo(HUDManager::IAPShop); });
        // Back on the road: what the Start screen's Play does; the garage scene.
        if (auto* b = X::Get<Button>(*main, "Play")) {
            b->onClick.SubscribeForever([] {
                engine::SceneObject* start = HUDManager::GetScreen(HUDManager::Start);
                // Looked up at the tap rather than in Awake; without a Start screen the tap does
                // nothing.
                if (auto* screen = start ? start->GetComponent<StartScreen>() : nullptr) screen->OnPlay();
            });
        }
        if (auto* b = X::Get<Button>(*main, "Buttons/Garage")) {
            b->onClick.SubscribeForever([] {
                Sound(AudioManager::SoundType::UI_Select);
                GameManager* game = GameManager::instance.Get();
                if (!game) return;
                // After a game over the end-of-run step must come before the scene change.
                if (GameManager::gameOver) game->GameEndProcess();
                game->GoToScene(GameManager::SELECTION_SCENE);
            });
        }
        notificationArea = main->Find("NotificationArea");
        profilePopup.Build(main->Find("NotificationArea/Container/Profile"), this);
    }
    screenDimmer = root.Find("ScreenDimmer");
    if (auto* dimmer = X::Get<Button>(root, "ScreenDimmer")) {
        dimmer->onClick.SubscribeForever([this] { CloseNotificationDrawer(); });
    }
    // Needs mainObj, set above. With no notifications button wired yet, this sets just the "Empty"
    // hint.
    RefreshNotifactionButton();
    transactionStatusObj = root.Find("TransactionStatus");
    transactionStatusText = X::Get<Text>(root, "TransactionStatus/Text");
}

// The switch waits in the fade-out's callback so that it happens under black, and the fade-in
// follows it. The lambda copies `screen` and not `this`, as GoToScreen may disable this screen.
void HomeScreen::FadeTo(int screen) {
    Sound(AudioManager::SoundType::UI_Select);
    Fader::FadeOut(FADER_TIME, false, [screen] {
        HUDManager::GoToScreen(static_cast<HUDManager::Screen>(screen));
        Fader::FadeIn(FADER_TIME, false, {});
    });
}

void HomeScreen::OnEnable() {
    instance = this;
    added = TavrelMessages::notificationAdded.Subscribe([this](const auto&) { RefreshNotifactionButton(); });
    removed = TavrelMessages::notificationRemoved.Subscribe([this] {
        // Closing refreshes the button itself, hence the else. With the drawer open, going from 2
        // to 1 keeps it open and the counter reads 1; going from 1 to 0 closes it and hides the
        // button.
        if (TavrelMessages::GetNotificationsCount() == 0 && NotificationDrawerOpen()) CloseNotificationDrawer();
        else RefreshNotifactionButton();
    });
    popup = TavrelMessages::showPopup.Subscribe([](const TavrelMessages::Popup* p) {
        DynamicDialog* dialog = HUDManager::MessageDialog();
        if (p && dialog) dialog->Show(*p);
    });
    transaction = StoreManager::TransactionUpdateEvent.Subscribe(
        [this](const std::string& id, StoreManager::SKPaymentTransactionState state) { OnTransaction(id, state); });

    // The run's overlay (distance, coins) has no place over the menu.
    CommonScreen::HideUI();
    // The tray may have changed while the screen was disabled and unsubscribed.
    RefreshNotifactionButton();
    if (GameManager::gameVersionLocked) {
        // Any fade is dropped so that the lock does not sit under black. Nothing in this class
        // reverses the two switches below.
        Fader::SetFadeLevel(0);
        if (auto* lock = updateLock.Get()) lock->SetActive(true);
        if (auto* main = mainObj.Get()) main->SetActive(false);
    }
}

void HomeScreen::OnDisable() {
    // Another HomeScreen enabled in the meantime keeps its place.
    if (instance.Get() == this) instance = nullptr;
    // An empty Subscription replaces each live one, which ends it.
    added = {};
    removed = {};
    popup = {};
    transaction = {};
    HideTransactionMessage();  // a pending dismissal ends with the screen's routines
}

void HomeScreen::Update() {
    if (NotificationDrawerOpen() && Gamepad::GetButtonDown(Gamepad::Button::BACK)) CloseNotificationDrawer();
}

void HomeScreen::OnTransaction(const std::string&, StoreManager::SKPaymentTransactionState state) {
    using S = StoreManager::SKPaymentTransactionState;
    // Purchasing is the one state treated as unfinished: its message gets no timer and the group
    // stays locked. Every other state, including the Failed that Upgrade passes in, gets a timed
    // message and unlocks. The product id is ignored, so purchases started elsewhere show here as
    // well.
    if (state == S::Purchasing) {
        ShowTransactionMessage(Translation::Get(PurchaseStateKey(state)), false);
        Group().interactable = false;
        return;
    }
    ShowTransactionMessage(Translation::Get(PurchaseStateKey(state)), true);
    Group().interactable = true;
}

void HomeScreen::ShowTransactionMessage(const std::string& message, bool dismiss) {
    if (auto* text = transactionStatusText.Get()) text->SetText(message);
    if (auto* line = transactionStatusObj.Get()) line->SetActive(true);
    // Every dismissable message hides the line 2 s after it was shown, whatever it shows by then.
    if (dismiss) StartRoutine(DismissLater());
}

// A later message does not cancel an earlier timer: with messages at 0 s and 1.5 s the line goes
// at 2 s, and the second timer at 3.5 s finds it hidden already.
engine::Routine HomeScreen::DismissLater() {
    co_await engine::Seconds{kStatusSeconds};
    HideTransactionMessage();
}

void HomeScreen::HideTransactionMessage() {
    if (auto* line = transactionStatusObj.Get()) line->SetActive(false);
}

const std::string& HomeScreen::TransactionText() const {
    // Static, so that the returned reference stays valid when there is no text object.
    static const std::string none;
    auto* text = transactionStatusText.Get();
    return text ? text->GetText() : none;
}

bool HomeScreen::TransactionShown() const {
    auto* line = transactionStatusObj.Get();
    return line && line->ActiveSelf();
}

void HomeScreen::SetNotificationsButton(engine::ui::Button* button, bool refreshVisiblity) {
    notifactionsButton = button;
    // Cleared first, so a null button, or one without a counter, never leaves the previous counter
    // in use. Call once per button, as each call adds a click handler.
    notificationsIndicator = nullptr;
    if (!button) return;
    notificationsIndicator = X::Get<Text>(*button, "Image/Counter/text");
    button->onClick.SubscribeForever([this] {
        Analytics::OpenScreen("Notifications/Calendar");
        OpenNotificationDrawer();
    });
    if (refreshVisiblity) RefreshNotifactionButton();
}

void HomeScreen::RefreshNotifactionButton() {
    int count = TavrelMessages::GetNotificationsCount();
    if (auto* main = mainObj.Get()) {
        // Hint and button are opposites: 0 shows the hint and hides the button, 3 hides the hint
        // and shows the button with "3". The hint comes first because it needs no button.
        if (auto* empty = main->Find("NotificationArea/Container/Notifications/Empty")) empty->SetActive(count == 0);
    }
    auto* button = notifactionsButton.Get();
    if (!button) return;
    button->Owner().SetActive(count > 0);
    if (auto* counter = notificationsIndicator.Get()) counter->SetText(std::to_string(count));
}

bool HomeScreen::NotificationDrawerOpen() const {
    auto* area = notificationArea.Get();
    return area && area->ActiveSelf();
}

void HomeScreen::OpenNotificationDrawer() {
    // Raised before the drawer is switched on, so a listener that asks NotificationDrawerOpen() on
    // a normal opening still gets false.
    onNotificationDrawerOpen.Raise();
    Sound(AudioManager::SoundType::UI_WooshIn);
    if (auto* area = notificationArea.Get()) area->SetActive(true);
    if (auto* dimmer = screenDimmer.Get()) dimmer->SetActive(true);
    profilePopup.Refresh();
}

void HomeScreen::CloseNotificationDrawer() {
    Sound(AudioManager::SoundType::UI_WooshIn);
    // The button's tap reported the drawer as the open screen; this report replaces it.
    Analytics::OpenScreen("Game Over Reward Screen");
    if (auto* area = notificationArea.Get()) area->SetActive(false);
    if (auto* dimmer = screenDimmer.Get()) dimmer->SetActive(false);
    RefreshNotifactionButton();
    // Raised last, when the drawer is hidden and the button is up to date.
    onNotificationDrawerClosed.Raise();
}

}  // namespace vg
