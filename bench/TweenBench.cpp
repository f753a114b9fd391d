// 1,000 running tweens advanced in one frame by the tween manager: a mix of modes and property
// tweens on UI rectangles (position, scale, colour, alpha). Goal: well under 0.2 ms per frame.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/scene/RectTransform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiTestKit.h"
#include "ui/PropertyTweens.h"
#include "ui/TweenManager.h"

namespace {

// The setup outside the loop is untimed: it builds the scene and leaves the tweens playing, and
// the loop then measures the manager alone.
void ThousandTweens(benchmark::State& state) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world);
    engine::SceneObject& canvas = kit.CreateCanvas("Canvas");
    const vg::TweenMode modes[] = {vg::TweenMode::Loop, vg::TweenMode::PingPong};
    // 250 elements with four tweens each give the 1,000 that the check below expects.
    // Even-numbered elements loop and odd ones ping-pong.
    for (int i = 0; i < 250; ++i) {
        engine::SceneObject& e = kit.CreateElement("E" + std::to_string(i), canvas, {0, 0}, {40, 40});
        e.AddComponent<engine::ui::Image>();
        e.AddComponent<engine::ui::CanvasGroup>();
        // The element is inactive while its tweens are added and set up, so enabling it below
        // starts them with their final targets, duration and curve.
        e.SetActive(false);
        auto& p = e.AddComponent<vg::TweenPosition>();
        p.to = {float(i), 300, 0};
        auto& s = e.AddComponent<vg::TweenScale>();
        s.to = {1.2f, 1.2f, 1};
        auto& c = e.AddComponent<vg::TweenColor>();
        c.to = {1, 0, 0, 1};
        auto& a = e.AddComponent<vg::TweenGroupAlpha>();
        a.from = 0.2f;
        for (vg::BaseTween* t : std::initializer_list<vg::BaseTween*>{&p, &s, &c, &a}) {
            t->mode = modes[i % 2];
            // Durations run from 0.5 s to 0.749 s, which keeps the elements from all reaching
            // their ends in the same frame.
            t->duration = 0.5f + 0.001f * i;
            t->curve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
        }
        e.SetActive(true);  // plays on enable
    }
    vg::TweenManager* manager = vg::TweenManager::Instance();
    // With another count the timing would mean nothing; after this call the loop below runs no
    // iterations.
    if (manager->CountPlaying(vg::BaseTween::UpdateType::EveryFrame) != 1000) state.SkipWithError("not 1,000 playing");
    for (auto _ : state) manager->DoUpdate(vg::BaseTween::UpdateType::EveryFrame, 1.0f / 60, 1.0f / 60);
    state.counters["tweens"] = 1000;
}
BENCHMARK(ThousandTweens)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
