#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "replay/GruvelReplay.h"
#include "world/WorldBuilderRecordingInfo.h"

// Replays (src/replay/).
//
// The run's events reach the manager through the subscriptions Create makes (the vehicle's crash,
// the rider's rest and stop, the drive's start, the head start, the run start before the road is
// built) and WorldBuilder::GetRNGSeed; the player's vehicle and a created ghost are bound as
// ReplayTargets (ReplayRunBinding).
//
// Seams (each starts with the real call; tests replace what they fake):
// - GruvelReplay::Hooks::changeLighting (GameManager::ChangeLighting, day and night), spawnFx
//   (FXManager, effects), applyPickup (PickupManager::ApplyPickup).
// - GruvelReplayManager::Hooks::showPlaybackScreen (ReplayRunBinding::ShowPlaybackScreen: the
//   HUD's Crashed screen with the overlay's run labels hidden).
// - The asking sides call the manager's handlers: TrafficSpawner onGetSeed/onSetSeed ->
//   HandleGetTrafficSeed / AddTrafficSeedToCurrent; CrashEffectPickup ->
//   HandleGetSeedForCrashEffectPickup, HandleGetReplayCrashEffect, AddCrashEffectPickupToCurrent;
//   SpecialPrize -> HandleGetSpecialPrizeEligibility, AddSpecialPrizeEligibility; PickupManager
//   onHandlePercentilesBefore/After -> HandleGetPickup / AddPickupToCurrent; abilities ->
//   AddClaimedPickupToCurrent; impact effects -> SpawnFx; day/night -> ChangeDayNight.
// - The rider's ragdoll limbs are transform children of the pelvis (a skeleton): playback places
//   the root and turns the limbs.

namespace vg {

// Decides, run by run, what the run does with replays: record a new one (the default), play a
// stored one back, or race a stored one as a ghost while recording a new one. Answers or records
// every random decision of the world so a replay rebuilds the same road and events, keeps a
// raced ghost near the player with a catch-up clock, and raises short feedback texts.
//
// A replay's digest is keyed with a key every client holds: accepting a replay here never means
// its distance was really driven, and nothing may rank or reward a replay on its word.
class GruvelReplayManager : public engine::Component {
public:
    enum class State : int32_t { Idle = 0, Recording = 1, Playing = 2, Challenging = 3 };
    using ReplayPtr = std::shared_ptr<GruvelReplay>;

    // What the manager needs of the rest of the game; each slot is filled by its owner.
    struct Hooks {
        // The player's vehicle and rider: the run manager's player vehicle.
        static std::shared_ptr<ReplayTargets> DefaultPlayerVehicle();
        static inline std::function<std::shared_ptr<ReplayTargets>()> playerVehicle = &Hooks::DefaultPlayerVehicle;
        // Watching: the HUD shows the Crashed screen and the overlay hides its run UI.
        static void DefaultPlaybackScreen();
        static inline std::function<void()> showPlaybackScreen = &Hooks::DefaultPlaybackScreen;
        static void Reset();
    };

    // ---- state (held for the process) ----
    static inline ReplayPtr currentPrevious, ghostPrevious, current, ghost, currentNext, ghostNext;
    static inline float ghostUpdateScaler = 0;
    static inline float ghostUpdateScalerVel = 0;
    static inline State state = State::Idle;
    static inline bool revived = false;
    static inline State stateNext = State::Recording;  // a new process records its first run
    static inline std::array<bool, 3> HaveShownFeedback{};
    static inline WorldBuilderRecordingInfo reviveWorldBuilderInfo;
    static inline bool hasReviveWorldBuilderInfo = false;
    static inline int32_t seedOfLastRoad = -1;  // the road builder's seed when the last run started
    static inline bool roadFromRecord = false;  // the last road was built from a replay's record
    static inline engine::Event<const std::string&> onDisplayFeedbackText;

    // Adds the manager to the persistent root object (once) and sets the world builder's seed slot.
    static GruvelReplayManager& Create();
    static GruvelReplayManager* Instance();

    // ---- mode queries (every caller passes false) ----
    static bool PlayingReplay(bool gameStarted) { return Is(State::Playing, gameStarted); }
    static bool RecordingReplay(bool gameStarted) { return Is(State::Recording, gameStarted); }
    static bool ChallengingReplay(bool gameStarted) { return Is(State::Challenging, gameStarted); }
    static bool CurrentIsRecorder() { return RecordingReplay(false) || ChallengingReplay(false); }
    static bool SystemIdle() { return state == State::Idle; }

    // ---- replays ----
    static ReplayPtr nextReplay() { return currentNext; }
    static ReplayPtr nextGhostReplay() { return ghostNext; }
    static ReplayPtr previousReplay() { return currentPrevious; }
    static ReplayPtr previousGhostReplay() { return ghostPrevious; }
    static ReplayPtr currentReplay() { return current ? current : currentPrevious; }
    static ReplayPtr ghostReplay() { return ghost ? ghost : ghostPrevious; }
    static ReplayPtr previousBestReplay();
    // The theme of the queued replay; -1 when none is queued.
    static int GetThemeForGhost();

    // ---- run commands ----
    static void StartRun();
    static void NotifyOnGameStart();
    // Stops the recording and playback of the run in progress.
    static void NotifyOnGameEnd();
    static void AbsoluteEnd();
    static void DisableRecordingNextRun();
    static void ViewThisReplayNext(ReplayPtr replay);
    static void ChallengeThisReplayNext(ReplayPtr replay);
    static void PlayerStop();
    static void GhostStop();

    // ---- recording entry points ----
    static void AddClaimedPickupToCurrent(int kind, float duration);
    static void SpawnFx(int type, const glm::vec3& position, const glm::quat& rotation);
    static void SpawnFx(int type, const glm::vec3& position, const glm::quat& rotation, const glm::vec3& velocity);
    static void ChangeDayNight(bool night);

    // ---- handlers of the asking sides (-1: draw it yourself and report it) ----
    static void RecordPlayerCrash();
    static void NotifyOnRested();
    static int HandleGetTrafficSeed();
    static void AddTrafficSeedToCurrent(int seed);
    static void HandleGetSeedForCrashEffectPickup(int& start, int range);
    static int HandleGetReplayCrashEffect();
    static void AddCrashEffectPickupToCurrent(int index);
    static int HandleGetSpecialPrizeEligibility();
    static void AddSpecialPrizeEligibility(bool eligible);
    static void AddPickupToCurrent(int kind);
    static int HandleGetPickup();
    static void GetWorldBuilderSeed();
    static void ToggleHeadstart(bool on);

    // ---- per frame ----
    // The frame's step: feedback, then the replays advance (the ghost after its catch-up).
    static void Step(float dt);
    // The catch-up target for the player at z `player` and the ghost at z `ghostZ`.
    static float GhostTarget(float player, float ghostZ, bool anyoneCrashed);
    // One critically damped smoothing step of `value` toward `target` (smoothing time 0.5 s).
    static float SmoothDamp(float value, float target, float& velocity, float dt, float smoothTime = 0.5f);

    // Tests and a fresh start.
    static void ResetForTests();

protected:
    void Update() override;
    void OnDestroy() override;

private:
    static bool Is(State mode, bool gameStarted) {
        return (gameStarted || stateNext == State::Idle) ? state == mode : stateNext == mode;
    }
    static void SetupRecording();
    static std::shared_ptr<ReplayTargets> PlayerVehicle();
    static void GhostCatchUp(float dt);
    static void FeedbackCheck();
    static std::string FeedbackText(const char* ownKey, const char* playerKey);
    static void RaiseFeedback(const std::string& text);

    static inline GruvelReplayManager* instance = nullptr;
    engine::Subscription crashed, stopped, rested, started, headstart, runStart;
};

}  // namespace vg
