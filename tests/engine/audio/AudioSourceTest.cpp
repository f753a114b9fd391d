/*
 * Drives audio sources through a simulated world on the null audio device, so voices, clip time
 * and gain can be checked without sound hardware. A test adds a source, starts it, steps the world
 * and reads the result back from the source or from the audio system. The fixture builds its world
 * first and installs audio into it second, while one test leaves the installation out on purpose.
 * Listener volume and mixer groups are static settings rather than members of a source, so a
 * change to them reaches sources that are already playing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/SoundTest.h"
#include "engine/resources/Template.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"

using namespace engine;

namespace {

// A 440 Hz tone of the given length, mono 44.1 kHz, at half scale.
std::shared_ptr<AudioClip> Tone(float seconds, float amplitude = 0.5f) {
    const int rate = 44100;
    std::vector<int16_t> s(static_cast<size_t>(seconds * rate));
    // At amplitude 0.5 the peak is about 16383; an amplitude above 1 would leave the int16_t
    // range. The index becomes a double so the phase stays exact over long clips.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(amplitude * 32767 * std::sin(2 * 3.14159265 * 440 * static_cast<double>(i) / rate));
    return AudioClip::FromSamples("Tone", 1, rate, std::move(s));
}

// GoogleTest constructs a new fixture for each test. The world is a member, so it already exists
// when the constructor body installs the audio system.
struct NullAudio : ::testing::Test {
    engine::testing::World world;
    NullAudio() { audio::Install({.device = audio::DeviceChoice::Null}); }
    // Dereferences the instance without a check, so it may be called only after the constructor's
    // Install.
    audio::AudioSystem& System() { return *audio::AudioSystem::Instance(); }
    // The returned reference points into an object of the world, so it must not be used once that
    // object is destroyed. A null clip is allowed, for a source that only plays one-shots.
    AudioSource& Source(std::shared_ptr<AudioClip> clip, std::string name = "Speaker") {
        auto& s = world.Create(std::move(name)).AddComponent<AudioSource>();
        s.clip = std::move(clip);
        return s;
    }
};

}  // namespace

TEST_F(NullAudio, InstallsTheNullDeviceWithAtLeast32Voices) {
    EXPECT_EQ(System().DeviceName(), "null");
    EXPECT_GE(System().Backend().VoiceCount(), 32);
    audio::Install({.device = audio::DeviceChoice::Null});  // a second call adds nothing
    // The static accessor and the engine's own lookup must agree on one object, also after the
    // repeated Install.
    EXPECT_EQ(&System(), Engine::GetSystem<audio::AudioSystem>());
}

// A clip lasts length / pitch in world time: 1.0 s at pitch 2 ends after 0.5 s, and 0.5 s at pitch
// 0.5 ends after 1.0 s.
TEST_F(NullAudio, PlaybackEndsAfterTheClipLengthOverPitch) {
    struct Case {
        float length, pitch;
    } cases[] = {{1.0f, 1.0f}, {1.0f, 2.0f}, {0.5f, 0.5f}, {0.3f, 1.5f}};
    for (auto [length, pitch] : cases) {
        AudioSource& s = Source(Tone(length));
        s.pitch = pitch;
        s.Play();
        // The world clock runs on from case to case, so times are measured from here and not from
        // zero.
        const double start = Time::unscaledTime;
        const double expected = length / pitch;
        // World time moves in steps, so the end is bracketed by 0.05 s on both sides instead of
        // being tested at the exact moment.
        world.RunUntil(start + expected - 0.05);
        EXPECT_TRUE(s.IsPlaying()) << length << " s at pitch " << pitch;
        // Clip time runs at pitch times world time: at pitch 2, 0.45 s after the start reads about
        // 0.9 s. The tolerance grows with pitch because one step then covers more of the clip.
        EXPECT_NEAR(s.Time(), (Time::unscaledTime - start) * pitch, 0.02 * pitch) << length << " s at pitch " << pitch;
        world.RunUntil(start + expected + 0.05);
        EXPECT_FALSE(s.IsPlaying()) << length << " s at pitch " << pitch;
        // Sources of earlier cases stay in the world, so a voice that was not released would show
        // up here.
        EXPECT_EQ(System().PlayingVoices(), 0);
    }
}

TEST_F(NullAudio, OneShotsPlayOverTheMainClipAndEnd) {
    AudioSource& s = Source(Tone(2.0f));
    s.Play();
    s.PlayOneShot(Tone(0.2f));
    s.PlayOneShot(Tone(0.4f), 0.5f);
    world.Step();
    // The main clip and the two one-shots hold a voice each.
    EXPECT_EQ(System().PlayingVoices(), 3);
    // 0.5 s outlasts the 0.2 s and 0.4 s one-shots but not the 2 s main clip.
    world.RunFor(0.5);
    EXPECT_EQ(System().PlayingVoices(), 1);
    s.Stop();
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_EQ(System().PlayingVoices(), 0);

    // With no main clip set, only the one-shot can make IsPlaying true.
    AudioSource& only = Source(nullptr, "OneShotOnly");
    only.PlayOneShot(Tone(0.2f));
    EXPECT_TRUE(only.IsPlaying());
    world.RunFor(0.3);
    EXPECT_FALSE(only.IsPlaying());
}

TEST_F(NullAudio, LoopingKeepsPlayingAndWrapsItsTime) {
    AudioSource& s = Source(Tone(0.5f));
    s.loop = true;
    s.Play();
    world.RunFor(1.3);
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_GE(s.Time(), 0.0f);
    EXPECT_LT(s.Time(), 0.5f);
    // 1.3 s over a 0.5 s clip is two full passes and 0.3 s of the third.
    EXPECT_NEAR(s.Time(), 0.3f, 0.05f);
    s.loop = false;  // the current pass is the last
    // About 0.2 s of this pass is left, so 0.3 s runs past its end.
    world.RunFor(0.3);
    EXPECT_FALSE(s.IsPlaying());
}

TEST_F(NullAudio, PitchZeroHoldsThePositionAndPauseStopsTime) {
    AudioSource& s = Source(Tone(1.0f));
    s.Play();
    world.RunFor(0.2);
    s.pitch = 0;
    // One step passes before the reading, so a last advance at the old pitch cannot disturb the
    // exact comparison below.
    world.Step();
    const float held = s.Time();
    world.RunFor(2.0);
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_FLOAT_EQ(s.Time(), held);

    // Pitch goes back to 1 first, so that it is the pause and not pitch zero that holds the time.
    s.pitch = 1;
    s.Pause();
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_TRUE(s.IsPaused());
    world.RunFor(2.0);
    s.UnPause();
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_NEAR(s.Time(), held, 0.02f);
}

TEST_F(NullAudio, SeekAndStartTime) {
    AudioSource& s = Source(Tone(2.0f));
    // Seeking before Play must set where playback begins, not be reset by it.
    s.SetTime(1.5f);
    EXPECT_FLOAT_EQ(s.Time(), 1.5f);
    s.Play();
    world.RunFor(0.6);
    EXPECT_FALSE(s.IsPlaying());  // started 1.5 s in, so 0.5 s were left

    s.Play();
    // This time the seek happens during playback: 1.0 s plus 0.5 s of running gives 1.5 s, still
    // inside the 2 s clip.
    s.SetTime(1.0f);
    EXPECT_NEAR(s.Time(), 1.0f, 1e-3);
    world.RunFor(0.5);
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_NEAR(s.Time(), 1.5f, 0.05f);
}

TEST_F(NullAudio, SourceStopsWhenItsObjectIsDeactivatedAndPlaysOnEnable) {
    SceneObject& parent = world.Create("Car");
    auto& s = world.Create("Horn", &parent).AddComponent<AudioSource>();
    s.clip = Tone(5.0f);
    s.playOnEnable = true;
    // playOnEnable was set after the component had been added to an active object, so the first
    // start is made by hand.
    s.Play();
    EXPECT_TRUE(s.IsPlaying());
    parent.SetActive(false);  // an ancestor is enough
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_EQ(System().PlayingVoices(), 0);
    parent.SetActive(true);
    EXPECT_TRUE(s.IsPlaying()) << "play on enable";

    s.SetEnabled(false);
    EXPECT_FALSE(s.IsPlaying());
    // With the flag cleared while the source is disabled, enabling it again must not resume the
    // earlier playback.
    s.playOnEnable = false;
    s.SetEnabled(true);
    EXPECT_FALSE(s.IsPlaying());

    s.Play();
    // Destroying the parent takes the horn with it, so from here on only the voice count is read
    // and no longer s.
    SceneObject::Destroy(&parent);
    world.Step(2);
    EXPECT_EQ(System().PlayingVoices(), 0);
}

TEST_F(NullAudio, SwappingTheClipStopsTheOneThatPlays) {
    AudioSource& s = Source(Tone(2.0f));
    s.Play();
    s.clip = Tone(2.0f);
    // No step lies between the assignment and this check, so the swap must count at once, even for
    // a clip of equal length.
    EXPECT_FALSE(s.IsPlaying());
    s.Play();
    EXPECT_TRUE(s.IsPlaying());
}

TEST_F(NullAudio, ListenerVolumeAndMixerGroupsScaleEverySource) {
    AudioMixer::SetVolume("Music", 0.5f);
    AudioMixer::SetParent("Effects", "Sfx");
    AudioMixer::SetVolume("Sfx", 0.5f);
    AudioMixer::SetVolume("Effects", 0.8f);
    // Gain is the source volume times the volumes up the group chain: "Effects" gives 0.5 * 0.8 *
    // 0.5 = 0.2 through its parent "Sfx". A group name that was never set up counts as 1.
    struct Case {
        const char* output;
        float volume;
        float gain;
    } cases[] = {{"", 1.0f, 1.0f}, {"Music", 1.0f, 0.5f}, {"Effects", 0.5f, 0.2f}, {"Unknown", 0.25f, 0.25f}};
    // Kept in the order of cases, because the checks below pick "Music" as index 1 and "Effects"
    // as index 2.
    std::vector<AudioSource*> sources;
    for (auto& c : cases) {
        AudioSource& s = Source(Tone(3.0f), c.output);
        s.output = c.output;
        s.volume = c.volume;
        s.Play();
        sources.push_back(&s);
    }
    world.Step();
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_NEAR(System().OutputGain(sources[i]->MainVoice()), cases[i].gain, 1e-5) << cases[i].output;

    AudioListener::volume = 0;
    world.Step();
    for (auto* s : sources) {
        EXPECT_EQ(System().OutputGain(s->MainVoice()), 0.0f);
        EXPECT_TRUE(s->IsPlaying()) << "muted sources still play (and keep time)";
    }
    AudioListener::volume = 1;
    // Muting the parent must silence "Effects" below it and leave "Music" at its 0.5.
    AudioMixer::SetMuted("Sfx", true);
    world.Step();
    EXPECT_EQ(System().OutputGain(sources[2]->MainVoice()), 0.0f);
    EXPECT_NEAR(System().OutputGain(sources[1]->MainVoice()), 0.5f, 1e-5);
}

TEST_F(NullAudio, SpatialSourcesRollOffWithDistanceFromTheListener) {
    SceneObject& cam = world.Create("Camera");
    cam.AddComponent<AudioListener>();
    // Sources share the listener's x of 10, so the distance is their z alone; a gain measured from
    // the world origin would fail.
    cam.GetTransform().SetPosition({10, 0, 0});
    struct Case {
        float distance, blend, gain;
    } cases[] = {
        {0.5f, 1, 1.0f},   // inside the minimum distance
        {2.0f, 1, 0.5f},   // min 1 / distance 2
        {8.0f, 1, 0.125f},
        {50.0f, 1, 0.05f},  // clamped at the maximum distance (20)
        {8.0f, 0.5f, 0.5625f},
        {8.0f, 0, 1.0f},    // 2D ignores distance
    };
    // The blend mixes the flat gain of 1 with the rolled-off one: at 8 m and blend 0.5 that is 0.5
    // * 1 + 0.5 * 0.125 = 0.5625.
    for (auto [distance, blend, gain] : cases) {
        AudioSource& s = Source(Tone(1.0f));
        s.spatialBlend = blend;
        s.minDistance = 1;
        s.maxDistance = 20;
        s.GetTransform().SetPosition({10, 0, distance});
        s.Play();
        world.Step();
        EXPECT_NEAR(System().OutputGain(s.MainVoice()), gain, 1e-4) << distance << " m, blend " << blend;
        s.Stop();
    }
}

TEST_F(NullAudio, ClipsPlayAtAPointAndTheirHolderGoes) {
    SceneObject& cam = world.Create("Camera");
    cam.AddComponent<AudioListener>();
    AudioSource* s = AudioSource::PlayClipAtPoint(Tone(0.5f), {0, 0, 4}, 0.8f);
    ASSERT_TRUE(s);
    // The Ref turns false once the object is gone, whereas s would dangle, so after the clip has
    // ended only holder is tested.
    Ref<SceneObject> holder = &s->Owner();
    world.Step();
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(System().OutputGain(s->MainVoice()), 0.8f / 4, 1e-4) << "3D, rolled off from 1 m";
    world.RunFor(0.6);
    EXPECT_FALSE(holder) << "removed once played";
    EXPECT_EQ(System().PlayingVoices(), 0);
    EXPECT_FALSE(AudioSource::PlayClipAtPoint(nullptr, {0, 0, 0}));
}

TEST_F(NullAudio, PlaysAtLeast32SoundsAtOnce) {
    std::vector<AudioSource*> sources;
    auto clip = Tone(2.0f);
    // 40 sources share one clip and ask for more than the 32 voices that are guaranteed; the
    // checks are lower bounds, so a device may offer more.
    for (int i = 0; i < 40; ++i) {
        std::string name = "Source";
        name += std::to_string(i);
        AudioSource& s = Source(clip, name);
        s.Play();
        sources.push_back(&s);
    }
    world.Step();
    EXPECT_GE(System().PlayingVoices(), 32);
    int playing = 0;
    for (auto* s : sources) playing += s->IsPlaying();
    EXPECT_GE(playing, 32);
}

TEST_F(NullAudio, SourcesReadTheirFieldsFromTemplates) {
    const std::string text = (R"({ "name": "Radio", "components": [ { "type": "AudioSource",
        "clip": "res:Audio/Ui/Click", "output": "Effects", "loop": true, "volume": 0.5, "pitch": 1.25,
        "spatialBlend": 1, "minDistance": 2, "maxDistance": 40, "playOnEnable": true } ] })");
    std::string error;
    auto tpl = Template::Parse(text, "Radio.json", "Test/Radio", error);
    ASSERT_TRUE(tpl) << error;
    SceneObject* radio = Instantiate(*tpl);
    ASSERT_TRUE(radio);
    auto& s = Get<AudioSource>(*radio);
    ASSERT_TRUE(s.clip);
    EXPECT_EQ(s.clip->Name(), "Click");
    EXPECT_EQ(s.output, "Effects");
    EXPECT_TRUE(s.loop);
    EXPECT_FLOAT_EQ(s.pitch, 1.25f);
    EXPECT_FLOAT_EQ(s.maxDistance, 40);
    // Nobody calls Play here: playOnEnable from the template must start the clip during
    // Instantiate, which needs the clip field to be read by then.
    EXPECT_TRUE(s.IsPlaying());
}

// Uses no fixture, so no audio system is installed; Play must then have no effect, and stepping
// the world must still work.
TEST(AudioWithoutSystem, SourcesStaySilent) {
    engine::testing::World world;
    auto& s = world.Create("Quiet").AddComponent<AudioSource>();
    s.clip = Tone(1.0f);
    s.Play();
    EXPECT_FALSE(s.IsPlaying());
    world.Step();
}

TEST_F(NullAudio, TheSoundTestPlaysEveryGeneratedClipInTurn) {
    auto& panel = world.Create("SoundTest").AddComponent<SoundTest>();
    // Set before the first step, so the panel starts its run with the short value.
    panel.loopSeconds = 0.5f;
    world.Step(2);
    ASSERT_TRUE(panel.GetComponent<AudioSource>());
    world.RunFor(0.1);
    EXPECT_EQ(System().PlayingVoices(), 1) << "one clip at a time";
    // The clips play one after another, so these 60 s of world time must cover all of them
    // together; a larger clip set may need more.
    world.RunFor(60);
    EXPECT_TRUE(panel.Done());
    EXPECT_EQ(panel.Played().size(), Resources::PathsUnder("Audio").size());
    EXPECT_EQ(System().PlayingVoices(), 0);
}
