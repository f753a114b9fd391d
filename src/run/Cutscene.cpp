/*
 * Plays the intro as a routine that steps through a list of shots, and drives the driver, vehicle,
 * cameras and run music along the way. The game manager's start event leads to StartCustScene,
 * which starts PlayShots; that routine switches sets and calls PlayTimedItems with the shot's
 * elapsed time. Update watches for replays, touches and buttons while skipping is open. Both a
 * full play-through and a skip finish in CutsceneOver, where the ended flag lets the closing steps
 * run once per start. Camera code can follow activeCameraXForm, which is set before
 * onCameraChanged is raised.
 */
#include "run/Cutscene.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/input/Input.h"
#include "engine/prefs/Prefs.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "replay/GruvelReplayManager.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "services/Analytics.h"
#include "ui/Fader.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(Cutscene, "Cutscene");
ENGINE_REGISTER_COMPONENT(CutsceneDriveSideSwitcher, "CutsceneDriveSideSwitcher");

// The played flag is not listed as a field: it is run-time state that PlayTimedItems sets. The
// same goes for the particle item's flag and for musicPlayed and vehicleMoved in a shot.
void CutsceneShotSoundFX::Describe(engine::Fields<CutsceneShotSoundFX>& f) {
    f.Field("timeToPlay", &CutsceneShotSoundFX::timeToPlay);
    f.Field("sound", &CutsceneShotSoundFX::sound);
    f.Field("spatial", &CutsceneShotSoundFX::spatial);
    f.Field("attach", &CutsceneShotSoundFX::attach);
    f.Field("attachToPlayer", &CutsceneShotSoundFX::attachToPlayer);
    f.Field("location", &CutsceneShotSoundFX::location);
}

void CutsceneShotParticleFX::Describe(engine::Fields<CutsceneShotParticleFX>& f) {
    f.Field("timeToPlay", &CutsceneShotParticleFX::timeToPlay);
    f.Field("effect", &CutsceneShotParticleFX::effect);
    f.Field("alignWithXForm", &CutsceneShotParticleFX::alignWithXForm);
    f.Field("xForm", &CutsceneShotParticleFX::xForm);
}

void CutsceneShot::Describe(engine::Fields<CutsceneShot>& f) {
    f.Field("set", &CutsceneShot::set);
    f.Field("duration", &CutsceneShot::duration);
    f.Field("cameraXForm", &CutsceneShot::cameraXForm);
    f.Field("engineSource", &CutsceneShot::engineSource);
    f.Field("driverAnimatorState", &CutsceneShot::driverAnimatorState);
    f.Field("useDriverAnimator", &CutsceneShot::useDriverAnimator);
    f.Field("attachedToDriverPosition", &CutsceneShot::attachedToDriverPosition);
    f.Field("attachedToDriverHead", &CutsceneShot::attachedToDriverHead);
    f.Field("setExpression", &CutsceneShot::setExpression);
    f.Field("expressionTime", &CutsceneShot::expressionTime);
    f.Field("expression", &CutsceneShot::expression);
    f.Field("startMusic", &CutsceneShot::startMusic);
    f.Field("startMusicTime", &CutsceneShot::startMusicTime);
    f.Field("moveVehicle", &CutsceneShot::moveVehicle);
    f.Field("startMoveTime", &CutsceneShot::startMoveTime);
    f.Field("moveVehicleXForm", &CutsceneShot::moveVehicleXForm);
    f.Field("sounds", &CutsceneShot::sounds);
    f.Field("effects", &CutsceneShot::effects);
}

void Cutscene::Describe(engine::Fields<Cutscene>& f) {
    f.Field("shots", &Cutscene::shots);
    f.Field("frontendCamera", &Cutscene::frontendCamera);
    f.Field("music", &Cutscene::music);
    f.Field("test", &Cutscene::test);
}

namespace {
// Null when there is no game manager or no player vehicle yet, so callers test the result.
Vehicle* PlayerVehicle() {
    GameManager* m = GameManager::instance.Get();
    return m ? m->playerVehicle.Get() : nullptr;
}
Driver* PlayerDriver() {
    Vehicle* v = PlayerVehicle();
    return v ? v->myDriver.Get() : nullptr;
}
}  // namespace

void Cutscene::Awake() { instance = this; }

void Cutscene::OnDestroy() {
    // Another cutscene may have taken over the instance since, and its reference must survive this
    // one's end.
    if (instance.Get() == this) instance.Reset();
    activeCameraXForm.Reset();
}

void Cutscene::OnEnable() {
    instance = this;
    onStart = GameManager::onStartCutScene.Subscribe([this] { StartCustScene(); });
    if (Vehicle* v = PlayerVehicle()) {
        // The engine sound and the seat are taken here, while StartCustScene looks up the vehicle
        // and the driver's animator again.
        engineSound = v->runningClip;
        if (engine::SceneObject* seat = v->Owner().Find("Body/DriverPosition")) {
            driverPosition = &seat->GetTransform();
            // The seat's sideways offset from its parent decides the drive side: x = 0.4 gives
            // right-hand drive, x = -0.4 or 0 gives left. CutsceneDriveSideSwitcher reads this in
            // its Start, so it has to be set before a shot's rig starts.
            rightHandDrive = seat->GetTransform().LocalPosition().x > 0;
        }
    }
}

void Cutscene::OnDisable() { onStart = {}; }

void Cutscene::Start() { bSkipped = false; }

void Cutscene::StartCustScene() {
    // A second start event during the shots would otherwise run two sequences over the same sets.
    if (playing) return;
    Analytics::StartRun();
    Fader::FadeIn(0.25f, true, nullptr);
    onCutSceneStarted.Raise();
    if (engine::SceneObject* cam = frontendCamera.Get()) cam->SetActive(false);
    playerVehicle = PlayerVehicle();
    if (Driver* d = PlayerDriver()) {
        driverAnimator = d->Animator();
        // Driver::Start switches the animator off for a rider in a car; shots that play a state on
        // it need it running. CutsceneOver switches it off again.
        if (engine::Animator* a = driverAnimator.Get()) a->SetEnabled(true);
    }
    playing = true;
    ended = false;
    // Skip compares against this time, so a skip in the very frame of the start is refused.
    timeIntroStarted = engine::Time::time;
    checkForSkip = true;
    sequence = StartRoutine(PlayShots());
}

// Fires whatever is due at t seconds into the shot. The test is "t has reached the time", not "t
// equals it", so a long frame delays an item but does not lose it; the flags keep it from firing
// again on later calls.
void Cutscene::PlayTimedItems(CutsceneShot& shot, float t) {
    for (CutsceneShotSoundFX& s : shot.sounds) {
        if (s.played || t < s.timeToPlay) continue;
        s.played = true;
        // The player's head is only known at run time, so it replaces any location given in the
        // data.
        if (s.attachToPlayer)
            if (Driver* d = PlayerDriver()) s.location = d->head;
        AudioManager::PlaySoundEffect(s.sound, s.spatial, s.attach, s.location.Get());
    }
    for (CutsceneShotParticleFX& e : shot.effects) {
        if (e.played || t < e.timeToPlay) continue;
        e.played = true;
        engine::Transform* x = e.xForm.Get();
        // Without a transform the effect appears at the cutscene's own position. Its rotation is
        // left neutral unless there is a transform and alignment is asked for.
        glm::vec3 p = x ? x->Position() : GetTransform().Position();
        glm::quat r = x && e.alignWithXForm ? x->Rotation() : glm::quat(1, 0, 0, 0);
        FXManager::CreateFX(e.effect, p, r);
    }
    if (shot.moveVehicle && !shot.vehicleMoved && t >= shot.startMoveTime) {
        shot.vehicleMoved = true;
        Vehicle* v = playerVehicle.Get();
        engine::Transform* x = shot.moveVehicleXForm.Get();
        if (v && x) {
            // The move comes first because the velocity below uses the vehicle's new forward
            // direction: with startVelocity 20 and the vehicle facing +z, the body gets (0, 0,
            // 20).
            v->MoveVehicle(x->Position(), x->Rotation());
            v->attractMode = false;
            if (engine::Rigidbody* body = v->rBody.Get()) body->SetVelocity(v->GetTransform().Forward() * v->startVelocity);
        }
    }
    if (shot.startMusic && !shot.musicPlayed && t >= shot.startMusicTime) {
        shot.musicPlayed = true;
        if (engine::AudioSource* m = music.Get()) {
            // The run music enters at the point the cutscene's own music has reached, for example
            // 7.5 seconds in, so the time must be read before that source is switched off.
            AudioManager::StartMusic(m->Time());
            m->Owner().SetActive(false);
        } else {
            AudioManager::StartMusic(0);
        }
    }
    // This has no flag: once expressionTime is reached, the expression is set again on each call
    // until the shot ends.
    if (shot.setExpression && t >= shot.expressionTime)
        if (Driver* d = PlayerDriver()) d->ChangeExpression(shot.expression);
}

engine::Routine Cutscene::PlayShots() {
    // Rewound so that the time handed to the run music later counts from the start of this
    // play-through.
    if (engine::AudioSource* m = music.Get()) m->SetTime(0);
    for (size_t i = 0; i < shots.size(); ++i) {
        currentShot = static_cast<int>(i);
        // Each shot switches off the set before it; the last one has no successor, so CutsceneOver
        // does that.
        if (i > 0)
            if (engine::SceneObject* prev = shots[i - 1].set.Get()) prev->SetActive(false);
        CutsceneShot& shot = shots[i];
        if (engine::AudioSource* src = shot.engineSource.Get()) {
            if (Vehicle* v = playerVehicle.Get()) {
                src->clip = engineSound;
                src->volume = v->runningVolume;
            }
            src->loop = true;
        }
        if (!shot.driverAnimatorState.empty()) {
            // The same string serves two ways: as a state played from its beginning on the
            // driver's own animator, or as a trigger on the first animator found in the set.
            if (shot.useDriverAnimator) {
                if (engine::Animator* a = driverAnimator.Get()) a->Play(shot.driverAnimatorState, 0, 0);
            } else if (engine::SceneObject* set = shot.set.Get()) {
                if (auto* a = set->GetComponentInChildren<engine::Animator>(true)) a->SetTrigger(shot.driverAnimatorState);
            }
        }
        if (engine::SceneObject* set = shot.set.Get()) {
            // Parenting is done while the set is still to be switched on, so it does not show at
            // its old place first. With both attach options set, the head comes second and wins;
            // it resets only the local position and leaves the local rotation alone.
            if (shot.attachedToDriverPosition && driverPosition) {
                set->GetTransform().SetParent(driverPosition.Get(), false);
                set->GetTransform().SetLocalPose({0, 0, 0}, glm::quat(1, 0, 0, 0));
            }
            if (shot.attachedToDriverHead)
                if (Driver* d = PlayerDriver(); d && d->head) {
                    set->GetTransform().SetParent(d->head.Get(), false);
                    set->GetTransform().SetLocalPosition({0, 0, 0});
                }
            set->SetActive(true);
        }
        activeCameraXForm = shot.cameraXForm;
        onCameraChanged.Raise();
        currentShotTime = 0;
        // Items due at the shot's first instant play in the frame it starts.
        PlayTimedItems(shot, 0);
        // With a duration of 1 and frames of 0.4 seconds, items are checked at 0, 0.4, 0.8 and
        // 1.2, so one due at 0.9 plays at 1.2. The extra 0.2 is not carried over, as the next shot
        // starts from 0. A duration of 0 passes straight to the next shot.
        while (currentShotTime < shot.duration) {
            currentShotTime += engine::Time::deltaTime;
            PlayTimedItems(shot, currentShotTime);
            co_await engine::NextFrame{};
        }
    }
    CutsceneOver();
}

void Cutscene::Update() {
    // Setting the flag plays the shots once as a trial: it clears itself, leaves skipping closed,
    // and has CutsceneOver bring the frontend camera back instead of raising the end event.
    if (test) {
        test = false;
        testing = true;
        if (engine::SceneObject* cam = frontendCamera.Get()) cam->SetActive(false);
        playing = true;
        ended = false;
        sequence = StartRoutine(PlayShots());
        return;
    }
    if (!checkForSkip) return;
    if (GruvelReplayManager::PlayingReplay(true) || GruvelReplayManager::ChallengingReplay(true)) Skip();
    // Skip may have ended the cutscene, which clears checkForSkip, or may have refused; only a
    // refusal goes on to the next input.
    if (!checkForSkip) return;
    // A touch only arms the skip, which happens on a later frame when no finger is left on the
    // screen.
    if (engine::Input::TouchCount() > 0) bSkipped = true;
    else if (bSkipped) Skip();
    if (!checkForSkip) return;
    if (Gamepad::GetButtonDown(Gamepad::Button::ACTION) || Gamepad::GetButtonDown(Gamepad::Button::BACK)) Skip();
}

void Cutscene::Skip() {
    // The key is written when a cutscene ends, so the first one plays in full, even when a replay
    // asks for the skip.
    if (!engine::Prefs::HasKey(kSkippableKey)) return;
    if (!(engine::Time::time > timeIntroStarted)) return;
    if (ended) return;
    // The skip can come during any shot, so all sets are switched off rather than just the last.
    for (CutsceneShot& s : shots)
        if (engine::SceneObject* set = s.set.Get()) set->SetActive(false);
    CutsceneOver();
    // The shot that would have started the music may not have been reached, so it starts here from
    // the beginning.
    AudioManager::StartMusic(0);
}

void Cutscene::CutsceneOver() {
    // Once per start, however it ends: a skip stops the shots, so their own end never comes.
    if (ended) return;
    // Set before the event is raised, so a listener that calls back into Skip or CutsceneOver
    // returns at once.
    ended = true;
    playing = false;
    checkForSkip = false;
    StopRoutine(sequence);
    if (!testing) onCutSceneEnded.Raise();
    engine::Prefs::SetInt(kSkippableKey, 1);
    if (!shots.empty())
        if (engine::SceneObject* last = shots.back().set.Get()) last->SetActive(false);
    if (testing) {
        testing = false;
        if (engine::SceneObject* cam = frontendCamera.Get()) cam->SetActive(true);
        return;
    }
    if (Vehicle* v = playerVehicle.Get()) {
        // A bike's rider is posed by the animator during the run, so there it stays on.
        if (!v->isBike)
            if (engine::Animator* a = driverAnimator.Get()) a->SetEnabled(false);
        if (Driver* d = v->myDriver.Get()) d->ChangeExpression(1);
    }
}

void Cutscene::ResetForTests() {
    instance.Reset();
    activeCameraXForm.Reset();
    rightHandDrive = false;
}

void CutsceneDriveSideSwitcher::Describe(engine::Fields<CutsceneDriveSideSwitcher>&) {}

void CutsceneDriveSideSwitcher::Start() {
    // The rig is left as built for left-hand drive, and also when either child is not found.
    if (!Cutscene::rightHandDrive) return;
    engine::SceneObject* cam = Owner().FindChild("Camera");
    engine::SceneObject* rh = Owner().FindChild("rh_xform");
    if (!cam || !rh) return;
    const engine::Transform& from = rh->GetTransform();
    cam->GetTransform().SetLocalPose(from.LocalPosition(), from.LocalRotation());
    cam->GetTransform().SetLocalScale(from.LocalScale());
}

}  // namespace vg
