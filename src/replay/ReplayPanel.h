#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class SceneObject;
namespace ui {
class Button;
class Text;
}  // namespace ui
}  // namespace engine

namespace vg {

class DynamicDialog;
class GameOverScreen;
class PopupDialog;
class TavrelHttp;

// The game-over screen's replay panel: watch the run again, race it (or the better of a race) as
// a ghost, and share it as a challenge link. Sharing uploads the replay in three exchanges the
// replay service drives with its own answers (an upload slot, the bytes, a confirmation) and
// opens the share sheet with the link it returns; the link stays with the panel, so sharing
// again shares at once.
//
// How the game-over screen uses it: call Setup(run) when the panel is shown, with what the ended
// run did, and fill `restart` (a quick restart of the game scene) and `enableInteraction` with
// the screen's own operations. Without them the panel reloads the game scene through the run
// manager and leaves interaction alone.
class ReplayPanel : public engine::Component {
public:
    static void Describe(engine::Fields<ReplayPanel>& f);

    // What the ended run did with replays.
    struct EndedRun {
        bool wasRecordingReplay = false;
        bool wasWatchingReplay = false;
        bool wasChallengingReplay = false;
    };

    engine::Ref<GameOverScreen> gameOverScreen;
    engine::Ref<engine::SceneObject> shareMenuRoot;   // "Menu/Dialog/Options"
    engine::Ref<PopupDialog> shareMenuPopup;          // "Menu"
    engine::Ref<engine::ui::Button> watchReplayBtn;   // "Buttons/Replay"
    engine::Ref<engine::ui::Button> ghostBtn;         // "Buttons/Ghost"
    engine::Ref<engine::ui::Button> shareBtn;         // "Buttons/Share"
    engine::Ref<PopupDialog> retryGhostDialog;        // "RetryGhostPopup"
    std::string replayShareURL;
    std::string replayShareSubject;
    std::string replayShareBody;  // "{0}" stands for the link
    engine::Ref<PopupDialog> shareFeedbackPopup;      // "Feedback"
    engine::Ref<engine::ui::Text> shareFeedbackText;

    EndedRun endedRun;
    std::function<void(bool quickRestart)> restart;
    std::function<void(bool on)> enableInteraction;

    static constexpr const char* kDefaultSubject = "Vorny Gruvel";
    static constexpr const char* kDefaultBody = "Check out my score in Vorny Gruvel! {0}";

    bool alreadyHasShareURL() const { return !replayShareURL.empty(); }
    bool Uploading() const { return upload != nullptr; }

    // Prepares the panel for the ended run; without an argument the replay manager's mode tells.
    void Setup(const EndedRun& run);
    void Setup();

    void ViewReplay();
    void RaceLastGhost();
    void ShareReplayViaLink();
    void ShareStoredLink();
    void ShowRetryGhostPopup();
    void ShowSharingFeedback(const std::string& text);
    void HideSharingFeedback();
    void ShowSharingErrorMsg(const std::string& message, std::function<void(int)> callback = {},
                             std::vector<std::string> options = {});
    void EvaluateShareMenu();

protected:
    void Awake() override;

private:
    struct Upload;
    engine::Routine UploadNextFrame();
    void StartUpload();
    void OnSubmitAddress(const std::optional<std::string>& uri);
    void OnInitAnswer(TavrelHttp& http);
    void OnUploadAnswer(TavrelHttp& http);
    void OnConfirmAnswer(TavrelHttp& http);
    void FailUpload(const std::string& message, std::function<void(int)> callback = {},
                    std::vector<std::string> options = {});
    void EndUpload();
    void OnSubmitAvailable(bool available);
    void Restart();
    DynamicDialog* MessageDialog();

    std::shared_ptr<Upload> upload;  // the exchange under way; none between uploads
    std::unique_ptr<DynamicDialog> ownDialog;  // "MessageDialog", used when the HUD holds none
    std::function<void()> shareAction;  // what the share button does; none: nothing to share with
    bool shareOptionBound = false;
};

}  // namespace vg
