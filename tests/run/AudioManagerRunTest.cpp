// A headless run heard through OpenAL's loopback device: the mix is recorded to a WAV file in the
// build folder and measured (never listened to) before, at and after a scripted crash.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "RunFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "run/AudioManager.h"

namespace {

// Writes a 44-byte header and then the raw samples. Samples must be interleaved stereo, because
// the channel count is fixed at two, and the integers go out in the machine's own byte order,
// which matches WAV on little-endian hosts.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<uint32_t>(samples.size() * 2);
    // The RIFF size leaves out its own first 8 bytes, so it is the other 36 header bytes plus the
    // data. The comma operator runs the writes left to right.
    out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(2);
    u32(static_cast<uint32_t>(rate)), u32(static_cast<uint32_t>(rate * 4)), u16(4), u16(16);
    out.write("data", 4), u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// Root mean square level (0..1) of the stereo frames in [from, to) seconds.
float Rms(const std::vector<int16_t>& s, int rate, double from, double to) {
    // Doubling the frame number gives the index of its left sample: 1.0 s at a rate of 44100
    // starts at 88200. Only the end is clamped, so a window that starts past the recording falls
    // into the zero return below.
    const size_t a = static_cast<size_t>(from * rate) * 2, b = std::min(s.size(), static_cast<size_t>(to * rate) * 2);
    if (b <= a) return 0;
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += static_cast<double>(s[i]) * s[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(b - a)) / 32768.0);
}

}  // namespace

TEST(AudioManagerRun, TheMixHasTheEngineTheCrashAndTheOutro) {
    runtest::RunWorld run(3, 0);
    engine::audio::Install({.device = engine::audio::DeviceChoice::Loopback});
    auto* sys = engine::audio::AudioSystem::Instance();
    ASSERT_NE(sys, nullptr);
    if (sys->DeviceName() == "null") GTEST_SKIP() << "OpenAL loopback rendering is not available here";
    std::vector<int16_t> mix;
    // Recording starts just before the clock origin is read, so a value of at() serves as a
    // position in the mix.
    sys->Backend().SetCapture(&mix);
    const int rate = sys->Backend().CaptureRate();
    const double begin = engine::Time::unscaledTime;
    auto at = [&] { return engine::Time::unscaledTime - begin; };

    ASSERT_TRUE(run.Launch());
    ASSERT_NE(vg::AudioManager::instance.Get(), nullptr) << "the game scene has its sound hub";
    run.world->RunFor(3.0);
    ASSERT_FALSE(run.Car().crashed);
    const double driving = at();
    const double crash = at();
    run.Car().Crash(run.Body().Position(), run.Body().Rotation(), true, false);
    vg::AudioManager& hub = *vg::AudioManager::instance.Get();
    engine::AudioSource& music = *hub.musicSource.Get();
    // The outro waits a second of game time, which the crash's slow motion stretches.
    run.RunWhile(0.9, [] { return true; });
    // The flag is set when the outro is requested, so it is already true while the source is still
    // silent.
    EXPECT_TRUE(hub.outroPlayed);
    EXPECT_FALSE(music.IsPlaying()) << "the music stopped at the crash and the outro waits";
    run.RunWhile(0.2, [] { return true; });
    EXPECT_TRUE(music.IsPlaying()) << "the outro plays a second after the crash";
    EXPECT_EQ(music.clip, hub.outroClip);
    const double outro = at();
    run.world->RunFor(2.0);
    // The backend writes through a pointer to the local vector, so it is detached before the
    // samples are read.
    sys->Backend().SetCapture(nullptr);

    const std::string file = std::string(VG_BINARY_DIR) + "/run_mix.wav";
    WriteWav(file, mix, rate);
    const float engineLevel = Rms(mix, rate, 1.0, driving);
    // Ends at 0.6 s, well before the outro starts, so only the crash is measured.
    const float crashLevel = Rms(mix, rate, crash, crash + 0.6);
    const float outroLevel = Rms(mix, rate, outro + 0.2, outro + 2.0);
    std::printf("mix %s: engine %.4f crash %.4f outro %.4f\n", file.c_str(), engineLevel, crashLevel, outroLevel);
    EXPECT_GT(engineLevel, 0.005f) << "the engine note is heard while driving";
    EXPECT_GT(crashLevel, engineLevel) << "the crash is louder than the drive";
    EXPECT_GT(outroLevel, 0.005f) << "the outro is heard after the crash";
}
