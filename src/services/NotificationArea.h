#pragma once

#include <memory>
#include <vector>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "services/TavrelMessages.h"

namespace engine {
class Animator;
namespace ui {
class Button;
class Image;
class Text;
struct Sprite;
}  // namespace ui
}  // namespace engine

namespace vg {

class SdfImage;

// One card of the notification tray. Its parts sit under the child "Root": "Image" (plain
// picture; the sprite it starts with is the card's default), "SDFImage" (distance-field
// picture), "Text" (title), "TapText" (second line), a button on "Root" itself (tap) and
// "Root/Close" (close). The card's animator plays "Appear" and "Dismiss"; the dismiss clip ends
// by calling DeactivateCard.
class NotificationStub : public engine::Component {
public:
    static void Describe(engine::Fields<NotificationStub>& f);

    using Note = std::shared_ptr<TavrelMessages::Notification>;

    // Binds the card to a notification and plays its entrance.
    void Show(const Note& note);
    // The close button: nothing for no notification or a persistent one; otherwise the
    // notification's dismiss action, then either its removal from the store or only its onRemove
    // (the card goes, the notification stays and may come back at a later refill).
    void Dismiss(bool removeNotification);
    // Tapping the card: the notification's tap action, and its removal when it cancels itself.
    void OnSelected();
    void EnableInteraction(bool enable);
    // The end of the dismiss clip.
    void DeactivateCard();
    // Forgets the notification without any event (the tray going away).
    void Unbind();

    const Note& notification() const { return note; }
    engine::ui::Image* CurrentImage() const { return currentImage.Get(); }
    engine::ui::Text* Message() const { return message.Get(); }
    engine::ui::Text* TapMessage() const { return tapMessage.Get(); }
    engine::SceneObject* CloseObject() const;
    engine::ui::Button* StubButton() const { return stubButton.Get(); }
    engine::ui::Button* DismissButton() const { return dismissButton.Get(); }

    engine::Event<NotificationStub*> onRemoved;
    engine::Event<NotificationStub*> onSelected;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnNotificationUpdated();
    void OnNotificationRemoved();
    void UpdateTexts();

    engine::Ref<engine::ui::Image> image;
    engine::Ref<SdfImage> sdfImage;
    // The disc behind the icon: the layout's faint disc, or a light one under a dark silhouette.
    engine::Ref<engine::ui::Image> iconBack;
    engine::Color iconBackColour{1, 1, 1, 0.1f};
    engine::Ref<engine::ui::Image> currentImage;
    engine::Ref<engine::ui::Text> message, tapMessage;
    engine::Ref<engine::ui::Button> stubButton, dismissButton;
    engine::Ref<engine::Animator> anim;
    std::shared_ptr<engine::ui::Sprite> defaultImageSprite;
    Note note;
    engine::Subscription noteRemoved, noteUpdated, translationChanged, tapped, closed;
    std::shared_ptr<int> shown = std::make_shared<int>(0);  // a picture for an older binding is dropped
    bool awoken = false;
};

// The tray of notification cards on the start screen: the store's notifications in the cards
// under "Root", highest priority first, kept in step with the store while enabled. A higher
// priority pushes the lowest card out when no card is free; a card that went away frees its slot
// and the tray refills `refillDelay` seconds of game time later. After 7 s without any touch the
// tray's animator gets "ShowHint" (never again once the player touched it).
class NotificationArea : public engine::Component {
public:
    static void Describe(engine::Fields<NotificationArea>& f);

    static constexpr float kHintSeconds = 7;

    float refillDelay = 0.15f;

    void EnableInteraction(bool enable);
    // Fills free cards from the store's notifications, highest priority first.
    void CheckNotifications();

    const std::vector<NotificationStub*>& Cards() const { return notifications; }
    const std::vector<NotificationStub*>& Shown() const { return stubsShown; }
    bool RefillPending() const { return bCheckNotifications; }
    bool UserInteracted() const { return userInteracted; }

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    NotificationStub* AddStub(const NotificationStub::Note& note);
    void OnStubRemoved(NotificationStub* stub);
    void PlaceStub(NotificationStub* stub, size_t slot) const;
    void UpdateHint();
    void ListenToCards();

    std::vector<NotificationStub*> notifications;  // every card, in child order
    std::vector<NotificationStub*> stubsShown;     // slot order
    engine::Ref<engine::Animator> tapHint;
    bool userInteracted = false;
    bool bCheckNotifications = false;
    double refillTime = 0;
    float timeSinceNotificationAppeared = 0;
    bool started = false;
    bool disabling = false;
    engine::Subscription added;
    std::vector<engine::Subscription> cardEvents;
};

}  // namespace vg
