/*
 * Turns the device's safe-area margins and a showing banner's height into offsets for UI
 * rectangles. ApplyMargins scales the margins to canvas units, places the shroud and hands them
 * on; UpdateRect weighs them by a rectangle's anchors, and Listener::Set adds the result to the
 * authored offsets. Awake has to collect the child elements before Start applies margins for the
 * first time; after that, refresh, banner and orientation events apply them again.
 * DeviceOrientation raises the last of these by watching its own rectangle's size.
 */
#include "ui/DeviceMargin.h"

#include "core/Global.h"
#include "engine/input/Screen.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "store/BannerAd.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(DeviceMargin, "DeviceMargin");
ENGINE_REGISTER_COMPONENT(DeviceMarginElement, "DeviceMarginElement");
ENGINE_REGISTER_COMPONENT(DeviceMarginSimulator, "DeviceMarginSimulator");
ENGINE_REGISTER_COMPONENT(DeviceOrientation, "DeviceOrientation");

namespace {
constexpr float kBannerHeight = 100;  // canvas units kept free for a banner
}

// ---- listener ----

void DeviceMargin::Listener::Describe(engine::Fields<Listener>& f) {
    f.Field("rect", &Listener::rect);
    f.Field("constraints", &Listener::constraints);
}

engine::RectTransform* DeviceMargin::Listener::Rect() const {
    auto* o = rect.Get();
    return o ? dynamic_cast<engine::RectTransform*>(&o->GetTransform()) : nullptr;
}

// Set calls this once, the first time it finds a RectTransform. Offsets that other code changes
// later are overwritten by the next Set.
void DeviceMargin::Listener::Setup() {
    auto* r = Rect();
    if (!r) return;
    startMin = r->OffsetMin();
    startMax = r->OffsetMax();
    setup = true;
}

void DeviceMargin::Listener::Set(const std::array<float, 4>& offsets) {
    auto* r = Rect();
    if (!r) return;
    if (!setup) Setup();
    float left = constraints & Left ? offsets[0] : 0;
    float bottom = constraints & Bottom ? offsets[1] : 0;
    float right = constraints & Right ? offsets[2] : 0;
    float top = constraints & Top ? offsets[3] : 0;
    r->SetOffsetMin(startMin + glm::vec2(left, bottom));
    r->SetOffsetMax(startMax - glm::vec2(right, top));
}

// ---- margins ----

void DeviceMargin::Describe(engine::Fields<DeviceMargin>& f) {
    f.Field("listeners", &DeviceMargin::listeners);
    f.Field("ignoreBannerAdMargins", &DeviceMargin::ignoreBannerAdMargins);
    f.Field("background", &DeviceMargin::background);
    f.Operation("ApplyMargins", &DeviceMargin::ApplyMargins);
}

void DeviceMargin::Awake() {
    targetCanvas = GetComponent<engine::ui::Canvas>();
    childListeners.clear();
    // The list points into the elements themselves, so they must live as long as it is used.
    // Elements added after Awake are not in it.
    for (DeviceMarginElement* e : Owner().GetComponentsInChildren<DeviceMarginElement>(true)) {
        e->listener.rect = &e->Owner();
        childListeners.push_back(&e->listener);
    }
}

void DeviceMargin::OnEnable() {
    subscriptions.clear();
    auto apply = [self = engine::Ref<DeviceMargin>(this)] {
        if (auto* m = self.Get()) m->ApplyMargins();
    };
    subscriptions.push_back(onRefresh.Subscribe(apply));
    subscriptions.push_back(BannerAd::onShow.Subscribe(apply));
    subscriptions.push_back(BannerAd::onHide.Subscribe(apply));
    subscriptions.push_back(DeviceOrientation::onOrientationChanged.Subscribe(
        [self = engine::Ref<DeviceMargin>(this)](ScreenOrientation o) {
            if (auto* m = self.Get()) m->UpdateSafeArea(o);
        }));
}

void DeviceMargin::OnDisable() { subscriptions.clear(); }

void DeviceMargin::Start() { ApplyMargins(); }

void DeviceMargin::UpdateSafeArea(ScreenOrientation) { ApplyMargins(); }

void DeviceMargin::ApplyMargins() {
    std::array<float, 4> m = Global::GetSafeMargins();  // a copy: the cached array stays as it is
    auto* canvas = targetCanvas.Get();
    // A scale factor of 3 turns a margin of 120 into 40 units; without a usable factor the margins
    // are halved.
    float scale = canvas && canvas->ScaleFactor() > 0 ? 1 / canvas->ScaleFactor() : 0.5f;
    for (float& v : m) v *= scale;
    bool banner = BannerAd::showing && !ignoreBannerAdMargins;
    auto* shroudObject = background.Get();
    if (banner) {
        int position = BannerAd::GetPosition();
        if (position == 1) m[3] += kBannerHeight;
        else m[2] += kBannerHeight;
        auto* shroud = shroudObject ? dynamic_cast<engine::RectTransform*>(&shroudObject->GetTransform()) : nullptr;
        auto* own = dynamic_cast<engine::RectTransform*>(&GetTransform());
        if (shroud && own) {
            // The strip covers the safe margin as well as the banner. For a shroud stretched over
            // this rectangle, h = 1000 and m[3] = 140 put its lower edge at 860, leaving the top
            // 140 units.
            float h = own->GetRect().height;
            if (position == 1) {
                shroud->SetOffsetMin({0, h - m[3]});
                shroud->SetOffsetMax({0, 0});
            } else {
                shroud->SetOffsetMin({0, 0});
                shroud->SetOffsetMax({0, -(h - m[2])});
            }
        }
    }
    if (shroudObject) shroudObject->SetActive(banner);
    Set(m);
}

void DeviceMargin::Set(const std::array<float, 4>& margins) {
    std::array<float, 4> m = margins;
    for (Listener& l : listeners) UpdateRect(m, l);
    for (Listener* l : childListeners) UpdateRect(m, *l);
}

void DeviceMargin::UpdateRect(const std::array<float, 4>& m, Listener& listener) {
    auto* r = listener.Rect();
    if (!r) return;
    float L = m[0], R = m[1], B = m[2], T = m[3];
    glm::vec2 a0 = r->AnchorMin(), a1 = r->AnchorMax();
    // kx is 0 for a rectangle stretched over the full width and 1 for one anchored at a single x.
    // With L = 40 and R = 20, the stretched one is inset by 40 and 20 and shrinks; one anchored at
    // the left gets 40 and -40, so it moves right by 40 and keeps its size. It keeps it only if
    // both edges of the axis are in its constraints.
    float kx = 1 - (a1.x - a0.x), ky = 1 - (a1.y - a0.y);
    float l = L * (1 - a0.x), rr = R * a1.x, b = B * (1 - a0.y), t = T * a1.y;
    // The order changes here: margins come as left, right, bottom, top, but insets go out as left,
    // bottom, right, top.
    listener.Set({l - rr * kx, b - t * ky, rr - l * kx, t - b * ky});
}

void DeviceMarginElement::Describe(engine::Fields<DeviceMarginElement>& f) {
    f.Field("listener", &DeviceMarginElement::listener);  // { "constraints": edges }; its rect is the own one
}

// ---- orientation ----

void DeviceOrientation::Start() { Check(); }

void DeviceOrientation::Update() {
    auto* r = dynamic_cast<engine::RectTransform*>(&GetTransform());
    if (r && r->GetRect().Size() != lastSize) Check();
}

void DeviceOrientation::Check() {
    auto* r = dynamic_cast<engine::RectTransform*>(&GetTransform());
    if (!r) return;
    lastSize = r->GetRect().Size();
    if (!onOrientationChanged.HasListeners()) return;  // nobody asks: nothing is noted either
    ScreenOrientation value = ScreenOrientation::Portrait;
    if (lastSize.x > lastSize.y) {
        // Landscape as the listeners know it: the device's own side when it tells, else left.
        auto device = engine::Screen::Orientation();
        value = device == engine::ScreenOrientation::LandscapeRight ? ScreenOrientation::LandscapeRight
                                                                    : ScreenOrientation::LandscapeLeft;
    }
    // A square counts as portrait. The event goes out before lastOrientation changes, so a handler
    // calling GetCurrentOrientation still gets the previous value.
    if (value != lastOrientation) onOrientationChanged.Raise(value);
    lastOrientation = value;
}

}  // namespace vg
