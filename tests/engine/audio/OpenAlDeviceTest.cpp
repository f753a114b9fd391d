/*
 * Runs audio sources against OpenAL itself, either rendering into memory or opening a device on
 * its null driver. The loopback tests advance the world, which also drives the rendering, and then
 * read the output peak or the clip time. OpenAL may be unavailable on a machine, in which case the
 * system falls back to the null device and these tests skip. The device tests look at what opening
 * leaves in the log and on standard error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"

using namespace engine;

namespace {
std::shared_ptr<AudioClip> Tone(float seconds) {
    std::vector<int16_t> s(static_cast<size_t>(seconds * 44100));
    // 0.0627 radians per sample at 44100 Hz is a tone of about 440 Hz, with a peak just under half
    // scale.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(16000 * std::sin(0.0627 * static_cast<double>(i)));
    return AudioClip::FromSamples("Tone", 1, 44100, std::move(s));
}
}  // namespace

// OpenAL rendering into memory: what the listener volume does to the real mix.
TEST(OpenAlLoopback, ListenerVolumeZeroSilencesTheMix) {
    engine::testing::World world;
    audio::Install({.device = audio::DeviceChoice::Null});  // as a world that installs audio would
    // This request must replace the null device installed above. The name would otherwise stay
    // "null", which the check below takes as OpenAL being unavailable.
    audio::Install({.device = audio::DeviceChoice::Loopback});
    auto* sys = audio::AudioSystem::Instance();
    ASSERT_TRUE(sys);
    if (sys->DeviceName() == "null") GTEST_SKIP() << "OpenAL loopback rendering is not available here";
    EXPECT_NE(sys->DeviceName().find("OpenAL"), std::string::npos);

    std::vector<AudioSource*> sources;
    for (int i = 0; i < 3; ++i) {
        auto& s = world.Create("Speaker").AddComponent<AudioSource>();
        s.clip = Tone(3.0f);
        s.volume = 0.5f;
        s.Play();
        sources.push_back(&s);
    }
    world.RunFor(0.2);
    // One tone alone reaches 16000 / 32768 * 0.5, about 0.24, before OpenAL mixes it, so 0.1
    // leaves room.
    EXPECT_GT(sys->Backend().LastOutputPeak(), 0.1f);
    EXPECT_NEAR(sources[0]->Time(), 0.2f, 0.05f) << "OpenAL time follows the rendered time";

    AudioListener::volume = 0;
    // Rendering has to go on for a while after the change, so that the last peak comes from output
    // made at the new volume.
    world.RunFor(0.1);
    EXPECT_LT(sys->Backend().LastOutputPeak(), 1e-3f) << "no more than dither";
    for (auto* s : sources) EXPECT_TRUE(s->IsPlaying());

    AudioListener::volume = 1;
    world.RunFor(0.1);
    EXPECT_GT(sys->Backend().LastOutputPeak(), 0.1f);
}

TEST(OpenAlLoopback, ClipsEndLoopAndStream) {
    engine::testing::World world;
    audio::Install({.device = audio::DeviceChoice::Loopback});
    auto* sys = audio::AudioSystem::Instance();
    if (sys->DeviceName() == "null") GTEST_SKIP() << "OpenAL loopback rendering is not available here";

    auto& shot = world.Create("Shot").AddComponent<AudioSource>();
    shot.clip = Tone(0.25f);
    // At double pitch the 0.25 s clip is over after 0.125 s, well inside the first 0.2 s run.
    shot.pitch = 2;
    shot.Play();
    auto& hum = world.Create("Hum").AddComponent<AudioSource>();
    hum.clip = Tone(0.3f);
    hum.loop = true;
    hum.Play();
    // A long clip streamed from its compressed bytes, looping.
    auto file = Resources::Find("Audio/Ambience/Wind", {".ogg"});
    // Checked before file is dereferenced to open the stream.
    ASSERT_TRUE(file);
    std::ifstream in(file->file, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    auto& wind = world.Create("Wind").AddComponent<AudioSource>();
    // Streaming is requested explicitly, so the choice does not depend on the clip's length. On
    // failure the clip is null and error holds the reason.
    wind.clip = AudioClip::FromOgg("Wind", bytes, error, AudioClip::StreamChoice::Stream);
    ASSERT_TRUE(wind.clip) << error;
    wind.loop = true;
    wind.Play();

    world.RunFor(0.2);
    EXPECT_FALSE(shot.IsPlaying()) << "0.25 s at double speed";
    world.RunFor(7.0);
    EXPECT_TRUE(hum.IsPlaying());
    // 7.2 s is 24 whole passes of 0.3 s, so the time sits right at a wrap and may read near either
    // end; only the upper bound can be checked.
    EXPECT_LT(hum.Time(), 0.3f);
    EXPECT_TRUE(wind.IsPlaying()) << "the stream loops past its 6 s";
    // For a 6 s clip the remainder is 1.2 s, which shows that time wraps with the stream instead
    // of counting on.
    EXPECT_NEAR(wind.Time(), std::fmod(7.2f, wind.clip->Length()), 0.3f);
    wind.loop = false;
    hum.Stop();
    EXPECT_FALSE(hum.IsPlaying());
}

// The system's own output with OpenAL's null driver: a real device that plays into nothing.
TEST(OpenAlDevice, OpensWithTheNullDriverOrFallsBackWithOneLine) {
    // OpenAL Soft takes its driver list from this variable when it starts up, so it must be set
    // before Install. It stays set for the rest of the process.
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::vector<std::string> lines;
    // The sink writes into a local vector, so it is removed right after Install; that also limits
    // the count to lines logged during the installation. The view is copied because its text need
    // not outlive the call.
    SetLogSink([&](LogLevel, std::string_view line) { lines.emplace_back(line); });
    engine::testing::World world;
    audio::Install();
    SetLogSink({});
    auto* sys = audio::AudioSystem::Instance();
    ASSERT_TRUE(sys);
    // Falling back is an accepted outcome, but it must be reported in exactly one line that names
    // the null device.
    if (sys->DeviceName() == "null") {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("null device"), std::string::npos) << lines[0];
        GTEST_SKIP() << "OpenAL did not open here: " << lines[0];
    }
    EXPECT_TRUE(lines.empty());
    auto& s = world.Create("Speaker").AddComponent<AudioSource>();
    s.clip = Tone(5.0f);
    s.Play();
    world.Step(3);
    EXPECT_TRUE(s.IsPlaying());
    s.Stop();
    EXPECT_FALSE(s.IsPlaying());
}

// Opening the sound device on a machine without one leaves one line of ours, not ALSA's own.
TEST(OpenAlDevice, NoAlsaLinesOnStandardError) {
    engine::testing::World world;
    std::string captured = engine::testing::MakeTempDir("vg-alsa") + "/stderr.txt";
    // Flushed first so that earlier buffered output does not end up in the capture file.
    std::fflush(stderr);
    int saved = dup(2);
    int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    // ALSA's C library prints to standard error itself and bypasses the log sink, so the
    // redirection is made on file descriptor 2.
    dup2(file, 2);
    audio::Install({.device = audio::DeviceChoice::Auto});
    // Text still buffered must reach the capture file before descriptor 2 points back to the real
    // output.
    std::fflush(stderr);
    // Restored before the checks, so that their failure messages are visible.
    dup2(saved, 2);
    close(saved);
    close(file);
    std::ifstream in(captured);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only ALSA's own prefix is refused; a log line from the engine may appear in the text.
    EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
    ASSERT_TRUE(audio::AudioSystem::Instance());
}
