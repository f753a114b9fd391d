// A run's frame headless with hazards about: eight traffic cars driving beside the road and twenty
// breakable props ahead of the vehicle (the autopilot driving, the road building; null renderer).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "data/GameData.h"
#include "engine/physics/Rigidbody.h"
#include "engine/random/Random.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "run/Autopilot.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "world/GenerationRules.h"
#include "world/WorldBuilder.h"
#include "world/WorldHooks.h"
#include "world/hazards/Traffic.h"

#include "BenchRun.h"

namespace {

// A started run gets traffic and props placed relative to the vehicle, is advanced sixty frames,
// and is then timed one frame at a time. The base constructor has to finish first, because
// placement reads the vehicle's position. When the vehicle is gone or has crashed, the benchmark
// replaces the whole game with one from the next seed, outside the timing.
struct Game : bench::BenchRun {
    int activeCars = 0;
    explicit Game(int seed) : BenchRun(seed) {
        Populate();
        world->Step(60);
    }
    // Eight cars on the verges driving along with the vehicle, twenty props ahead in the verges.
    void Populate() {
        vg::Vehicle* car = Car();
        // With no vehicle there is nothing to place around, so the scene stays without hazards and
        // the cars counter reads 0.
        if (!car || !car->xForm) return;
        glm::vec3 p = car->xForm->Position();
        const char* cars[] = {"Car", "Van", "Truck", "Tractor"};
        for (int i = 0; i < 8; ++i) {
            auto source = engine::Resources::Load<engine::Template>(std::string("Gruvel/Traffic/") + cars[i % 4]);
            if (!source) continue;
            auto& holder = world->Create("TrafficCar");
            // The holder stays inactive until the copy's speed and end point are set, so the car
            // does not start with its template's values.
            holder.SetActive(false);
            // Even cars go left and odd ones right; the first four stand 10 m out and the rest 14
            // m. Car 5 is thus at x + 14, z + 50.
            float x = (i % 2 ? 1.0f : -1.0f) * (10.0f + 4.0f * static_cast<float>(i / 4));
            holder.GetTransform().SetPosition({p.x + x, p.y + 0.5f, p.z + 10.0f * static_cast<float>(i)});
            engine::SceneObject* copy = engine::Instantiate(*source, &holder);
            auto* traffic = copy ? copy->GetComponent<vg::VehicleTraffic>() : nullptr;
            if (!traffic) continue;
            traffic->startVelocity = 20;
            // A distant end point, so that the cars do not arrive during the benchmark.
            traffic->endPoint = {1e6f, 0, 0};
            holder.SetActive(true);
            copy->SetActive(true);
            ++activeCars;
        }
        for (int i = 0; i < 20; ++i) {
            const char* prop = i % 2 ? "Gruvel/Props/Crate_Stack" : "Gruvel/Props/Fence_Wood";
            engine::SceneObject* copy = engine::Instantiate(prop);
            if (!copy) continue;
            // The side changes every two props while the kind alternates, so both sides get fences
            // and crates.
            float x = (i % 4 < 2 ? -1.0f : 1.0f) * 6.5f;
            copy->GetTransform().SetPosition({p.x + x, p.y, p.z + 20.0f + 9.0f * static_cast<float>(i)});
        }
    }
};

void HazardRunFrame(benchmark::State& state) {
    int seed = 4;
    auto game = std::make_unique<Game>(seed);
    for (auto _ : state) {
        game->world->Step();
        if (!game->Car() || game->Car()->crashed) {
            state.PauseTiming();
            // The old game must be destroyed before the new one is built. Its destructor clears
            // process-wide state such as the current game data and the clock override, and a plain
            // assignment would run it after the new constructor had set them.
            game.reset();
            game = std::make_unique<Game>(++seed);
            state.ResumeTiming();
        }
    }
    // Counts the cars that were really activated, so missing templates show up as fewer than
    // eight.
    state.counters["cars"] = game->activeCars;
}
BENCHMARK(HazardRunFrame)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
