/*
 * Offers, after a run, to watch it again, race a ghost or share the replay as a link. Setup
 * records what kind of run ended and asks whether submitting is possible; the answer decides which
 * share options are active and so what the share button does. Sharing uploads in a chain of
 * callbacks: submit address, first answer, file upload, confirmation. The upload pointer marks an
 * exchange under way, and EndUpload clears it on success and failure alike. The confirmed link is
 * kept, so sharing again skips the upload.
 */
#include "replay/ReplayPanel.h"
#include "replay/UploadRequests.h"

#include <nlohmann/json.hpp>

#include "core/Global.h"
#include "core/StartScreen.h"
#include "core/TavrelHttp.h"
#include "core/Translation.h"
#include "engine/core/Log.h"
#include "engine/crypto/Crypto.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "replay/ChallengeScreen.h"
#include "replay/GruvelReplay.h"
#include "replay/GruvelReplayManager.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "screens/run/GameOverScreen.h"
#include "screens/run/HUDManager.h"
#include "services/Analytics.h"
#include "services/CloudConfig.h"
#include "ui/DynamicDialog.h"
#include "ui/PopupDialog.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ReplayPanel, "ReplayPanel");

using Json = nlohmann::json;

// The exchange record of one upload: the file, the service's first answer (later steps read it).
struct ReplayPanel::Upload {
    // The size and MD5 of these bytes go out with the address query; the bytes themselves follow
    // only once the first answer has described the upload request.
    std::vector<uint8_t> bytes;
    Json init;
    std::shared_ptr<TavrelHttp> http;  // the request under way
};

namespace {

void PlaySelect() { AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select); }

// Gives null both for a missing child and for a child without the component, so callers need only
// one check.
template <class T>
T* At(engine::SceneObject& root, const char* path) {
    engine::SceneObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}

// OnInitAnswer also calls this for an empty body, so the default text has to fit cases other than
// the listed exceptions.
std::string TransportError(const TavrelHttp& http) {
    using W = TavrelHttp::WebExceptionStatus;
    switch (http.webException) {
        case W::NameResolutionFailure: return "Could not resolve server address";
        case W::ConnectFailure: return "Connection failure";
        case W::Timeout:
        case W::RequestCanceled: return "Connection timed out";
        default: return "Can't connect to server.";
    }
}

bool Failed(const TavrelHttp& http) { return http.errorMessage.has_value(); }

// Empty means that neither form of the body holds data; a body present only as bytes still counts.
bool EmptyBody(const TavrelHttp& http) {
    return (!http.text || http.text->empty()) && (!http.bytes || http.bytes->empty());
}

// Text wins over bytes. With neither, the result is an empty string, which the JSON parse turns
// into a discarded value.
std::string BodyText(const TavrelHttp& http) {
    if (http.text) return *http.text;
    if (http.bytes) return std::string(http.bytes->begin(), http.bytes->end());
    return {};
}

}  // namespace

void ReplayPanel::Describe(engine::Fields<ReplayPanel>& f) { f.Field("gameOverScreen", &ReplayPanel::gameOverScreen); }

// Children missing from the scene leave their references empty, and the methods check them at each
// use. A gameOverScreen that is already set is kept; the global instance only fills an empty one.
void ReplayPanel::Awake() {
    engine::SceneObject& root = Owner();
    shareMenuRoot = root.Find("Menu/Dialog/Options");
    shareMenuPopup = At<PopupDialog>(root, "Menu");
    watchReplayBtn = At<engine::ui::Button>(root, "Buttons/Replay");
    ghostBtn = At<engine::ui::Button>(root, "Buttons/Ghost");
    shareBtn = At<engine::ui::Button>(root, "Buttons/Share");
    retryGhostDialog = At<PopupDialog>(root, "RetryGhostPopup");
    shareFeedbackPopup = At<PopupDialog>(root, "Feedback");
    if (engine::SceneObject* fb = root.Find("Feedback")) shareFeedbackText = fb->GetComponentInChildren<engine::ui::Text>(true);
    if (engine::SceneObject* own = root.Find("MessageDialog")) ownDialog = std::make_unique<DynamicDialog>(*own);
    if (!gameOverScreen.Get()) gameOverScreen = GameOverScreen::instance.Get();

    if (auto* b = watchReplayBtn.Get()) b->onClick.SubscribeForever([this] { ViewReplay(); });
    if (auto* b = ghostBtn.Get()) b->onClick.SubscribeForever([this] { RaceLastGhost(); });
    // shareAction is read at the click, not bound here, because EvaluateShareMenu replaces it
    // later. While it is empty the button does nothing and plays no sound.
    if (auto* b = shareBtn.Get()) b->onClick.SubscribeForever([this] {
            if (!shareAction) return;
            PlaySelect();
            shareAction();
        });
}

// Derives the run's kind from the manager's current state, so it must be called while that state
// still describes the ended run. At most one flag is set; in other states all three stay false.
void ReplayPanel::Setup() {
    using S = GruvelReplayManager::State;
    EndedRun run;
    run.wasRecordingReplay = GruvelReplayManager::state == S::Recording;
    run.wasWatchingReplay = GruvelReplayManager::state == S::Playing;
    run.wasChallengingReplay = GruvelReplayManager::state == S::Challenging;
    Setup(run);
}

void ReplayPanel::Setup(const EndedRun& run) {
    // Stored before the availability query, because OnSubmitAvailable reads it whenever the answer
    // comes.
    endedRun = run;
    engine::Ref<ReplayPanel> self;
    self = this;
    // The callback holds a Ref instead of this, so an answer that comes after the panel is gone is
    // dropped.
    CloudConfig::GetReplaySubmitAvailable([self](bool available) {
        if (ReplayPanel* p = self.Get()) p->OnSubmitAvailable(available);
    });
    if (run.wasChallengingReplay) {
        auto mine = GruvelReplayManager::previousReplay();
        auto ghost = GruvelReplayManager::previousGhostReplay();
        // The retry offer needs both replays and a strictly shorter own run: 240 against 310 shows
        // it, an equal distance does not.
        if (mine && ghost && mine->distance < ghost->distance) ShowRetryGhostPopup();
    }
    if (auto* b = watchReplayBtn.Get()) b->Owner().SetActive(true);
    if (auto* b = ghostBtn.Get()) b->Owner().SetActive(true);
}

// Shows or hides the link option, then works out the share button again, since the number of
// active options may have changed.
void ReplayPanel::OnSubmitAvailable(bool available) {
    engine::SceneObject* menu = shareMenuRoot.Get();
    engine::SceneObject* option = menu ? menu->Find("ShareReplay") : nullptr;
    if (option) {
        // A run that was watched rather than played, or one in which the player was revived, is
        // not offered for upload even when the service is available.
        bool show = available && !endedRun.wasWatchingReplay && !GruvelReplayManager::revived;
        option->SetActive(show);
        // Setup can run more than once on one panel; the flag keeps a second listener from being
        // added to the same option.
        if (show && !shareOptionBound) {
            if (auto* b = option->GetComponent<engine::ui::Button>()) {
                b->onClick.SubscribeForever([this] { ShareReplayViaLink(); });
                shareOptionBound = true;
            }
        }
    }
    EvaluateShareMenu();
}

// Chooses the share button's action by the number of active options: none leaves it without an
// action, one is triggered directly, and two or more open the menu popup. Must run again whenever
// an option is switched on or off.
void ReplayPanel::EvaluateShareMenu() {
    shareAction = nullptr;
    engine::SceneObject* menu = shareMenuRoot.Get();
    if (!menu) return;
    std::vector<engine::ui::Button*> options;
    for (auto* b : menu->GetComponentsInChildren<engine::ui::Button>(true))
        if (b->Owner().ActiveSelf()) options.push_back(b);
    if (options.empty()) return;
    if (options.size() == 1) {
        // Captured as a Ref, so a click after the option has been destroyed does nothing.
        engine::Ref<engine::ui::Button> only;
        only = options.front();
        // The option sits in the closed menu: its own listeners run, as if it had been chosen there.
        shareAction = [only] {
            if (auto* b = only.Get()) b->onClick.Raise();
        };
    } else {
        shareAction = [this] {
            if (auto* popup = shareMenuPopup.Get()) popup->Show();
        };
    }
}

// A restart callback set on the panel takes over completely. Otherwise quickStart is set before
// the manager restarts, so the flag is already in place for the new start.
void ReplayPanel::Restart() {
    if (restart) {
        restart(true);
        return;
    }
    StartScreen::quickStart = true;
    if (GameManager* manager = GameManager::instance.Get()) manager->Restart();
}

void ReplayPanel::ViewReplay() {
    PlaySelect();
    GruvelReplayManager::NotifyOnGameEnd();
    // The replay to view is chosen before Restart, so the choice already stands when the next run
    // begins.
    GruvelReplayManager::ViewThisReplayNext(GruvelReplayManager::previousReplay());
    Restart();
}

// After a challenge the opponent is previousBestReplay; after other runs it is the run just
// finished. The retry popup ends here too, so accepting it equals pressing the ghost button.
void ReplayPanel::RaceLastGhost() {
    PlaySelect();
    GruvelReplayManager::NotifyOnGameEnd();
    if (endedRun.wasChallengingReplay) GruvelReplayManager::ChallengeThisReplayNext(GruvelReplayManager::previousBestReplay());
    else GruvelReplayManager::ChallengeThisReplayNext(GruvelReplayManager::previousReplay());
    Restart();
}

void ReplayPanel::ShowRetryGhostPopup() {
    auto* popup = retryGhostDialog.Get();
    if (!popup) return;
    engine::Ref<ReplayPanel> self;
    self = this;
    popup->Show([self](int result) {
        // Only result 1 starts the race; other results just close the offer.
        if (result != 1) return;
        if (ReplayPanel* p = self.Get()) p->RaceLastGhost();
    });
}

// Prefers the HUD's dialog and falls back to the one Awake built from the panel's own child. It
// can return null when neither exists, so callers must check.
DynamicDialog* ReplayPanel::MessageDialog() {
    if (DynamicDialog* hud = HUDManager::MessageDialog()) return hud;
    return ownDialog.get();
}

void ReplayPanel::ShareReplayViaLink() {
    auto replay = GruvelReplayManager::currentReplay();
    if (replay && replay->WasDownloaded) return;  // somebody else's run is never uploaded as ours
    // One exchange at a time: a second request while an upload runs is ignored without asking.
    if (upload) return;
    DynamicDialog* dialog = MessageDialog();
    if (!dialog) return;
    engine::Ref<ReplayPanel> self;
    self = this;
    dialog->Show("", Translation::Get("gameoverscreen.challengeyourfriends"),
                 [self](int answer) {
                     // The answer may come after the panel is gone. Answer 0 is the first option
                     // in the list below, yes; other answers cancel.
                     ReplayPanel* p = self.Get();
                     if (!p || answer != 0) return;
                     // A link from an earlier upload on this panel is shared again at once; only
                     // an empty one starts the upload.
                     if (p->replayShareURL.empty()) {
                         p->StartRoutine(p->UploadNextFrame());
                     } else {
                         Analytics::SharedReplay(true);
                         p->ShareStoredLink();
                     }
                 },
                 {Translation::Get("startscreen.xPromotion.yes"), Translation::Get("startscreen.xPromotion.no")});
}

void ReplayPanel::ShareStoredLink() {
    ChallengeScreen::GenerateAndShareLink(replayShareURL, replayShareSubject, replayShareBody,
                                          shareBtn.Get() ? &shareBtn.Get()->Owner() : nullptr, "");
}

void ReplayPanel::ShowSharingFeedback(const std::string& text) {
    if (auto* t = shareFeedbackText.Get()) t->SetText(text);
    // The popup is opened only when closed, so successive upload steps just change the text in the
    // open one.
    if (auto* popup = shareFeedbackPopup.Get(); popup && !popup->IsOpen()) popup->Show();
}

void ReplayPanel::HideSharingFeedback() {
    if (auto* popup = shareFeedbackPopup.Get(); popup && popup->IsOpen()) popup->Dismiss();
}

// Without options a single okay button is used. If there is no dialog, the message goes to the log
// and the callback is never called.
void ReplayPanel::ShowSharingErrorMsg(const std::string& message, std::function<void(int)> callback,
                                      std::vector<std::string> options) {
    if (options.empty()) options = {Translation::Get("popup.okay")};
    DynamicDialog* dialog = MessageDialog();
    if (!dialog) {
        engine::LogWarning("replay share error without a message dialog: " + message);
        return;
    }
    dialog->Show("Error", message, std::move(callback), options);
}

// ---- the upload ----

// The question's dialog is still closing when its answer comes; the upload (and an error it may
// show in that same dialog) begins on the next frame.
engine::Routine ReplayPanel::UploadNextFrame() {
    co_await engine::NextFrame{};
    // Checked again after the wait: if two answers were accepted in the meantime, the second must
    // not replace the upload the first one began.
    if (!upload) StartUpload();
}

// Turns interaction off and creates the upload before anything can fail, so that early failures
// pass through FailUpload and EndUpload like late ones and turn interaction back on.
void ReplayPanel::StartUpload() {
    GruvelReplayManager::NotifyOnGameEnd();
    if (enableInteraction) enableInteraction(false);
    upload = std::make_shared<Upload>();
    auto replay = GruvelReplayManager::currentReplay();
    std::optional<std::vector<uint8_t>> bytes = replay ? replay->SaveDataToMemory() : std::nullopt;
    if (!bytes || bytes->empty()) return FailUpload("Error");  // nothing that can be sent
    upload->bytes = std::move(*bytes);
    const std::vector<uint8_t> md5 = engine::Crypto::Md5(upload->bytes);
    ShowSharingFeedback(Translation::Get("onlinereplays.contactingserver"));
    engine::Ref<ReplayPanel> self;
    self = this;
    // A weak pointer identifies this upload without keeping it alive. An address that arrives
    // after the upload has ended, or once another has begun, fails the comparison below and is
    // ignored.
    std::weak_ptr<Upload> mine = upload;
    CloudConfig::GetReplaySubmitUri(static_cast<int64_t>(upload->bytes.size()), md5,
                                    [self, mine](std::optional<std::string> uri) {
                                        ReplayPanel* p = self.Get();
                                        if (p && p->upload && p->upload == mine.lock()) p->OnSubmitAddress(uri);
                                    });
}

// Second step: a missing or empty address ends the upload, otherwise a GET to it fetches the
// description of the requests to come.
void ReplayPanel::OnSubmitAddress(const std::optional<std::string>& uri) {
    if (!uri || uri->empty()) return FailUpload("No Server Found");
    engine::Ref<ReplayPanel> self;
    self = this;
    upload->http = TavrelHttp::Request("GET", *uri);
    upload->http->onResponse = [self](TavrelHttp& http) {
        if (ReplayPanel* p = self.Get(); p && p->upload) p->OnInitAnswer(http);
    };
}

// Third step: reads the service's answer in order of weight, first a demand to upgrade, then an
// error, then the upload description, and sends the file only when the last is reached.
void ReplayPanel::OnInitAnswer(TavrelHttp& http) {
    if (Failed(http) || EmptyBody(http)) return FailUpload(TransportError(http));
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an object
    // and so fails the next check.
    Json init = Json::parse(BodyText(http), nullptr, false);
    if (!init.is_object()) return FailUpload("Bad init response.");
    // Only an absent key or a literal false lets the upload go on; true, a string, a number or
    // null all stop it. The type is tested before get<bool>, which throws on a value that is not
    // boolean.
    if (init.contains("upgrade") && !(init["upgrade"].is_boolean() && !init["upgrade"].get<bool>())) {
        const Json& up = init["upgrade"];
        std::string message = up.is_string() ? Translation::Str(up.get<std::string>())
                                             : "You need to be on the latest version to use this feature";
        return FailUpload(message,
                          [](int answer) {
                              if (answer == 0) Global::GoToStore("");
                          },
                          {Translation::Get("onlinereplays.update")});
    }
    if (init.contains("error")) {
        const Json& e = init["error"];
        return FailUpload(e.is_string() ? Translation::Str(e.get<std::string>()) : "Server refused upload.");
    }
    if (!init.contains("upload")) return FailUpload("Bad init response.");
    // Kept because OnUploadAnswer takes the onUploaded and onError descriptions from this same
    // answer.
    upload->init = init;
    // An empty result means the description is accepted. The exact problem goes only to the log;
    // the player sees a general message.
    if (std::string problem = CheckUploadRequest(init["upload"]); !problem.empty()) {
        engine::LogWarning("replay service: upload description refused: " + problem);
        return FailUpload("Bad init response.");
    }
    try {
        upload->http = TavrelHttp::Request(init["upload"], upload->bytes, "application/binary");
    } catch (const std::exception&) {
        return FailUpload("Bad init response.");
    }
    ShowSharingFeedback(Translation::Get("onlinereplays.uploadingreplay"));
    engine::Ref<ReplayPanel> self;
    self = this;
    upload->http->onResponse = [self](TavrelHttp& h) {
        if (ReplayPanel* p = self.Get(); p && p->upload) p->OnUploadAnswer(h);
    };
}

// Fourth step: on success the storage answer is passed on to the service's onUploaded request; on
// failure the service is told through onError, if it named one.
void ReplayPanel::OnUploadAnswer(TavrelHttp& http) {
    const Json& init = upload->init;
    if (Failed(http)) {
        // The report has to go out before FailUpload, because init refers into the upload that
        // FailUpload releases. A report that cannot be sent does not change the message the player
        // gets.
        if (init.contains("onError")) {
            const std::string message = http.errorMessage.value_or("upload failed");
            if (std::string problem = CheckUploadRequest(init["onError"]); !problem.empty()) {
                engine::LogWarning("replay service: error report description refused: " + problem);
            } else {
                try {
                    // Sent without waiting: the exchange runs to its end on the app root, nobody reads it.
                    TavrelHttp::Request(init["onError"], std::vector<uint8_t>(message.begin(), message.end()), "text/plain");
                } catch (const std::exception&) {
                    engine::LogWarning("replay service named an unusable error address");
                }
            }
        }
        return FailUpload("Error - upload failed");
    }
    // init is const here, and indexing a const JSON object with a missing key is undefined, so the
    // key must be checked first.
    if (!init.contains("onUploaded")) return FailUpload("Error");
    std::vector<uint8_t> body;
    if (http.text) body.assign(http.text->begin(), http.text->end());
    else if (http.bytes) body = *http.bytes;
    if (std::string problem = CheckUploadRequest(init["onUploaded"]); !problem.empty()) {
        engine::LogWarning("replay service: confirmation description refused: " + problem);
        return FailUpload("Error");
    }
    try {
        // The body is forwarded unchanged together with the Content-Type it arrived with.
        upload->http = TavrelHttp::Request(init["onUploaded"], std::move(body), http.ResponseHeader("Content-Type"));
    } catch (const std::exception&) {
        return FailUpload("Error");
    }
    ShowSharingFeedback(Translation::Get("onlinereplays.verifying"));
    engine::Ref<ReplayPanel> self;
    self = this;
    upload->http->onResponse = [self](TavrelHttp& h) {
        if (ReplayPanel* p = self.Get(); p && p->upload) p->OnConfirmAnswer(h);
    };
}

// Last step: only an answer with a usable link counts as success. The link and its texts are
// stored before the upload ends, and sharing comes after the feedback popup is closed.
void ReplayPanel::OnConfirmAnswer(TavrelHttp& http) {
    if (Failed(http) || EmptyBody(http)) return FailUpload("Error");
    Json confirm = Json::parse(BodyText(http), nullptr, false);
    if (!confirm.is_object()) return FailUpload("Error - Bad confirm response.");
    if (confirm.contains("error")) {
        const Json& e = confirm["error"];
        return FailUpload(e.is_string() ? Translation::Str(e.get<std::string>()) : "Error validating upload.");
    }
    // A link that is missing, not a text or empty is no success: nothing would be shared.
    if (!confirm.contains("url") || !confirm["url"].is_string() || confirm["url"].get<std::string>().empty())
        return FailUpload("Error - Bad confirm response.");
    replayShareURL = confirm["url"].get<std::string>();
    // Defaults go in first, so a subject or body that is missing or not a string leaves a usable
    // text.
    replayShareSubject = kDefaultSubject;
    replayShareBody = kDefaultBody;
    if (confirm.contains("subject") && confirm["subject"].is_string()) replayShareSubject = confirm["subject"].get<std::string>();
    if (confirm.contains("body") && confirm["body"].is_string()) replayShareBody = confirm["body"].get<std::string>();
    // False marks a link fresh from an upload; ShareReplayViaLink passes true when it shares a
    // stored one.
    Analytics::SharedReplay(false);
    EndUpload();
    ShareStoredLink();
}

// Ends the upload before showing the error, so interaction is back and a new attempt is possible.
// The message must not refer into the upload, which may be gone by the time it is shown.
void ReplayPanel::FailUpload(const std::string& message, std::function<void(int)> callback,
                             std::vector<std::string> options) {
    EndUpload();
    ShowSharingErrorMsg(message, std::move(callback), std::move(options));
}

// Clearing the pointer makes the pending callbacks' checks fail and lets ShareReplayViaLink start
// again. Interaction turned off in StartUpload is restored here, so each way out of an upload has
// to pass through this method.
void ReplayPanel::EndUpload() {
    upload.reset();
    HideSharingFeedback();
    if (enableInteraction) enableInteraction(true);
}

}  // namespace vg
