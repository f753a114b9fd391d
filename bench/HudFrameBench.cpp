// A frame of the HUD during a run, headless with the null renderer (layout and text, no paint of a
// real frame: the player's own frame is PlayerBench's): the game screen with its five
// power-up displays draining, the pickup banner and the location label rewritten every frame, and
// the overlay above it with the run distance changing and a feedback text now and then.
// Goal: at most 0.3 ms of CPU per frame. Counter: the allocations a frame makes (the loop's own
// texts included).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "core/Global.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "data/GameData.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/GameScreen.h"
#include "screens/run/HUDManager.h"

#include "AllocationCounter.h"

namespace {

using bench::allocations;

void HudFrame(benchmark::State& state) {
    engine::testing::World world;
    world.Create("Global").AddComponent<vg::Global>();
    world.Instantiate("res:Gruvel/Screens/HUD");
    world.Step();
    vg::HUDManager::GoToScreen(vg::HUDManager::Game);
    world.Step();
    vg::GameScreen* screen = vg::GameScreen::instance.Get();
    if (!screen) {
        state.SkipWithError("no game screen in the HUD");
        return;
    }
    screen->EnableRoot();
    for (auto& d : screen->abilities) d.SetEnabled(true);
    engine::ui::Text* location = screen->locationLabel.Get();
    if (location) location->Owner().SetActive(true);
    world.Step(2);
    long frame = 0;
    const long before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        ++frame;
        for (size_t i = 0; i < screen->abilities.size(); ++i)
            screen->abilities[i].SetFill(static_cast<float>((frame + static_cast<long>(i) * 37) % 600) / 600.0f);
        vg::GameScreen::DisplayPickupText("Shield " + std::to_string(frame % 100));
        if (location) location->SetText(std::to_string(frame % 10000) + " m");
        vg::GameData::travelledDistance = static_cast<float>(frame % 100000) * 0.4f;
        if (frame % 180 == 0) vg::CommonScreen::DisplayFeedbackText("Boosting!");
        world.Step();
        benchmark::DoNotOptimize(engine::ui::CanvasUpdate::DrawLists().data());
    }
    // The texts the loop writes allocate too (a few strings a frame).
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations.load(std::memory_order_relaxed) - before) / static_cast<double>(state.iterations());
}
BENCHMARK(HudFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
