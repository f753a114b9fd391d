/*
 * Turns a replay link into a popup and then into a watched or raced replay, using two downloads.
 * The link handler checks the id and parks an action in the static onLoad; an enabled screen takes
 * it and runs it once the cloud service reports that replays are available. The action fetches the
 * header bytes, SetLoaded fills the popup from them, and the player's answer starts the full
 * download before the game restarts. Callbacks hold a Ref to the screen, and the downloads also
 * hold the fetchGeneration they started with; Clear raises that number, so late answers are
 * ignored.
 */
#include "replay/ChallengeScreen.h"

#include <cmath>

#include "core/DownloadCache.h"
#include "core/Global.h"
#include "core/StartScreen.h"
#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/GruvelThemeInfo.h"
#include "data/ThemeInfo.h"
#include "data/VehicleInfo.h"
#include "engine/core/Log.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/Text.h"
#include "replay/GruvelReplay.h"
#include "replay/GruvelReplayManager.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "screens/run/HUDManager.h"
#include "services/Analytics.h"
#include "services/CloudConfig.h"
#include "services/DeepLinks.h"
#include "ui/DynamicDialog.h"
#include "ui/PopupDialog.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ChallengeScreen, "ChallengeScreen");

namespace {

// An empty pointer marks a cache that is not built yet. Returning the pointer by reference lets
// ResetForTests drop the cache and ReplayFilesCache build a new one.
std::unique_ptr<DownloadCache>& CacheSlot() {
    static std::unique_ptr<DownloadCache> cache;
    return cache;
}

// A missing object or component gives null, so Awake also runs on a scene that lacks a widget; the
// code that uses these references tests them first.
template <class T>
T* At(engine::SceneObject& root, const char* path) {
    engine::SceneObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}

// An empty path and a failed load both give null, which SetPicture passes on to SetSprite in place
// of a picture.
std::shared_ptr<engine::ui::Sprite> Picture(const std::string& path) {
    if (path.empty()) return nullptr;
    auto sprite = engine::Resources::Load<engine::render::Sprite>(path);
    return sprite ? engine::ui::ToUiSprite(*sprite) : nullptr;
}

void SetText(const engine::Ref<engine::ui::Text>& text, const std::string& value) {
    if (auto* t = text.Get()) t->SetText(value);
}

void SetPicture(const engine::Ref<engine::ui::Image>& image, const std::string& path) {
    if (auto* i = image.Get()) i->SetSprite(Picture(path));
}

}  // namespace

void ChallengeScreen::Describe(engine::Fields<ChallengeScreen>&) {}

// Can be asked when no screen exists, which counts as not shown.
bool ChallengeScreen::active() {
    ChallengeScreen* s = instance.Get();
    if (!s) return false;
    auto open = [](const engine::Ref<PopupDialog>& p) { return p.Get() && p.Get()->IsOpen(); };
    return open(s->popup) || open(s->feedback);
}

void ChallengeScreen::RegisterDeeplinkHandlers() {
    DeepLinks::RegisterDeeplinkHandler("replay", [](const std::string& path, const std::optional<DeepLinks::Arguments>&) {
        OnReplayLink(path);
    });
}

// Compares raw bytes with ASCII ranges, so the locale has no influence and accented letters are
// refused. The id later names a cache entry, which is why path characters must stay out: "ab_C-9"
// passes, "../x" does not.
bool ChallengeScreen::IsValidReplayId(const std::string& id) {
    if (id.empty() || id.size() > kMaxReplayIdLength) return false;
    for (unsigned char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Stores the link as an action because it may come before a screen exists. A newer link overwrites
// one still waiting, and a refused id also becomes an action, so its error is shown by a screen
// too.
void ChallengeScreen::OnReplayLink(const std::string& path) {
    if (IsValidReplayId(path)) {
        onLoad = [path](ChallengeScreen& screen) { screen.FetchReplayMetaThenShowInfo(path); };
    } else {
        engine::LogWarning("challenge link refused: not a replay id");
        onLoad = [](ChallengeScreen& screen) { screen.ShowErrorMsg(BaseReplay::Error::Unknown); };
    }
    if (bActive) {
        if (ChallengeScreen* s = instance.Get()) s->PendDeeplinkCheck();
    }
}

DownloadCache& ChallengeScreen::ReplayFilesCache() {
    auto& cache = CacheSlot();
    if (!cache) cache = std::make_unique<DownloadCache>("replays", false, kCacheCapacity, false);
    return *cache;
}

// Scans left to right and tests doubled braces before placeholders, so "{{0}}" gives the text
// "{0}" and not the value. With the value "abc", "Race {0}!" gives "Race abc!". Other indexes such
// as "{1}" and lone braces are copied unchanged.
std::string ChallengeScreen::FormatLink(const std::string& messageFormat, const std::string& value) {
    std::string out;
    for (size_t i = 0; i < messageFormat.size(); ++i) {
        char c = messageFormat[i];
        if (c == '{' && i + 1 < messageFormat.size() && messageFormat[i + 1] == '{') {
            out += '{';
            ++i;
        } else if (c == '}' && i + 1 < messageFormat.size() && messageFormat[i + 1] == '}') {
            out += '}';
            ++i;
        } else if (c == '{') {
            size_t close = messageFormat.find('}', i);
            std::string inner = close == std::string::npos ? "" : messageFormat.substr(i + 1, close - i - 1);
            std::string index = inner.substr(0, inner.find_first_of(",:"));
            // Without a closing brace the index is empty, so this branch is entered only when
            // close is a real position. Moving i there skips the rest of the placeholder. The
            // inserted value is not scanned again, so braces inside it survive.
            if (index == "0") {
                out += value;
                i = close;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::string ChallengeScreen::DistanceLabel(float distance) {
    if (!std::isfinite(distance)) distance = 0;
    long long metres = std::llround(static_cast<double>(distance));
    std::string digits = std::to_string(metres < 0 ? -metres : metres);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return (metres < 0 ? "-" : "") + digits + "m";
}

void ChallengeScreen::GenerateAndShareLink(const std::string& linkURL, const std::string& subject,
                                           const std::string& messageFormat, engine::SceneObject* anchor,
                                           const std::string& imagePath) {
    Global::Share(anchor ? anchor->Name() : std::string(), subject, FormatLink(messageFormat, linkURL), imagePath);
}

// The widget paths must match the object tree of the scene; a path that no longer fits leaves its
// reference empty and that part of the popup blank, without an error.
void ChallengeScreen::Awake() {
    instance = this;
    engine::SceneObject& root = Owner();
    auto dialogPath = [](const char* rest) { return std::string("Root/Dialog/") + rest; };
    vehicleRender = At<engine::ui::Image>(root, dialogPath("Equipped/Vehicle/Image").c_str());
    vehicleName = At<engine::ui::Text>(root, dialogPath("Equipped/Vehicle/Text").c_str());
    costumeRender = At<engine::ui::Image>(root, dialogPath("Equipped/Costume/Image").c_str());
    costumeName = At<engine::ui::Text>(root, dialogPath("Equipped/Costume/Text").c_str());
    distanceText = At<engine::ui::Text>(root, dialogPath("Info/Distance/Text").c_str());
    themeText = At<engine::ui::Text>(root, dialogPath("Info/Theme/Text").c_str());
    themeIcon = At<engine::ui::Image>(root, dialogPath("Info/Theme/Image").c_str());
    popup = At<PopupDialog>(root, "Root");
    feedback = At<PopupDialog>(root, "Feedback");
    feedbackText = At<engine::ui::Text>(root, "Feedback/Dialog/Text");
    if (engine::SceneObject* own = root.Find("MessageDialog")) ownDialog = std::make_unique<DynamicDialog>(*own);
    ReplayFilesCache();
}

void ChallengeScreen::OnEnable() {
    bActive = true;
    PendDeeplinkCheck();
}

// Clearing raises the fetch generation, so a download still under way cannot open the popup on a
// disabled screen.
void ChallengeScreen::OnDisable() {
    bActive = false;
    Clear();
}

void ChallengeScreen::OnDestroy() {
    // Another screen may have registered itself before this one is destroyed; its entry must stay.
    if (instance.Get() == this) instance.Reset();
}

void ChallengeScreen::PendDeeplinkCheck() {
    if (!onLoad) return;
    // The action is taken out before the request starts, so it runs at most once, and a link that
    // arrives during the request is stored without being wiped by this one. If the service is
    // unavailable, the link is dropped and not put back.
    PendingAction action = std::move(onLoad);
    onLoad = nullptr;
    engine::Ref<ChallengeScreen> self;
    self = this;
    CloudConfig::GetReplaySubmitAvailable([self, action](bool available) {
        if (!available) {
            engine::LogInfo("challenge link dropped: the replay service is not configured");
            return;
        }
        if (ChallengeScreen* s = self.Get()) action(*s);
    });
}

DynamicDialog* ChallengeScreen::MessageDialog() {
    if (DynamicDialog* hud = HUDManager::MessageDialog()) return hud;
    return ownDialog.get();
}

// The lookup runs once and a missing canvas group is remembered as well; without one the call has
// no effect.
void ChallengeScreen::EnableInteraction(bool on) {
    if (!cgLookedUp) {
        cg = Owner().GetComponent<engine::ui::CanvasGroup>();
        cgLookedUp = true;
    }
    if (auto* group = cg.Get()) group->interactable = on;
}

void ChallengeScreen::SetLoading() {
    if (auto* f = feedback.Get(); f && !f->IsOpen()) f->Show();
}

void ChallengeScreen::SetLoadingFeedback(const std::string& text) { SetText(feedbackText, text); }

// Ends the current challenge. Raising the generation comes with emptying the fields, because a
// late answer would otherwise work with an empty id and address.
void ChallengeScreen::Clear() {
    ++fetchGeneration;
    replay.reset();
    dataURL.clear();
    replay_id.clear();
}

void ChallengeScreen::DismissAll() {
    if (auto* p = popup.Get(); p && p->IsOpen()) p->Dismiss();
    if (auto* f = feedback.Get(); f && f->IsOpen()) f->Dismiss();
    Clear();
}

// First step: asks the service for the file address, then downloads the header alone. Interaction
// is off until OnReplayDataFetch or the failed-address branch turns it on again.
void ChallengeScreen::FetchReplayMetaThenShowInfo(const std::string& id) {
    EnableInteraction(false);
    SetLoading();
    SetLoadingFeedback(Translation::Get("onlinereplays.gettingmeta"));
    replay_id = id;
    // Raising the number makes an earlier fetch stale, so when two links follow each other closely
    // the second one wins.
    const uint64_t generation = ++fetchGeneration;
    engine::Ref<ChallengeScreen> self;
    self = this;
    CloudConfig::GetReplayFetchUri(id, [self, generation](std::optional<std::string> uri) {
        ChallengeScreen* s = self.Get();
        if (!s || s->fetchGeneration != generation) return;
        s->dataURL = uri.value_or("");
        if (s->dataURL.empty()) {
            s->EnableInteraction(true);
            s->ShowErrorMsg(BaseReplay::Error::Unknown);
            s->Clear();
            return;
        }
        // The end of the range is the last byte wanted, hence the minus one: a header of 60 bytes
        // is requested as 0 to 59.
        ReplayFilesCache().FetchBytes(s->replay_id, s->dataURL, 0, GruvelReplay::GetHeaderLength() - 1,
                                      [self, generation](std::optional<DownloadCache::Bytes> bytes) {
                                          ChallengeScreen* s = self.Get();
                                          if (s && s->fetchGeneration == generation) s->OnReplayDataFetch(bytes);
                                      });
    });
}

// After a failed download the loading popup stays behind the message until the player answers it.
// After a header that cannot be read, DismissAll closes the popups at once and the message alone
// remains.
void ChallengeScreen::OnReplayDataFetch(const std::optional<std::vector<uint8_t>>& bytes) {
    if (!bytes || bytes->empty()) {
        ShowErrorMsg(BaseReplay::Error::Unknown);
        Clear();
    } else {
        auto header = std::make_shared<GruvelReplay>();
        if (header->LoadDataFromMemory(*bytes, true)) {
            replay = header;
            SetLoaded();
        } else {
            ShowErrorMsg(header->lastError);
            DismissAll();
        }
    }
    EnableInteraction(true);
}

// Names that cannot be found show "?", since a missing catalogue lets LoadHeader accept an index
// that nothing here can resolve.
void ChallengeScreen::SetLoaded() {
    if (auto* f = feedback.Get(); f && f->IsOpen()) f->Dismiss();
    if (!replay) return;
    const VehicleInfo* vehicle = nullptr;
    if (auto set = VehicleInfoSet::Instance()) vehicle = set->GetData(replay->vehicleID);
    SetPicture(vehicleRender, "UI/Sprites/Items/Vehicle");
    SetText(vehicleName, vehicle ? vehicle->label : std::string("?"));

    const CostumeItemInfo* costume = nullptr;
    if (auto set = CostumeInfoSet::Instance()) costume = set->GetCostume(replay->costumeID);
    SetPicture(costumeRender, replay->driverID == 0 ? "UI/Sprites/Items/CostumeMale" : "UI/Sprites/Items/CostumeFemale");
    SetText(costumeName, costume ? Translation::Get(costume->label()) : std::string("?"));

    SetText(distanceText, DistanceLabel(replay->distance));

    std::shared_ptr<ThemeInfo> theme;
    // A recorded theme of -1 passes the header check, so the lower bound is needed before the
    // index is converted to an unsigned one. Without a usable theme the text is empty and the icon
    // gets no sprite.
    if (auto themes = ThemeInfoSet::instance(); themes && replay->themeID >= 0 && replay->themeID < themes->Count())
        theme = themes->data[static_cast<size_t>(replay->themeID)];
    auto* gruvelTheme = dynamic_cast<GruvelThemeInfo*>(theme.get());
    SetText(themeText, gruvelTheme ? Translation::Get(gruvelTheme->themeUIname) : std::string());
    SetPicture(themeIcon, gruvelTheme ? gruvelTheme->themeIcon : std::string());

    engine::Ref<ChallengeScreen> self;
    self = this;
    if (auto* p = popup.Get()) p->Show([self](int result) {
        if (ChallengeScreen* s = self.Get()) s->ResolveChallenge(result);
    });
}

// Result 0 closes the challenge without a download, 2 races the replay, and other values watch it.
// The sound plays in each case.
void ChallengeScreen::ResolveChallenge(int result) {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    if (result == 0) return;
    engine::Ref<ChallengeScreen> self;
    self = this;
    DownloadFullReplay([self, result] {
        ChallengeScreen* s = self.Get();
        if (!s) return;
        if (result == 2) {
            GruvelReplayManager::ChallengeThisReplayNext(s->replay);
            Analytics::ReplayChallenge(true, true);
        } else {
            GruvelReplayManager::ViewThisReplayNext(s->replay);
            Analytics::ReplayChallenge(true, false);
        }
        s->GoToGame();
    });
}

// Second step: needs the replay_id and dataURL left by the first one. It reads the generation
// without raising it, because it continues the same challenge. The complete replay replaces the
// header-only one before onComplete runs, since that callback hands s->replay to the manager.
void ChallengeScreen::DownloadFullReplay(std::function<void()> onComplete) {
    EnableInteraction(false);
    SetLoading();
    SetLoadingFeedback(Translation::Get("onlinereplays.gettingfile"));
    const uint64_t generation = fetchGeneration;
    engine::Ref<ChallengeScreen> self;
    self = this;
    ReplayFilesCache().FetchBytes(
        replay_id, dataURL, [self, generation, onComplete = std::move(onComplete)](std::optional<DownloadCache::Bytes> bytes) {
            ChallengeScreen* s = self.Get();
            if (!s || s->fetchGeneration != generation) return;
            auto full = std::make_shared<GruvelReplay>();
            if (bytes && !bytes->empty() && full->LoadDataFromMemory(*bytes, false)) {
                full->WasDownloaded = true;
                s->replay = full;
                if (auto* f = s->feedback.Get(); f && f->IsOpen()) f->Dismiss();
                if (onComplete) onComplete();
            } else {
                // Without bytes no load was tried, so lastError would say nothing about the
                // failure.
                s->ShowErrorMsg(bytes && !bytes->empty() ? full->lastError : BaseReplay::Error::Unknown);
                s->Clear();
            }
            s->EnableInteraction(true);
        });
}

void ChallengeScreen::GoToGame() {
    // Set before the restart so that the flag is in place when the scene starts again; being
    // static, it does not depend on this screen's lifetime.
    StartScreen::quickStart = true;
    if (GameManager* manager = GameManager::instance.Get()) manager->Restart();
}

// Without a dialog nobody could answer, so the popups are closed here and the player is not left
// with the loading popup.
void ChallengeScreen::ShowError(const std::string& messageKey, bool offerUpdate) {
    DynamicDialog* dialog = MessageDialog();
    if (!dialog) {
        engine::LogWarning("challenge error without a message dialog: " + messageKey);
        DismissAll();
        return;
    }
    engine::Ref<ChallengeScreen> self;
    self = this;
    std::vector<std::string> options;
    if (offerUpdate) options = {Translation::Get("onlinereplays.update"), Translation::Get("popup.cancel")};
    else options = {Translation::Get("popup.okay")};
    dialog->Show("Error", Translation::Get(messageKey),
                 [self, offerUpdate](int answer) {
                     // Answer 0 means "update" only when that option was offered; for the plain
                     // message it is the "okay" button and must dismiss.
                     if (offerUpdate && answer == 0) {
                         Global::GoToStore("");
                         return;
                     }
                     if (ChallengeScreen* s = self.Get()) s->DismissAll();
                 },
                 options);
}

// None shares the general message, so a load that failed without giving a reason still tells the
// player something.
void ChallengeScreen::ShowErrorMsg(BaseReplay::Error error) {
    using E = BaseReplay::Error;
    switch (error) {
        case E::None:
        case E::Unknown: ShowError("onlinereplays.Unknown", false); break;
        case E::WrongVersion: ShowError("onlinereplays.versionmajorwrong", false); break;
        case E::OlderVersion: ShowError("onlinereplays.OlderVersion", false); break;
        case E::NewerVersion: ShowError("onlinereplays.NewerVersion", true); break;
        case E::RulesHashError: ShowError("onlinereplays.RulesHashError", true); break;
        default: break;
    }
}

void ChallengeScreen::ResetForTests() {
    onLoad = nullptr;
    bActive = false;
    CacheSlot().reset();
}

}  // namespace vg
