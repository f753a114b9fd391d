// Mixing cost: 32 looping sources rendered by OpenAL into memory, one 60 Hz frame per iteration.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"

namespace {

// One body times both devices: it installs the chosen one, starts the requested number of looping
// tones, then repeatedly ends the audio frame and advances the backend by a sixtieth of a second.
// Comparing the two registrations separates the mixing from the cost of managing the voices. The
// world is stepped before the loop and not within it, so object updates stay out of the figure.
std::shared_ptr<engine::AudioClip> Tone(float hz) {
    std::vector<int16_t> s(44100);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * hz * static_cast<double>(i) / 44100));
    return engine::AudioClip::FromSamples("Tone", 1, 44100, std::move(s));
}

void MixSources(benchmark::State& state, engine::audio::DeviceChoice device) {
    engine::testing::World world;
    engine::audio::Install({.device = device});
    auto* sys = engine::audio::AudioSystem::Instance();
    // Without this check, a run that ended up on the null device would be reported as loopback
    // mixing.
    if (device == engine::audio::DeviceChoice::Loopback && sys->DeviceName() == "null") {
        state.SkipWithError("OpenAL loopback rendering is not available");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto& s = world.Create("Source").AddComponent<engine::AudioSource>();
        // Source i plays 110 + 20 * i Hz, so 32 sources reach 730 Hz. Whole frequencies complete
        // whole cycles in the one-second clip, so the loop joins smoothly.
        s.clip = Tone(110.0f + 20.0f * static_cast<float>(i));
        s.loop = true;
        s.spatialBlend = 1;
        s.GetTransform().SetPosition({static_cast<float>(i % 8) - 4, 0, static_cast<float>(i / 8)});
        s.Play();
    }
    world.Step();
    for (auto _ : state) {
        sys->EndFrame();
        sys->Backend().Advance(1.0 / 60.0);
    }
    state.counters["voices"] = sys->PlayingVoices();
    state.SetLabel(sys->DeviceName());
}

}  // namespace

BENCHMARK_CAPTURE(MixSources, openal_loopback, engine::audio::DeviceChoice::Loopback)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MixSources, null_device, engine::audio::DeviceChoice::Null)->Arg(32)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
