/*
 * Keeps timed logs of effects and pickups, plays them back through callbacks, and stores them in a
 * replay. Each log has a cursor: adding an entry moves it to the end, so entries just recorded are
 * not played back, while playback walks it forward. Effects and claimed pickups are released by
 * time, but pickups on the field are handed out by order of asking. Write and Read must keep the
 * same layout, with time stamps in one block ahead of the entries.
 */
#include "replay/RecordingSystems.h"

#include <cmath>
#include <string>

namespace vg {

// ---- effects ----

void FxRecordingSystem::AddFxItem(int type, float timestamp, const glm::vec3& position, const glm::quat& rotation) {
    // Stored with zero velocity, which Write turns into a cleared flag and no vector.
    AddFxItem(type, timestamp, position, rotation, glm::vec3(0));
}

void FxRecordingSystem::AddFxItem(int type, float timestamp, const glm::vec3& position, const glm::quat& rotation,
                                  const glm::vec3& velocity) {
    // A full log drops further effects silently, so recording goes on.
    if (items.size() >= static_cast<size_t>(ReplayFunctions::kMaxCount / 2)) return;  // read back as i16
    items.push_back({timestamp, type, position, rotation, velocity});
    current = static_cast<int>(items.size());
}

void FxRecordingSystem::Update(float timestamp) {
    // Entries must be in time order, since one with a later time holds back those behind it. The
    // comparison is strict: with stamps 1.0, 1.5 and 2.0, Update(1.6) plays two, and Update(2.0)
    // does not yet play the third.
    while (current < static_cast<int>(items.size()) && timestamp > items[current].timestamp) {
        const auto& item = items[current++];
        // When both callbacks are set, both run for the same effect.
        if (result) result(item.type, item.position, item.rotation);
        if (resultWithVelocity) resultWithVelocity(item.type, item.position, item.rotation, item.velocity);
    }
}

void FxRecordingSystem::Write(engine::BinaryWriter& writer) const {
    writer.WriteI16(VERSION);
    ReplayFunctions::WriteCount(writer, items.size());
    if (items.empty()) return;
    std::vector<float> times;
    times.reserve(items.size());
    for (const auto& item : items) times.push_back(item.timestamp);
    ReplayFunctions::EncodeTimestamps(writer, times);
    for (const auto& item : items) {
        // The kind is stored in one byte, so a value outside 0 to 255 would come back as another
        // kind.
        if (item.type < 0 || item.type > 255) throw ReplayFormatError("effect kind " + std::to_string(item.type));
        writer.WriteU8(static_cast<uint8_t>(item.type));
        ReplayFunctions::WriteVector3(item.position, writer, false);
        ReplayFunctions::WriteQuaternion(item.rotation, writer, true, true);
        float speed2 = glm::dot(item.velocity, item.velocity);
        // The limit is on the squared speed, so it means a speed of 0.00001. A speed of 0.001
        // squares to 0.000001 and is written; slower than the limit, only the flag is.
        bool hasVelocity = speed2 >= 1e-10f;
        writer.WriteBool(hasVelocity);
        if (hasVelocity) ReplayFunctions::WriteVector3(item.velocity, writer, true);
    }
}

void FxRecordingSystem::Read(engine::BinaryReader& reader) {
    reader.ReadU16();  // version
    // The count is signed here, and zero or a negative value ends the read with the items
    // unchanged.
    int count = reader.ReadI16();
    ReplayFunctions::Require(reader, "effects");
    if (count <= 0) return;
    // At least the kind, position, rotation and flag of every effect.
    ReplayFunctions::RequireAvailable(reader, ReplayFunctions::TimestampBlockBytes(count) + 20ull * count, "effects");
    auto times = ReplayFunctions::DecodeTimestamps(reader, count);
    std::vector<FxItem> read;
    read.reserve(count);
    for (int i = 0; i < count; ++i) {
        FxItem item;
        item.timestamp = times[i];
        item.type = reader.ReadU8();
        item.position = ReplayFunctions::ReadVector3(reader, false);
        item.rotation = ReplayFunctions::ReadQuaternion(reader, true, true);
        if (reader.ReadBool()) item.velocity = ReplayFunctions::ReadVector3(reader, true);
        // The optional velocity is not part of the size check above, so each item is checked again
        // before its values are used.
        ReplayFunctions::Require(reader, "effects");
        if (item.type >= kindCount) throw ReplayFormatError("effects: unknown effect kind " + std::to_string(item.type));
        if (!std::isfinite(item.position.x) || !std::isfinite(item.position.y) || !std::isfinite(item.position.z))
            throw ReplayFormatError("effects: a position is not a finite number");
        read.push_back(item);
    }
    items = std::move(read);
}

// ---- pickups ----

void PickupRecordingSystem::AddPickup(int index) {
    // The full kMaxCount is allowed here, not half as for effects, because Read takes the claim
    // count as unsigned.
    if (pickupsOnField.size() >= static_cast<size_t>(ReplayFunctions::kMaxCount)) return;
    pickupsOnField.push_back(index);
    pickupOnFieldCurrent = static_cast<int>(pickupsOnField.size());
}

void PickupRecordingSystem::AddClaimedPickup(float timestamp, int pickupIndex, float duration) {
    if (pickupsClaimed.size() >= static_cast<size_t>(ReplayFunctions::kMaxCount)) return;
    pickupsClaimed.push_back({timestamp, pickupIndex, duration});
    pickupClaimedCurrent = static_cast<int>(pickupsClaimed.size());
}

void PickupRecordingSystem::UpdateClaimedPickups(float timestamp) {
    // Several claims can fall due in one call after a long frame; they are applied in stored
    // order.
    while (pickupClaimedCurrent < static_cast<int>(pickupsClaimed.size()) &&
           timestamp > pickupsClaimed[pickupClaimedCurrent].timestamp) {
        const auto& claim = pickupsClaimed[pickupClaimedCurrent++];
        if (applyClaimedPickup) applyClaimedPickup(claim.pickupIndex, claim.duration);
    }
}

int PickupRecordingSystem::GetNextPickup() {
    // No time is involved: a list of 3, 0, 5 answers 3, 0, 5 and then -1. Playback must therefore
    // ask in the same order as the recorded run. While recording, the cursor sits at the end and
    // the answer is -1, which tells the caller to draw for itself.
    if (pickupOnFieldCurrent < static_cast<int>(pickupsOnField.size())) return pickupsOnField[pickupOnFieldCurrent++];
    return -1;
}

void PickupRecordingSystem::Write(engine::BinaryWriter& writer) const {
    writer.WriteU16(VERSION);
    ReplayFunctions::WriteUInt8List(writer, pickupsOnField);
    ReplayFunctions::WriteCount(writer, pickupsClaimed.size());
    // Without claims the block ends at the count, and Read expects no time stamps after a zero.
    if (pickupsClaimed.empty()) return;
    std::vector<float> times;
    times.reserve(pickupsClaimed.size());
    for (const auto& claim : pickupsClaimed) times.push_back(claim.timestamp);
    ReplayFunctions::EncodeTimestamps(writer, times);
    for (const auto& claim : pickupsClaimed) {
        // Without this check the cast to one byte would turn 256 into 0, a different pickup.
        if (claim.pickupIndex < 0 || claim.pickupIndex > 255)
            throw ReplayFormatError("pickup index " + std::to_string(claim.pickupIndex));
        writer.WriteU8(static_cast<uint8_t>(claim.pickupIndex));
        writer.WriteFloat(claim.duration);
    }
}

void PickupRecordingSystem::Read(engine::BinaryReader& reader) {
    reader.ReadU16();  // version
    std::vector<int> spawned;
    ReplayFunctions::ReadUInt8List(reader, spawned);
    // Indices are checked against the known kinds while still in a local list, so a bad one never
    // reaches GetNextPickup.
    for (int index : spawned)
        if (index >= kKinds) throw ReplayFormatError("pickups: unknown pickup index " + std::to_string(index));
    int count = reader.ReadU16();
    ReplayFunctions::Require(reader, "pickups");
    std::vector<PickupItem> claims;
    if (count > 0) {
        // Each claim takes one byte for its index and four for its duration, so 200 claims need
        // 1000 bytes besides their time stamps.
        ReplayFunctions::RequireAvailable(reader, ReplayFunctions::TimestampBlockBytes(count) + 5ull * count, "pickups");
        auto times = ReplayFunctions::DecodeTimestamps(reader, count);
        claims.reserve(count);
        for (int i = 0; i < count; ++i) {
            PickupItem claim;
            claim.timestamp = times[i];
            claim.pickupIndex = reader.ReadU8();
            claim.duration = reader.ReadFloat();
            ReplayFunctions::Require(reader, "pickups");
            if (claim.pickupIndex >= kKinds)
                throw ReplayFormatError("pickups: unknown pickup index " + std::to_string(claim.pickupIndex));
            // The duration is a raw float from the file and goes unchanged to applyClaimedPickup,
            // so NaN and infinity are refused here.
            if (!std::isfinite(claim.duration)) throw ReplayFormatError("pickups: a duration is not a finite number");
            claims.push_back(claim);
        }
    }
    // Nothing is kept from a block that fails part-way.
    pickupsOnField.insert(pickupsOnField.end(), spawned.begin(), spawned.end());
    // Claims replace the old list, while the field pickups above are added behind those already
    // held.
    if (count > 0) pickupsClaimed = std::move(claims);
}

}  // namespace vg
