#pragma once

#include <functional>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace vg {

class BaseTween;

// The revive offer of the game-over screen: watch a rewarded video, use a free revive the save
// holds, or decline. The caller's result (above 0: revive) is reported at most once per showing,
// whatever the ad layer answers.
class ReviveScreen : public engine::Component {
public:
    static void Describe(engine::Fields<ReviveScreen>& f);

    engine::Ref<engine::ui::Button> okButton, cancelButton, freeButton;
    engine::Ref<engine::ui::Text> textBox;
    std::function<void(int)> result;
    bool active = false;

    void Show(std::function<void(int)> onResult);
    void Revive();
    void FreeRevive();
    void Cancel();
    void Hide();
    void EnableInteraction(bool enable);
    // A result is still owed (a video's reward may follow its close by a second).
    bool Pending() const { return static_cast<bool>(result); }

protected:
    void Awake() override;

private:
    void Report(int value);
    engine::Routine Opening();
    engine::Routine Closing();
};

}  // namespace vg
