/*
 * Fills the notification store with sample notes so that the tray can be seen at work without the
 * game around it. Awake first replaces the picture loader with one that reads packaged icons, then
 * adds three notes of falling priority. Update adds a fourth, persistent one later, which
 * exercises the tray's handling of a note arriving while it is already showing cards.
 */
#include "services/NotificationGallery.h"

#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentType.h"
#include "engine/ui/RenderBridge.h"
#include "ui/DynamicDialog.h"
#include "engine/time/Time.h"
#include "services/TavrelMessages.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(NotificationGallery, "NotificationGallery");

namespace {

void AddParsed(const char* json, TavrelMessages::Priority priority) {
    auto note = std::make_shared<TavrelMessages::Notification>();
    if (!note->Parse(TavrelMessages::Json::parse(json))) return;
    // Set after Parse, so this value wins over anything parsed, and before the note is added,
    // because the tray compares priorities as soon as it hears of it.
    note->priority = priority;
    TavrelMessages::AddNotification(note);
}

}  // namespace

void NotificationGallery::Awake() {
    // No app root here: packaged icons are read at once.
    DynamicDialog::fetchSprite = [](const std::string& url, std::function<void(DynamicDialog::Sprite)> done) {
        // "res:Common/NotificationIcons/Coins" loads "Common/NotificationIcons/Coins". Any other
        // address, or an icon that is not found, still calls `done`, with null.
        auto sprite = url.rfind("res:", 0) == 0 ? engine::Resources::Load<engine::render::Sprite>(url.substr(4)) : nullptr;
        done(sprite ? engine::ui::ToUiSprite(*sprite) : nullptr);
    };
    // Before the tray's first fill, in the order the game would add them.
    AddParsed(R"({"id":"Christmas_NOTIFICATION","title":"t9n:seasons.christmas.title","subtitle":"t9n:notification.expand",
                  "image":{"url":"res:Common/NotificationIcons/Christmas","sdf":true,"color":"4CAF50"}})",
              TavrelMessages::Priority::High);
    AddParsed(R"({"id":"server.welcome","title":"t9n:messages.welcome.title","subtitle":"t9n:notification.expand",
                  "image":{"url":"res:Common/NotificationIcons/Welcome","sdf":true,"color":"FFB627"}})",
              TavrelMessages::Priority::Normal);
    // The lowest of the three, so this is the card to give way when the later note finds none
    // free.
    AddParsed(R"({"id":"PLAY_XPROMO","title":"Wayfell","subtitle":"t9n:notification.expand",
                  "image":{"url":"res:Common/NotificationIcons/Wayfell","sdf":true,"color":"4FC3F7"}})",
              TavrelMessages::Priority::Low);
}

void NotificationGallery::Update() {
    since += engine::Time::deltaTime;
    // The flag makes this happen once; without it every later frame would add the note again.
    if (pushed || since < 3) return;
    pushed = true;
    AddParsed(R"({"id":"weekend","title":"t9n:messages.weekend.title","subtitle":"t9n:notification.expand",
                  "image":{"url":"res:Common/NotificationIcons/Coins","sdf":true,"color":"FFD23F"},"persist":true})",
              TavrelMessages::Priority::VeryHigh);
}

}  // namespace vg
