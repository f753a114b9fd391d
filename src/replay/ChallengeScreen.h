#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "replay/BaseReplay.h"

namespace engine {
class SceneObject;
namespace ui {
class CanvasGroup;
class Image;
class Text;
}  // namespace ui
}  // namespace engine

namespace vg {

class DownloadCache;
class DynamicDialog;
class GruvelReplay;
class PopupDialog;

// The popup a challenge link opens ("vornygruvel://replay/ID"): fetches only the header of the
// shared replay, shows who drove how far on which vehicle and theme, and on "watch" or "race"
// fetches the whole file, queues it with the replay manager and restarts the game scene. A link
// that comes while no screen is enabled waits (across scene changes) for the next one. Also holds
// the share operation of the replay panel.
//
// Every replay id from a link is outside input: only 1 to 64 of [A-Za-z0-9_-] is accepted, and
// anything else shows the "unknown" error without reaching a file name or an address. Replays
// fetched here are untrusted: the full load checks the digest before it decompresses.
//
// The item pictures are the generic vehicle and costume ones: the screen does not ask the item
// preview renderer (ItemPreviewSystem) for icons.
class ChallengeScreen : public engine::Component {
public:
    static void Describe(engine::Fields<ChallengeScreen>& f);

    using ReplayPtr = std::shared_ptr<GruvelReplay>;
    using PendingAction = std::function<void(ChallengeScreen&)>;

    ReplayPtr replay;        // header only after the first fetch, complete after the second
    std::string dataURL;     // the fetch address of the replay
    std::string replay_id;   // the id from the link; also the cache entry name

    engine::Ref<engine::ui::Image> vehicleRender, costumeRender, themeIcon;
    engine::Ref<engine::ui::Text> vehicleName, costumeName, distanceText, themeText;
    engine::Ref<PopupDialog> popup;     // "Root": the challenge popup
    engine::Ref<PopupDialog> feedback;  // "Feedback": the loading popup
    engine::Ref<engine::ui::Text> feedbackText;

    static inline engine::Ref<ChallengeScreen> instance;
    static inline bool bActive = false;
    static inline PendingAction onLoad;  // the challenge link waiting to be handled

    static constexpr int kCacheCapacity = 10;
    static constexpr size_t kMaxReplayIdLength = 64;

    // The challenge popup or the loading popup is shown.
    static bool active();
    // The "replay" link command (once per process; a second registration is refused).
    static void RegisterDeeplinkHandlers();
    // The handler of "replay": the path is the id; the query is ignored.
    static void OnReplayLink(const std::string& path);
    static bool IsValidReplayId(const std::string& id);
    // The persistent cache "replays": ten plain entries, kept across launches.
    static DownloadCache& ReplayFilesCache();

    // Opens the share sheet with `messageFormat`'s "{0}" replaced by the link.
    static void GenerateAndShareLink(const std::string& linkURL, const std::string& subject,
                                     const std::string& messageFormat, engine::SceneObject* anchor,
                                     const std::string& imagePath);
    // "{0}" (also with an alignment or format after a colon) replaced by `value`; "{{"/"}}" unescaped.
    static std::string FormatLink(const std::string& messageFormat, const std::string& value);
    // The distance as the popup shows it: whole metres, at least two digits, "m".
    static std::string DistanceLabel(float distance);

    void FetchReplayMetaThenShowInfo(const std::string& id);
    void ResolveChallenge(int result);
    void DownloadFullReplay(std::function<void()> onComplete);
    void OnReplayDataFetch(const std::optional<std::vector<uint8_t>>& bytes);
    void SetLoaded();
    void ShowErrorMsg(BaseReplay::Error error);
    void DismissAll();
    void Clear();
    void EnableInteraction(bool on);
    void GoToGame();
    void PendDeeplinkCheck();
    void SetLoading();
    void SetLoadingFeedback(const std::string& text);

    // Tests: a fresh process (the pending link, the flags and the cache object forgotten).
    static void ResetForTests();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    DynamicDialog* MessageDialog();
    void ShowError(const std::string& messageKey, bool offerUpdate);

    engine::Ref<engine::ui::CanvasGroup> cg;
    bool cgLookedUp = false;
    std::unique_ptr<DynamicDialog> ownDialog;  // "MessageDialog", used when the HUD holds none
    uint64_t fetchGeneration = 0;              // answers of an abandoned fetch are dropped
};

}  // namespace vg
