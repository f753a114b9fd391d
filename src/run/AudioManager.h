#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class AsyncOperation;
class AudioClip;
class AudioSource;
class SceneObject;
class Transform;
}  // namespace engine

namespace vg {

// The scene's sound hub: the theme's music and its outro after a crash, the ambience loop, the
// heartbeat while time is slowed or sped up, and short effects by one-byte id from the scene's
// sound table, played through the AudioSourcePool. It owns the player's two switches: all sound
// (preference "sound_off") and music (preference "Music").
//
// Every entry point is static and does nothing without a manager, so any screen or run part may
// call it. Music files: the theme's override, else the resource root's "Music"/"Music_Outro"
// tracks (the "_Dunbrik" ones for the alternate), else the generated tracks under Audio/Music.
// Each rider hands in its character's screams and hurt sounds (SetClipArray) when it is enabled
// and on its first frame; the ambience is switched off with the vehicle behind the garage and shop.
class AudioManager : public engine::Component {
public:
    enum class SoundType : uint8_t {
        None = 0,
        UI_Button_Forward = 1,
        UI_Button_Back = 2,
        UI_Error = 3,
        UI_Click = 4,
        UI_Select = 5,
        UI_WooshIn = 6,
        UI_WooshOut = 7,
        UI_ToggleOn = 8,
        UI_ToggleOff = 9,
        Crash = 64,
        PlayerScream = 65,
        PlayerHurt = 66,
        SmallDustImpact = 67,
        CoinPickup = 68,
        DistantExplosion = 69,
        TreeHit = 70,
        ShieldPickup = 71,
        PressPedal = 72,
        ShortScream = 73,
        GrassHit = 74,
        ShieldPickupOff = 75,
        TimePickupOn = 76,
        TimePickupOff = 77,
        WaterSplash = 78,
        MissileLaunch = 79,
        MissilePickup = 80,
        PresentAwardSmall = 81,
        PresentAwardMedium = 82,
        PresentAwardLarge = 83,
        LMG = 84,
        ArmorHit = 85,
    };

    // One entry of the sound table.
    struct SoundEffect {
        SoundType type = SoundType::None;
        std::vector<std::shared_ptr<engine::AudioClip>> clips;
        float volume = 1;
        float pitch = 1;
        bool timeScalePitch = true;  // pitch follows the time scale
        int lastIndex = 0;           // the clip chosen last
        bool important = false;      // never cut off by a newer sound
        static void Describe(engine::Fields<SoundEffect>& f);
        // A clip, never the same one twice in a row; nothing without clips.
        std::shared_ptr<engine::AudioClip> GetRandomClip();
    };

    static void Describe(engine::Fields<AudioManager>& f);

    static inline engine::Ref<AudioManager> instance;

    bool mainScene = true;  // the scene with a run: heartbeat and music pitch handling
    std::vector<SoundEffect> soundEffects;
    int effectMin = 0, effectMax = -1;
    std::vector<int> sortedEffects;  // id - effectMin -> index into soundEffects, -1 for none
    bool soundEnabled = true;
    bool musicEnabled = true;
    bool musicPlaying = false;
    engine::Ref<engine::SceneObject> music, ambience, heartBeatSource;
    engine::Ref<engine::AudioSource> musicSource, ambienceSource;
    float outroDelay = 1;
    std::shared_ptr<engine::AudioClip> outroClip;
    bool outroPlayed = false;
    bool loadAmbient = true;
    int AudioAlternateValue = kAudioAlternateValue;
    bool dipped = false;
    float defaultVolume = 0.7f;
    std::string musicGroup = "Music";
    // Generated tracks used when the resource root has none.
    static constexpr const char* kFallbackMusic = "Audio/Music/RunLoop";
    static constexpr const char* kFallbackAlternateMusic = "Audio/Music/RunLoopAlt";
    static constexpr const char* kFallbackOutro = "Audio/Music/Outro";
    static constexpr const char* kFallbackAlternateOutro = "Audio/Music/OutroAlt";
    static constexpr int kAudioAlternateValue = 5;
    std::string fallbackMusic = kFallbackMusic, fallbackAlternateMusic = kFallbackAlternateMusic;
    std::string fallbackOutro = kFallbackOutro, fallbackAlternateOutro = kFallbackAlternateOutro;

    static bool IsSoundEnabled();
    static bool IsMusicEnabled();
    static void PlaySoundEffect(SoundType type, bool spatial3D = false, bool attach = false,
                                engine::Transform* parentSource = nullptr);
    static void SetClipArray(const std::vector<std::shared_ptr<engine::AudioClip>>& clips, SoundType type);
    static void StartMusic(float startTime = 0);
    static void StopMusic();
    static void PlayOutro(bool delayed);
    static void DipMusic();
    static bool ToggleMusic();
    static void EnableSound(bool enable);

    // Whether a player with `runs` runs hears the alternate tracks, alternating every `every` runs
    // from run 20 on (0 or less never alternates).
    static bool UsesAlternate(unsigned runs, int every);

    // The run's tracks for the current theme and profile: the ambience (empty for none) and, for
    // the music and the outro, the paths in the order they are tried.
    struct MusicPaths {
        std::string ambience;
        std::vector<std::string> music, outro;
    };
    static MusicPaths ChooseMusic(const std::string& fallbackMusic, const std::string& fallbackAlternateMusic,
                                  const std::string& fallbackOutro, const std::string& fallbackAlternateOutro,
                                  int alternateEvery);
    // Starts reading the run's tracks (as a manager with the default settings chooses them) in
    // the background, so that the game scene's manager finds them loaded; the start-up calls it
    // behind the splash. The reads are held until a manager loads its music.
    static void PreloadMusic();
    static size_t PreloadCount() { return preloads.size(); }
    // The tracks the last manager loaded stay loaded when its scene goes: the next game scene's
    // manager finds them instead of decoding them again on the frame it starts. A manager whose
    // theme or profile chooses other tracks replaces them.
    static size_t KeptTrackCount() { return keptTracks.size(); }

    // Effects asked for since the process began, by id, whether or not a manager played them.
    static inline int played[256] = {};

    // The table entry of an id, or nothing.
    SoundEffect* Find(SoundType type);
    void BuildTable();
    bool OutroPending() const { return outroAt >= 0; }

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;

private:
    static inline std::vector<std::shared_ptr<engine::AsyncOperation>> preloads;
    static inline std::vector<std::shared_ptr<engine::AudioClip>> keptTracks;
    void LoadMusic();
    void PlayOutroNow();
    static bool SlowDownActive();
    double outroAt = -1;  // game time the delayed outro starts, -1 none
    engine::Subscription onStarted;
};

}  // namespace vg
