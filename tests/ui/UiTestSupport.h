#pragma once

#include <string>
#include <vector>

#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "ui/BaseTween.h"
#include "ui/TweenManager.h"

namespace vgtest {

// A tween that records every value it applies.
class ProbeTween : public vg::BaseTween {
public:
    std::vector<float> applied;
    float Last() const { return applied.empty() ? -99.0f : applied.back(); }

protected:
    void Apply(float value) override { applied.push_back(value); }
};

// Events of a tween in the order they came.
struct TweenLog {
    std::vector<std::string> events;
    std::vector<engine::Subscription> subs;
    void Watch(vg::BaseTween& t) {
        subs.push_back(t.onTweenStart.Subscribe([this] { events.push_back("start"); }));
        subs.push_back(t.onTweenStop.Subscribe([this] { events.push_back("stop"); }));
        subs.push_back(t.onBegin.Subscribe([this] { events.push_back("begin"); }));
        subs.push_back(t.onEnd.Subscribe([this] { events.push_back("end"); }));
    }
    int Count(const std::string& e) const {
        int n = 0;
        for (const auto& x : events) n += x == e;
        return n;
    }
};

// A component configured while its object is inactive, then the object activated.
template <class T, class Configure>
T& AddConfigured(engine::SceneObject& object, Configure&& configure, bool activate = true) {
    bool was = object.ActiveSelf();
    object.SetActive(false);
    T& c = object.AddComponent<T>();
    configure(c);
    object.SetActive(activate ? true : was);
    return c;
}

inline void Advance(float dt, vg::BaseTween::UpdateType type = vg::BaseTween::UpdateType::EveryFrame) {
    if (auto* m = vg::TweenManager::Instance()) m->DoUpdate(type, dt, dt);
}

}  // namespace vgtest
