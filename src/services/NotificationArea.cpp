/*
 * Shows stored notifications as a column of cards and keeps the column in step as notes come and
 * go. The tray picks an inactive card for a note, places it in the next slot and calls Show, which
 * subscribes the card to that note. When the note is removed, the card drops it, plays its exit
 * and is deactivated; its OnDisable then raises onRemoved, on which the tray closes the gap and
 * plans a refill. An inactive card therefore means a free card, and a card's bound note tells a
 * hidden card from a finished one.
 */
#include "services/NotificationArea.h"

#include <algorithm>

#include "core/Translation.h"
#include "engine/anim/Animator.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/DynamicDialog.h"
#include "ui/SdfImage.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(NotificationStub, "NotificationStub");
ENGINE_REGISTER_COMPONENT(NotificationArea, "NotificationArea");

// ---- a card ----

void NotificationStub::Describe(engine::Fields<NotificationStub>& f) {
    f.Operation("DeactivateCard", &NotificationStub::DeactivateCard);
    f.Operation("OnSelected", &NotificationStub::OnSelected);
}

void NotificationStub::Awake() {
    // Show may call this before the engine does; the flag keeps the button handlers from being
    // subscribed twice. A part that is not found stays null, and the other methods check for that.
    if (awoken) return;
    awoken = true;
    engine::SceneObject& self = Owner();
    engine::SceneObject* root = self.Find("Root");
    if (!root) return;
    if (auto* o = root->Find("Image")) image = o->GetComponent<engine::ui::Image>();
    if (auto* o = root->Find("SDFImage")) sdfImage = o->GetComponent<SdfImage>();
    if (auto* o = root->Find("IconBack")) iconBack = o->GetComponent<engine::ui::Image>();
    if (auto* b = iconBack.Get()) iconBackColour = b->GetColor();
    if (auto* o = root->Find("Text")) message = o->GetComponent<engine::ui::Text>();
    if (auto* o = root->Find("TapText")) tapMessage = o->GetComponent<engine::ui::Text>();
    stubButton = root->GetComponent<engine::ui::Button>();
    if (auto* o = root->Find("Close")) dismissButton = o->GetComponent<engine::ui::Button>();
    anim = self.GetComponent<engine::Animator>();
    // Kept before any note changes the picture, so OnDisable can put it back.
    if (image) defaultImageSprite = image->GetSprite();
    currentImage = image;
    if (auto* b = stubButton.Get()) tapped = b->onClick.Subscribe([this] { OnSelected(); });
    if (auto* b = dismissButton.Get()) closed = b->onClick.Subscribe([this] { Dismiss(true); });
}

engine::SceneObject* NotificationStub::CloseObject() const {
    auto* b = dismissButton.Get();
    return b ? &b->Owner() : nullptr;
}

void NotificationStub::Show(const Note& n) {
    Awake();  // a card may be shown before its first activation
    note = n;
    // The counter numbers the bindings. A picture request remembers its number, and showing,
    // removing or unbinding a note moves the counter on, so a late answer no longer matches.
    ++*shown;
    noteRemoved = n->onRemove.Subscribe([this] { OnNotificationRemoved(); });
    noteUpdated = n->OnUpdate.Subscribe([this] { OnNotificationUpdated(); });
    // The content is filled in before the card becomes active, so it does not appear with the
    // previous texts.
    OnNotificationUpdated();
    Owner().SetActive(true);
    if (auto* a = anim.Get()) {
        // A "Dismiss" still pending from the last note must not close the card that is now
        // appearing.
        a->ResetTrigger("Dismiss");
        a->SetTrigger("Appear");
    }
}

void NotificationStub::OnEnable() {
    translationChanged = Translation::onUpdateTranslationTable.Subscribe([this] { UpdateTexts(); });
}

void NotificationStub::UpdateTexts() {
    // A language change can arrive while the card plays its exit with no note bound.
    if (!note) return;
    if (auto* t = message.Get()) t->SetText(note->GetTitle());
    if (auto* t = tapMessage.Get()) t->SetText(note->GetSubTitle());
}

void NotificationStub::OnNotificationUpdated() {
    if (!note) return;
    const TavrelMessages::ImageInfo& icon = note->image;
    // The distance-field image is used only if the note asks for it and the card has one;
    // otherwise the plain image takes over.
    currentImage = icon.sdf && sdfImage ? static_cast<engine::ui::Image*>(sdfImage.Get()) : image.Get();
    if (auto* img = currentImage.Get()) img->SetColor(note->tint);
    // A dark silhouette (the packs' black car) would vanish on the dark card: it gets a light disc.
    const engine::Color& t = note->tint;
    // Weighted brightness of the tint: black gives 0 and gets the light disc, while a green of
    // (0.30, 0.69, 0.31) gives about 0.53 and keeps the layout's colour.
    bool dark = icon.sdf && 0.299f * t.r + 0.587f * t.g + 0.114f * t.b < 0.35f;
    if (auto* b = iconBack.Get()) b->SetColor(dark ? engine::Color{0.96f, 0.94f, 0.89f, 1} : iconBackColour);
    // Both pictures go off first, so at most one is drawn afterwards and none while a fetch is
    // under way.
    if (auto* img = image.Get()) img->SetEnabled(false);
    if (auto* img = sdfImage.Get()) img->SetEnabled(false);
    UpdateTexts();
    if (auto* close = CloseObject()) close->SetActive(!note->persist);

    if (icon.image) {  // a picture the game already holds
        if (auto* img = currentImage.Get()) {
            img->SetSprite(icon.image);
            img->SetEnabled(true);
        }
        return;
    }
    if (icon.url.empty()) {
        if (auto* img = image.Get()) img->SetEnabled(true);
        return;
    }
    // For a first Show the counter goes from 0 to 1 there and to 2 here, so this request holds 2.
    // Removing the note makes it 3 and the answer is ignored. The weak pointer covers a card
    // destroyed in the meantime.
    int mine = ++*shown;
    std::weak_ptr<int> current = shown;
    engine::Ref<engine::ui::Image> target = currentImage;
    engine::Ref<engine::ui::Image> fallback = image;
    DynamicDialog::FetchMessageImage(icon.url, [current, mine, target, fallback](std::shared_ptr<engine::ui::Sprite> sprite) {
        auto live = current.lock();
        if (!live || *live != mine) return;  // the card moved on to another notification
        engine::ui::Image* img = target.Get();
        if (!img) return;
        if (sprite) img->SetSprite(sprite);
        // With no sprite delivered, one the image already holds is still shown.
        if (img->GetSprite()) {
            img->SetEnabled(true);
        } else if (auto* plain = fallback.Get()) {
            plain->SetEnabled(true);  // nothing to draw a distance field from: the card's own picture
        }
    });
}

void NotificationStub::OnSelected() {
    onSelected.Raise(this);
    // The local copy keeps the note alive: the tap action or the removal may clear the member
    // while this method is still using it.
    Note n = note;
    if (!n) return;
    if (n->tapAction) n->tapAction();
    if (n->autoCancel) TavrelMessages::RemoveNotification(n->id);
}

void NotificationStub::Dismiss(bool removeNotification) {
    Note n = note;
    if (!n || n->persist) return;
    // This also runs when the tray pushes the card out, as AddStub comes through here with false.
    if (n->dismissAction) n->dismissAction();
    if (removeNotification) TavrelMessages::RemoveNotification(n->id);
    else n->OnRemove();
}

void NotificationStub::EnableInteraction(bool enable) {
    if (auto* b = stubButton.Get()) b->SetInteractable(enable);
    if (auto* b = dismissButton.Get()) b->SetInteractable(enable);
}

void NotificationStub::OnNotificationRemoved() {
    noteRemoved.Reset();
    noteUpdated.Reset();
    // The note must be cleared before the card is deactivated: OnDisable returns early while one
    // is bound, and the tray would never hear that the card is free.
    note.reset();
    ++*shown;
    if (IsActiveAndEnabled() && anim) {
        anim->SetTrigger("Dismiss");  // the clip ends in DeactivateCard
    } else if (Owner().ActiveSelf()) {
        Owner().SetActive(false);  // runs OnDisable
    } else {
        // An inactive card gets no further disable call, so the clean-up and onRemoved are run by
        // hand.
        OnDisable();
    }
}

void NotificationStub::DeactivateCard() { Owner().SetActive(false); }

void NotificationStub::Unbind() {
    noteRemoved.Reset();
    noteUpdated.Reset();
    note.reset();
    ++*shown;
}

void NotificationStub::OnDisable() {
    translationChanged.Reset();
    if (note) return;  // hidden with the tray, still bound
    if (auto* img = image.Get()) img->SetSprite(defaultImageSprite);
    if (auto* img = sdfImage.Get()) img->SetSprite(nullptr);
    onRemoved.Raise(this);
}

// ---- the tray ----

void NotificationArea::Describe(engine::Fields<NotificationArea>& f) { f.Field("refillDelay", &NotificationArea::refillDelay); }

void NotificationArea::Awake() {
    if (engine::SceneObject* root = Owner().Find("Root")) {
        for (size_t i = 0; i < root->ChildCount(); ++i)
            if (auto* card = root->Child(i)->GetComponent<NotificationStub>()) notifications.push_back(card);
    }
    stubsShown.reserve(notifications.size());
    tapHint = Owner().GetComponent<engine::Animator>();
}

void NotificationArea::Start() {
    disabling = true;
    // AddStub takes inactive cards as free, so all of them are switched off before the first fill.
    for (auto* card : notifications) card->Owner().SetActive(false);
    disabling = false;
    ListenToCards();
    started = true;
    CheckNotifications();
}

void NotificationArea::ListenToCards() {
    // Dropping the old subscriptions first keeps each card event from being handled twice.
    cardEvents.clear();
    for (auto* card : notifications) {
        cardEvents.push_back(card->onRemoved.Subscribe([this](NotificationStub* s) { OnStubRemoved(s); }));
        cardEvents.push_back(card->onSelected.Subscribe([this](NotificationStub*) { userInteracted = true; }));
    }
}

void NotificationArea::OnEnable() {
    added = TavrelMessages::notificationAdded.Subscribe([this](std::shared_ptr<TavrelMessages::Notification> n) {
        // The first enabling comes before Start; notes added until then are picked up by Start's
        // own CheckNotifications.
        if (n && IsActiveAndEnabled() && started) AddStub(n);
    });
    if (!started) return;
    ListenToCards();
    CheckNotifications();
}

void NotificationArea::OnDisable() {
    added.Reset();
    cardEvents.clear();  // the cards are disabled after the tray: their leaving is no touch
    disabling = true;
    for (auto* card : notifications) {
        // Unbinding comes before deactivation, so the card's OnDisable finds no note and restores
        // the default pictures. The notes stay in the store and OnEnable shows them again.
        card->Unbind();
        card->Owner().SetActive(false);
    }
    disabling = false;
    stubsShown.clear();
    bCheckNotifications = false;
}

void NotificationArea::EnableInteraction(bool enable) {
    for (auto* card : notifications) card->EnableInteraction(enable);
}

void NotificationArea::CheckNotifications() {
    auto list = TavrelMessages::GetNotifications(true);
    if (!list || list->empty()) return;
    for (const auto& n : *list) {
        bool carried = std::any_of(stubsShown.begin(), stubsShown.end(), [&](auto* s) { return s->notification() == n; });
        if (carried) continue;
        // A null result means no card was free. The list runs from the highest priority down, so
        // going on could only push out further cards for less important notes.
        if (!AddStub(n)) break;
    }
}

NotificationStub* NotificationArea::AddStub(const NotificationStub::Note& note) {
    NotificationStub* free = nullptr;
    for (auto* card : notifications) {
        if (!card->Owner().ActiveSelf()) {
            free = card;
            break;
        }
    }
    if (!free) {
        // Push out the lowest card below the new priority (the highest slot among equals).
        NotificationStub* choice = nullptr;
        for (auto it = stubsShown.rbegin(); it != stubsShown.rend(); ++it) {
            const auto& held = (*it)->notification();
            // Skips cards already playing their exit, which hold no note, as well as persistent
            // ones and those of equal or higher priority. If nothing qualifies, the new note
            // simply waits in the store.
            if (!held || held->persist || held->priority >= note->priority) continue;
            // The walk starts at the last slot and the comparison is strict: with two equally low
            // cards in slots 1 and 2, slot 2 is chosen first and slot 1 does not replace it.
            if (!choice || held->priority < choice->notification()->priority) choice = *it;
        }
        if (choice) choice->Dismiss(false);  // its slot goes to the new one at the next refill
        return nullptr;
    }
    PlaceStub(free, stubsShown.size());
    stubsShown.push_back(free);
    free->Show(note);
    return free;
}

void NotificationArea::PlaceStub(NotificationStub* stub, size_t slot) const {
    auto* rect = dynamic_cast<engine::RectTransform*>(&stub->Owner().GetTransform());
    if (!rect) return;
    float h = rect->GetRect().height;
    glm::vec2 at = rect->AnchoredPosition();
    // Slots stack downwards without gaps: with a height of 100, slot 0 sits at -50 and slot 2 at
    // -250.
    at.y = -(h / 2 + h * static_cast<float>(slot));
    rect->SetAnchoredPosition(at);
}

void NotificationArea::OnStubRemoved(NotificationStub* stub) {
    if (disabling) return;
    userInteracted = true;
    auto it = std::find(stubsShown.begin(), stubsShown.end(), stub);
    if (it != stubsShown.end()) {
        it = stubsShown.erase(it);
        // erase returns the card after the gap, so only the cards below it move up one slot.
        for (; it != stubsShown.end(); ++it) PlaceStub(*it, static_cast<size_t>(it - stubsShown.begin()));
    }
    bCheckNotifications = true;
    // Each departure moves the time on, so several cards leaving close together share one refill.
    refillTime = engine::Time::time + refillDelay;
}

void NotificationArea::Update() {
    UpdateHint();
    if (bCheckNotifications && engine::Time::time > refillTime) {
        bCheckNotifications = false;
        CheckNotifications();
    }
}

void NotificationArea::UpdateHint() {
    // The timer stands still while no card is shown and keeps what it has counted.
    if (stubsShown.empty() || userInteracted) return;
    timeSinceNotificationAppeared += engine::Time::unscaledDeltaTime;
    if (timeSinceNotificationAppeared > kHintSeconds) {
        // Starting again from zero repeats the hint every seven seconds until the first
        // interaction.
        timeSinceNotificationAppeared = 0;
        if (auto* a = tapHint.Get()) a->SetTrigger("ShowHint");
    }
}

}  // namespace vg
