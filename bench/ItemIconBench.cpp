// Item icon costs on this machine's GL (Mesa llvmpipe offscreen): one icon rendered and read back
// cold, the whole catalogue's icons cold (rendered and written) and warm (from the memory cache and
// from the disk cache after a low-memory notice), and one live-preview frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "data/CostumeItemInfo.h"
#include "data/VehicleInfo.h"
#include "engine/app/Engine.h"
#include "engine/device/Device.h"
#include "engine/io/Files.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Image.h"
#include "screens/items/ItemPreview.h"
#include "screens/items/ItemPreviewSystem.h"

using vg::ItemPreviewSystem;

namespace {

// The rig owns a world, an offscreen renderer and the preview system, and the benchmarks differ in
// what they clear before asking it for sprites. Clearing memory and disk gives the cold figures,
// clearing memory alone gives the disk figure, and clearing nothing gives the memory figure. The
// live preview bypasses the sprites and steps a component instead. Each benchmark checks the rig's
// flag first and skips itself when the renderer could not be installed.
struct Rig {
    std::unique_ptr<engine::testing::World> world = std::make_unique<engine::testing::World>();
    ItemPreviewSystem* system = nullptr;
    bool ok = false;
    Rig() {
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Offscreen;
        o.width = 64;
        o.height = 64;
        // With the fallback off, a machine without GL makes Install return null, and the
        // benchmarks skip rather than time a null renderer.
        o.fallBackToNull = false;
        std::string error;
        ok = engine::render::Install(o, &error) != nullptr;
        system = world->Instantiate("Gruvel/Previews/ItemPreviewRig").GetComponent<ItemPreviewSystem>();
        world->Step();
    }
    // Both cache levels have to go: with the disk directory left in place, the next request could
    // be answered from a file instead of being rendered.
    void ForgetEverything() {
        engine::Engine::NotifyLowMemory();
        engine::Files::DeleteDirectory(system->DiskCache()->GetPath(), true);
    }
    // Requests each vehicle and then each costume at the given size. The count runs on across both
    // loops, so 10 vehicles and 15 costumes would return 25.
    int Catalogue(int size) {
        int n = 0;
        auto vehicles = vg::VehicleInfoSet::Instance();
        auto costumes = vg::CostumeInfoSet::Instance();
        for (int i = 0; i < vehicles->Count(); ++i, ++n) system->CreateItemSprite(ItemPreviewSystem::ItemType::Vehicle, i, size);
        for (int i = 0; i < costumes->Count(); ++i, ++n)
            system->CreateItemSprite(ItemPreviewSystem::CostumeType(costumes->data[size_t(i)].driver), i, size);
        return n;
    }
};

void OneIconCold(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) return state.SkipWithError("no offscreen GL");
    int size = int(state.range(0));
    for (auto _ : state) {
        // Clearing the caches happens with the timer paused, so deleting files does not count
        // towards the icon's cost.
        state.PauseTiming();
        rig.ForgetEverything();
        state.ResumeTiming();
        benchmark::DoNotOptimize(rig.system->CreateItemSprite(ItemPreviewSystem::ItemType::Vehicle, 0, size));
    }
}
BENCHMARK(OneIconCold)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

void CatalogueCold(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) return state.SkipWithError("no offscreen GL");
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.ForgetEverything();
        state.ResumeTiming();
        n = rig.Catalogue(256);
    }
    // The count from the last pass, for working out the cost per icon from the catalogue's time.
    state.counters["icons"] = n;
}
BENCHMARK(CatalogueCold)->Unit(benchmark::kMillisecond);

void CatalogueWarmMemory(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) return state.SkipWithError("no offscreen GL");
    // This untimed pass fills the caches, so that the timed passes measure lookups.
    rig.Catalogue(256);
    for (auto _ : state) benchmark::DoNotOptimize(rig.Catalogue(256));
}
BENCHMARK(CatalogueWarmMemory)->Unit(benchmark::kMicrosecond);

void CatalogueWarmDisk(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) return state.SkipWithError("no offscreen GL");
    rig.Catalogue(256);
    for (auto _ : state) {
        state.PauseTiming();
        // Drops the icons held in memory but leaves the disk directory from the first pass, so the
        // timed pass has to read the files back.
        engine::Engine::NotifyLowMemory();
        state.ResumeTiming();
        rig.Catalogue(256);
    }
}
BENCHMARK(CatalogueWarmDisk)->Unit(benchmark::kMillisecond);

void LivePreviewFrame(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) return state.SkipWithError("no offscreen GL");
    auto& holder = *engine::SceneObject::Create("Preview", nullptr, true);
    auto& preview = holder.AddComponent<vg::ItemPreview>();
    preview.image = &holder.AddComponent<engine::ui::RawImage>();
    // The cast guards against a holder with a plain transform. The size is set before UpdateFrame
    // and Show, so both run with the final rectangle.
    if (auto* rect = dynamic_cast<engine::RectTransform*>(&holder.GetTransform())) rect->SetSizeDelta({420, 330});
    preview.UpdateFrame();
    preview.Show(ItemPreviewSystem::ItemType::Vehicle, 0, {0, 3, -12});
    // Steps the preview directly by a fixed sixtieth of a second; the world's other work is not in
    // the figure.
    for (auto _ : state) preview.Step(1.0f / 60);
}
BENCHMARK(LivePreviewFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
