// The run's sound cost per frame: 16 pooled one-shots always busy plus 16 looping sources (32
// active voices) mixed by OpenAL into memory, with the pool's bookkeeping and a new one-shot
// every frame, one 60 Hz frame per iteration.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "run/AudioManager.h"
#include "run/AudioSourcePool.h"

namespace {

// Builds one scene of sound sources on a chosen output device and times engine frames that each
// start one more one-shot. The clips are sine tones made in memory, so no sound files are read.
// Loops and the first one-shots are started and one frame is stepped before timing begins, which
// keeps the set-up out of the figures.
std::shared_ptr<engine::AudioClip> Tone(float hz, float seconds) {
    std::vector<int16_t> s(static_cast<size_t>(44100 * seconds));
    // A peak of 8000 is about a quarter of the 16-bit range, so the cast cannot overflow; a 2
    // second tone holds 88200 samples.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * hz * static_cast<double>(i) / 44100));
    return engine::AudioClip::FromSamples("Tone", 1, 44100, std::move(s));
}

void PoolFrame(benchmark::State& state, engine::audio::DeviceChoice device) {
    engine::testing::World world;
    engine::audio::Install({.device = device});
    auto* sys = engine::audio::AudioSystem::Instance();
    // Without this check, a loopback request that ended up on the null device would report its
    // figures under the OpenAL name.
    if (device == engine::audio::DeviceChoice::Loopback && sys->DeviceName() == "null") {
        state.SkipWithError("OpenAL loopback rendering is not available");
        return;
    }
    engine::SceneObject& audio = world.Create("Audio");
    auto& pool = audio.AddComponent<vg::AudioSourcePool>();
    auto& hub = audio.AddComponent<vg::AudioManager>();
    vg::AudioManager::SoundEffect hit;
    hit.type = vg::AudioManager::SoundType::TreeHit;
    hit.clips = {Tone(300, 2), Tone(420, 2), Tone(510, 2)};
    hub.soundEffects = {hit};
    hub.BuildTable();
    for (int i = 0; i < 16; ++i) {
        auto& s = world.Create("Loop").AddComponent<engine::AudioSource>();
        s.clip = Tone(110.0f + 20.0f * static_cast<float>(i), 1);
        s.loop = true;
        s.spatialBlend = 1;
        // Two rows of eight: x runs from -4 to 3 and the integer division makes z 0 or 1, so
        // source 11 sits at x -1, z 1.
        s.GetTransform().SetPosition({static_cast<float>(i % 8) - 4, 0, static_cast<float>(i / 8)});
        s.Play();
    }
    engine::SceneObject& host = world.Create("Host");
    for (int i = 0; i < 16; ++i)
        vg::AudioManager::PlaySoundEffect(vg::AudioManager::SoundType::TreeHit, true, i % 2 == 0, &host.GetTransform());
    world.Step();
    for (auto _ : state) {
        vg::AudioManager::PlaySoundEffect(vg::AudioManager::SoundType::TreeHit, true, true, &host.GetTransform());
        world.Step();
    }
    // Both counts are read once after the last frame, so they show the end state and not an
    // average.
    state.counters["voices"] = sys->PlayingVoices();
    state.counters["pool"] = static_cast<double>(pool.sources.size());
    state.SetLabel(sys->DeviceName());
}

}  // namespace

BENCHMARK_CAPTURE(PoolFrame, openal_loopback, engine::audio::DeviceChoice::Loopback)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PoolFrame, null_device, engine::audio::DeviceChoice::Null)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
