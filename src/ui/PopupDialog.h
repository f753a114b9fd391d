#pragma once

#include <functional>
#include <vector>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace engine {
class Animator;
namespace ui {
class Button;
class Image;
class Text;
}  // namespace ui
}  // namespace engine

namespace vg {

// Callbacks for one opening of a popup: called once with the result, then emptied.
class ResultCallbacks {
public:
    int Subscribe(std::function<void(int)> fn) {
        entries.push_back({++nextId, std::move(fn)});
        return nextId;
    }
    void Unsubscribe(int id) { std::erase_if(entries, [id](const Entry& e) { return e.id == id; }); }
    bool HasListeners() const { return !entries.empty(); }
    // Empties the list, then calls what it held.
    void TakeAndCall(int result) {
        auto taken = std::move(entries);
        entries.clear();
        for (auto& e : taken) e.fn(result);
    }

private:
    struct Entry {
        int id;
        std::function<void(int)> fn;
    };
    std::vector<Entry> entries;
    int nextId = 0;
};

// The base of every modal popup: opens and closes it (through its animator's bool "Closed" when it
// has one, whose close clip ends by calling DisableSelf), turns the pressed button into a result,
// runs the layout's event for that result and the caller's callbacks, closes on the back key, and
// keeps the count of open popups that screens consult before handling the back key themselves.
class PopupDialog : public engine::Component {
public:
    static void Describe(engine::Fields<PopupDialog>& f);

    static inline engine::Event<PopupDialog&> onPopupShow;
    static inline engine::Event<PopupDialog&, int, float> onPopupDismiss;  // result, unscaled seconds open

    ResultCallbacks onClosed;                  // this opening's callbacks
    std::vector<engine::EventList> onResult;   // entry r runs on closing with result r
    engine::Ref<engine::SceneObject> firstSelected;  // selected for controller navigation while open
    bool immediateResult = false;  // onClosed as soon as a result is chosen, before the close animation
    int32_t dismissIdx = 0;        // the result of a plain dismissal (back key, Dismiss)

    static bool AnInstanceIsActive() { return numberOfActivePopups > 0; }
    static int NumberOfActivePopups() { return numberOfActivePopups; }

    void Show(std::function<void(int)> onClosedCallback);
    void Show() { Show({}); }
    void Dismiss();
    void DismissWithResult(int result);
    void DisableSelf();

    bool IsOpen() const { return counted; }
    bool IsClosing() const { return closing; }
    int Result() const { return result; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void CheckBackKey();

private:
    bool HasCloseAnimation() const;
    void PushNavigation();
    void PopNavigation();

    static inline int numberOfActivePopups = 0;
    engine::Ref<engine::Animator> animator;
    int32_t result = 0;
    bool closing = false;
    bool opening = false;
    bool counted = false;       // counted among the open popups
    bool navigationPushed = false;
    double openTime = 0;
};

// A popup that closes itself with result -1 when its countdown (unscaled, so also while paused)
// runs out; "Dialog/Options/Confirm" closes with 1 and "Dialog/Options/Dismiss" with 0.
class TimedPopupDialog : public PopupDialog {
public:
    static void Describe(engine::Fields<TimedPopupDialog>& f);

    engine::Ref<engine::SceneObject> timerImage;  // a filled image: the time left
    engine::Ref<engine::SceneObject> timerText;   // whole seconds left, rounded up
    float timer = 0;     // seconds left
    float timerMax = 0;  // seconds of a full countdown

    void SetTimeout(float timeout) { timer = timerMax = timeout; }

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
};

// Puts a message into a popup ("Dialog/Message") and opens it.
class InfoPopup {
public:
    explicit InfoPopup(engine::SceneObject& root);
    void Show(const std::string& message, std::function<void(int)> onResult);
    PopupDialog* Popup() const { return popup.Get(); }

private:
    engine::Ref<PopupDialog> popup;
    engine::Ref<engine::ui::Text> messageTxt;
};

}  // namespace vg
