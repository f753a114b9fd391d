#pragma once

#include <functional>
#include <vector>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "ui/BaseTween.h"

namespace vg {

// Shows a panel by playing the tweens of a list of objects forward and hides it by playing them
// backward; reports when the counted (Once) tweens have all stopped. Layouts bind its operations.
class TweenSet : public engine::Component {
public:
    static void Describe(engine::Fields<TweenSet>& f);

    std::vector<engine::Ref<engine::SceneObject>> tweens;  // objects whose own tweens form the set
    engine::Event<> onHideComplete;
    engine::Event<> onShowComplete;
    bool disableOnHide = false;
    bool startShown = false;
    bool isShown = false;  // the state last asked for

    bool IsPlaying() const { return activeTweens > 0; }
    int ActiveTweens() const { return activeTweens; }
    const std::vector<engine::Ref<BaseTween>>& Loaded() const { return tweenSet; }

    void Show(std::function<void()> complete);
    void Show() { Show({}); }
    void Hide(std::function<void()> complete);
    void Hide() { Hide({}); }
    void SetShown(bool shown, std::function<void()> complete);
    void ShowImmediate();
    void HideImmediate();
    void SetShownImmediate(bool shown);
    void Toggle();
    void Play();

protected:
    void Awake() override;

private:
    void Load();
    void Start(bool show, std::function<void()> complete);
    void Immediate(bool show);
    void Finish();

    bool hasLoaded = false;
    bool built = false;
    std::vector<engine::Ref<BaseTween>> tweenSet;
    std::vector<engine::Subscription> subscriptions;
    std::function<void()> completeCallback;
    int activeTweens = 0;
};

}  // namespace vg
