#pragma once

#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "run/AudioManager.h"
#include "run/FXManager.h"

namespace engine {
class Animator;
class AudioClip;
class AudioSource;
class SceneObject;
class Transform;
}  // namespace engine

namespace vg {

class Vehicle;

struct CutsceneShotSoundFX {
    float timeToPlay = 0;
    AudioManager::SoundType sound{};
    bool played = false;
    bool spatial = false, attach = false, attachToPlayer = false;
    engine::Ref<engine::Transform> location;
    static void Describe(engine::Fields<CutsceneShotSoundFX>& f);
};

struct CutsceneShotParticleFX {
    float timeToPlay = 0;
    FXManager::FXType effect{};
    bool played = false;
    bool alignWithXForm = false;
    engine::Ref<engine::Transform> xForm;
    static void Describe(engine::Fields<CutsceneShotParticleFX>& f);
};

// One shot of the intro: a set switched on while it plays, its camera and its timed items.
struct CutsceneShot {
    engine::Ref<engine::SceneObject> set;
    float duration = 1;
    engine::Ref<engine::Transform> cameraXForm;
    engine::Ref<engine::AudioSource> engineSource;
    std::string driverAnimatorState;
    bool useDriverAnimator = false;
    bool attachedToDriverPosition = false, attachedToDriverHead = false;
    bool setExpression = false;
    float expressionTime = 0;
    int expression = 0;  // DriverHead::Expression
    bool startMusic = false;
    float startMusicTime = 0;
    bool musicPlayed = false;
    bool moveVehicle = false;
    float startMoveTime = 0;
    engine::Ref<engine::Transform> moveVehicleXForm;
    bool vehicleMoved = false;
    std::vector<CutsceneShotSoundFX> sounds;
    std::vector<CutsceneShotParticleFX> effects;
    static void Describe(engine::Fields<CutsceneShot>& f);
};

// The staged scene before a run: a sequence of shots with their own cameras, sounds, effects,
// driver animation and expressions, the run music's entry and the vehicle's placement on the
// road; its end (played through or skipped) launches the run, once per start. Skippable once the
// device has seen one to its end ("CutsceneSkippable"); replays and ghost races skip it.
class Cutscene : public engine::Component {
public:
    static void Describe(engine::Fields<Cutscene>& f);

    static constexpr const char* kSkippableKey = "CutsceneSkippable";

    static inline engine::Ref<Cutscene> instance;
    static inline engine::Ref<engine::Transform> activeCameraXForm;
    static inline bool rightHandDrive = false;
    static inline engine::Event<> onCutSceneStarted;
    static inline engine::Event<> onCameraChanged;
    static inline engine::Event<> onCutSceneEnded;

    std::vector<CutsceneShot> shots;
    engine::Ref<engine::SceneObject> frontendCamera;
    engine::Ref<engine::AudioSource> music;
    bool test = false;

    void StartCustScene();
    void Skip();
    void CutsceneOver();
    bool Playing() const { return playing; }
    bool Ended() const { return ended; }

    static void ResetForTests();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::Routine PlayShots();
    void PlayTimedItems(CutsceneShot& shot, float t);

    std::shared_ptr<engine::AudioClip> engineSound;
    engine::Ref<engine::AudioSource> engineSource;
    engine::Ref<engine::Animator> driverAnimator;
    engine::Ref<engine::Transform> driverPosition;
    engine::Ref<Vehicle> playerVehicle;
    double timeIntroStarted = 0;
    float currentShotTime = 0;
    int currentShot = -1;
    bool checkForSkip = false;
    bool bSkipped = false;
    bool testing = false;
    bool playing = false, ended = false;
    engine::RoutineHandle sequence;
    engine::Subscription onStart;
};

// On a shot's camera rig: for a right-hand-drive vehicle its "Camera" takes the pose of "rh_xform".
class CutsceneDriveSideSwitcher : public engine::Component {
public:
    static void Describe(engine::Fields<CutsceneDriveSideSwitcher>& f);

protected:
    void Start() override;
};

}  // namespace vg
