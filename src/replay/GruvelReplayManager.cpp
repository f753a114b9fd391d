/*
 * Takes one run's replays from being queued to being finished: a queued replay waits in the "next"
 * fields, becomes current (recorded or watched) or ghost (raced) when the run starts, and moves to
 * the "previous" fields when it ends. GetWorldBuilderSeed must run before StartRun, because it
 * reads the queue that StartRun empties. During the run the world asks for recorded random
 * decisions or reports fresh ones, and a race copies the ghost's answers into its own recording.
 * Each frame, Step advances the active replays and adjusts the ghost's clock to keep it near the
 * player.
 */
#include "replay/GruvelReplayManager.h"

#include "core/Global.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/random/Random.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "replay/ReplayRunBinding.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "world/SecretPrize.h"
#include "world/WorldBuilder.h"
#include "world/hazards/Traffic.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::GruvelReplayManager, "GruvelReplayManager");

namespace {

bool ReviveScheduled() { return GameManager::reviving(); }

float TravelledDistance() { return GameData::travelledDistance; }

// A missing vehicle or an empty crashed callback counts as not crashed.
bool Crashed(const std::shared_ptr<ReplayTargets>& vehicle) { return vehicle && vehicle->crashed && vehicle->crashed(); }

engine::Rigidbody* Body(const std::shared_ptr<ReplayTargets>& vehicle) { return vehicle ? vehicle->body.Get() : nullptr; }

float TimeSinceStart(const GruvelReplay& replay) { return replay.GetReplayTime(); }

}  // namespace

std::shared_ptr<ReplayTargets> GruvelReplayManager::Hooks::DefaultPlayerVehicle() { return ReplayRunBinding::PlayerVehicle(); }

void GruvelReplayManager::Hooks::Reset() {
    playerVehicle = &Hooks::DefaultPlayerVehicle;
    showPlaybackScreen = DefaultPlaybackScreen;
}

void GruvelReplayManager::Hooks::DefaultPlaybackScreen() { ReplayRunBinding::ShowPlaybackScreen(); }

// ---- creation ----

GruvelReplayManager& GruvelReplayManager::Create() {
    // A repeated call returns here, so the events below are never subscribed twice for one live
    // manager.
    if (instance) return *instance;
    // The component shares Global's object when there is one; otherwise it gets an object of its
    // own, which has to be kept across loads to outlive a scene change.
    engine::SceneObject* root = Global::instance ? &Global::instance->Owner() : nullptr;
    if (!root) {
        root = engine::SceneObject::Create("GruvelReplayManager");
        engine::SceneObject::KeepAcrossLoads(root);
    }
    instance = &root->AddComponent<GruvelReplayManager>();
    // Set unconditionally, unlike the four traffic and prize hooks below, which leave a function
    // that is already in place.
    WorldBuilder::GetRNGSeed = [] { GetWorldBuilderSeed(); };
    // The world's asking sides: each spawner's traffic seed and the secret prize's eligibility
    // come from the watched or raced replay and go into the one being recorded.
    if (!TrafficSpawner::onGetSeed) TrafficSpawner::onGetSeed = [] { return HandleGetTrafficSeed(); };
    if (!TrafficSpawner::onSetSeed) TrafficSpawner::onSetSeed = [](int seed) { AddTrafficSeedToCurrent(seed); };
    if (!SpecialPrize::onGetEligibility) SpecialPrize::onGetEligibility = [] { return HandleGetSpecialPrizeEligibility(); };
    if (!SpecialPrize::onSetEligibility) SpecialPrize::onSetEligibility = [](bool eligible) { AddSpecialPrizeEligibility(eligible); };
    // The run's events, for as long as the manager lives.
    instance->crashed = Vehicle::onVehicleCrashNotifyGhostRecording.Subscribe([] { RecordPlayerCrash(); });
    instance->stopped = Driver::onStopRecordingGhost.Subscribe([] { PlayerStop(); });
    instance->rested = Driver::onGhostRested.Subscribe([] { NotifyOnRested(); });
    instance->started = GameManager::onGameStarted.Subscribe([] { NotifyOnGameStart(); });
    instance->headstart = GameManager::OnToggleHeadstart.Subscribe([](bool on) { ToggleHeadstart(on); });
    // The revive flag is latched once per run, before StartRun. SpawnFx and ToggleHeadstart test
    // this stored value for the rest of the run instead of asking GameManager again.
    instance->runStart = GameManager::onBeforeWorldBuilder.Subscribe([] {
        revived = GameManager::reviving();
        StartRun();
    });
    return *instance;
}

GruvelReplayManager* GruvelReplayManager::Instance() { return instance ? instance : &Create(); }

void GruvelReplayManager::Update() { Step(engine::Time::deltaTime); }

void GruvelReplayManager::OnDestroy() {
    // The check keeps the destruction of another copy from clearing the pointer to the live
    // manager.
    if (instance == this) instance = nullptr;
}

void GruvelReplayManager::ResetForTests() {
    // Clears the replay state but keeps the instance and its subscriptions. stateNext goes back to
    // Recording, so Idle is not what the next run finds queued.
    currentPrevious = ghostPrevious = current = ghost = currentNext = ghostNext = nullptr;
    ghostUpdateScaler = ghostUpdateScalerVel = 0;
    state = State::Idle;
    revived = false;
    stateNext = State::Recording;
    HaveShownFeedback = {};
    reviveWorldBuilderInfo = {};
    hasReviveWorldBuilderInfo = false;
    seedOfLastRoad = -1;
    roadFromRecord = false;
    Hooks::Reset();
}

// ---- replays ----

GruvelReplayManager::ReplayPtr GruvelReplayManager::previousBestReplay() {
    // With both replays present the longer distance wins, and a tie goes to the ghost: 500 against
    // 500 returns ghostPrevious. The result is null when neither exists.
    if (currentPrevious && ghostPrevious)
        return currentPrevious->distance > ghostPrevious->distance ? currentPrevious : ghostPrevious;
    return currentPrevious ? currentPrevious : ghostPrevious;
}

// Reads the queue, not the running replays, so it has to be asked before StartRun empties the
// queue. -1 means that no theme is imposed.
int GruvelReplayManager::GetThemeForGhost() {
    if (stateNext == State::Playing && currentNext) return currentNext->themeID;
    if (stateNext == State::Challenging && ghostNext) return ghostNext->themeID;
    return -1;
}

// ---- run commands ----

std::shared_ptr<ReplayTargets> GruvelReplayManager::PlayerVehicle() {
    // An empty hook falls back to the real binding, so clearing it does not leave the run without
    // a vehicle source.
    return Hooks::playerVehicle ? Hooks::playerVehicle() : ReplayRunBinding::PlayerVehicle();
}

// Replaces current with a new recording. StartRun also uses it for a race, where the player's
// drive is recorded beside the ghost.
void GruvelReplayManager::SetupRecording() {
    state = State::Recording;
    current = std::make_shared<GruvelReplay>();
    current->SetupPlayerVehicle(PlayerVehicle(), true, false);
}

void GruvelReplayManager::StartRun() {
    if (!instance) Create();  // the replays advance with the manager's frame
    // Remembered so that GetWorldBuilderSeed can tell a leftover seed from one set since. If this
    // run used 42 and the seed is still 42 at the next fresh road, it is reset to -1; if it was
    // set to 7 in between, 7 stays.
    seedOfLastRoad = WorldBuilder::rngSeed;
    current = currentNext;
    currentNext = nullptr;
    ghost = ghostNext;
    ghostNext = nullptr;
    // SetupRecording comes first because the ghost is set up beside current->target. It leaves
    // state at Recording, and only a ghost that was really created raises it to Challenging, so a
    // failed ghost turns the race into a plain recording.
    if (ChallengingReplay(false) && ghost) {
        SetupRecording();
        // The recording of a race carries the raced replay's theme.
        if (!ghost->SetupGhostVehicle(current->target)) {
            ghost = nullptr;
        } else {
            state = State::Challenging;
            // Catch-up speed left over from an earlier race must not bend this ghost's clock from
            // its first frame.
            ghostUpdateScaler = 0;
            ghostUpdateScalerVel = 0;
        }
    } else if (PlayingReplay(false) && current) {
        state = State::Playing;
        current->SetupPlayerVehicle(PlayerVehicle(), false, false);
        ghost = nullptr;
        if (Hooks::showPlaybackScreen) Hooks::showPlaybackScreen();
    } else if (RecordingReplay(false)) {
        SetupRecording();
        ghost = nullptr;
    } else {
        state = State::Idle;
        current = nullptr;
        ghost = nullptr;
    }
    HaveShownFeedback[0] = HaveShownFeedback[1] = false;
    // The queued choice is used up. Unless AbsoluteEnd or a new queue call changes it, nothing is
    // queued for the run after this one.
    stateNext = State::Idle;
}

// A recording starts at 0 and also activates its vehicle recorder; a watched replay only starts.
// In a race the ghost is started as well, with 0.5 instead of 0.
void GruvelReplayManager::NotifyOnGameStart() {
    switch (state) {
        case State::Playing:
            if (current) current->Start(0);
            break;
        case State::Recording:
        case State::Challenging:
            if (current) {
                current->Start(0);
                current->ActivateVehicleRecorder();
            }
            if (state == State::Challenging && ghost) ghost->Start(0.5f);
            break;
        case State::Idle:
            break;
    }
}

void GruvelReplayManager::NotifyOnGameEnd() {
    // The previous replays are replaced only when a run was active, so a second call while Idle
    // does not overwrite them with null.
    if (state != State::Idle) {
        if ((state == State::Recording || state == State::Challenging) && current) {
            // Both recorders are switched off before Stop. A watched replay skips this because it
            // recorded nothing.
            current->DeactivateRagdollRecorder();
            current->DeactivateVehicleRecorder();
        }
        if (current) current->Stop();
        if (state == State::Challenging && ghost) ghost->Stop();
        currentPrevious = current;
        ghostPrevious = ghost;
    }
    current = nullptr;
    ghost = nullptr;
    state = State::Idle;
}

// Also drops the previous replays, so whoever wants to keep one must hold its pointer by now. A
// queued Playing or Challenging survives, and Idle becomes Recording, but a scheduled revive
// forces Idle over all of them.
void GruvelReplayManager::AbsoluteEnd() {
    currentPrevious = ghostPrevious = current = ghost = nullptr;
    state = State::Idle;
    if (stateNext == State::Idle) stateNext = State::Recording;
    if (ReviveScheduled()) stateNext = State::Idle;
}

// Must run while currentPrevious is still held, that is after NotifyOnGameEnd and before
// AbsoluteEnd. The road information is copied by value so that the revived run can rebuild the
// same road after the replay itself has been released.
void GruvelReplayManager::DisableRecordingNextRun() {
    hasReviveWorldBuilderInfo = currentPrevious != nullptr;
    reviveWorldBuilderInfo = currentPrevious ? currentPrevious->worldBuilderInfo : WorldBuilderRecordingInfo{};
    current = ghost = nullptr;
    stateNext = State::Idle;
}

// The replay is shared, not cloned, so Reset acts on the caller's object too. A null replay still
// sets stateNext, but the readers of the queue check the pointer as well.
void GruvelReplayManager::ViewThisReplayNext(ReplayPtr replay) {
    currentNext = std::move(replay);
    if (currentNext) currentNext->Reset();
    stateNext = State::Playing;
}

void GruvelReplayManager::ChallengeThisReplayNext(ReplayPtr replay) {
    ghostNext = std::move(replay);
    if (ghostNext) ghostNext->Reset();
    stateNext = State::Challenging;
}

void GruvelReplayManager::PlayerStop() {
    // Stops the replay but leaves current and state in place, so NotifyOnGameEnd can still move it
    // to currentPrevious.
    if (current) current->Stop();
}

void GruvelReplayManager::GhostStop() {
    if (ghost) ghost->Stop();
}

// ---- recording entry points ----

void GruvelReplayManager::AddClaimedPickupToCurrent(int kind, float duration) {
    if (CurrentIsRecorder() && current)
        current->AddClaimedPickup(GruvelReplay::InternalPickupIndexFromPickupType(kind), duration);
}

void GruvelReplayManager::SpawnFx(int type, const glm::vec3& position, const glm::quat& rotation) {
    // A watched replay is being read and must not grow, and a revived run adds no effects either.
    if (!PlayingReplay(false) && !revived && current) current->AddFxItem(type, position, rotation);
}

void GruvelReplayManager::SpawnFx(int type, const glm::vec3& position, const glm::quat& rotation,
                                  const glm::vec3& velocity) {
    if (!PlayingReplay(false) && !revived && current) current->AddFxItem(type, position, rotation, velocity);
}

void GruvelReplayManager::ChangeDayNight(bool night) {
    // A race's recording keeps its switches too (the raced ghost's own are not played).
    if ((state == State::Recording || state == State::Challenging) && current && current->dayNightRecorder)
        current->dayNightRecorder->AddItem(TimeSinceStart(*current), night);
}

// ---- handlers ----

void GruvelReplayManager::RecordPlayerCrash() {
    if (!CurrentIsRecorder() || !current) return;
    // The ragdoll recorder is activated before the extra frame is taken, so the frame at the
    // moment of the crash can already include the ragdoll instead of waiting for the next Step.
    current->ActivateRagdollRecorder();
    current->RecordFrame();
}

void GruvelReplayManager::NotifyOnRested() {
    // Only the first rest counts, as the timestamp starts at -1: resting at 12.5 and again at 14
    // keeps 12.5.
    if (CurrentIsRecorder() && current && current->torsoRestedTimestamp < 0)
        current->torsoRestedTimestamp = TimeSinceStart(*current);
}

int GruvelReplayManager::HandleGetTrafficSeed() {
    // In a race the ghost's seed drives the road and is copied into the player's recording, which
    // can then rebuild that road on its own. A negative answer means no recorded seed and is not
    // copied.
    if (state == State::Challenging && ghost) {
        int seed = ghost->GetNextTrafficSeed();
        if (seed >= 0 && current) current->AddTrafficSeed(seed);
        return seed;
    }
    if (state == State::Playing && current) return current->GetNextTrafficSeed();
    return -1;
}

void GruvelReplayManager::AddTrafficSeedToCurrent(int seed) {
    if (CurrentIsRecorder() && current) current->AddTrafficSeed(seed);
}

void GruvelReplayManager::HandleGetSeedForCrashEffectPickup(int& start, int range) {
    // A recording draws and stores a new start, a race takes over the ghost's, and watching reads
    // the stored one. The race line comes second so that the ghost's value is the one that
    // remains. With no active replay the value is drawn and stored nowhere.
    if (RecordingReplay(false) && current) current->CrashEffectPickupStartIter = engine::Random::Range(0, range);
    if (ChallengingReplay(false) && current && ghost) current->CrashEffectPickupStartIter = ghost->CrashEffectPickupStartIter;
    if ((CurrentIsRecorder() || PlayingReplay(false)) && current) {
        start = current->CrashEffectPickupStartIter;
    } else {
        start = engine::Random::Range(0, range);
    }
}

int GruvelReplayManager::HandleGetReplayCrashEffect() {
    if (ChallengingReplay(false) && ghost) {
        int pick = ghost->GetNextCrashEffectPickup();
        if (pick >= 0 && current) current->AddCrashEffectPickup(pick);
        return pick;
    }
    if (PlayingReplay(false) && current) return current->GetNextCrashEffectPickup();
    return -1;
}

void GruvelReplayManager::AddCrashEffectPickupToCurrent(int index) {
    if (CurrentIsRecorder() && current) current->AddCrashEffectPickup(index);
}

int GruvelReplayManager::HandleGetSpecialPrizeEligibility() {
    if (ChallengingReplay(false) && ghost) {
        // The answer has three values: 1 eligible, 0 not eligible, -1 nothing recorded. A 0 is
        // therefore a real decision and is copied as false, while -1 is skipped.
        int eligible = ghost->GetNextSpecialPrizeEligibility();
        if (eligible >= 0 && current) current->AddSpecialPrizeEligibility(eligible == 1);
        return eligible;
    }
    if (PlayingReplay(false) && current) return current->GetNextSpecialPrizeEligibility();
    return -1;
}

void GruvelReplayManager::AddSpecialPrizeEligibility(bool eligible) {
    if (CurrentIsRecorder() && current) current->AddSpecialPrizeEligibility(eligible);
}

void GruvelReplayManager::AddPickupToCurrent(int kind) {
    int index = GruvelReplay::InternalPickupIndexFromPickupType(kind);
    // Replays store internal indices, not the game's pickup kinds; a kind that gives a negative
    // index is left out.
    if (CurrentIsRecorder() && current && index >= 0) current->AddPickup(index);
}

int GruvelReplayManager::HandleGetPickup() {
    if (state == State::Challenging && ghost) {
        // The stored index becomes a kind for the caller and is turned back into an index for the
        // race's own recording. -1 passes through unchanged as "no pickup".
        int kind = GruvelReplay::PickupTypeAsIntFromInternalPickupIndex(ghost->GetNextPickup());
        if (kind >= 0 && current) current->AddPickup(GruvelReplay::InternalPickupIndexFromPickupType(kind));
        return kind;
    }
    if (state == State::Playing && current)
        return GruvelReplay::PickupTypeAsIntFromInternalPickupIndex(current->GetNextPickup());
    return -1;
}

void GruvelReplayManager::GetWorldBuilderSeed() {
    const WorldBuilderRecordingInfo* record = nullptr;
    // A local copy, because the member is cleared below before record is read.
    WorldBuilderRecordingInfo revive = reviveWorldBuilderInfo;
    if (stateNext == State::Playing && currentNext) {
        record = &currentNext->worldBuilderInfo;
    } else if (stateNext == State::Challenging && ghostNext) {
        record = &ghostNext->worldBuilderInfo;
    } else if (ReviveScheduled() && hasReviveWorldBuilderInfo) {
        record = &revive;
    }
    // The revive information serves one road only and is dropped even when a queued replay took
    // precedence over it.
    reviveWorldBuilderInfo = {};
    hasReviveWorldBuilderInfo = false;
    if (record) {
        WorldBuilder::rngSeed = record->seed;
        WorldBuilder::rulesHash = record->rulesHash;
        WorldBuilder::propRulesHash = record->propRulesHash;
        // A record without a positive distance gets the default limit.
        WorldBuilder::maxZDistance =
            record->maxZDistance > 0 ? record->maxZDistance : WorldBuilder::kDefaultMaxZDistance;
    } else {
        // A fresh road: the last road's seed and a replay's rules are forgotten; a seed set for
        // this scene on purpose (a headless session's) stays.
        if (WorldBuilder::rngSeed == seedOfLastRoad) WorldBuilder::rngSeed = -1;
        // The rule hashes are cleared only if the previous road took them from a record; hashes
        // set by other means stay.
        if (roadFromRecord) {
            WorldBuilder::rulesHash.clear();
            WorldBuilder::propRulesHash.clear();
        }
        WorldBuilder::maxZDistance = WorldBuilder::kDefaultMaxZDistance;
    }
    roadFromRecord = record != nullptr;
}

void GruvelReplayManager::ToggleHeadstart(bool on) {
    // Head starts are noted only while the player's drive is being recorded, and not in a revived
    // run.
    if ((state != State::Recording && state != State::Challenging) || revived || !current) return;
    if (on) {
        current->StartHeadstart();
    } else {
        current->StopHeadstart();
    }
}

// ---- per frame ----

void GruvelReplayManager::Step(float dt) {
    if (ChallengingReplay(false) || PlayingReplay(false)) FeedbackCheck();
    switch (state) {
        case State::Recording:
        case State::Playing:
            if (current) current->Update();
            break;
        case State::Challenging:
            // Runs before the ghost's Update so that the shifted clock already counts in this
            // frame.
            GhostCatchUp(dt);
            if (ghost) ghost->Update();
            if (current) current->Update();
            break;
        case State::Idle:
            break;
    }
}

// Picks the clock offset from the positions along z. With the player at 100, a ghost from 115 to
// 140 gets 0 (normal speed), below 90 gets -1 (double speed), above 140 gets 0.925 (7.5% speed),
// and from 90 up to 115 gets -0.5 (one and a half times). Once either has crashed, normal speed
// applies at any distance.
float GruvelReplayManager::GhostTarget(float p, float g, bool anyoneCrashed) {
    if (anyoneCrashed || (p + 15 <= g && g <= p + 40)) return 0;
    if (g < p - 10) return -1;
    if (g > p + 40) return 0.925f;
    return -0.5f;
}

// Moves value towards target like a critically damped spring, with velocity carried between calls
// by the caller. k approximates exp(-x): a smoothTime of 1 and a dt of 0.5 give x = 1 and k = 1 /
// 2.715, about 0.368. smoothTime is a divisor and must be above zero.
float GruvelReplayManager::SmoothDamp(float value, float target, float& velocity, float dt, float smoothTime) {
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = value - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * k;
    float result = target + (change + temp) * k;
    // True when the step reached the far side of the target, from below or from above. Snapping to
    // it and clearing the velocity prevents oscillation.
    if ((target - value > 0) == (result > target)) {
        result = target;
        velocity = 0;
    }
    return result;
}

void GruvelReplayManager::GhostCatchUp(float dt) {
    if (!ghost || !current) return;
    auto* playerBody = Body(current->target);
    auto* ghostBody = Body(ghost->target);
    // Without both bodies there is no gap to measure, so the ghost's clock is left alone.
    if (!playerBody || !ghostBody) return;
    float target = GhostTarget(playerBody->Position().z, ghostBody->Position().z,
                               Crashed(current->target) || Crashed(ghost->target));
    // Smoothed so that the ghost changes speed gradually. At -1 and a dt of 0.02 the start moves
    // 0.02 earlier, so 0.04 of replay time passes in that frame.
    ghostUpdateScaler = SmoothDamp(ghostUpdateScaler, target, ghostUpdateScalerVel, dt);
    // The ghost's clock runs at (1 - s) times game time.
    ghost->timestampAtStart += static_cast<double>(dt) * ghostUpdateScaler;
}

std::string GruvelReplayManager::FeedbackText(const char* ownKey, const char* playerKey) {
    // A ghost that still has the default name is treated as the player's own; any other name is
    // inserted into the second text.
    if (!ghost || ghost->UsingDefaultName()) return Translation::Get(ownKey);
    return Translation::Format(playerKey, ghost->name);
}

void GruvelReplayManager::RaiseFeedback(const std::string& text) {
    if (!text.empty()) onDisplayFeedbackText(text);
}

// Flag 0 marks the opening message and flag 1 the result, so a run shows at most one of each.
// Against a ghost distance of 400, passing 100 announces the race and passing 400 announces the
// win, while coming to rest at 350 announces the loss. Exactly 400 announces neither.
void GruvelReplayManager::FeedbackCheck() {
    float travelled = TravelledDistance();
    if (ghost) {
        bool playerCrashed = current && Crashed(current->target);
        // A crash before 100 also opens the feedback; otherwise a short run could never reach its
        // result message, which needs flag 0 and comes in a later call.
        if (GameManager::gameStarted && (travelled > 100 || playerCrashed) && !HaveShownFeedback[0]) {
            RaiseFeedback(FeedbackText("ghosts.yourghost.start", "ghosts.player.start"));
            HaveShownFeedback[0] = true;
        } else if (HaveShownFeedback[0]) {
            if (travelled > ghost->distance && !HaveShownFeedback[1]) {
                RaiseFeedback(FeedbackText("ghosts.yourghost.defeated", "ghosts.player.defeated"));
                HaveShownFeedback[1] = true;
            }
            bool rested = current && current->target && current->target->showsDizzyStars &&
                          current->target->showsDizzyStars();
            if (rested && !GameManager::gameOver && ghost->distance > travelled && !HaveShownFeedback[1]) {
                RaiseFeedback(FeedbackText("ghosts.yourghost.wins", "ghosts.player.wins"));
                HaveShownFeedback[1] = true;
            }
        }
    } else if (current) {
        // Watching has no result to announce, so only flag 0 is used.
        if (GameManager::gameStarted && !HaveShownFeedback[0]) {
            RaiseFeedback(Translation::Get("ghosts.replay"));
            HaveShownFeedback[0] = true;
        }
    }
}

}  // namespace vg
