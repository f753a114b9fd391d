/*
 * Records a run as streams, decision lists and timestamps, plays it back on the player's vehicle
 * or on a ghost, and stores it as header, data and footer. Recorders are created either by
 * SetupPlayerVehicle when recording starts or by LoadData from a file, and SetRecorderTargets then
 * binds them to a vehicle. While recording, random decisions are appended to lists; in playback,
 * cursors hand them out in the same order after Reset has rewound them. The file has no table of
 * contents, so SaveData and LoadData must keep the same order of fields.
 */
#include "replay/GruvelReplay.h"

#include <cmath>

#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/ThemeInfo.h"
#include "data/VehicleInfo.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/WheelCollider.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/WallClock.h"
#include "replay/ReplayFunctions.h"
#include "replay/ReplayRunBinding.h"
#include "run/GameManager.h"
#include "world/GenerationRules.h"
#include "world/WorldBuilder.h"

namespace vg {

namespace {

// Called once at the end of a section, so the writes before it need no checks of their own.
void RequireWritten(const engine::BinaryWriter& writer, const char* what) {
    if (!writer.ok()) throw ReplayFormatError(std::string("replay: writing the ") + what + " failed");
}

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

// Pickups get no default, so they have no effect in playback until someone sets applyPickup; the
// pickup callback tests for that.
void GruvelReplay::Hooks::Reset() {
    createGhost = &Hooks::DefaultCreateGhost;
    changeLighting = &Hooks::DefaultChangeLighting;
    spawnFx = &Hooks::DefaultSpawnFx;
    applyPickup = {};
}

std::shared_ptr<ReplayTargets> GruvelReplay::Hooks::DefaultCreateGhost(const GruvelReplay& replay) {
    return ReplayRunBinding::CreateGhost(replay);
}
void GruvelReplay::Hooks::DefaultChangeLighting(bool day) { ReplayRunBinding::ChangeLighting(day); }
void GruvelReplay::Hooks::DefaultSpawnFx(int type, const glm::vec3& position, const glm::quat& rotation) {
    ReplayRunBinding::SpawnFx(type, position, rotation);
}

// The lists get room for a usual run up front. The two subscriptions capture this, and their
// handles are kept as members beside the replay they call.
GruvelReplay::GruvelReplay() {
    trafficSeeds.reserve(20);
    crashEffectReplayPickups.reserve(5);
    GruvelReplay::Reset();
    afterPlay = onAfterPlayFrame.Subscribe([this] { AfterPlayFrame(); });
    afterRecord = onAfterRecordFrame.Subscribe([this] { AfterRecordFrame(); });
}

GruvelReplay::~GruvelReplay() = default;

// Rewinds playback but keeps the recorded lists, so the same replay can be played again. It also
// drops the ghost, so a ghost must be set up after this call and not before.
void GruvelReplay::Reset() {
    BaseReplay::Reset();
    if (dayNightRecorder) dayNightRecorder->Reset();
    ghostVehicle.reset();
    trafficSeedCurrent = 0;
    crashEffectReplayPickupsCurrent = 0;
    specialPrizeEligibilitiesCurrent = 0;
    bTorsoRested = false;
    bHeadstart = false;
}

// ---- set-up ----

void GruvelReplay::SetupPlayerVehicle(const std::shared_ptr<ReplayTargets>& vehicle, bool isRecording,
                                      bool isPlaying) {
    // Reset comes first, as both modes start with rewound cursors. Recording then replaces the
    // recorders and the run's data, while playback keeps what was recorded or loaded.
    Reset();
    // In playback the recorded poses move the body, so physics must not move it as well; in
    // recording physics has to drive it.
    if (vehicle)
        if (auto* body = vehicle->body.Get()) body->SetIsKinematic(!isRecording);
    if (!isRecording) {
        if (bBigHead && vehicle && vehicle->setBigHeadSilently) vehicle->setBigHeadSilently();
        state = State::PLAYBACK;
    } else {
        frameCount = 0;
        frameTimestamps.clear();
        bFull = false;
        crashTimestamp = 0;
        // Without a current save the vehicle, driver and costume keep their earlier values. A
        // driver other than 1 uses costume slot 0.
        if (auto* save = GameData::current.get()) {
            vehicleID = save->vehicleIndex;
            driverID = save->driverIndex;
            costumeID = save->costumeIndex[driverID == 1 ? 1 : 0];
        }
        // Recording while a replay is also playing keeps the world record already held, since the
        // world was not chosen by this run. Otherwise the hash comes from the loaded rules, or
        // from the stored value when none are loaded.
        if (!isPlaying) {
            worldBuilderInfo.seed = WorldBuilder::rngSeed;
            worldBuilderInfo.rulesHash = WorldBuilder::rules ? WorldBuilder::rules->hash : WorldBuilder::rulesHash;
            worldBuilderInfo.propRulesHash =
                WorldBuilder::prop_rules ? WorldBuilder::prop_rules->hash : WorldBuilder::propRulesHash;
            worldBuilderInfo.maxZDistance = WorldBuilder::maxZDistance;
        }
        themeID = ThemeInfo::currentIndex();
        bBigHead = vehicle && vehicle->bigHead && vehicle->bigHead();
        crashEffectReplayPickups.clear();
        crashEffectReplayPickupsCurrent = 0;
        state = State::RECORDING;
        // The old recorders must go first, because the Create methods below add to this list and a
        // second set would run beside the first.
        recorderObjects.clear();
        CreateVehicleRecorder(6000);
        CreateRagdollRecorder(1200);
        CreateSteeringRecorder(6000);
        CreateDayNightRecorder();
        CreateFxRecorder();
        CreatePickupRecorder();
    }
    if (vehicle && vehicle->setGhost) vehicle->setGhost(!isRecording);
    // Comes last because it binds only recorders that already exist.
    SetRecorderTargets(vehicle);
}

namespace {

// The vehicle object: the given root, else the body's object.
engine::SceneObject* RootOf(const std::shared_ptr<ReplayTargets>& vehicle) {
    if (!vehicle) return nullptr;
    if (auto* root = vehicle->root.Get()) return root;
    auto* body = vehicle->body.Get();
    return body ? &body->Owner() : nullptr;
}

std::vector<engine::Collider*> CollidersOf(const std::shared_ptr<ReplayTargets>& vehicle) {
    auto* root = RootOf(vehicle);
    return root ? root->GetComponentsInChildren<engine::Collider>(true) : std::vector<engine::Collider*>{};
}

// A missing root or child is skipped silently, so vehicles without such a part can still be used.
void SetChildActive(const std::shared_ptr<ReplayTargets>& vehicle, std::string_view path, bool active) {
    auto* root = RootOf(vehicle);
    if (!root) return;
    if (auto* child = root->GetTransform().Find(path)) child->Owner().SetActive(active);
}

}  // namespace

// Returns false before changing anything when no ghost can be made. Otherwise the ghost gets a
// kinematic body, its collision object is switched off, and its wheels stay enabled but ignore the
// player.
bool GruvelReplay::SetupGhostVehicle(const std::shared_ptr<ReplayTargets>& player) {
    auto ghost = Hooks::createGhost ? Hooks::createGhost(*this) : ReplayRunBinding::CreateGhost(*this);
    if (!ghost) return false;
    ghostVehicle = ghost;
    // Kept because RestoreGhostCollisions needs the player's colliders again when the recording
    // ends.
    racedBeside = player;
    auto* body = ghost->body.Get();
    if (body) body->SetIsKinematic(true);
    SetChildActive(ghost, "Body/Collision", false);
    SetChildActive(ghost, "Body/FX/ShieldFX", false);
    auto playerColliders = CollidersOf(player);
    for (auto* collider : CollidersOf(ghost)) {
        if (!dynamic_cast<engine::WheelCollider*>(collider)) continue;
        collider->SetEnabled(true);
        for (auto* other : playerColliders) engine::Physics::IgnoreCollision(*collider, *other);
    }
    if (ghost->setGhost) ghost->setGhost(true);
    if (bBigHead && ghost->setBigHeadSilently) ghost->setBigHeadSilently();
    // The rider touches nothing while it rides; when its ragdoll gets its physics back at the end
    // of the recording, it still ignores the player.
    if (auto* pelvis = ghost->pelvis.Get())
        for (auto* collider : pelvis->Owner().GetComponentsInChildren<engine::Collider>(true)) {
            collider->SetEnabled(false);
            for (auto* other : playerColliders) engine::Physics::IgnoreCollision(*collider, *other);
        }
    state = State::PLAYBACK;
    SetRecorderTargets(ghost);
    return true;
}

// Runs when the vehicle stream has finished. It enables the ghost's colliders and pairs each with
// each of the player's, as the body's own colliders were left out of the pairing in
// SetupGhostVehicle; otherwise the stopped ghost could be hit by the player.
void GruvelReplay::RestoreGhostCollisions() {
    SetChildActive(ghostVehicle, "Body/Collision", true);
    auto playerColliders = CollidersOf(racedBeside);
    for (auto* collider : CollidersOf(ghostVehicle)) {
        collider->SetEnabled(true);
        for (auto* other : playerColliders) engine::Physics::IgnoreCollision(*collider, *other);
    }
}

// A null vehicle clears the target and leaves the recorders' own bindings as they are; the
// callbacks that use target test it for null.
void GruvelReplay::SetRecorderTargets(const std::shared_ptr<ReplayTargets>& vehicle) {
    target = vehicle;
    if (!vehicle) return;
    if (vehicleRecorder) vehicleRecorder->SetTargets(vehicle->body.Get());
    if (ragdollRecorder) {
        std::vector<engine::Rigidbody*> limbs;
        for (auto& limb : vehicle->limbs) limbs.push_back(limb.Get());
        // A rig other than the recorded one is left unbound: the ragdoll then does not play.
        if (!ragdollRecorder->SetTargets(vehicle->pelvis.Get(), limbs)) ragdollRecorder->bPlaybackAllowed = false;
    }
    if (steeringRecorder) steeringRecorder->SetTargets(vehicle);
}

// Vehicle and steering start and stop together, so the two streams cover the same stretch of the
// run.
void GruvelReplay::ActivateVehicleRecorder() {
    if (vehicleRecorder) vehicleRecorder->StartRecording();
    if (steeringRecorder) steeringRecorder->StartRecording();
}

void GruvelReplay::DeactivateVehicleRecorder() {
    if (vehicleRecorder) vehicleRecorder->EndRecording();
    if (steeringRecorder) steeringRecorder->EndRecording();
}

// A full replay starts no ragdoll recording, but ending one is not blocked, so a recording already
// under way can still be closed.
void GruvelReplay::ActivateRagdollRecorder() {
    if (ragdollRecorder && !bFull) ragdollRecorder->StartRecording();
}

void GruvelReplay::DeactivateRagdollRecorder() {
    if (ragdollRecorder) ragdollRecorder->EndRecording();
}

// Recording passes a frame number for the stream, while LoadData passes 0 because the frames come
// from the file.
void GruvelReplay::CreateVehicleRecorder(int numFrames) {
    vehicleRecorder = std::make_shared<RigidBodyRecordingStream>(numFrames);
    vehicleRecorder->OnFinishedPlayback = [this] {
        // The copy keeps the targets alive through the callback, even if the call below binds the
        // replay to something else.
        auto bound = target;
        if (!bound) return;
        if (bGhost()) {
            RestoreGhostCollisions();
        } else if (bound->endDriverGame) {
            bound->endDriverGame();
        }
    };
    AddRecorder(vehicleRecorder);
}

void GruvelReplay::CreateRagdollRecorder(int numFrames) {
    ragdollRecorder = std::make_shared<RagdollRecordingStream>(numFrames);
    // The rider is thrown at the recorded moment by crashing the bound vehicle.
    ragdollRecorder->OnStartedPlayback = [this] {
        if (target && target->crash) target->crash();
    };
    AddRecorder(ragdollRecorder);
}

// Steering has no stream class of its own, so the four functions here supply playback, sampling,
// reading and writing. Without a target or getter, 0 is recorded.
void GruvelReplay::CreateSteeringRecorder(int numFrames) {
    steeringRecorder = std::make_shared<GenericRecordingStream<float, ReplayTargets>>(
        numFrames,
        [this](float a, float b, float t, float) {
            // Blends between two neighbouring frames: from 0.2 to 0.6 at t = 0.5 gives 0.4.
            // Clamping t keeps the wheel from passing either recorded value.
            if (target && target->setSteering) target->setSteering(a + (b - a) * ReplayFunctions::Clamp01(t));
        },
        [this]() -> float { return target && target->getSteering ? target->getSteering() : 0.0f; },
        [this](engine::BinaryReader& reader) {
            // A steering value takes two bytes, so 600 frames need 1200. Checking this before
            // reserve keeps a broken count from claiming memory the file cannot fill. The count
            // comes from frameCount, so the frame times must be read before the steering.
            ReplayFunctions::RequireAvailable(reader, 2ull * frameCount, "steering");
            auto& frames = steeringRecorder->frames;
            frames.reserve(frames.size() + frameCount);
            for (int i = 0; i < frameCount; ++i) frames.push_back({ReplayFunctions::ReadFixedPoint(reader)});
            ReplayFunctions::Require(reader, "steering");
        },
        [this](engine::BinaryWriter& writer) {
            // Exactly one value per replay frame.
            const auto& frames = steeringRecorder->frames;
            // The reader takes exactly frameCount values with no length in front, so a short
            // stream is filled with zeros and extra values are left out; otherwise the ragdoll
            // data behind it would be read from the wrong place.
            for (int i = 0; i < frameCount; ++i)
                ReplayFunctions::WriteFixedPoint(writer, i < static_cast<int>(frames.size()) ? frames[i].data : 0.0f);
        });
    AddRecorder(steeringRecorder);
}

// The lighting belongs to the whole scene, so a ghost raced beside the player must not change it.
void GruvelReplay::CreateDayNightRecorder() {
    dayNightRecorder = std::make_unique<GenericRecordingSystem<bool>>(
        [this](bool night) {
            if (!bGhost() && Hooks::changeLighting) Hooks::changeLighting(night);
        },
        [](engine::BinaryReader& reader) { return reader.ReadBool(); },
        [](engine::BinaryWriter& writer, bool night) { writer.WriteBool(night); });
}

void GruvelReplay::CreateFxRecorder() {
    // The hook is looked up when an effect plays, so one set after the recorder was created is
    // still used.
    AddFxRecordingSystem([](int type, const glm::vec3& position, const glm::quat& rotation) {
        if (Hooks::spawnFx) Hooks::spawnFx(type, position, rotation);
    });
}

// The stream holds positions in pickupTable and not pickup types, so reordering that table would
// change what saved replays play.
void GruvelReplay::CreatePickupRecorder() {
    AddPickupRecordingSystem([](int pickupIndex, float duration) {
        if (Hooks::applyPickup) Hooks::applyPickup(PickupTypeFromInternalPickupIndex(pickupIndex), duration);
    });
}

// ---- random decisions ----

void GruvelReplay::AddTrafficSeed(int seed) {
    if (trafficSeeds.size() >= kListCap) return;
    trafficSeeds.push_back(seed);
    // Keeps the cursor behind the last entry, so GetNextTrafficSeed gives nothing back during
    // recording. After a Reset, the seeds 5 and 9 are returned as 5, 9 and then -1.
    trafficSeedCurrent = static_cast<int>(trafficSeeds.size());
}

int GruvelReplay::GetNextTrafficSeed() {
    return trafficSeedCurrent < static_cast<int>(trafficSeeds.size()) ? trafficSeeds[trafficSeedCurrent++] : -1;
}

void GruvelReplay::AddCrashEffectPickup(int index) {
    if (crashEffectReplayPickups.size() >= kListCap) return;
    crashEffectReplayPickups.push_back(index);
    crashEffectReplayPickupsCurrent = static_cast<int>(crashEffectReplayPickups.size());
}

// Here -1 clearly means that no pick is left, because LoadData refuses files with picks below
// zero.
int GruvelReplay::GetNextCrashEffectPickup() {
    return crashEffectReplayPickupsCurrent < static_cast<int>(crashEffectReplayPickups.size())
               ? crashEffectReplayPickups[crashEffectReplayPickupsCurrent++]
               : -1;
}

void GruvelReplay::AddSpecialPrizeEligibility(bool eligible) {
    if (specialPrizeEligibilities.size() >= kListCap) return;
    specialPrizeEligibilities.push_back(eligible);
    specialPrizeEligibilitiesCurrent = static_cast<int>(specialPrizeEligibilities.size());
}

// Gives 1 or 0 for a recorded decision and -1 when none is left. The third value matters because
// files of minor version 0 hold no such list, and the caller must tell "no" from "not recorded".
int GruvelReplay::GetNextSpecialPrizeEligibility() {
    if (specialPrizeEligibilitiesCurrent >= static_cast<int>(specialPrizeEligibilities.size())) return -1;
    return specialPrizeEligibilities[specialPrizeEligibilitiesCurrent++] ? 1 : 0;
}

// Returns the first match, or -1 for a type the table does not hold.
int GruvelReplay::InternalPickupIndexFromPickupType(int type) {
    for (size_t i = 0; i < pickupTable.size(); ++i)
        if (pickupTable[i] == type) return static_cast<int>(i);
    return -1;
}

int GruvelReplay::PickupTypeFromInternalPickupIndex(int index) {
    return index >= 0 && index < static_cast<int>(pickupTable.size()) ? pickupTable[index] : -1;
}

// ---- playback ----

void GruvelReplay::UpdateRested(float time) {
    // A rest time of zero or less means that the rider did not come to rest. The comparisons are
    // written as negations so that NaN returns here too. The flag makes the callback run once per
    // playback.
    if (bTorsoRested || !(torsoRestedTimestamp > 0) || !(time > torsoRestedTimestamp)) return;
    bTorsoRested = true;
    if (target && target->driverRested) target->driverRested();
}

void GruvelReplay::UpdateHeadStart(float time) {
    if (headstartBegin < 0 || headstartEnd < 0) return;
    if (bHeadstart && time > headstartEnd) {
        bHeadstart = false;
        GameManager::OnToggleHeadstart.Raise(false);
    } else if (!bHeadstart && time > headstartBegin && time < headstartEnd) {
        bHeadstart = true;
        GameManager::OnToggleHeadstart.Raise(true);
    }
}

void GruvelReplay::UpdateDayNight(float time) {
    if (dayNightRecorder) dayNightRecorder->Update(time);
}

void GruvelReplay::AfterPlayFrame() {
    // A ghost stops here, because the updates below act on pickups, events and lighting that
    // belong to the player's run.
    if (bGhost()) return;
    float t = GetReplayTime();
    UpdateClaimedPickups(t);
    UpdateRested(t);
    UpdateHeadStart(t);
    UpdateDayNight(t);
}

// Copied after each recorded frame, so the header holds the distance reached by the last one,
// whenever the replay is saved.
void GruvelReplay::AfterRecordFrame() {
    if (!bGhost()) distance = GameData::travelledDistance;
}

// ---- the file ----

void GruvelReplay::SaveHeader(engine::Stream& stream) {
    engine::BinaryWriter writer(stream);
    writer.WriteU32(MAGIC_NONCE);
    writer.WriteU16(VERSION_MAJOR);
    writer.WriteU16(VERSION_MINOR);
    // A set override replaces the clock, so that saving the same replay again can give the same
    // bytes.
    uint32_t savedAt = savedAtOverride != 0
                           ? savedAtOverride
                           : static_cast<uint32_t>(engine::WallClock::UtcNow().ToUnixSeconds());
    writer.WriteU32(savedAt);
    writer.WriteFloat(distance);
    writer.WriteU16(static_cast<uint16_t>(vehicleID));
    writer.WriteU16(static_cast<uint16_t>(driverID));
    writer.WriteU16(static_cast<uint16_t>(costumeID));
    // Signed, unlike the three indexes above, because a theme of -1 is a valid value.
    writer.WriteI16(static_cast<int16_t>(themeID));
    worldBuilderInfo.Write(writer);
    RequireWritten(writer, "header");
}

// Repeats the number from the start of the header, which lets LoadFooter notice a file that was
// cut off or whose sections were read out of step.
void GruvelReplay::SaveFooter(engine::Stream& stream) {
    engine::BinaryWriter writer(stream);
    writer.WriteU32(MAGIC_NONCE);
    RequireWritten(writer, "footer");
}

void GruvelReplay::SaveData(engine::Stream& stream) {
    // Checked before the first byte is written, so a bad replay leaves no partial data section.
    // The frame count and the number of frame times must agree, because LoadData compares them.
    if (frameCount < 1 || frameCount > kMaxFrames || static_cast<int>(frameTimestamps.size()) != frameCount)
        throw ReplayFormatError("replay: " + std::to_string(frameCount) + " frames cannot be written");
    engine::BinaryWriter writer(stream);
    writer.WriteBool(bBigHead);
    writer.WriteFloat(crashTimestamp);
    writer.WriteU16(static_cast<uint16_t>(frameCount));
    writer.WriteFloat(torsoRestedTimestamp);
    writer.WriteU16(static_cast<uint16_t>(CrashEffectPickupStartIter));
    ReplayFunctions::WriteInt32List(writer, trafficSeeds);
    ReplayFunctions::WriteInt16List(writer, crashEffectReplayPickups);
    ReplayFunctions::WriteBoolList(writer, specialPrizeEligibilities);
    WriteTimeStamps(writer);
    // A stream never created writes as an empty one.
    if (vehicleRecorder) vehicleRecorder->Write(writer); else RigidBodyRecordingStream().Write(writer);
    if (steeringRecorder) {
        steeringRecorder->Write(writer);
    } else {
        // Same size as a written steering stream, two bytes per frame, because the reader expects
        // the values whether or not steering was recorded.
        for (int i = 0; i < frameCount; ++i) writer.WriteI16(0);
    }
    if (ragdollRecorder) ragdollRecorder->Write(writer); else RagdollRecordingStream().Write(writer);
    if (dayNightRecorder) {
        dayNightRecorder->Write(writer);
    } else {
        // Written by hand in the form of a system without entries: its version, then a count of
        // zero.
        writer.WriteU16(GenericRecordingSystem<bool>::VERSION);
        writer.WriteU16(0);
    }
    WriteFxSystem(writer);
    WritePickupSystem(writer);
    // The flag tells the reader whether two more floats follow. A window with one negative end
    // counts as none, as in UpdateHeadStart.
    bool window = headstartBegin >= 0 && headstartEnd >= 0;
    writer.WriteBool(window);
    if (window) {
        writer.WriteFloat(headstartBegin);
        writer.WriteFloat(headstartEnd);
    }
    RequireWritten(writer, "data");
}

// Checks in steps: magic number, version, world record, index ranges, catalogues and rules. The
// version is tested before the rest is read, since the layout behind it depends on it.
bool GruvelReplay::LoadHeader(engine::BinaryReader& reader, int& major, int& minor) {
    uint32_t magic = reader.ReadU32();
    ReplayFunctions::Require(reader, "header");
    if (magic != MAGIC_NONCE) {
        major = 0;
        minor = 0;
        return false;
    }
    major = reader.ReadU16();
    minor = reader.ReadU16();
    ReplayFunctions::Require(reader, "header");
    if (major != VERSION_MAJOR) {
        lastError = Error::WrongVersion;
        return false;
    }
    // A newer minor version is refused because it may hold sections this reader cannot skip. An
    // older one is accepted, and LoadData leaves out what it lacks.
    if (minor > VERSION_MINOR) {
        lastError = Error::NewerVersion;
        return false;
    }
    reader.ReadU32();  // saved at
    float readDistance = reader.ReadFloat();
    int vehicle = reader.ReadI16(), driver = reader.ReadI16(), costume = reader.ReadI16(), theme = reader.ReadI16();
    ReplayFunctions::Require(reader, "header");
    WorldBuilderRecordingInfo record;
    if (!record.Read(reader)) {
        // Tests the reader first, so that a record cut short is not taken for an unknown record
        // version.
        ReplayFunctions::Require(reader, "world record");
        lastError = Error::Unknown;  // a record version this build does not know
        return false;
    }
    // Indexes the game looks up directly: below zero the file is broken; beyond the catalogues it
    // most likely comes from a newer build.
    if (!Finite(readDistance) || vehicle < 0 || driver < 0 || driver > 1 || costume < 0 || theme < -1) {
        lastError = Error::Unknown;
        return false;
    }
    // With 12 vehicles, index 11 passes and 12 is refused. A catalogue that is not loaded refuses
    // nothing, so users of the index still have to check it.
    auto beyond = [](int index, const auto& catalogue) { return catalogue && index >= catalogue->Count(); };
    if (beyond(vehicle, VehicleInfoSet::Instance()) || beyond(costume, CostumeInfoSet::Instance()) ||
        beyond(theme, ThemeInfoSet::instance())) {
        lastError = Error::NewerVersion;
        return false;
    }
    // The fields are set only after the checks above, so a header refused by them leaves the
    // earlier values in place. After a rules error, however, the new values are already stored.
    distance = readDistance;
    vehicleID = vehicle;
    driverID = driver;
    costumeID = costume;
    themeID = theme;
    worldBuilderInfo = record;
    if (!worldBuilderInfo.VerifyRulesCanLoad()) {
        lastError = Error::RulesHashError;
        return false;
    }
    return true;
}

bool GruvelReplay::LoadFooter(engine::BinaryReader& reader, int, int) {
    uint32_t magic = reader.ReadU32();
    // After a short read the number means nothing, so the reader's state is tested as well.
    return reader.ok() && magic == MAGIC_NONCE;
}

// Reads in the order SaveData writes and uses the minor version to skip what older files lack.
// Broken content throws, so the replay may be partly filled by then and should not be played.
bool GruvelReplay::LoadData(engine::BinaryReader& reader, int, int minor) {
    bBigHead = reader.ReadBool();
    crashTimestamp = reader.ReadFloat();
    int frames = reader.ReadI16();
    torsoRestedTimestamp = reader.ReadFloat();
    CrashEffectPickupStartIter = reader.ReadI16();
    ReplayFunctions::Require(reader, "replay data");
    ReplayFunctions::ReadInt32List(reader, trafficSeeds);
    // Read into a local list first, so that a negative pick is refused before one of them joins
    // the replay's own list.
    std::vector<int> picks;
    ReplayFunctions::ReadInt16List(reader, picks);
    for (int pick : picks)
        if (pick < 0) throw ReplayFormatError("replay data: a crash-effect pick below zero");
    crashEffectReplayPickups.insert(crashEffectReplayPickups.end(), picks.begin(), picks.end());
    // The list was added with minor version 1. Reading it from an older file would take the frame
    // times behind it for list data.
    if (minor >= 1) ReplayFunctions::ReadBoolList(reader, specialPrizeEligibilities);
    frameTimestamps.clear();
    ReadTimeStamps(reader);
    // The count in the file must match the frame times just read, because the steering is read by
    // frameCount and a mismatch would shift what follows.
    if (frames != frameCount)
        throw ReplayFormatError("replay data: " + std::to_string(frames) + " frames against " +
                                std::to_string(frameCount) + " frame times");
    if (!Finite(crashTimestamp) || !Finite(torsoRestedTimestamp) || CrashEffectPickupStartIter < 0)
        throw ReplayFormatError("replay data: a broken rest time or crash-effect start");

    // Removes earlier recorders, so that loading twice does not play two sets. Each recorder must
    // exist before its Read, and the reads follow the file's order: vehicle, steering, ragdoll,
    // day and night, effects, pickups.
    recorderObjects.clear();
    CreateVehicleRecorder(0);
    CreateRagdollRecorder(0);
    CreateSteeringRecorder(0);
    CreateDayNightRecorder();
    vehicleRecorder->Read(reader);
    steeringRecorder->Read(reader);
    // The steering holds one value per replay frame: it plays as one stretch over all of them.
    steeringRecorder->startStopFrames = {0, frameCount};
    ragdollRecorder->Read(reader);
    dayNightRecorder->Read(reader);
    CreateFxRecorder();
    ReadFxSystem(reader);
    CreatePickupRecorder();
    ReadPickupSystem(reader);
    // The version is tested first, because for files before minor version 2 even the flag must not
    // be read. Without a window, begin and end keep the values they had.
    if (minor >= 2 && reader.ReadBool()) {
        headstartBegin = reader.ReadFloat();
        headstartEnd = reader.ReadFloat();
    }
    ReplayFunctions::Require(reader, "replay data");
    return true;
}

}  // namespace vg
