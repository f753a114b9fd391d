#pragma once

#include <string>

#include "core/FilledGraphicItem.h"
#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "store/StoreManager.h"

namespace engine {
class SceneObject;
}
namespace engine::ui {
class Button;
class CanvasGroup;
class Image;
class Text;
}  // namespace engine::ui

namespace vg {

// The HUD's Home screen: the menu the game-over flow, the shop's Back and the game-services
// screen come back to. Missions, settings and the real-money shop each fade through black; the
// notification drawer holds the tray and the player's profile card; a status line follows every
// real-money purchase while the screen is shown; a blocked app version shows only the update lock.
//
// Layout (child paths): "Main" with "Main/Buttons/{Missions,SettingsButton,IAPShopButton}",
// "Main/NotificationArea" (the drawer) with the card "Main/NotificationArea/Container/Profile"
// ("Icon", "Name", "Description/Value", button "Upgrade"); "UpdateLock" (a button as a whole,
// text "version" below it); "ScreenDimmer" (a button: closes the drawer); "TransactionStatus"
// with its text "TransactionStatus/Text".
//
// The notifications button is wired by whoever hosts it (SetNotificationsButton); until then the
// drawer stays closed, as nothing opens it.
class HomeScreen : public engine::Component {
public:
    static void Describe(engine::Fields<HomeScreen>& f);

    static constexpr float FADER_TIME = 0.1f;
    static constexpr float kStatusSeconds = 2.0f;
    static inline engine::Ref<HomeScreen> instance;

    // The profile card in the drawer: it shows what the layout holds; Upgrade sells `productid`
    // for `price` when something has given the card an offer.
    class ProfilePopup : public FilledGraphicItem {
    public:
        ProfilePopup() : FilledGraphicItem(nullptr) {}
        void Build(engine::SceneObject* card, HomeScreen* screen);
        void Upgrade();
        // Shows Upgrade only while the card holds an offer.
        void Refresh();

        std::string productid, price;
        engine::Ref<engine::ui::Button> upgradeBtn;
        engine::Ref<engine::ui::Image> rankImg;

    private:
        HomeScreen* screen = nullptr;
    };

    // Wires the notifications button: a tap reports the screen and opens the drawer; the
    // counter is its text "Image/Counter/text".
    void SetNotificationsButton(engine::ui::Button* button, bool refreshVisiblity);
    // Shows the notifications button only while the tray holds a notification, with the count.
    void RefreshNotifactionButton();
    // The status line; a dismissable message hides the line 2 s (game time) after it was shown.
    void ShowTransactionMessage(const std::string& message, bool dismiss);
    void HideTransactionMessage();

    void OpenNotificationDrawer();
    void CloseNotificationDrawer();
    bool NotificationDrawerOpen() const;

    // The canvas group the screen switches off while a purchase runs (the HUD canvas's).
    engine::ui::CanvasGroup& Group();
    const std::string& TransactionText() const;
    bool TransactionShown() const;

    engine::Event<> onNotificationDrawerOpen, onNotificationDrawerClosed;
    ProfilePopup profilePopup;

    engine::Ref<engine::SceneObject> mainObj, updateLock, notificationArea, screenDimmer;
    engine::Ref<engine::ui::Button> settingsButton, iapShopButton, notifactionsButton;
    engine::Ref<engine::ui::Text> notificationsIndicator;
    engine::Ref<engine::SceneObject> transactionStatusObj;
    engine::Ref<engine::ui::Text> transactionStatusText;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void OnTransaction(const std::string& productId, StoreManager::SKPaymentTransactionState state);
    engine::Routine DismissLater();
    void FadeTo(int screen);

    engine::Ref<engine::ui::CanvasGroup> cg;
    engine::Subscription added, removed, popup, transaction;
};

}  // namespace vg
