/*
 * Drives the sound hub through its static entry points and reads the result back from the sources
 * it controls. Effect requests pass from the manager's record table to a ring of sixteen pooled
 * sources, while music and outro share one separate source. Most cases use the AudioScene fixture
 * on the null device, so they check the state of sources and not what is heard. Changes that
 * follow a clock or a host, such as pitch, position and the outro's wait, show only after the
 * world steps. The remaining cases build their own world to cover a missing manager, the volume
 * fader and the reuse of loaded music tracks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/prefs/Prefs.h"
#include "engine/random/Random.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "run/AudioFader.h"
#include "run/AudioManager.h"
#include "run/AudioSourcePool.h"
#include "run/TimeScaleController.h"

using vg::AudioManager;
using vg::AudioSourcePool;
using Sound = AudioManager::SoundType;

namespace {

// Builds a mono sine wave in memory, so no sound file is needed. The length sets how long a source
// stays busy: 0.2 s at 22050 gives 4410 samples.
std::shared_ptr<engine::AudioClip> Tone(const char* name, float seconds) {
    const int rate = 22050;
    std::vector<int16_t> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(0.05 * static_cast<double>(i)));
    return engine::AudioClip::FromSamples(name, 1, rate, std::move(s));
}

AudioManager::SoundEffect Entry(Sound type, std::vector<std::shared_ptr<engine::AudioClip>> clips, bool important = false) {
    AudioManager::SoundEffect e;
    e.type = type;
    e.clips = std::move(clips);
    e.important = important;
    return e;
}

// A scene with the audio object (pool, then manager) on the null device.
struct AudioScene : ::testing::Test {
    engine::testing::World world;
    AudioSourcePool* pool = nullptr;
    AudioManager* manager = nullptr;
    // The long clip outlasts the step loops below (20 frames are a third of a second), so its
    // source stops there only if something takes it or silences it.
    std::shared_ptr<engine::AudioClip> longClip = Tone("Long", 5), shortClip = Tone("Short", 0.2f);

    AudioScene() {
        engine::audio::Install({.device = engine::audio::DeviceChoice::Null});
        // A fixed seed makes the random choices the same on each run.
        engine::Random::InitState(7);
        engine::SceneObject& audio = world.Create("Audio");
        pool = &audio.AddComponent<AudioSourcePool>();
        manager = &audio.AddComponent<AudioManager>();
        manager->soundEffects = {Entry(Sound::Crash, {longClip}, true), Entry(Sound::CoinPickup, {shortClip}),
                                 Entry(Sound::TreeHit, {longClip}),
                                 Entry(Sound::PlayerScream, {Tone("A", 0.2f), Tone("B", 0.2f)})};
        // Requests are looked up in the built table, so it is rebuilt after the records are
        // assigned.
        manager->BuildTable();
        manager->outroClip = Tone("Outro", 3);
        manager->musicSource->clip = Tone("Music", 10);
    }
    // The time scale is global and would carry over into the next test if a case left it slowed.
    ~AudioScene() override { engine::Time::timeScale = 1; }

    // Counts the pooled sources only; the music source is checked on its own.
    int Playing() const {
        int n = 0;
        for (auto& s : pool->sources) n += s.source->IsPlaying();
        return n;
    }
    // The index is not checked and must lie within the pool, 0 to 15 here.
    engine::AudioSource& Slot(int i) const { return *pool->sources[static_cast<size_t>(i)].source.Get(); }
};

}  // namespace

TEST_F(AudioScene, IdsWithoutARecordPlayNothing) {
    // None of these ids has a record in the fixture's table, including the raw value 200.
    for (Sound s : {Sound::None, Sound::UI_Click, Sound::ArmorHit, Sound::PlayerHurt, static_cast<Sound>(200)}) {
        AudioManager::PlaySoundEffect(s);
        world.Step();
        EXPECT_EQ(Playing(), 0) << static_cast<int>(s);
        EXPECT_EQ(pool->nextIndex, 0) << "no record, no turn of the ring";
    }
    AudioManager::PlaySoundEffect(Sound::CoinPickup);
    EXPECT_EQ(Playing(), 1);
}

TEST_F(AudioScene, AnEmptyTableIgnoresEverything) {
    manager->soundEffects.clear();
    manager->BuildTable();
    AudioManager::PlaySoundEffect(Sound::Crash);
    // With no record to put the clips into, the call has to pass without effect.
    AudioManager::SetClipArray({shortClip}, Sound::Crash);
    EXPECT_EQ(Playing(), 0);
}

TEST_F(AudioScene, TwoClipsAlternateAndHandedInClipsReplaceTheTable) {
    std::string last;
    for (int i = 0; i < 8; ++i) {
        AudioManager::PlaySoundEffect(Sound::PlayerScream);
        // Each request takes the next slot, so request i is found in slot i. The eight requests
        // use slots 0 to 7, which is why the later one is read from slot 8.
        const std::string now = Slot(i).clip->Name();
        EXPECT_NE(now, last) << "the same clip twice in a row at request " << i;
        last = now;
    }
    auto own = Tone("RiderScream", 0.2f);
    AudioManager::SetClipArray({own}, Sound::PlayerScream);
    AudioManager::PlaySoundEffect(Sound::PlayerScream);
    EXPECT_EQ(Slot(8).clip, own);
}

TEST_F(AudioScene, QuickOneShotsNeverCutTheImportantSounds) {
    AudioManager::PlaySoundEffect(Sound::Crash);  // important, slot 0
    AudioManager::PlaySoundEffect(Sound::Crash);  // important, slot 1
    // Requests 1 to 14 fill slots 2 to 15, requests 15 and 16 meet the two important sounds, and
    // requests 17 to 20 take slots 2 to 5 again. The cursor ends at 6.
    for (int i = 0; i < 20; ++i) {
        AudioManager::PlaySoundEffect(Sound::TreeHit);
        world.Step();
    }
    EXPECT_TRUE(Slot(0).IsPlaying());
    EXPECT_TRUE(Slot(1).IsPlaying());
    EXPECT_EQ(Slot(0).clip, longClip);
    EXPECT_EQ(Playing(), 16) << "every other source was taken by the ordinary sounds, oldest first";
    // The two requests that met the important sources were dropped, the cursor moved on.
    EXPECT_EQ(pool->nextIndex, (2 + 20) % 16);
}

TEST_F(AudioScene, WithEverySourceImportantNewSoundsAreDropped) {
    // Sixteen requests fill the ring and bring the cursor back to 0.
    for (int i = 0; i < 16; ++i) AudioManager::PlaySoundEffect(Sound::Crash);
    world.Step();
    ASSERT_EQ(Playing(), 16);
    for (int i = 0; i < 5; ++i) AudioManager::PlaySoundEffect(Sound::CoinPickup);
    // A request tries just one slot. It is dropped if that slot holds a playing important sound,
    // yet the cursor still advances, so five drops leave it at 5.
    EXPECT_EQ(pool->nextIndex, 5);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Slot(i).clip, longClip) << i;
}

TEST_F(AudioScene, ThreeDimensionalSoundsTakeTheirRange) {
    engine::SceneObject& prop = world.Create("Prop");
    prop.GetTransform().SetPosition({3, 0, 40});
    // The first flag makes the sound spatial and the second attaches it to the transform. Without
    // attachment the source is still placed at the prop's position.
    AudioManager::PlaySoundEffect(Sound::CoinPickup, true, false, &prop.GetTransform());
    EXPECT_FLOAT_EQ(Slot(0).spatialBlend, 1);
    EXPECT_FLOAT_EQ(Slot(0).minDistance, 10);
    EXPECT_FLOAT_EQ(Slot(0).maxDistance, 50);
    EXPECT_EQ(Slot(0).GetTransform().Position(), glm::vec3(3, 0, 40));
    AudioManager::PlaySoundEffect(Sound::CoinPickup);
    // A flat sound has its own minimum distance and stands at the origin.
    EXPECT_FLOAT_EQ(Slot(1).spatialBlend, 0);
    EXPECT_FLOAT_EQ(Slot(1).minDistance, 15);
    EXPECT_EQ(Slot(1).GetTransform().Position(), glm::vec3(0));
}

TEST_F(AudioScene, AnAttachedSoundFollowsItsHostAndOutlivesIt) {
    engine::SceneObject& head = world.Create("Head");
    head.GetTransform().SetPosition({1, 2, 3});
    AudioManager::PlaySoundEffect(Sound::TreeHit, true, true, &head.GetTransform());
    engine::AudioSource& src = Slot(0);
    // The source follows by having its position updated as the world steps, not by being a child
    // of the host. As a child it would be destroyed along with the head, and the reference held
    // here would dangle.
    EXPECT_NE(src.GetTransform().Parent(), &head.GetTransform()) << "pooled sources stay in the pool";
    head.GetTransform().SetPosition({5, 2, 9});
    world.Step();
    EXPECT_EQ(src.GetTransform().Position(), glm::vec3(5, 2, 9));

    engine::SceneObject::Destroy(&head);
    world.Step(2);
    // Checked with an assertion before src is used again, since the reference is only good while
    // the pooled source lives.
    ASSERT_NE(pool->sources[0].source.Get(), nullptr) << "the source did not die with its host";
    EXPECT_TRUE(src.IsPlaying()) << "the sound plays out where the host was";
    EXPECT_EQ(src.GetTransform().Position(), glm::vec3(5, 2, 9));
    // The ring comes round again and the same source plays a new sound.
    for (int i = 0; i < 16; ++i) AudioManager::PlaySoundEffect(Sound::CoinPickup);
    // The cursor stood at 1, so sixteen requests fill slots 1 to 15 and finish on slot 0. The
    // five-second sound there is an ordinary one, so it gives way although it is still playing.
    EXPECT_TRUE(src.IsPlaying());
    EXPECT_EQ(src.clip, shortClip);
}

TEST_F(AudioScene, ADeactivatedHostSilencesItsSoundAndTheSourceStaysUsable) {
    engine::SceneObject& limb = world.Create("Limb");
    AudioManager::PlaySoundEffect(Sound::TreeHit, true, true, &limb.GetTransform());
    limb.SetActive(false);
    world.Step();
    EXPECT_FALSE(Slot(0).IsPlaying());
    // Again the sixteenth request is the one that reaches slot 0, which must not have stayed
    // disabled along with the limb.
    for (int i = 0; i < 16; ++i) AudioManager::PlaySoundEffect(Sound::CoinPickup);
    EXPECT_TRUE(Slot(0).IsPlaying());
}

TEST_F(AudioScene, PitchFollowsTheTimeScaleWhilePlaying) {
    AudioManager::PlaySoundEffect(Sound::TreeHit);
    engine::Time::timeScale = 0.5f;
    world.Step();
    // Pitch is brought up to date during a step, so changing the time scale alone does not alter
    // it at once.
    EXPECT_FLOAT_EQ(Slot(0).pitch, 0.5f);
    Slot(0).Stop();
    world.Step();
    // The time scale is still 0.5 here; a stopped source goes back to normal pitch regardless.
    EXPECT_FLOAT_EQ(Slot(0).pitch, 1);
}

TEST_F(AudioScene, TheOutroPlaysOnceASecondAfterTheCrash) {
    AudioManager::StartMusic(0);
    engine::AudioSource& music = *manager->musicSource.Get();
    EXPECT_TRUE(music.IsPlaying());
    const double crash = engine::Time::time;
    // The request stops the music at once and starts a one-second wait. The checks at 0.9 and 1.1
    // s bracket the moment it ends.
    AudioManager::PlayOutro(true);
    EXPECT_FALSE(music.IsPlaying()) << "the music stops at the crash";
    world.RunUntil(crash + 0.9);
    EXPECT_FALSE(music.IsPlaying());
    world.RunUntil(crash + 1.1);
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_EQ(music.clip, manager->outroClip);
    // The outro reuses the music source, so its clip is swapped and looping is turned off to let
    // it end.
    EXPECT_FALSE(music.loop);
    // The three-second outro would still be sounding, so it is stopped by hand; otherwise the next
    // check could not tell a refused request from the first one playing on.
    music.Stop();
    AudioManager::PlayOutro(false);
    world.Step();
    EXPECT_FALSE(music.IsPlaying()) << "once per scene";
}

TEST_F(AudioScene, NoOutroDuringTheSlowDown) {
    auto& slow = world.Create("Time").AddComponent<vg::TimeScaleController>();
    slow.slowDown = true;
    AudioManager::PlayOutro(false);
    // A request refused during the slow-down must not use up the one outro of the scene, or the
    // later request would be ignored for the wrong reason.
    EXPECT_FALSE(manager->outroPlayed);
    EXPECT_FALSE(manager->musicSource->IsPlaying());
    slow.slowDown = false;
    AudioManager::PlayOutro(true);
    slow.slowDown = true;  // the slow-down began while the outro waited
    // Longer than the one-second wait, so the slow-down is seen to be checked again when the wait
    // ends and not only when the outro is requested.
    world.RunFor(1.5);
    EXPECT_FALSE(manager->musicSource->IsPlaying());
}

// The cases fit three conditions together: at least 20 runs, a positive interval, and an odd whole
// quotient of runs by interval. For an interval of 5, 25 to 29 runs give 5 and use the alternate,
// 30 gives 6 and does not, and 35 gives 7 and does. 19 runs give 3, which is odd but below the
// threshold.
TEST(AudioAlternate, FromRunTwentyEveryAthRuns) {
    struct Case {
        unsigned runs;
        int every;
        bool alternate;
    } cases[] = {{0, 5, false},  {19, 5, false}, {19, 1, false}, {20, 5, false}, {24, 5, false},
                 {25, 5, true},  {29, 5, true},  {30, 5, false}, {35, 5, true},  {21, 1, true},
                 {22, 1, false}, {40, 0, false}, {45, -5, false}, {3, 3, false}};
    for (auto c : cases) EXPECT_EQ(AudioManager::UsesAlternate(c.runs, c.every), c.alternate) << c.runs << " / " << c.every;
}

TEST_F(AudioScene, SoundSwitchWritesItsPreferenceAndTheListenerVolume) {
    // The key exists only while sound is off. Turning it on deletes the key instead of storing 0,
    // so a missing key means sound on.
    AudioManager::EnableSound(false);
    EXPECT_EQ(engine::Prefs::GetInt("sound_off", 0), 1);
    engine::Prefs::SetInt("sound_off", 7);  // a second off must not write again
    AudioManager::EnableSound(false);
    EXPECT_EQ(engine::Prefs::GetInt("sound_off", 0), 7);
    EXPECT_FLOAT_EQ(engine::AudioListener::volume, 0);
    EXPECT_FALSE(AudioManager::IsSoundEnabled());
    AudioManager::EnableSound(true);
    EXPECT_FALSE(engine::Prefs::HasKey("sound_off"));
    EXPECT_FLOAT_EQ(engine::AudioListener::volume, 1);

    // Music has a separate key with the opposite sense: 0 means off and a missing key means on.
    // Switching it off deactivates the whole music object and leaves the listener volume alone.
    EXPECT_FALSE(AudioManager::ToggleMusic());
    EXPECT_EQ(engine::Prefs::GetInt("Music", 1), 0);
    EXPECT_FALSE(manager->music->ActiveSelf());
    EXPECT_TRUE(AudioManager::ToggleMusic());
    EXPECT_FALSE(engine::Prefs::HasKey("Music"));
}

// The dip is a toggle, so calls have to come in pairs: 0.7 goes to 0.35 on the first and back to
// 0.7 on the second.
TEST_F(AudioScene, DipHalvesTheMusicAndTogglesBack) {
    AudioManager::DipMusic();
    EXPECT_FLOAT_EQ(manager->musicSource->volume, 0.35f);
    AudioManager::DipMusic();
    EXPECT_FLOAT_EQ(manager->musicSource->volume, 0.7f);
}

TEST(AudioManagerAbsent, EntryPointsDoNothing) {
    engine::testing::World world;
    // The counters are static and may already hold counts from earlier tests, so only the
    // difference is checked. A request is counted even though no manager exists to play it.
    const int before = AudioManager::played[static_cast<int>(Sound::Crash)];
    AudioManager::PlaySoundEffect(Sound::Crash, true, true, nullptr);
    AudioManager::StartMusic(3);
    AudioManager::PlayOutro(true);
    AudioManager::DipMusic();
    AudioManager::SetClipArray({}, Sound::Crash);
    EXPECT_EQ(AudioManager::played[static_cast<int>(Sound::Crash)], before + 1);
}

TEST(AudioFaderTest, SmoothstepOnUnscaledTimeAtTimeScaleZero) {
    engine::testing::World world;  // 60 frames a second
    engine::audio::Install({.device = engine::audio::DeviceChoice::Null});
    engine::SceneObject& o = world.Create("Fading");
    auto& src = o.AddComponent<engine::AudioSource>();
    src.volume = 0.8f;
    auto& fader = o.AddComponent<vg::AudioFader>();
    fader.fadeDuration = 0.5f;
    engine::Time::timeScale = 0;
    fader.FadeVolume(true);
    // Fading in takes the current 0.8 as its target and drops the source to 0 at once, before a
    // frame has passed.
    EXPECT_FLOAT_EQ(src.volume, 0);
    std::vector<float> seen;
    // Half a second is about 30 frames; the cap of 40 keeps a fade that does not finish from
    // looping forever.
    for (int i = 0; i < 40 && fader.IsFading(); ++i) {
        world.Step();
        seen.push_back(src.volume);
    }
    EXPECT_FALSE(fader.IsFading());
    ASSERT_GE(seen.size(), 30u);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_FLOAT_EQ(seen.back(), 0.8f);
    // Index 14 is the volume after 15 frames, or 0.25 s. Smoothstep at one half is 0.5, and half
    // of 0.8 is 0.4.
    EXPECT_NEAR(seen[14], 0.4f, 0.05f) << "halfway at a quarter second";
    // Index 2 is 0.05 s, a tenth of the way. Smoothstep gives 0.03 - 0.002 = 0.028, so the volume
    // is about 0.022, where a linear fade would already be at 0.08.
    EXPECT_LT(seen[2], 0.1f * 0.8f) << "smoothstep starts slowly";
    fader.FadeVolume(false, 0.5f);
    world.RunFor(0.6);
    EXPECT_FLOAT_EQ(src.volume, 0);
    // No fixture restores the global time scale here, so the test does it itself.
    engine::Time::timeScale = 1;
}

// The start-up reads the run's tracks behind the splash; the game scene's manager then finds them
// loaded and plays the same tracks it would have chosen and loaded itself.
TEST(AudioManagerMusic, PreloadedTracksAreTheOnesTheManagerPlaysAndNothingIsReadTwice) {
    engine::testing::World world;
    engine::audio::Install({.device = engine::audio::DeviceChoice::Null});
    AudioManager::PreloadMusic();
    ASSERT_GE(AudioManager::PreloadCount(), 2u) << "the music and the outro";
    // Counted after the preloads are requested but before the step that completes them, so the
    // difference is what the preloads brought into the cache.
    const size_t cachedBefore = engine::Resources::CachedCount();
    world.Step();  // the reads finish before the frame
    const size_t preloaded = engine::Resources::CachedCount() - cachedBefore;
    EXPECT_GE(preloaded, 2u);

    engine::SceneObject& audio = world.Create("Audio");
    audio.AddComponent<AudioSourcePool>();
    auto& manager = audio.AddComponent<AudioManager>();
    world.Step();  // the manager starts and loads its music
    EXPECT_EQ(AudioManager::PreloadCount(), 0u) << "the preloads are let go once the manager has its tracks";
    EXPECT_EQ(engine::Resources::CachedCount() - cachedBefore, preloaded) << "the manager read nothing new";

    // Repeats the manager's choice from its own fallback lists and alternate interval, so the
    // expected tracks follow its settings and are not fixed names.
    const auto paths = AudioManager::ChooseMusic(manager.fallbackMusic, manager.fallbackAlternateMusic, manager.fallbackOutro,
                                                 manager.fallbackAlternateOutro, manager.AudioAlternateValue);
    // Takes the first path in the list that exists, or null if none does. The clips are then
    // compared by pointer, so an equal but separately loaded copy would fail.
    auto first = [](const std::vector<std::string>& list) {
        for (const auto& p : list)
            if (engine::Resources::Exists(p)) return engine::Resources::Load<engine::AudioClip>(p);
        return std::shared_ptr<engine::AudioClip>();
    };
    ASSERT_TRUE(manager.musicSource->clip);
    EXPECT_EQ(manager.musicSource->clip, first(paths.music));
    ASSERT_TRUE(manager.outroClip);
    EXPECT_EQ(manager.outroClip, first(paths.outro));
}

// Between runs the game scene goes (the resources only it held are unloaded) and comes again:
// the new manager plays the very tracks the last one loaded, without decoding them again.
TEST(AudioManagerMusic, TheNextGameScenesManagerFindsTheTracksTheLastOneLoaded) {
    engine::testing::World world;
    engine::audio::Install({.device = engine::audio::DeviceChoice::Null});
    // Returns a reference to a component owned by the world, good only until its object is
    // destroyed. The pool is added before the manager, as in the fixture.
    auto startManager = [&world]() -> AudioManager& {
        engine::SceneObject& audio = world.Create("Audio");
        audio.AddComponent<AudioSourcePool>();
        auto& manager = audio.AddComponent<AudioManager>();
        world.Step();  // Start loads the music
        return manager;
    };
    AudioManager& first = startManager();
    ASSERT_TRUE(first.musicSource->clip);
    ASSERT_TRUE(first.outroClip);
    // Raw pointers on purpose: a shared pointer held by the test would itself keep the clips alive
    // through the unload and hide a manager that fails to keep them.
    const engine::AudioClip* music = first.musicSource->clip.get();
    const engine::AudioClip* outro = first.outroClip.get();
    EXPECT_EQ(AudioManager::KeptTrackCount(), 2u) << "the music and the outro (no theme ambience here)";

    engine::SceneObject::Destroy(&first.Owner());
    // The step carries out the destruction, so the old manager no longer holds its clips when the
    // unload looks for unused ones. The reference to it must not be used from here on.
    world.Step();
    auto unload = engine::Resources::UnloadUnusedAssets();
    // The unload runs over several frames, so it is given up to four steps to finish.
    for (int i = 0; i < 4 && !unload->IsDone(); ++i) world.Step();
    ASSERT_TRUE(unload->IsDone());
    // Taken after the unload, so a track that was dropped and read again would raise the count
    // above this.
    const size_t cachedAfterUnload = engine::Resources::CachedCount();

    AudioManager& second = startManager();
    EXPECT_EQ(second.musicSource->clip.get(), music) << "the same clip, not a second decode of its file";
    EXPECT_EQ(second.outroClip.get(), outro);
    EXPECT_EQ(engine::Resources::CachedCount(), cachedAfterUnload) << "nothing was read again";
    // The second manager reuses the kept tracks without adding to them, so the store does not grow
    // from run to run.
    EXPECT_EQ(AudioManager::KeptTrackCount(), 2u);
}
