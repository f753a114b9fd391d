#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "replay/ReplayFunctions.h"

namespace vg {

// Time-stamped events fired again at the same replay time during playback. Every track keeps
// its events in recording order with a cursor at the next one to fire; an event fires once the
// time handed in is strictly greater than its own. Adding an event while recording also moves
// the cursor, so a track is rewound (Reset) before it plays.

// A value of any type; the game records day/night switches (true: night) with it.
template <class T>
class GenericRecordingSystem {
public:
    struct GenericItem {
        float timestamp;
        T data;
    };
    static constexpr int VERSION = 1;

    using Result = std::function<void(T)>;
    using OnRead = std::function<T(engine::BinaryReader&)>;
    using OnWrite = std::function<void(engine::BinaryWriter&, T)>;
    using OnListIO = std::function<void(engine::BinaryReader&, GenericRecordingSystem&)>;
    using OnListWrite = std::function<void(engine::BinaryWriter&, const GenericRecordingSystem&)>;

    GenericRecordingSystem(Result result, OnRead onRead, OnWrite onWrite)
        : result(std::move(result)), onRead(std::move(onRead)), onWrite(std::move(onWrite)) {
        items.reserve(20);
    }

    int current = 0;
    std::vector<GenericItem> items;
    Result result;
    OnRead onRead;
    OnWrite onWrite;
    OnListIO onReadList;
    OnListWrite onWriteList;

    void AddItem(float timestamp, T data) {
        if (items.size() >= static_cast<size_t>(ReplayFunctions::kMaxCount)) return;
        items.push_back({timestamp, data});
        current = static_cast<int>(items.size());
    }

    void Update(float timestamp) {
        while (current < static_cast<int>(items.size()) && timestamp > items[current].timestamp) {
            const auto& item = items[current++];
            if (result) result(item.data);
        }
    }

    void Reset() { current = 0; }

    void Write(engine::BinaryWriter& writer) const {
        writer.WriteU16(VERSION);
        ReplayFunctions::WriteCount(writer, items.size());
        if (!items.empty()) {
            std::vector<float> times;
            times.reserve(items.size());
            for (const auto& item : items) times.push_back(item.timestamp);
            ReplayFunctions::EncodeTimestamps(writer, times);
            if (onWrite)
                for (const auto& item : items) onWrite(writer, item.data);
        }
        if (onWriteList) onWriteList(writer, *this);
    }

    void Read(engine::BinaryReader& reader) {
        reader.ReadU16();  // version: every version so far reads alike
        int count = reader.ReadU16();
        ReplayFunctions::Require(reader, "event track");
        if (count == 0) return;
        ReplayFunctions::RequireAvailable(reader, ReplayFunctions::TimestampBlockBytes(count), "event track");
        auto times = ReplayFunctions::DecodeTimestamps(reader, count);
        std::vector<GenericItem> read;
        read.reserve(count);
        for (int i = 0; i < count; ++i) read.push_back({times[i], onRead ? onRead(reader) : T{}});
        ReplayFunctions::Require(reader, "event track");
        items = std::move(read);
        if (onReadList) onReadList(reader, *this);
    }
};

// Spawned particle effects: kind, position, rotation and an optional velocity.
class FxRecordingSystem {
public:
    struct FxItem {
        float timestamp = 0;
        int type = 0;
        glm::vec3 position{0};
        glm::quat rotation{1, 0, 0, 0};
        glm::vec3 velocity{0};
    };
    static constexpr int VERSION = 1;
    // Effect kinds this build knows (the effects manager's kinds); a file naming another is refused.
    static inline int kindCount = 14;

    using Result = std::function<void(int type, const glm::vec3& position, const glm::quat& rotation)>;
    using ResultWithVelocity =
        std::function<void(int type, const glm::vec3& position, const glm::quat& rotation, const glm::vec3& velocity)>;

    explicit FxRecordingSystem(Result result) : result(std::move(result)) { items.reserve(20); }

    int current = 0;
    std::vector<FxItem> items;
    Result result;
    ResultWithVelocity resultWithVelocity;

    void AddFxItem(int type, float timestamp, const glm::vec3& position, const glm::quat& rotation);
    void AddFxItem(int type, float timestamp, const glm::vec3& position, const glm::quat& rotation,
                   const glm::vec3& velocity);
    void Update(float timestamp);
    void Reset() { current = 0; }
    void Write(engine::BinaryWriter& writer) const;
    void Read(engine::BinaryReader& reader);
};

// The pickup kinds that appeared on the road (as internal indexes, kind = 1 << index) and the
// power-ups the player claimed with their durations.
class PickupRecordingSystem {
public:
    struct PickupItem {
        float timestamp = 0;
        int pickupIndex = 0;
        float duration = 0;
    };
    static constexpr int VERSION = 1;
    static constexpr int kKinds = 7;  // the pickup-kind table's length

    using ApplyClaimedPickup = std::function<void(int pickupIndex, float duration)>;

    explicit PickupRecordingSystem(ApplyClaimedPickup apply) : applyClaimedPickup(std::move(apply)) {
        pickupsClaimed.reserve(20);
        pickupsOnField.reserve(20);
    }

    ApplyClaimedPickup applyClaimedPickup;
    std::vector<PickupItem> pickupsClaimed;
    std::vector<int> pickupsOnField;
    int pickupOnFieldCurrent = 0;
    int pickupClaimedCurrent = 0;

    void AddPickup(int index);
    void AddClaimedPickup(float timestamp, int pickupIndex, float duration);
    void UpdateClaimedPickups(float timestamp);
    int GetNextPickup();
    void Reset() {
        pickupOnFieldCurrent = 0;
        pickupClaimedCurrent = 0;
    }
    void Write(engine::BinaryWriter& writer) const;
    void Read(engine::BinaryReader& reader);
};

}  // namespace vg
