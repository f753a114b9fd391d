/*
 * Implements small scene components that switch objects on and off, pass animation events on to
 * sounds, effects and messages, and fade prop sounds. They are independent of each other: each
 * gets its settings through the fields named in its Describe and acts when an operation, an engine
 * callback or a game event reaches it. Object references are resolved at the moment of use and
 * skipped when they yield nothing, so a partly filled scene entry still runs the rest. Components
 * that listen to game events mostly subscribe in OnEnable and unsubscribe in OnDisable, so they
 * hear nothing while disabled; LoadingObject subscribes in Awake instead.
 */
#include "world/SceneSwitches.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/input/Screen.h"
#include "engine/random/Random.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/Cutscene.h"
#include "run/GameManager.h"
#include "screens/run/GameOverScreen.h"
#include "ui/CoinBlinger.h"
#include "world/ObjectPool.h"
#include "world/WorldBuilder.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::AE_CoinBling, "AE_CoinBling");
ENGINE_REGISTER_COMPONENT(vg::AE_DisableObject, "AE_DisableObject");
ENGINE_REGISTER_COMPONENT(vg::AE_PlayFX, "AE_PlayFX");
ENGINE_REGISTER_COMPONENT(vg::AE_PlaySound, "AE_PlaySound");
ENGINE_REGISTER_COMPONENT(vg::AE_SendMessage, "AE_SendMessage");
ENGINE_REGISTER_COMPONENT(vg::AnimationTimeOffset, "AnimationTimeOffset");
ENGINE_REGISTER_COMPONENT(vg::EnableChildrenOnEnable, "EnableChildrenOnEnable");
ENGINE_REGISTER_COMPONENT(vg::EnableObjectOnGameStart, "EnableObjectOnGameStart");
ENGINE_REGISTER_COMPONENT(vg::EnableObjectOnOrientation, "EnableObjectOnOrientation");
ENGINE_REGISTER_COMPONENT(vg::Flash, "Flash");
ENGINE_REGISTER_COMPONENT(vg::TimedDisableOnEnable, "TimedDisableOnEnable");
ENGINE_REGISTER_COMPONENT(vg::RandomObjectOnEnable, "RandomObjectOnEnable");
ENGINE_REGISTER_COMPONENT(vg::SetStateOnCutsceneEvent, "SetStateOnCutsceneEvent");
ENGINE_REGISTER_COMPONENT(vg::MonoEventListener, "MonoEventListener");
ENGINE_REGISTER_COMPONENT(vg::ProjectObjectEnabler, "ProjectObjectEnabler");
ENGINE_REGISTER_COMPONENT(vg::LoadingObject, "LoadingObject");
ENGINE_REGISTER_COMPONENT(vg::DontUnload, "DontUnload");
ENGINE_REGISTER_COMPONENT(vg::PropAudioSource, "PropAudioSource");
ENGINE_REGISTER_COMPONENT(vg::SetLegMeshes, "SetLegMeshes");

namespace {

// Entries whose reference yields no object are skipped. When two calls share an object, the later
// call decides its state.
void SetAll(const std::vector<engine::Ref<engine::SceneObject>>& list, bool active) {
    for (const auto& o : list)
        if (engine::SceneObject* object = o.Get()) object->SetActive(active);
}

}  // namespace

// ---------------------------------------------------------------- relays

void AE_CoinBling::Describe(engine::Fields<AE_CoinBling>& f) {
    f.Field("blingPos", &AE_CoinBling::blingPos);
    f.Field("reward", &AE_CoinBling::reward);
    f.Operation("BlingCoins", &AE_CoinBling::BlingCoins);
}

// The coins need both a start point and a ready CoinBlinger. The world position is converted into
// the blinger's own space before the spawn.
void AE_CoinBling::BlingCoins() {
    engine::Transform* from = blingPos.Get();
    if (from && CoinBlinger::Ready())
        CoinBlinger::SpawnBling(CoinBlinger::InverseTransformPoint(from->Position()), reward, false);
    // Stands outside the condition, so the award sound plays even when no coins fly.
    AudioManager::PlaySoundEffect(AudioManager::SoundType::PresentAwardMedium);
}

void AE_DisableObject::Describe(engine::Fields<AE_DisableObject>& f) {
    f.Field("self", &AE_DisableObject::self);
    f.Field("theObject", &AE_DisableObject::theObject);
    f.Operation("DisableObject", &AE_DisableObject::DisableObject);
}

// While `self` is set, `theObject` is ignored, even if it is filled in.
void AE_DisableObject::DisableObject() {
    engine::SceneObject* target = self ? &Owner() : theObject.Get();
    if (target) target->SetActive(false);
}

void AE_PlayFX::Describe(engine::Fields<AE_PlayFX>& f) {
    f.Field("sound", &AE_PlayFX::sound);
    f.Field("fx", &AE_PlayFX::fx);
    f.Field("xForm", &AE_PlayFX::xForm);
    f.Field("objectToMessage", &AE_PlayFX::objectToMessage);
    f.Field("message", &AE_PlayFX::message);
    f.Operation("PlayEffect", &AE_PlayFX::PlayEffect);
}

// The three parts do not depend on each other: a missing transform drops only the effect, and a
// missing target or empty message drops only the message.
void AE_PlayFX::PlayEffect() {
    AudioManager::PlaySoundEffect(sound);
    engine::Transform* at = xForm.Get();
    if (fx != FXManager::FXType::None && at) FXManager::CreateFX(fx, at->Position(), at->Rotation());
    if (engine::SceneObject* target = objectToMessage.Get(); target && !message.empty()) target->SendMessage(message);
}

void AE_PlaySound::Describe(engine::Fields<AE_PlaySound>& f) {
    f.Field("sound", &AE_PlaySound::sound);
    f.Operation("PlaySound", &AE_PlaySound::PlaySound);
}

void AE_PlaySound::PlaySound() { AudioManager::PlaySoundEffect(sound); }

void AE_SendMessage::Describe(engine::Fields<AE_SendMessage>& f) {
    f.Field("reciever", &AE_SendMessage::reciever);
    f.Field("message", &AE_SendMessage::message);
    f.Operation("Send", &AE_SendMessage::Send);
}

void AE_SendMessage::Send() {
    if (engine::SceneObject* target = reciever.Get(); target && !message.empty()) target->SendMessage(message);
}

void AnimationTimeOffset::Describe(engine::Fields<AnimationTimeOffset>& f) {
    f.Field("applyOnEnable", &AnimationTimeOffset::applyOnEnable);
    f.Field("randomTime", &AnimationTimeOffset::randomTime);
    f.Field("time", &AnimationTimeOffset::time);
    f.Field("playbackSpeed", &AnimationTimeOffset::playbackSpeed);
    f.Field("layerIndex", &AnimationTimeOffset::layerIndex);
    f.Field("stateName", &AnimationTimeOffset::stateName);
    f.Field("animator", &AnimationTimeOffset::animator);
    f.Operation("Apply", &AnimationTimeOffset::Apply);
}

void AnimationTimeOffset::OnEnable() {
    if (applyOnEnable) Apply();
}

// Can be called again at any time, as an operation or on each enable; every call with `randomTime`
// draws a new start point and ignores `time`.
void AnimationTimeOffset::Apply() {
    // Looked up on the first call and kept; an animator set in scene data takes precedence.
    if (!animator) animator = GetComponent<engine::Animator>();
    engine::Animator* a = animator.Get();
    if (!a) return;
    float start = randomTime ? engine::Random::Value() : time;
    // With no state name the start point goes unused, and only the evaluation and speed below take
    // effect.
    if (!stateName.empty()) a->Play(stateName, layerIndex, start);
    a->Evaluate(0);
    a->speed = playbackSpeed;
}

// ---------------------------------------------------------------- switches

void EnableChildrenOnEnable::Describe(engine::Fields<EnableChildrenOnEnable>& f) {
    f.Field("disableList", &EnableChildrenOnEnable::disableList);
}

// The list is taken once, so children attached later are not re-activated by OnEnable.
void EnableChildrenOnEnable::Awake() {
    engine::Transform& t = GetTransform();
    for (size_t i = 0; i < t.ChildCount(); ++i) children.emplace_back(&t.GetChild(i)->Owner());
}

void EnableChildrenOnEnable::OnEnable() {
    for (const auto& c : children)
        if (engine::SceneObject* child = c.Get(); child && !child->ActiveInHierarchy()) child->SetActive(true);
    // Runs after the children are switched on, so a child that is also in `disableList` ends up
    // off.
    SetAll(disableList, false);
}

void EnableObjectOnGameStart::Describe(engine::Fields<EnableObjectOnGameStart>& f) {
    f.Field("theObject", &EnableObjectOnGameStart::theObject);
    f.Field("state", &EnableObjectOnGameStart::state);
    f.Operation("EnableObject", &EnableObjectOnGameStart::EnableObject);
}

// The callback captures `this`, so the subscription must not outlive the enabled period; OnDisable
// drops it. A game start raised while this is disabled is missed.
void EnableObjectOnGameStart::OnEnable() {
    onGameStarted = GameManager::onGameStarted.Subscribe([this] { EnableObject(); });
}

void EnableObjectOnGameStart::OnDisable() { onGameStarted = {}; }

void EnableObjectOnGameStart::EnableObject() {
    if (engine::SceneObject* o = theObject.Get()) o->SetActive(state);
}

void EnableObjectOnOrientation::Describe(engine::Fields<EnableObjectOnOrientation>& f) {
    f.Field("portraitObjects", &EnableObjectOnOrientation::portraitObjects);
    f.Field("landscapeObjects", &EnableObjectOnOrientation::landscapeObjects);
}

// Acts only when the screen size changes, so objects switched by other code in between keep their
// state. `lastSize` starts at 0 by 0, which makes the first call with a real size apply the lists.
void EnableObjectOnOrientation::LateUpdate() {
    glm::ivec2 size{engine::Screen::Width(), engine::Screen::Height()};
    if (size == lastSize) return;
    lastSize = size;
    // A square screen counts as landscape: 1080 by 1920 is portrait, 1000 by 1000 is not.
    bool portrait = size.x < size.y;
    SetAll(portraitObjects, portrait);
    SetAll(landscapeObjects, !portrait);
}

void Flash::Describe(engine::Fields<Flash>& f) {
    f.Field("items", &Flash::items);
    f.Field("timePeriod", &Flash::timePeriod);
}

// Gives each copy its own phase. With a period of 0.25 and a draw of 0.6 the timer starts at 0.15,
// so the first flip comes 0.1 seconds later.
void Flash::Start() {
    engine::SeededRandom fresh;
    timer = timePeriod * static_cast<float>(fresh.NextDouble());
}

void Flash::Update() {
    // Without this a period of zero would flip the items on every frame.
    if (timePeriod <= 0) return;
    timer += engine::Time::deltaTime;
    if (timer < timePeriod) return;
    // Subtracting keeps the overshoot, so the rhythm does not drift: at 0.27 with a period of
    // 0.25, 0.02 carries over. There is at most one flip per frame; after a long frame the
    // remaining periods are worked off one per frame.
    timer -= timePeriod;
    // Each item flips its own state, so items that start out opposite to each other alternate. A
    // full on and off cycle takes two periods.
    for (const auto& i : items)
        if (engine::SceneObject* item = i.Get()) item->SetActive(!item->ActiveSelf());
}

void TimedDisableOnEnable::Describe(engine::Fields<TimedDisableOnEnable>& f) {
    f.Field("delay", &TimedDisableOnEnable::delay);
    f.Field("pool", &TimedDisableOnEnable::pool);
}

void TimedDisableOnEnable::OnEnable() { StartRoutine(DisableLater()); }

engine::Routine TimedDisableOnEnable::DisableLater() {
    co_await engine::Seconds{delay};
    // The pool is resolved after the wait, so if it is gone by then the object is simply switched
    // off.
    if (ObjectPool* p = pool.Get())
        p->ReleaseObject(&Owner());
    else
        Owner().SetActive(false);
}

void RandomObjectOnEnable::Describe(engine::Fields<RandomObjectOnEnable>& f) {
    f.Field("objects", &RandomObjectOnEnable::objects);
}

int RandomObjectOnEnable::NextSeed() const {
    // Pooled sections come back many times: a generator kept from creation would depend on the
    // section's history. The world seed and where this copy stands on the road give the same
    // answer for the same road, whichever copy is used.
    glm::vec3 p = GetTransform().Position();
    // Unsigned arithmetic wraps on overflow, which the mixing relies on; signed multiplication
    // here would be undefined.
    uint32_t h = static_cast<uint32_t>(WorldBuilder::rngSeed) * 2654435761u;
    // Positions are rounded to eighths of a unit, so tiny float differences give the same seed: z
    // of 12.5 and 12.51 both become 100. Going through int32_t keeps negative coordinates well
    // defined. Height is not used, so copies that differ only in y draw alike.
    h ^= static_cast<uint32_t>(static_cast<int32_t>(std::lround(p.z * 8))) * 2246822519u;
    h ^= static_cast<uint32_t>(static_cast<int32_t>(std::lround(p.x * 8))) * 3266489917u;
    h ^= h >> 15;
    // Clearing the top bit keeps the seed non-negative as an int.
    return static_cast<int>(h & 0x7fffffff);
}

// The object must already stand at its final place when it is enabled, because the seed is read
// from its world position here.
void RandomObjectOnEnable::OnEnable() {
    if (objects.empty()) return;
    engine::SeededRandom rng(NextSeed());
    int chosen = rng.Next(static_cast<int>(objects.size()));
    // Every entry is set, not just the chosen one, which undoes the choice of an earlier enable.
    // With three objects and a draw of 1, entries 0 and 2 go off and 1 goes on. If the chosen
    // entry is unset, none is active.
    for (int i = 0; i < static_cast<int>(objects.size()); ++i)
        if (engine::SceneObject* o = objects[i].Get()) o->SetActive(i == chosen);
}

void SetStateOnCutsceneEvent::Describe(engine::Fields<SetStateOnCutsceneEvent>& f) {
    f.Field("theEvent", &SetStateOnCutsceneEvent::theEvent);
    f.Field("isActive", &SetStateOnCutsceneEvent::isActive);
    f.Operation("SetState", &SetStateOnCutsceneEvent::SetState);
}

// `None` maps to no event, so nothing is subscribed and SetState runs only when called as an
// operation.
void SetStateOnCutsceneEvent::OnEnable() {
    engine::Event<>* event = theEvent == Started         ? &Cutscene::onCutSceneStarted
                             : theEvent == CameraChanged ? &Cutscene::onCameraChanged
                             : theEvent == Ended         ? &Cutscene::onCutSceneEnded
                                                         : nullptr;
    if (event) subscription = event->Subscribe([this] { SetState(); });
}

void SetStateOnCutsceneEvent::OnDisable() { subscription = {}; }

void SetStateOnCutsceneEvent::SetState() { Owner().SetActive(isActive); }

void MonoEventListener::Describe(engine::Fields<MonoEventListener>& f) {
    f.Field("onAwake", &MonoEventListener::onAwake);
    f.Field("onEnable", &MonoEventListener::onEnable);
    f.Field("onStart", &MonoEventListener::onStart);
    f.Field("onDisable", &MonoEventListener::onDisable);
}

void MonoEventListener::Awake() { onAwake.Invoke(); }
void MonoEventListener::OnEnable() { onEnable.Invoke(); }
void MonoEventListener::Start() { onStart.Invoke(); }
void MonoEventListener::OnDisable() { onDisable.Invoke(); }

void ProjectObjectEnabler::Describe(engine::Fields<ProjectObjectEnabler>& f) {
    f.Field("dunbrikObjects", &ProjectObjectEnabler::dunbrikObjects);
    f.Field("gruvelObjects", &ProjectObjectEnabler::gruvelObjects);
}

// The second call wins, so an object in both lists stays on.
void ProjectObjectEnabler::Start() {
    SetAll(dunbrikObjects, false);
    SetAll(gruvelObjects, true);
}

void LoadingObject::Describe(engine::Fields<LoadingObject>&) {}

void LoadingObject::Awake() {
    engine::SceneObject::KeepAcrossLoads(&Owner());
    onSceneLoaded = engine::SceneManager::onSceneLoaded.Subscribe([this](engine::Scene& scene, engine::LoadSceneMode) {
        // Loads of scenes with another build index leave the object and its subscription in place.
        if (scene.BuildIndex() != 2) return;
        onSceneLoaded = {};
        engine::SceneObject::Destroy(&Owner());
    });
}

void DontUnload::Describe(engine::Fields<DontUnload>&) {}

void DontUnload::Start() { engine::SceneObject::KeepAcrossLoads(&Owner()); }

// ---------------------------------------------------------------- sound

void PropAudioSource::Describe(engine::Fields<PropAudioSource>& f) {
    // Muting can come through this operation as well as from the game-over subscription made in
    // OnEnable.
    f.Operation("onGameOver", &PropAudioSource::onGameOver);
}

// The volume is recorded once, before any fade has touched it, and serves as the full level for
// OnEnable and Update.
void PropAudioSource::Awake() {
    source = GetComponent<engine::AudioSource>();
    if (engine::AudioSource* s = source.Get()) startVolume = s->volume;
}

// Restores the volume at once instead of fading in, so a prop that was disabled while muted or
// halfway through a fade comes back at full level. This is also the only place that clears
// `muted`.
void PropAudioSource::OnEnable() {
    if (engine::AudioSource* s = source.Get()) s->volume = startVolume;
    muted = false;
    onDisplayed = GameOverScreen::onDisplayed.Subscribe([this] { onGameOver(); });
}

void PropAudioSource::OnDisable() { onDisplayed = {}; }

void PropAudioSource::Update() {
    engine::AudioSource* s = source.Get();
    if (!s) return;
    float target = muted ? 0 : startVolume;
    // Exact comparison works because the clamping below lands precisely on the target.
    if (s->volume == target) return;
    // Unscaled time lets the fade go on when game time is slowed or stopped. The rate is fixed at
    // 2 volume units per second, so a sound at 1 fades in 0.5 seconds and one at 0.6 in 0.3.
    float step = engine::Time::unscaledDeltaTime / MUTE_DURATION;
    s->volume = s->volume < target ? std::min(target, s->volume + step) : std::max(target, s->volume - step);
}

void SetLegMeshes::Describe(engine::Fields<SetLegMeshes>&) {}

void SetLegMeshes::Awake() {
    for (const char* path : {"UpperLegLeft", "UpperLegLeft/LowerLegLeft", "UpperLegLeft/LowerLegLeft/FootLeft", "UpperLegRight",
                             "UpperLegRight/LowerLegRight", "UpperLegRight/LowerLegRight/FootRight"})
        if (engine::Transform* t = GetTransform().Find(path)) (void)t->Owner().GetComponent<engine::render::MeshFilter>();
}

}  // namespace vg
