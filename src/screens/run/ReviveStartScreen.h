#pragma once

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::ui {
class Text;
}

namespace vg {

// The countdown of a revived run: the game stands still while 3, 2, 1 count down on real time,
// each number with a tick; then the run goes on with a shield.
class ReviveStartScreen : public engine::Component {
public:
    static void Describe(engine::Fields<ReviveStartScreen>& f);

    static constexpr float kSeconds = 3;
    static constexpr float kLongestFrame = 0.5f;  // longer frames (a hitch, the background) are skipped

    engine::Ref<engine::ui::Text> text;  // the countdown label
    float timeRemaining = 0;
    int lastTimeSet = 0;

    // The countdown has finished; the run manager raises the run start from it.
    static inline engine::Event<> onCompleted;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void ShowGameButtons(bool show);
    bool running = false;
};

}  // namespace vg
