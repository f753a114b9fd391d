// Layout and batching cost of a screen with 300 elements, 40 of whose texts change every frame
// (timers, distance labels). Goal: under 1 ms per frame.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/input/Screen.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"

namespace {

using namespace engine::ui;

void ScreenFrame(benchmark::State& state) {
    engine::testing::World world;
    UiTestKit kit(world);
    engine::SceneObject& canvas = kit.CreateCanvas("Canvas");
    engine::SceneObject& list = kit.CreateElement("List", canvas, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    auto& v = list.AddComponent<VerticalLayoutGroup>();
    v.childForceExpandHeight = false;
    v.spacing = 2;
    std::vector<Text*> changing;
    int elements = 0;
    // 60 rows of 5 cells make the 300 elements; the list and the rows themselves are not in that
    // count.
    for (int row = 0; row < 60; ++row) {
        engine::SceneObject& r = kit.CreateElement("Row" + std::to_string(row), list, {0, 0}, {0, 10});
        auto& h = r.AddComponent<HorizontalLayoutGroup>();
        h.spacing = 4;
        h.childControlHeight = true;
        for (int i = 0; i < 5; ++i, ++elements) {
            // Cells 0, 2 and 4 are icons, 1 and 3 are labels: 180 icons and 120 labels in all.
            if (i % 2 == 0) {
                engine::SceneObject& e = kit.CreateElement("Icon", r, {0, 0}, {10, 10});
                e.AddComponent<Image>();
                e.AddComponent<LayoutElement>().preferredWidth = 10;
            } else {
                Text& t = kit.CreateText("Label", r, "Label " + std::to_string(row * 5 + i), {80, 10}, 9);
                // At two labels a row, the changing 40 are those of rows 0 to 19; the other 80
                // keep their text.
                if (changing.size() < 40) changing.push_back(&t);
            }
        }
    }
    // Stepped before the timed loop, so the first frames after building the screen are not
    // measured.
    world.Step(2);
    long frame = 0;
    for (auto _ : state) {
        ++frame;
        // Label 2 shows "33 m" in frame 1 and "40 m" in frame 2: the number moves by 7 a frame, so
        // no label repeats its previous text.
        for (size_t i = 0; i < changing.size(); ++i)
            changing[i]->SetText(std::to_string((frame * 7 + static_cast<long>(i) * 13) % 10000) + " m");
        world.Step();
        // Keeps the compiler from dropping the read of the draw lists.
        benchmark::DoNotOptimize(CanvasUpdate::DrawLists().data());
    }
    state.counters["elements"] = elements;
    state.counters["changing texts"] = static_cast<double>(changing.size());
}
BENCHMARK(ScreenFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
