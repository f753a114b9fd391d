/*
 * Picks, loads and plays the run's music, ambience and outro, and turns effect ids into plays on
 * the source pool. Awake builds the effect table and the child sources and reads the two switches,
 * Start loads the clips, and the game-started event sets the loop going. Update then handles the
 * delayed outro, the music's pitch and the heartbeat. The static entry points reach the manager
 * through instance. musicPlaying means that music is wanted, even while the switch is off, and
 * once outroPlayed is set the event no longer starts the loop.
 */
#include "run/AudioManager.h"

#include <algorithm>

#include "core/Global.h"
#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/prefs/Prefs.h"
#include "engine/random/Random.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "replay/GruvelReplayManager.h"
#include "run/AudioSourcePool.h"
#include "run/GameManager.h"
#include "run/TimeScaleController.h"
#include "run/Vehicle.h"
#include "services/CloudSettings.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(AudioManager, "AudioManager");

namespace {

std::shared_ptr<engine::AudioClip> LoadClip(const std::string& path) {
    if (path.empty() || !engine::Resources::Exists(path)) return nullptr;
    return engine::Resources::Load<engine::AudioClip>(path);
}

// Reuses the scene's child and its source where they exist and creates what is lacking. The child
// also goes back through slot, because music is switched by activating the whole object and not
// just its source.
engine::AudioSource& SourceOn(engine::SceneObject& owner, const char* name, engine::Ref<engine::SceneObject>& slot) {
    engine::SceneObject* child = owner.FindChild(name);
    if (!child) child = engine::SceneObject::Create(name, &owner);
    slot = child;
    auto* src = child->GetComponent<engine::AudioSource>();
    return src ? *src : child->AddComponent<engine::AudioSource>();
}

}  // namespace

void AudioManager::SoundEffect::Describe(engine::Fields<SoundEffect>& f) {
    f.Field("type", &SoundEffect::type);
    f.Field("clips", &SoundEffect::clips);
    f.Field("volume", &SoundEffect::volume);
    f.Field("pitch", &SoundEffect::pitch);
    f.Field("timeScalePitch", &SoundEffect::timeScalePitch);
    f.Field("important", &SoundEffect::important);
}

std::shared_ptr<engine::AudioClip> AudioManager::SoundEffect::GetRandomClip() {
    const int n = static_cast<int>(clips.size());
    if (n == 0) return nullptr;
    if (n == 1) return clips[0];
    // A repeat of the last index moves on to the next clip and wraps at the end: with 3 clips,
    // drawing 2 after 2 gives 0. Since lastIndex starts at 0, the first draw among several clips
    // does not give clip 0.
    int r = engine::Random::Range(0, n);
    if (r == lastIndex) r = (r + 1) % n;
    lastIndex = r;
    return clips[static_cast<size_t>(r)];
}

void AudioManager::Describe(engine::Fields<AudioManager>& f) {
    f.Field("mainScene", &AudioManager::mainScene);
    f.Field("soundEffects", &AudioManager::soundEffects);
    f.Field("outroDelay", &AudioManager::outroDelay);
    f.Field("loadAmbient", &AudioManager::loadAmbient);
    f.Field("AudioAlternateValue", &AudioManager::AudioAlternateValue);
    f.Field("defaultVolume", &AudioManager::defaultVolume);
    f.Field("musicGroup", &AudioManager::musicGroup);
    f.Field("fallbackMusic", &AudioManager::fallbackMusic);
    f.Field("fallbackAlternateMusic", &AudioManager::fallbackAlternateMusic);
    f.Field("fallbackOutro", &AudioManager::fallbackOutro);
    f.Field("fallbackAlternateOutro", &AudioManager::fallbackAlternateOutro);
}

// Lays the records out by id, so that Find needs one subtraction and one lookup. Ids 64, 65 and 70
// give effectMin 64 and seven cells, four of them -1. The cells hold positions in soundEffects, so
// adding, removing or reordering records calls for another BuildTable.
void AudioManager::BuildTable() {
    sortedEffects.clear();
    // With no records the maximum lies below the minimum, so Find's range check turns each id away
    // before it indexes the empty table.
    effectMin = 0;
    effectMax = -1;
    if (soundEffects.empty()) return;
    effectMin = 255;
    effectMax = 0;
    for (const SoundEffect& e : soundEffects) {
        effectMin = std::min(effectMin, static_cast<int>(e.type));
        effectMax = std::max(effectMax, static_cast<int>(e.type));
    }
    sortedEffects.assign(static_cast<size_t>(effectMax - effectMin + 1), -1);
    for (size_t i = 0; i < soundEffects.size(); ++i)  // a later record of an id replaces an earlier one
        sortedEffects[static_cast<size_t>(static_cast<int>(soundEffects[i].type) - effectMin)] = static_cast<int>(i);
}

// The result points into soundEffects and goes stale when that vector grows or is replaced.
AudioManager::SoundEffect* AudioManager::Find(SoundType type) {
    const int id = static_cast<int>(type);
    if (type == SoundType::None || id < effectMin || id > effectMax) return nullptr;
    const int at = sortedEffects[static_cast<size_t>(id - effectMin)];
    return at < 0 ? nullptr : &soundEffects[static_cast<size_t>(at)];
}

void AudioManager::Awake() {
    instance = this;
    BuildTable();
    engine::AudioSource& m = SourceOn(Owner(), "Music", music);
    m.output = musicGroup;
    m.volume = defaultVolume;
    musicSource = &m;
    engine::AudioSource& a = SourceOn(Owner(), "Ambience", ambience);
    a.loop = true;
    ambienceSource = &a;
    if (engine::SceneObject* hb = Owner().FindChild("HeartBeat")) heartBeatSource = hb;

    // The two preferences run in opposite senses: 1 in "sound_off" means silence, while "Music"
    // needs 1 to play. A missing key means on for both, which is why switching on deletes the key.
    soundEnabled = engine::Prefs::GetInt("sound_off", 0) == 0;
    engine::AudioListener::volume = soundEnabled ? 1.0f : 0.0f;
    musicEnabled = engine::Prefs::GetInt("Music", 1) == 1;
    if (engine::SceneObject* mo = music.Get()) mo->SetActive(musicEnabled);
}

void AudioManager::Start() { LoadMusic(); }

// The run's music starts with the run, unless the crash outro has already had its turn.
void AudioManager::OnEnable() {
    // The handler captures this, so the subscription is kept in onStarted and replaced by an empty
    // one in OnDisable.
    onStarted = GameManager::onGameStarted.Subscribe([this] {
        if (!outroPlayed) StartMusic(0);
    });
}

void AudioManager::OnDisable() { onStarted = {}; }

// Cuts the runs into blocks of `every` and picks the alternate tracks in the odd blocks. With 5,
// runs 20 to 24 are block 4 and keep the usual tracks, and runs 25 to 29 are block 5 and get the
// alternate ones. The first check also guards the division against 0.
bool AudioManager::UsesAlternate(unsigned runs, int every) {
    if (every <= 0 || runs < 20) return false;
    return (runs / static_cast<unsigned>(every)) % 2 == 1;
}

AudioManager::MusicPaths AudioManager::ChooseMusic(const std::string& fallbackMusic, const std::string& fallbackAlternateMusic,
                                                  const std::string& fallbackOutro, const std::string& fallbackAlternateOutro,
                                                  int alternateEvery) {
    MusicPaths paths;
    auto theme = std::dynamic_pointer_cast<GruvelThemeInfo>(ThemeInfo::current());
    if (theme && !theme->ambienceSound.empty()) paths.ambience = "Common/Sounds/" + theme->ambienceSound;
    // Without a current profile the run count is 0, which gives the usual tracks. alternateEvery
    // is the default for the cloud setting.
    const bool alternate = UsesAlternate(GameData::current ? GameData::GetTotalRuns() : 0u, CloudSettings::GetInt("Audio-Alternate", alternateEvery));
    const std::string root = Global::ResourceRoot().value_or("");
    if (theme && !theme->overrideMusicFilename.empty()) paths.music.push_back(theme->overrideMusicFilename);
    // The usual tracks still follow in the list, so an alternate that can't be loaded falls back
    // to them. The outro list below holds just one of the two variants.
    if (alternate) {
        paths.music.push_back(root + "/Music_Dunbrik");
        paths.music.push_back(fallbackAlternateMusic);
    }
    paths.music.push_back(root + "/Music");
    paths.music.push_back(fallbackMusic);
    if (theme && !theme->overrideOutroFilename.empty()) paths.outro.push_back(theme->overrideOutroFilename);
    paths.outro.push_back(alternate ? root + "/Music_Outro_Dunbrik" : root + "/Music_Outro");
    paths.outro.push_back(alternate ? fallbackAlternateOutro : fallbackOutro);
    return paths;
}

// Static, since it may run before any manager exists, hence the constants in place of the fields.
// It reads just the first existing path of each list. LoadMusic tries the lists in the same order,
// so it asks for the same files as long as theme, profile and settings agree.
void AudioManager::PreloadMusic() {
    const MusicPaths paths = ChooseMusic(kFallbackMusic, kFallbackAlternateMusic, kFallbackOutro, kFallbackAlternateOutro,
                                         kAudioAlternateValue);
    preloads.clear();
    auto first = [](const std::vector<std::string>& list) {
        for (const std::string& p : list)
            if (!p.empty() && engine::Resources::Exists(p)) return p;
        return std::string();
    };
    for (const std::string& path : {first({paths.ambience}), first(paths.music), first(paths.outro)})
        if (!path.empty()) preloads.push_back(engine::Resources::LoadAsync<engine::AudioClip>(path));
}

// Fills the sources from the chosen paths, taking the first path of each list that loads. It holds
// the new clips before it lets go of the preloads and the kept tracks, so a track that is in both
// sets is not released and read again.
void AudioManager::LoadMusic() {
    const MusicPaths paths = ChooseMusic(fallbackMusic, fallbackAlternateMusic, fallbackOutro, fallbackAlternateOutro, AudioAlternateValue);
    engine::AudioSource* amb = ambienceSource.Get();
    if (loadAmbient && amb && !paths.ambience.empty()) {
        if (auto clip = LoadClip(paths.ambience)) {
            amb->clip = clip;
            amb->loop = true;
            amb->Play();
        }
    }
    engine::AudioSource* src = musicSource.Get();
    if (src) {
        std::shared_ptr<engine::AudioClip> clip;
        for (const std::string& p : paths.music)
            if (!clip) clip = LoadClip(p);
        src->clip = clip;
    }
    // outroClip is a member, so one that is already set stays and the list is not tried.
    for (const std::string& p : paths.outro)
        if (!outroClip) outroClip = LoadClip(p);
    preloads.clear();  // the clips are ours now (a preload still reading is dropped)
    keptTracks.clear();
    for (const auto& clip : {amb ? amb->clip : nullptr, src ? src->clip : nullptr, outroClip})
        if (clip) keptTracks.push_back(clip);
    // StartMusic may have run before there was a clip. It then left musicPlaying set, and the
    // music starts here instead.
    if (musicPlaying && musicEnabled && src && src->clip && !src->IsPlaying()) src->Play();
}

bool AudioManager::SlowDownActive() {
    // The player's slow button (the crash's eased slow motion is not a slow-down).
    TimeScaleController* t = TimeScaleController::instance.Get();
    return t && t->slowDown;
}

void AudioManager::Update() {
    // Stands before the mainScene check, so a delayed outro also plays in scenes without a run.
    // outroAt is reset first, so the outro is started once.
    if (outroAt >= 0 && engine::Time::time >= outroAt) {
        outroAt = -1;
        PlayOutroNow();
    }
    if (!mainScene) return;
    engine::AudioSource* src = musicSource.Get();
    // From the moment the outro is asked for, even while it is still waiting, the time scale no
    // longer bends the pitch and the heartbeat is left as it is.
    if (outroPlayed) {
        if (src) src->pitch = 1;
        return;
    }
    TimeScaleController* t = TimeScaleController::instance.Get();
    if (!t) return;
    if (src) src->pitch = engine::Time::timeScale;
    engine::SceneObject* hb = heartBeatSource.Get();
    if (!hb) return;
    // A crash or a replay only prevents the heartbeat from being switched on. One that is already
    // beating goes on through a crash until none of the three flags is set.
    const bool changing = t->slowTimeMode || t->slowDown || t->speedUp;
    if (changing) {
        GameManager* gm = GameManager::instance.Get();
        Vehicle* car = gm ? gm->playerVehicle.Get() : nullptr;
        const bool crashed = car && car->crashed;
        if (!hb->ActiveSelf() && !crashed && !GruvelReplayManager::PlayingReplay(GameManager::gameStarted))
            hb->SetActive(true);
    } else if (hb->ActiveSelf()) {
        hb->SetActive(false);
    }
}

void AudioManager::OnDestroy() {
    // Another manager may have taken over instance in the meantime, so only its own entry is
    // cleared.
    if (instance.Get() == this) instance = nullptr;
}

// Without a manager the stored preference answers, read the same way as in Awake, so a screen
// outside the run gets the same result.
bool AudioManager::IsSoundEnabled() {
    if (AudioManager* m = instance.Get()) return m->soundEnabled;
    return engine::Prefs::GetInt("sound_off", 0) == 0;
}

bool AudioManager::IsMusicEnabled() {
    if (AudioManager* m = instance.Get()) return m->musicEnabled;
    return engine::Prefs::GetInt("Music", 1) == 1;
}

void AudioManager::PlaySoundEffect(SoundType type, bool spatial3D, bool attach, engine::Transform* parentSource) {
    // A one-byte id can't exceed 255, so it indexes the 256 counters without a range check.
    ++played[static_cast<uint8_t>(type)];
    AudioManager* m = instance.Get();
    AudioSourcePool* pool = AudioSourcePool::instance.Get();
    if (!m || !pool) return;
    SoundEffect* e = m->Find(type);
    if (!e) return;
    auto clip = e->GetRandomClip();
    if (!clip) return;
    pool->Play(clip, e->volume, e->pitch, spatial3D, attach, parentSource, e->timeScalePitch, e->important);
}

void AudioManager::SetClipArray(const std::vector<std::shared_ptr<engine::AudioClip>>& clips, SoundType type) {
    if (AudioManager* m = instance.Get())
        if (SoundEffect* e = m->Find(type)) {
            e->clips = clips;
            // The old index refers to the replaced list, so it goes back to its starting value.
            e->lastIndex = 0;
        }
}

void AudioManager::StartMusic(float startTime) {
    AudioManager* m = instance.Get();
    if (!m) return;
    // Set before the switch is checked, so that ToggleMusic and LoadMusic know that music is
    // wanted.
    m->musicPlaying = true;
    engine::AudioSource* src = m->musicSource.Get();
    if (!m->musicEnabled || !src) return;
    src->loop = true;
    src->SetTime(startTime);
    src->Play();
}

void AudioManager::StopMusic() {
    AudioManager* m = instance.Get();
    if (!m) return;
    m->musicPlaying = false;
    if (engine::AudioSource* src = m->musicSource.Get(); src && m->musicEnabled) src->Stop();
}

// Stops the loop at once and starts the outro now or, by way of outroAt, after outroDelay in game
// time. A call refused because of the slow button leaves outroPlayed unset, so a later call can
// still succeed. After one accepted call, further calls do nothing while the flag stays set.
void AudioManager::PlayOutro(bool delayed) {
    AudioManager* m = instance.Get();
    if (!m || m->outroPlayed || SlowDownActive()) return;
    m->outroPlayed = true;
    m->musicPlaying = false;
    if (engine::AudioSource* src = m->musicSource.Get()) src->Stop();
    if (delayed) m->outroAt = engine::Time::time + m->outroDelay;
    else m->PlayOutroNow();
}

// Checks the switch and the slow button again, because both may have changed during the delay. If
// either forbids the outro now, it is skipped and not tried again.
void AudioManager::PlayOutroNow() {
    engine::AudioSource* src = musicSource.Get();
    if (!musicEnabled || SlowDownActive() || !src || !outroClip) return;
    // The outro takes over the music source, so the loop and the scaled pitch that the run's music
    // left on it must be undone.
    src->clip = outroClip;
    src->loop = false;
    src->pitch = 1;
    src->SetTime(0);
    src->Play();
}

// Each call flips between half and full volume: 0.7 goes to 0.35 and the next call brings back
// 0.7. Callers therefore have to pair their calls.
void AudioManager::DipMusic() {
    AudioManager* m = instance.Get();
    if (!m) return;
    m->dipped = !m->dipped;
    if (engine::AudioSource* src = m->musicSource.Get()) src->volume = m->dipped ? m->defaultVolume * 0.5f : m->defaultVolume;
}

// Returns the new state. Without a manager nothing is switched and the stored state comes back.
// Turning music on plays the track only if musicPlaying says that it is wanted.
bool AudioManager::ToggleMusic() {
    AudioManager* m = instance.Get();
    if (!m) return IsMusicEnabled();
    m->musicEnabled = !m->musicEnabled;
    if (engine::SceneObject* mo = m->music.Get()) mo->SetActive(m->musicEnabled);
    if (m->musicEnabled) {
        engine::Prefs::DeleteKey("Music");
        if (engine::AudioSource* src = m->musicSource.Get(); src && m->musicPlaying) src->Play();
    } else {
        engine::Prefs::SetInt("Music", 0);
    }
    return m->musicEnabled;
}

// Also works without a manager: the preference and the listener's volume change at once, and the
// next manager picks the setting up in Awake. The old state must be read before soundEnabled is
// written, or the comparison would find no change.
void AudioManager::EnableSound(bool enable) {
    AudioManager* m = instance.Get();
    const bool current = IsSoundEnabled();
    if (current == enable) return;
    if (m) m->soundEnabled = enable;
    if (enable) engine::Prefs::DeleteKey("sound_off");
    else engine::Prefs::SetInt("sound_off", 1);
    engine::Prefs::Save();
    engine::AudioListener::volume = enable ? 1.0f : 0.0f;
}

}  // namespace vg
