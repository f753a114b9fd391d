/*
 * Downloads JSON message files, runs the actions they contain and stores the resulting
 * notifications and banners. GetMessagesFromServer takes the folders from the cloud config;
 * RefreshMessagesFromServer then ends files that are no longer listed and fetches the others.
 * HandleFetchedFile compares hashes and restarts a file only when its text changed. Each action
 * type has one handler, called with `activate` true to apply it and false to withdraw it.
 * Asynchronous callbacks hold a weak reference to `generation` and do nothing once ResetForTests
 * has replaced it.
 */
#include "services/TavrelMessages.h"

#include <algorithm>
#include <cctype>

#include "core/DownloadCache.h"
#include "core/RootPlatform.h"
#include "core/Translation.h"
#include "engine/crypto/Crypto.h"
#include "engine/device/Device.h"
#include "engine/text/TextUtil.h"
#include "services/CloudConfig.h"
#include "services/CloudSettings.h"
#include "services/DeepLinks.h"
#include "store/BonusPeriodHandler.h"

namespace vg {

namespace {

using Json = TavrelMessages::Json;

// A missing key and a value of another type both come back as "", so callers need only one test.
// Where absent and empty must differ, IsText is asked first.
std::string Text(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool IsText(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string();
}

// The pointer leads into the object passed in and is valid only while that object lives unchanged;
// null stands for a missing key or another type.
const Json* Object(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

// Every value as the bonus handler reads it: texts as they are, anything else as JSON.
std::map<std::string, std::string> AsTextMap(const Json& object) {
    std::map<std::string, std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
    return out;
}

void LinkAction(const TavrelMessages::Action& action, bool activate) {
    if (!activate) return;
    // "url-android" wins whenever it is a text, even an empty one, in which case nothing opens;
    // "url" counts only without it.
    std::string url = IsText(action.data, "url-android") ? Text(action.data, "url-android") : Text(action.data, "url");
    if (!url.empty()) RootPlatform::Current().OpenURL(url);  // refuses anything but http(s) and mail
}

void DeeplinkAction(const TavrelMessages::Action& action, bool activate) {
    if (!activate || !IsText(action.data, "command")) return;
    // `args` stays unset when the data has no "args" object, which is distinct from the empty map
    // that {} gives. Values that aren't text are passed as JSON: {"n": 5} arrives as "5".
    std::optional<DeepLinks::Arguments> args;
    if (const Json* a = Object(action.data, "args")) {
        args.emplace();
        for (auto it = a->begin(); it != a->end(); ++it) (*args)[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
    }
    DeepLinks::ExecuteDeeplink(Text(action.data, "command"), Text(action.data, "path"), args);
}

void NotificationAction(const TavrelMessages::Action& action, bool activate) {
    if (activate) {
        auto note = std::make_shared<TavrelMessages::Notification>();
        if (note->Parse(action.data)) TavrelMessages::AddNotification(note);
    } else {
        // Withdrawing needs only the id, so the rest of the data isn't parsed again.
        std::string id = Text(action.data, "id");
        if (!id.empty()) TavrelMessages::RemoveNotification(id);
    }
}

void PopupAction(const TavrelMessages::Action& action, bool activate) {
    // With no listener the popup is dropped, not kept for later. Withdrawing the action doesn't
    // close a popup already shown.
    if (!activate || !TavrelMessages::showPopup.HasListeners()) return;
    TavrelMessages::Popup popup;
    if (popup.Parse(action.data)) TavrelMessages::ShowPopup(popup);
}

void BannerAction(const TavrelMessages::Action& action, bool activate) {
    if (activate) {
        auto banner = std::make_shared<TavrelMessages::Banner>();
        if (banner->Parse(action.data)) TavrelMessages::AddBanner(banner);
    } else {
        // A dropped or changed file stops offering its banner.
        std::string id = Text(action.data, "id");
        if (!id.empty()) TavrelMessages::RemoveBanner(id);
    }
}

void BonusPeriodAction(const TavrelMessages::Action& action, bool activate) {
    if (activate) BonusPeriodHandler::ParseBonus(AsTextMap(action.data));
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes outside ASCII can have where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---- records ----

void TavrelMessages::ImageInfo::Parse(const Json& value) {
    // Anything but an object leaves all fields as they were, while an object sets every one, with
    // defaults for what it lacks: no sdf, white, scale 1. Only a JSON true turns `sdf` on; 1 or
    // "true" doesn't.
    if (!value.is_object()) return;
    url = Text(value, "url");
    auto sdfIt = value.find("sdf");
    sdf = sdfIt != value.end() && sdfIt->is_boolean() && sdfIt->get<bool>();
    auto colorIt = value.find("color");
    color = colorIt != value.end() && colorIt->is_string() ? GetColorFromHex(colorIt->get<std::string>()) : engine::Color::White();
    auto scaleIt = value.find("scale");
    scale = scaleIt != value.end() && scaleIt->is_number() ? scaleIt->get<float>() : 1.0f;
}

std::string TavrelMessages::Popup::GetHead() const { return Translation::Str(head); }
std::string TavrelMessages::Popup::GetBody() const { return Translation::Str(body); }

// Fails only when the data isn't an object; missing texts become "" and a missing "buttons" array
// leaves `buttons` untouched.
bool TavrelMessages::Popup::Parse(const Json& data) {
    if (!data.is_object()) return false;
    head = Text(data, "header");
    body = Text(data, "body");
    if (auto it = data.find("image"); it != data.end()) icon.Parse(*it);
    templateName = Text(data, "template");
    if (auto it = data.find("buttons"); it != data.end() && it->is_array()) {
        std::vector<ButtonInfo> list;
        for (const auto& element : *it) {
            ButtonInfo button;
            if (element.is_object()) {
                button.label = Text(element, "label");
                if (const Json* a = Object(element, "action")) button.action = Action::ToCallback(*a);
                button.color = GetColorFromHex(IsText(element, "color") ? std::optional(Text(element, "color")) : std::nullopt);
            } else {
                // An entry that isn't an object still takes its place in the list as a fully
                // transparent button, so the positions of the others don't shift.
                button.color = engine::Color{0, 0, 0, 0};
            }
            list.push_back(std::move(button));
        }
        buttons = std::move(list);
    }
    auto btn = data.find("defaultBtn");
    // The number is cut to a whole one, so 1.9 gives 1; -1 means that no default was given.
    defaultBtn = btn != data.end() && btn->is_number() ? static_cast<int>(btn->get<double>()) : -1;
    if (const Json* a = Object(data, "onAbort")) onAbort = Action::ToCallback(*a);
    if (const Json* a = Object(data, "onClose")) onClose = Action::ToCallback(*a);
    return true;
}

std::string TavrelMessages::Notification::GetTitle() const { return Translation::Str(title); }
std::string TavrelMessages::Notification::GetSubTitle() const { return Translation::Str(sub); }

bool TavrelMessages::Notification::Parse(const Json& data) {
    if (!data.is_object()) return false;
    id = Text(data, "id");
    // The id is required because the store finds, replaces and removes notifications by it.
    if (id.empty()) return false;
    title = Text(data, "title");
    sub = Text(data, "subtitle");
    priority = Priority::Normal;
    if (auto it = data.find("image"); it != data.end() && it->is_object()) {
        image.Parse(*it);
        tint = image.color;
    } else {
        image = ImageInfo{};
        image.scale = 0;
        tint = engine::Color{0, 0, 0, 0};  // no icon: the card's default image stays hidden
    }
    if (const Json* a = Object(data, "onTap")) tapAction = Action::ToCallback(*a);
    if (const Json* a = Object(data, "onDismiss")) dismissAction = Action::ToCallback(*a);
    // The presence of the key decides, not its value.
    autoCancel = data.contains("autoCancel");
    persist = data.contains("persist");
    return true;
}

bool TavrelMessages::Banner::Parse(const Json& object) {
    if (!object.is_object()) return false;
    id = Text(object, "id");
    templateName = Text(object, "template");
    // A banner needs both an id, by which it is replaced and removed, and a template name; without
    // either it is rejected before any other field is set.
    if (id.empty() || templateName.empty()) return false;
    data = object;
    if (const Json* a = Object(object, "onTap")) action = Action::ToCallback(*a);
    if (const Json* list = Object(object, "images")) {
        for (auto it = list->begin(); it != list->end(); ++it) {
            ImageInfo info;
            info.Parse(*it);
            images[it.key()] = std::move(info);
        }
    }
    if (const Json* list = Object(object, "colors")) {
        for (auto it = list->begin(); it != list->end(); ++it)
            colors[it.key()] = GetColorFromHex(it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt);
    }
    return true;
}

// ---- actions and messages ----

const std::map<std::string, TavrelMessages::Action::Delegate>& TavrelMessages::Action::delegateLookup() {
    // Built on the first call and shared from then on. Keys are compared exactly, so "link" would
    // find no handler.
    static const std::map<std::string, Delegate> lookup = {
        {"Link", LinkAction},         {"Deeplink", DeeplinkAction}, {"Notification", NotificationAction},
        {"Popup", PopupAction},       {"Banner", BannerAction},     {"Bonus-Period", BonusPeriodAction},
    };
    return lookup;
}

void TavrelMessages::Action::Init(const std::string& actionType, const Json& actionData) {
    type = actionType;
    // `data` ends up as an object in every case, so the handlers can search it without checking.
    // An unknown type or a value that isn't an object leaves the delegate null.
    data = actionData.is_object() ? actionData : Json::object();
    actionDelegate = nullptr;
    if (!actionData.is_object()) return;  // a value that is not an object does nothing
    const auto& lookup = delegateLookup();
    if (auto it = lookup.find(actionType); it != lookup.end()) actionDelegate = it->second;
}

// Each key is an action type and its value that action's data: {"Link": {...}, "Popup": {...}}
// gives two actions. One object can therefore hold only one action of a type.
std::vector<TavrelMessages::Action> TavrelMessages::Action::ParseArray(const Json& object) {
    std::vector<Action> out;
    if (!object.is_object()) return out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        Action action;
        action.Init(it.key(), *it);
        out.push_back(std::move(action));
    }
    return out;
}

// Only the last action in the object's iteration order is run, even if there are several. An
// object without actions gives an empty function, which callers can test for. The lambda owns a
// copy of the action, so it outlives the parsed JSON.
std::function<void()> TavrelMessages::Action::ToCallback(const Json& object) {
    auto actions = ParseArray(object);
    if (actions.empty()) return nullptr;
    Action last = std::move(actions.back());
    return [last] { last.Invoke(); };
}

TavrelMessages::Message TavrelMessages::Message::Parse(const Json& object) {
    Message msg;
    msg.data = object;
    // Every key of the message is read as an action, whatever it is; keys that name no known type
    // become actions without a delegate.
    msg.actions = Action::ParseArray(object);
    return msg;
}

// A value that isn't an array gives nullopt, an array without usable entries an empty list;
// elements that aren't objects are skipped.
std::optional<std::vector<TavrelMessages::Message>> TavrelMessages::Message::ParseArray(const Json& array) {
    if (!array.is_array()) return std::nullopt;
    std::vector<Message> out;
    for (const auto& element : array)
        if (element.is_object()) out.push_back(Parse(element));
    return out;
}

void TavrelMessages::Message::InvokeActions() const {
    for (const auto& action : actions) action.Invoke();
}

void TavrelMessages::Message::RevokeActions() const {
    for (const auto& action : actions) action.Revoke();
}

void TavrelMessages::MessagesFile::Start(const std::string& /*address*/, const std::string& text) {
    // Cleared first, so each early return below leaves a file without messages, for which End has
    // nothing to undo.
    processedMessages.clear();
    // The last argument turns exceptions off: broken text comes back as a discarded value and is
    // tested for on the next line.
    Json file = Json::parse(text, nullptr, false);
    if (file.is_discarded() || !file.is_object()) return;
    if (!PassesFilters(file, engine::Device::AppVersion(), engine::Device::PlatformName())) return;
    auto payload = file.find("payload");
    if (payload == file.end()) return;
    auto messages = Message::ParseArray(*payload);
    if (!messages) return;
    // The messages are stored as well as processed, because End needs the same list to withdraw
    // what they put up.
    processedMessages = std::move(*messages);
    for (const auto& msg : processedMessages) ProcessMessage(msg);
}

void TavrelMessages::MessagesFile::End() {
    for (const auto& msg : processedMessages) UnProcessMessage(msg);
}

// ---- the store ----

void TavrelMessages::AddNotification(std::shared_ptr<Notification> notification) {
    if (!notification) return;
    notificationsEverAdded = true;
    // A notification with a known id takes over the old one's position and raises no
    // notificationAdded; only a new id is announced.
    auto it = std::find_if(notifications.begin(), notifications.end(), [&](const auto& n) { return n->id == notification->id; });
    if (it != notifications.end()) {
        *it = std::move(notification);
    } else {
        notifications.push_back(notification);
        notificationAdded.Raise(notification);
    }
}

void TavrelMessages::RemoveNotification(const std::string& id) {
    auto it = std::find_if(notifications.begin(), notifications.end(), [&](const auto& n) { return n->id == id; });
    if (it == notifications.end()) return;
    // This reference keeps the notification alive through OnRemove. The erase below goes by
    // pointer, since `it` may no longer be valid, and a notification stored under the same id
    // meanwhile stays.
    std::shared_ptr<Notification> gone = *it;
    gone->OnRemove();
    std::erase(notifications, gone);  // a listener may have changed the store meanwhile
    notificationRemoved.Raise();
}

std::shared_ptr<TavrelMessages::Notification> TavrelMessages::GetNotification(const std::string& id) {
    for (const auto& n : notifications)
        if (n->id == id) return n;
    return nullptr;
}

std::vector<std::shared_ptr<TavrelMessages::Notification>> TavrelMessages::Notifications() { return notifications; }

std::optional<std::vector<std::shared_ptr<TavrelMessages::Notification>>> TavrelMessages::GetNotifications(bool prioritize) {
    // nullopt means that none was ever added, an empty list that all of them have gone.
    if (!notificationsEverAdded) return std::nullopt;
    auto list = notifications;
    // Higher priorities come first and equal ones keep their stored order. Only the copy is
    // sorted, not the store.
    if (prioritize)
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->priority > b->priority; });
    return list;
}

int TavrelMessages::GetNotificationsCount() { return static_cast<int>(notifications.size()); }

void TavrelMessages::ShowPopup(const Popup& popup) {
    // Listeners get a pointer to the caller's popup, which in PopupAction is a local: they must
    // copy whatever they need after returning.
    if (showPopup.HasListeners()) showPopup.Raise(&popup);
}

void TavrelMessages::AddBanner(std::shared_ptr<Banner> banner) {
    if (!banner) return;
    bannersEverAdded = true;
    auto it = std::find_if(banners.begin(), banners.end(), [&](const auto& b) { return b->id == banner->id; });
    if (it != banners.end()) {
        *it = std::move(banner);
    } else {
        banners.push_back(std::move(banner));
    }
}

void TavrelMessages::RemoveBanner(const std::string& id) {
    std::erase_if(banners, [&](const auto& b) { return b->id == id; });
}

std::optional<std::vector<std::shared_ptr<TavrelMessages::Banner>>> TavrelMessages::GetBanners() {
    if (!bannersEverAdded) return std::nullopt;
    return banners;
}

// ---- the message files ----

DownloadCache& TavrelMessages::ImageCache() {
    if (!imageCache) imageCache = std::make_shared<DownloadCache>("images", false, 100, false);
    return *imageCache;
}

void TavrelMessages::GetMessagesFromServer() {
    // Called for its side effect of creating the cache.
    ImageCache();
    // The refresh subscription is permanent, so the flag keeps repeated calls from stacking up
    // listeners.
    if (!listening) {
        listening = true;
        CloudSettings::onRefresh.SubscribeForever([] { RefreshMessagesFromServer(); });
    }
    std::weak_ptr<int> alive = generation;
    CloudConfig::GetCurrent([alive](std::shared_ptr<const CloudConfig> config) {
        if (alive.expired() || !config) return;
        std::string local = config->messagesLocalFolderUri.value_or("");
        std::string global = config->messagesGlobalFolderUri.value_or("");
        // Without any folder `cache` isn't created here, and RefreshMessagesFromServer does
        // nothing while it is null. One folder is enough: MessageAddresses skips the other.
        if (local.empty() && global.empty()) return;
        if (!cache) cache = std::make_shared<DownloadCache>("messages", false, 0, false);
        localFolderUri = local;
        globalFolderUri = global;
        RefreshMessagesFromServer();
    });
}

// Local files come first, then global ones. With folder F, the setting "news, promo" gives
// F/news.json and F/promo.json; blank names, as in "news,,promo", are passed over.
std::vector<std::string> TavrelMessages::MessageAddresses() {
    std::vector<std::string> out;
    auto add = [&](const std::string& names, const std::string& folder) {
        for (const auto& name : engine::Split(names, ',')) {
            std::string trimmed(engine::Trim(name));
            if (!folder.empty() && !trimmed.empty()) out.push_back(folder + "/" + trimmed + ".json");
        }
    };
    add(CloudSettings::GetString("messages", "default"), localFolderUri);
    add(CloudSettings::GetString("messages-global", "default"), globalFolderUri);
    return out;
}

void TavrelMessages::RefreshMessagesFromServer() {
    if (!cache) return;  // no folders configured yet
    std::vector<std::string> addresses = MessageAddresses();
    for (auto it = processedMessages.begin(); it != processedMessages.end();) {
        if (std::find(addresses.begin(), addresses.end(), it->first) == addresses.end()) {
            // The file is moved out before the erase because End still needs its messages.
            MessagesFile gone = std::move(it->second);
            it = processedMessages.erase(it);
            gone.End();
        } else {
            ++it;
        }
    }
    std::weak_ptr<int> alive = generation;
    for (const auto& address : addresses) {
        // All listed addresses are fetched on every refresh, not just new ones; the hash check in
        // HandleFetchedFile is what spares unchanged files. onFileFetched is raised for failed
        // downloads too.
        cache->FetchText(address, [alive, address](std::optional<std::string> text) {
            if (alive.expired()) return;
            HandleFetchedFile(address, text);
            onFileFetched.Raise(address);
        });
    }
}

void TavrelMessages::HandleFetchedFile(const std::string& address, const std::optional<std::string>& text) {
    if (!text || text->empty()) return;  // a failed download leaves the address as it was
    std::string hash = GetHashFromText(*text);
    if (auto it = processedMessages.find(address); it != processedMessages.end()) {
        // Returning here keeps an unchanged file from running its actions again on each refresh,
        // which would, for example, raise its popup once more.
        if (it->second.filehash == hash) return;  // unchanged
        MessagesFile old = std::move(it->second);
        processedMessages.erase(it);
        // The old version must end before the new one starts. The other way round, withdrawing the
        // old actions would remove a notification or banner that the new text had just added under
        // the same id.
        old.End();
    }
    MessagesFile file;
    file.filehash = hash;
    file.Start(address, *text);
    // The entry is stored even if Start rejected the file, so the same text isn't parsed again at
    // the next refresh; its hash already matches.
    processedMessages[address] = std::move(file);
}

// ---- helpers ----

std::string TavrelMessages::GetHashFromText(const std::string& text) { return engine::Crypto::Md5Hex(text); }

// Six digits are red, green and blue with full alpha; eight add alpha at the end. "0xFF8000" gives
// 1, about 0.5, 0 and alpha 1, while "FF800000" has alpha 0. Shorter texts are read as a number
// with leading zeros, so "FF" is pure blue. Missing, empty, overlong or non-hex text gives white.
engine::Color TavrelMessages::GetColorFromHex(const std::optional<std::string>& input) {
    const engine::Color white = engine::Color::White();
    if (!input) return white;
    std::string text(engine::Trim(*input));
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = text.substr(2);
    text = std::string(engine::Trim(text));
    // Eight digits of four bits each are the most that fit the 32-bit value.
    if (text.empty() || text.size() > 8) return white;
    uint32_t value = 0;
    for (char c : text) {
        int d = HexDigit(c);
        if (d < 0) return white;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    auto channel = [&](int shift) { return static_cast<float>((value >> shift) & 0xff) / 255.0f; };
    if (text.size() == 8) return engine::Color{channel(24), channel(16), channel(8), channel(0)};
    return engine::Color{channel(16), channel(8), channel(0), 1};
}

std::optional<std::vector<int>> TavrelMessages::ParseVersion(const std::string& text) {
    auto parts = engine::Split(std::string(engine::Trim(text)), '.');
    // Two to four parts are accepted: "1.2" gives {1, 2}, while "1" and "1.2.3.4.5" are rejected.
    if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
    std::vector<int> out;
    for (const auto& p : parts) {
        // Nine digits at most keep std::stoi within a 32-bit int; the largest part is 999999999.
        if (p.empty() || p.size() > 9) return std::nullopt;
        for (char c : p)
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        out.push_back(std::stoi(p));
    }
    return out;
}

int TavrelMessages::CompareVersions(const std::vector<int>& a, const std::vector<int>& b) {
    for (size_t i = 0; i < 4; ++i) {
        // This makes 1.2 older than 1.2.0: the third parts compare as -1 and 0, so the result is
        // -1.
        int x = i < a.size() ? a[i] : -1;  // a missing part ranks below 0
        int y = i < b.size() ? b[i] : -1;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool TavrelMessages::PassesFilters(const Json& file, const std::string& appVersion, const std::string& platform) {
    auto app = ParseVersion(appVersion);
    // `failWhen` is the comparison result that breaks the bound, so an equal version passes both.
    // A missing key sets no bound; an unreadable bound or app version fails it. App 1.4.0 passes
    // minimum "1.4" but fails maximum "1.4", because its third part 0 ranks above the missing one;
    // maximum "1.4.0" lets it through.
    auto bound = [&](const char* key, int failWhen) {
        auto it = file.find(key);
        if (it == file.end()) return true;
        if (!it->is_string() || !app) return false;
        auto v = ParseVersion(it->get<std::string>());
        return v && CompareVersions(*app, *v) != failWhen;
    };
    if (!bound("minimum-version", -1)) return false;
    if (!bound("maximum-version", 1)) return false;
    auto it = file.find("platforms");
    // No "platforms" key admits every platform; a value that isn't text admits none. Names are
    // compared without regard to case or surrounding spaces.
    if (it == file.end()) return true;
    if (!it->is_string()) return false;
    std::string ours = Lower(platform);
    for (const auto& name : engine::Split(it->get<std::string>(), ','))
        if (Lower(std::string(engine::Trim(name))) == ours) return true;
    return false;
}

void TavrelMessages::ResetForTests() {
    notifications.clear();
    notificationsEverAdded = false;
    banners.clear();
    bannersEverAdded = false;
    processedMessages.clear();
    cache.reset();
    imageCache.reset();
    localFolderUri.clear();
    globalFolderUri.clear();
    listening = false;
    generation = std::make_shared<int>(0);  // completions of earlier fetches are dropped
    showPopup.Clear();
    notificationAdded.Clear();
    notificationRemoved.Clear();
    onFileFetched.Clear();
}

}  // namespace vg
