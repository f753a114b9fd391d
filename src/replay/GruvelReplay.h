#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/Rigidbody.h"
#include "engine/scene/Ref.h"
#include "replay/BaseReplay.h"
#include "replay/RecordingStreams.h"
#include "replay/RecordingSystems.h"
#include "world/WorldBuilderRecordingInfo.h"

namespace vg {

// What a replay drives or records: the bodies of one vehicle and its rider and what the run
// does for them. The run fills it for the player's vehicle and for a ghost it creates; an empty
// callback does nothing.
struct ReplayTargets {
    engine::Ref<engine::SceneObject> root;  // the vehicle object ("Body/Collision" lies below it)
    engine::Ref<engine::Rigidbody> body;    // the vehicle body
    engine::Ref<engine::Rigidbody> pelvis;  // the rider's ragdoll root
    std::vector<engine::Ref<engine::Rigidbody>> limbs;  // the ragdoll's limbs, fixed order, pelvis included
    std::function<float()> getSteering;     // -1 (left) .. 1 (right)
    std::function<void(float)> setSteering;
    std::function<void()> crash;            // a speed crash at the zero position: throws the rider
    std::function<void()> endDriverGame;    // watching: the recorded drive is over
    std::function<void()> driverRested;     // the rider came to rest at the recorded moment
    std::function<void(bool ghost)> setGhost;  // the vehicle and rider replay motion, take no input
    std::function<bool()> bigHead;
    std::function<void()> setBigHeadSilently;
    std::function<bool()> crashed;
    std::function<bool()> showsDizzyStars;  // the rider has come to rest
};

// The game's replay of one run: the player vehicle's body and steering and the thrown rider's
// ragdoll, day/night switches, spawned effects, spawned and claimed pickups, the head-start
// window, the moment the rider came to rest, and every random decision the road drew (traffic
// seeds, crash-effect picks, special-prize eligibilities) so the road rebuilds identically. Played
// back on the player's vehicle (watching) or on a ghost (racing).
class GruvelReplay : public BaseReplay {
public:
    static constexpr uint32_t MAGIC_NONCE = 0xF017FAFF;
    static constexpr int VERSION_MAJOR = 2;
    static constexpr int VERSION_MINOR = 2;
    static constexpr const char* DefaultGhostName = "Ghost";
    static constexpr std::array<int, 7> pickupTable = {1, 2, 4, 8, 16, 32, 64};
    static constexpr int kListCap = 32767;  // entries kept per decision list

    // What the replay needs of the rest of the game; each slot is filled by its owner, an empty
    // slot gives the neutral answer noted.
    // Each starts with the real call (ReplayRunBinding); tests replace what they fake.
    struct Hooks {
        static std::shared_ptr<ReplayTargets> DefaultCreateGhost(const GruvelReplay& replay);
        static void DefaultChangeLighting(bool day);
        static void DefaultSpawnFx(int type, const glm::vec3& position, const glm::quat& rotation);
        // Creates the ghost vehicle and rider for the replay, placed at the start: the vehicle's
        // ghost template through the run manager.
        static inline std::function<std::shared_ptr<ReplayTargets>(const GruvelReplay&)> createGhost =
            &Hooks::DefaultCreateGhost;
        // The run manager's day and night switch, with the value the recording kept.
        static inline std::function<void(bool day)> changeLighting = &Hooks::DefaultChangeLighting;
        // The effects manager replays a built-in effect.
        static inline std::function<void(int type, const glm::vec3&, const glm::quat&)> spawnFx = &Hooks::DefaultSpawnFx;
        // The pickup manager applies a pickup kind for a duration (nothing).
        static inline std::function<void(int kind, float duration)> applyPickup;
        static void Reset();
    };

    GruvelReplay();
    ~GruvelReplay() override;
    using BaseReplay::LoadData;

    std::shared_ptr<ReplayTargets> ghostVehicle;
    std::shared_ptr<ReplayTargets> target;
    std::string name = DefaultGhostName;
    float distance = 0;
    int vehicleID = 0, driverID = 0, costumeID = 0;
    int themeID = -1;
    bool bBigHead = false;
    float crashTimestamp = 0;
    float torsoRestedTimestamp = -1;
    WorldBuilderRecordingInfo worldBuilderInfo;
    std::shared_ptr<RigidBodyRecordingStream> vehicleRecorder;
    std::shared_ptr<RagdollRecordingStream> ragdollRecorder;
    std::shared_ptr<GenericRecordingStream<float, ReplayTargets>> steeringRecorder;
    int CrashEffectPickupStartIter = 0;
    std::vector<int> trafficSeeds;
    std::vector<int> crashEffectReplayPickups;
    std::vector<bool> specialPrizeEligibilities;
    std::unique_ptr<GenericRecordingSystem<bool>> dayNightRecorder;
    int trafficSeedCurrent = 0, crashEffectReplayPickupsCurrent = 0, specialPrizeEligibilitiesCurrent = 0;
    bool bTorsoRested = false, bHeadstart = false;
    float headstartBegin = -1, headstartEnd = -1;

    bool bGhost() const { return ghostVehicle != nullptr; }

    void Reset() override;
    // Prepares the replay on the player's vehicle: (true, false) records, (false, false) watches.
    void SetupPlayerVehicle(const std::shared_ptr<ReplayTargets>& vehicle, bool isRecording, bool isPlaying);
    // Creates the ghost of a raced replay (through Hooks::createGhost) beside `player`: its body
    // kinematic, "Body/Collision" and "Body/FX/ShieldFX" off, its wheels ignoring every collider
    // of the player's vehicle, its rider's colliders off; binds the streams to it.
    bool SetupGhostVehicle(const std::shared_ptr<ReplayTargets>& player = nullptr);
    void SetRecorderTargets(const std::shared_ptr<ReplayTargets>& vehicle);
    void ActivateVehicleRecorder();
    void DeactivateVehicleRecorder();
    void ActivateRagdollRecorder();
    void DeactivateRagdollRecorder();
    void CreateVehicleRecorder(int numFrames);
    void CreateRagdollRecorder(int numFrames);
    void CreateSteeringRecorder(int numFrames);
    void CreateDayNightRecorder();
    void CreateFxRecorder();
    void CreatePickupRecorder();

    void AddTrafficSeed(int seed);
    int GetNextTrafficSeed();
    void AddCrashEffectPickup(int index);
    int GetNextCrashEffectPickup();
    void AddSpecialPrizeEligibility(bool eligible);
    int GetNextSpecialPrizeEligibility();

    static int InternalPickupIndexFromPickupType(int type);
    static int InternalPickupIndexFromPickupTypeAsInt(int type) { return type == -1 ? -1 : InternalPickupIndexFromPickupType(type); }
    static int PickupTypeFromInternalPickupIndex(int index);
    static int PickupTypeAsIntFromInternalPickupIndex(int index) { return index == -1 ? -1 : PickupTypeFromInternalPickupIndex(index); }

    void StartHeadstart() { headstartBegin = GetReplayTime(); }
    void StopHeadstart() { headstartEnd = GetReplayTime(); }
    void UpdateRested(float time);
    void UpdateHeadStart(float time);
    void UpdateDayNight(float time);
    bool UsingDefaultName() const { return name == DefaultGhostName; }
    static int GetHeaderLength() { return 101; }

    // Tests: a fixed save time, so two saves compare byte for byte (0: the clock).
    static inline uint32_t savedAtOverride = 0;

protected:
    void SaveHeader(engine::Stream& stream) override;
    void SaveFooter(engine::Stream& stream) override;
    void SaveData(engine::Stream& stream) override;
    bool LoadHeader(engine::BinaryReader& reader, int& major, int& minor) override;
    bool LoadFooter(engine::BinaryReader& reader, int major, int minor) override;
    bool LoadData(engine::BinaryReader& reader, int major, int minor) override;

private:
    void AfterPlayFrame();
    // Racing, once the ghost's drive is over: its collisions back, still ignoring the player's.
    void RestoreGhostCollisions();
    void AfterRecordFrame();

    engine::Subscription afterPlay, afterRecord;
    std::shared_ptr<ReplayTargets> racedBeside;  // the player's vehicle of a race
};

}  // namespace vg
