#pragma once

#include <array>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "core/RootPlatform.h"

namespace engine {
class RectTransform;
namespace ui {
class Canvas;
}
}  // namespace engine

namespace vg {

// Keeps UI rectangles out of the device's unsafe edges (notches, rounded corners, system bars)
// and out of the strip a banner ad covers: each listed rectangle is moved or shrunk by the
// safe-area margins in canvas units, plus 100 units on the banner's edge while one shows,
// according to its anchors and only on the edges it asks for.
class DeviceMargin : public engine::Component {
public:
    enum Edge : int32_t { Left = 1, Bottom = 2, Right = 4, Top = 8, Horizontal = 5, Vertical = 10 };

    // One adjusted rectangle; offsets always come from the authored ones, so applying twice
    // changes nothing.
    struct Listener {
        engine::Ref<engine::SceneObject> rect;
        int32_t constraints = 0;  // Edge bits that may move
        bool setup = false;
        glm::vec2 startMin{0}, startMax{0};

        static void Describe(engine::Fields<Listener>& f);
        engine::RectTransform* Rect() const;
        // Insets in the order left, bottom, right, top.
        void Set(const std::array<float, 4>& offsets);
        void Setup();
    };

    static void Describe(engine::Fields<DeviceMargin>& f);

    static inline engine::Event<> onRefresh;
    std::vector<Listener> listeners;
    bool ignoreBannerAdMargins = false;
    engine::Ref<engine::SceneObject> background;  // the shroud over the banner strip

    // Every enabled DeviceMargin applies its margins again.
    static void Refresh() { onRefresh.Raise(); }
    void ApplyMargins();
    void UpdateSafeArea(ScreenOrientation orientation);
    // Margins left, right, bottom, top in canvas units.
    void Set(const std::array<float, 4>& margins);
    static void UpdateRect(const std::array<float, 4>& margins, Listener& listener);

    const std::vector<Listener*>& ChildListeners() const { return childListeners; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    std::vector<Listener*> childListeners;
    engine::Ref<engine::ui::Canvas> targetCanvas;
    std::vector<engine::Subscription> subscriptions;
};

// Marks one more rectangle below a DeviceMargin.
class DeviceMarginElement : public engine::Component {
public:
    static void Describe(engine::Fields<DeviceMarginElement>& f);
    DeviceMargin::Listener listener;
};

// Placed on layouts that are tried with simulated notches; it does nothing itself.
class DeviceMarginSimulator : public engine::Component {
public:
    static void Describe(engine::Fields<DeviceMarginSimulator>&) {}
};

// Watches a UI rectangle and announces when the screen turns between wider-than-tall
// (landscape) and taller-than-wide (portrait).
class DeviceOrientation : public engine::Component {
public:
    static void Describe(engine::Fields<DeviceOrientation>&) {}

    static inline engine::Event<ScreenOrientation> onOrientationChanged;
    static ScreenOrientation GetCurrentOrientation() { return lastOrientation; }
    static void ResetForTests() { lastOrientation = ScreenOrientation::AutoRotation; }

protected:
    void Start() override;
    void Update() override;

private:
    void Check();
    static inline ScreenOrientation lastOrientation = ScreenOrientation::AutoRotation;  // 0: none yet
    glm::vec2 lastSize{-1};
};

}  // namespace vg
