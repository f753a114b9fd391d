#pragma once

#include <array>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "ui/BaseTween.h"

namespace vg {

// The one driver of every playing tween: a doubly linked list per update type, walked once per
// frame, after the frame's updates, or once per physics step. A tween may stop itself or others
// during the walk; one started during the walk joins at the head and first moves in the next.
class TweenManager : public engine::Component {
public:
    static void Describe(engine::Fields<TweenManager>&) {}

    static TweenManager* Instance() { return instance.Get(); }
    // Registers a tween under its current update type, creating the manager when there is none.
    static TweenNode* Play(BaseTween& tween);
    static void Stop(TweenNode& node);
    static TweenManager& CreateInstance();

    // Advances every tween of one type: `unscaledDeltaTime` for those that ignore the time scale.
    void DoUpdate(BaseTween::UpdateType type, float deltaTime, float unscaledDeltaTime);
    // Tweens registered under a type (walks the list; for tests and tools).
    int CountPlaying(BaseTween::UpdateType type) const;

protected:
    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;

private:
    static int Slot(int updateType) { return updateType >= 1 && updateType <= 3 ? updateType - 1 : 0; }
    static inline engine::Ref<TweenManager> instance;
    std::array<TweenNode*, 3> startNodes{};
    std::array<TweenNode*, 3> walkNext{};  // the node the running walk goes to next
};

}  // namespace vg
