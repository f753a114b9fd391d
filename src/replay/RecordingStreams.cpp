/*
 * Records a vehicle body and a ragdoll frame by frame, poses them again from the stored frames,
 * and packs those frames into a replay. Targets are bound first; each RecordFrame call then adds
 * one frame, Interpolate poses the target between two of them, and FinishedPlayback runs a
 * callback and can hand the target back to physics. Write and Read mirror each other field by
 * field, so a change of order or size in one needs the same change in the other. Read fills local
 * lists and replaces the stream's frames only at its end.
 */
#include "replay/RecordingStreams.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "engine/physics/Collider.h"
#include "engine/scene/SceneObject.h"

namespace vg {

namespace {

glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float u) { return a + (b - a) * u; }

// Bounds come from the file as plain floats, and the packed values are decoded against them, so
// one NaN or infinity here could spoil a whole stream of frames. The check runs before the first
// such value is decoded.
void RequireFiniteBounds(const glm::vec3& min, const glm::vec3& max, const char* what) {
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(min[a]) || !std::isfinite(max[a]))
            throw ReplayFormatError(std::string(what) + ": bounds are not finite numbers");
}

void WriteVec(engine::BinaryWriter& writer, const glm::vec3& v) { ReplayFunctions::WriteVector3(v, writer, false); }

}  // namespace

// ---- rigid body ----

void RigidBodyRecordingStream::RecordFrame() {
    BaseRecordingStream::RecordFrame();
    RigidBodyFrame frame;
    if (auto* body = target.Get()) {
        frame.position = body->WorldCenterOfMass();
        frame.rotation = body->Rotation();
        // With velocities switched off the frame keeps zeros, and ReturnPhysics would then release
        // the body at rest.
        if (bUsingVelocity) {
            frame.velocity = body->Velocity();
            frame.angularVelocity = body->AngularVelocity();
        }
    }
    // A frame is stored even when the body is gone, with default values, because Write demands as
    // many frames as the time stamps count.
    frames.push_back(frame);
}

// Both indices must lie inside frames; nothing here checks them.
void RigidBodyRecordingStream::Interpolate(int frame1, int frame2, float t, float) {
    auto* body = target.Get();
    if (!body) return;
    const auto& f1 = frames[frame1];
    const auto& f2 = frames[frame2];
    float u = ReplayFunctions::Clamp01(t);
    glm::vec3 position = Lerp(f1.position, f2.position, u);
    glm::quat rotation = ReplayFunctions::Nlerp(f1.rotation, f2.rotation, t);
    // Frames hold the world centre of mass, but the body is placed by its origin, so the rotated
    // local offset is taken off. With an offset of (0, 0.5, 0) and a recorded centre of (10, 2,
    // 0), an upright body goes to (10, 1.5, 0) and one rolled by 180 degrees to (10, 2.5, 0).
    body->SetPosition(position - rotation * body->CenterOfMass());
    body->SetRotation(rotation);
    body->SetVelocity(Lerp(f1.velocity, f2.velocity, u));
    body->SetAngularVelocity(Lerp(f1.angularVelocity, f2.angularVelocity, u));
}

// The callback runs before bReturnPhysics is tested, so it can still decide whether physics takes
// over.
void RigidBodyRecordingStream::FinishedPlayback() {
    if (OnFinishedPlayback) OnFinishedPlayback();
    if (bReturnPhysics) ReturnPhysics();
}

void RigidBodyRecordingStream::ReturnPhysics() {
    auto* body = target.Get();
    if (!body) return;
    // The body leaves kinematic mode first, then gets the speeds of the last stored frame,
    // whichever frame was shown last. With no frames it keeps the speeds it has.
    body->SetIsKinematic(false);
    if (!frames.empty()) {
        body->SetVelocity(frames.back().velocity);
        body->SetAngularVelocity(frames.back().angularVelocity);
    }
}

void RigidBodyRecordingStream::Write(engine::BinaryWriter& writer) {
    writer.WriteU16(SAVE_FILE_VERSION);
    int count = 0;
    std::vector<float> times;
    WriteTimeStamps(writer, count, times);
    if (count == 0) return;
    // The reader sizes all later blocks by the time stamp count, so a different number of frames
    // would shift everything behind it.
    if (count != FrameCount()) throw ReplayFormatError("vehicle stream: its stretches and frames disagree");
    std::vector<glm::vec3> positions, velocities;
    positions.reserve(count);
    velocities.reserve(count);
    // Starting from reversed extremes lets the first frame set both bounds. At least one frame
    // exists here, since count is not zero and equals FrameCount.
    glm::vec3 minAng(FLT_MAX), maxAng(-FLT_MAX);
    for (const auto& f : frames) {
        positions.push_back(f.position);
        velocities.push_back(f.velocity);
        ReplayFunctions::MinMax(minAng, maxAng, f.angularVelocity);
    }
    ReplayFunctions::EncodePositions(writer, times, positions);
    ReplayFunctions::EncodeVelocities(writer, velocities);
    // The bounds go ahead of the packed frames because Read needs them to decode the first one.
    WriteVec(writer, minAng);
    WriteVec(writer, maxAng);
    for (const auto& f : frames) ReplayFunctions::EncodeRotAndAngVel(writer, f.rotation, f.angularVelocity, minAng, maxAng);
}

void RigidBodyRecordingStream::Read(engine::BinaryReader& reader) {
    int version = reader.ReadU16();
    ReplayFunctions::Require(reader, "vehicle stream");
    if (version != SAVE_FILE_VERSION) return;
    int count = 0;
    std::vector<float> times;
    ReadTimeStamps(reader, count, times);
    if (count == 0) return;
    // The fixed parts take 84 bytes and each frame 21, so 100 frames need 2184. Checking this
    // before decoding keeps a false count from causing large allocations, and the ull factors keep
    // the sum in 64 bits.
    ReplayFunctions::RequireAvailable(reader, 36 + 6ull * count + 24 + 6ull * count + 24 + 9ull * count, "vehicle stream");
    auto positions = ReplayFunctions::DecodePositions(reader, times);
    auto velocities = ReplayFunctions::DecodeVelocities(reader, count);
    glm::vec3 minAng = ReplayFunctions::ReadVector3(reader, false);
    glm::vec3 maxAng = ReplayFunctions::ReadVector3(reader, false);
    ReplayFunctions::Require(reader, "vehicle stream");
    RequireFiniteBounds(minAng, maxAng, "vehicle stream");
    std::vector<RigidBodyFrame> read(count);
    for (int i = 0; i < count; ++i) {
        read[i].position = positions[i];
        read[i].velocity = velocities[i];
        ReplayFunctions::DecodeRotAndAngVel(reader, read[i].rotation, read[i].angularVelocity, minAng, maxAng);
    }
    ReplayFunctions::Require(reader, "vehicle stream");
    // Reached only when the whole block has decoded, so a throw further up leaves the old frames
    // in place.
    frames = std::move(read);
}

// ---- ragdoll ----

bool RagdollRecordingStream::SetTargets(engine::Rigidbody* root, const std::vector<engine::Rigidbody*>& limbs) {
    // Without frames any rig is accepted, and recording follows its limb count. A refused rig
    // leaves the earlier binding untouched.
    if (!frames.empty() && static_cast<int>(limbs.size()) != LimbCount()) return false;
    target = root;
    targetLimbs.clear();
    for (auto* limb : limbs) targetLimbs.emplace_back(limb);
    return true;
}

void RagdollRecordingStream::RecordFrame() {
    BaseRecordingStream::RecordFrame();
    RagdollFrame frame;
    frame.limbs.reserve(targetLimbs.size());
    // Overwritten on each call, so after recording it holds the limbs' linear velocities at the
    // last frame; a lost limb counts as zero.
    ragdollFinalVelocities.assign(targetLimbs.size(), glm::vec3(0));
    for (size_t l = 0; l < targetLimbs.size(); ++l) {
        RagdollFrame::Bone bone;
        if (auto* limb = targetLimbs[l].Get()) {
            bone.rotation = limb->Rotation();
            bone.angularVelocity = limb->AngularVelocity();
            ragdollFinalVelocities[l] = limb->Velocity();
        }
        // A lost limb still gets a default bone, so index l means the same limb in each frame and
        // the limb counts stay equal, as Write requires.
        frame.limbs.push_back(bone);
    }
    if (auto* root = target.Get()) {
        // Unlike the vehicle, the root is stored by its own position, so playback sets it back
        // without a centre of mass offset.
        frame.rootBonePosition = root->Position();
        frame.rootBoneVelocity = root->Velocity();
    }
    frames.push_back(std::move(frame));
}

void RagdollRecordingStream::Interpolate(int frame1, int frame2, float t, float) {
    const auto& f1 = frames[frame1];
    const auto& f2 = frames[frame2];
    float u = ReplayFunctions::Clamp01(t);
    if (auto* root = target.Get()) {
        root->SetPosition(Lerp(f1.rootBonePosition, f2.rootBonePosition, u));
        root->SetVelocity(Lerp(f1.rootBoneVelocity, f2.rootBoneVelocity, u));
    }
    // The shortest list sets the limit, because the rig may have been bound before frames with
    // another limb count were read.
    size_t limbs = std::min({targetLimbs.size(), f1.limbs.size(), f2.limbs.size()});
    for (size_t l = 0; l < limbs; ++l) {
        auto* limb = targetLimbs[l].Get();
        if (!limb) continue;
        // Limbs are turned by rotation alone and stay kinematic until ReturnPhysics; their spin is
        // zeroed instead of taken from the frames.
        limb->SetIsKinematic(true);
        limb->SetRotation(ReplayFunctions::Nlerp(f1.limbs[l].rotation, f2.limbs[l].rotation, t));
        limb->SetAngularVelocity(glm::vec3(0));
    }
}

void RagdollRecordingStream::FinishedPlayback() {
    if (OnFinishedPlayback) OnFinishedPlayback();
    if (!bReturnPhysics) return;
    // Limbs must be released before they get their final velocities. Calling ReturnPhysics by
    // itself does not give these back.
    ReturnPhysics();
    for (size_t l = 0; l < targetLimbs.size() && l < ragdollFinalVelocities.size(); ++l)
        if (auto* limb = targetLimbs[l].Get()) limb->SetVelocity(ragdollFinalVelocities[l]);
}

void RagdollRecordingStream::ReturnPhysics() {
    for (auto& ref : targetLimbs)
        if (auto* limb = ref.Get()) limb->SetIsKinematic(false);
    if (auto* root = target.Get()) {
        root->SetIsKinematic(false);
        // Colliders found under the root are switched on whatever their state was before.
        for (auto* collider : root->Owner().GetComponentsInChildren<engine::Collider>(true)) collider->SetEnabled(true);
    }
}

void RagdollRecordingStream::Write(engine::BinaryWriter& writer) {
    writer.WriteU16(SAVE_FILE_VERSION);
    int count = 0;
    std::vector<float> times;
    WriteTimeStamps(writer, count, times);
    if (count == 0) return;
    if (count != FrameCount()) throw ReplayFormatError("ragdoll stream: its stretches and frames disagree");
    const size_t limbs = frames.front().limbs.size();
    if (limbs > static_cast<size_t>(kMaxLimbs)) throw ReplayFormatError("ragdoll stream: too many limbs");
    // One pair of bounds serves both the limbs' angular velocities and their final velocities. It
    // starts at zero, so components between 2 and 5 give the range 0 to 5, and a final velocity of
    // 20 widens it to 20.
    glm::vec3 min(0), max(0);
    std::vector<glm::vec3> positions, velocities;
    positions.reserve(count);
    velocities.reserve(count);
    for (const auto& f : frames) {
        // The limb count is written once for the whole block, so a frame with another count could
        // not be read back.
        if (f.limbs.size() != limbs) throw ReplayFormatError("ragdoll stream: frames with different limb counts");
        for (const auto& bone : f.limbs) ReplayFunctions::MinMax(min, max, bone.angularVelocity);
        positions.push_back(f.rootBonePosition);
        velocities.push_back(f.rootBoneVelocity);
    }
    std::vector<glm::vec3> finals = ragdollFinalVelocities;
    // Padding or cutting a copy makes exactly one final velocity per limb without changing the
    // stream itself.
    finals.resize(limbs, glm::vec3(0));
    for (const auto& v : finals) ReplayFunctions::MinMax(min, max, v);
    WriteVec(writer, min);
    WriteVec(writer, max);
    writer.WriteU16(static_cast<uint16_t>(limbs));
    ReplayFunctions::EncodePositions(writer, times, positions);
    ReplayFunctions::EncodeVelocities(writer, velocities);
    for (const auto& f : frames)
        for (const auto& bone : f.limbs) ReplayFunctions::EncodeRotAndAngVel(writer, bone.rotation, bone.angularVelocity, min, max);
    for (const auto& v : finals) ReplayFunctions::WriteVector3(v, min, max, writer);
}

void RagdollRecordingStream::Read(engine::BinaryReader& reader) {
    int version = reader.ReadU16();
    ReplayFunctions::Require(reader, "ragdoll stream");
    if (version != SAVE_FILE_VERSION) return;
    int count = 0;
    std::vector<float> times;
    ReadTimeStamps(reader, count, times);
    if (count == 0) return;
    glm::vec3 min = ReplayFunctions::ReadVector3(reader, false);
    glm::vec3 max = ReplayFunctions::ReadVector3(reader, false);
    int limbs = reader.ReadU16();
    ReplayFunctions::Require(reader, "ragdoll stream");
    RequireFiniteBounds(min, max, "ragdoll stream");
    // This must come before the size check and the resize below, which both multiply by the limb
    // count.
    if (limbs < 1 || limbs > kMaxLimbs)
        throw ReplayFormatError("ragdoll stream: " + std::to_string(limbs) + " limbs is no rig this game has");
    // The bounds are already read and not counted here. Ten frames of 12 limbs need 36 + 60 + 24 +
    // 60 + 1080 + 72 = 1332 bytes.
    ReplayFunctions::RequireAvailable(
        reader, 36 + 6ull * count + 24 + 6ull * count + 9ull * count * limbs + 6ull * limbs, "ragdoll stream");
    auto positions = ReplayFunctions::DecodePositions(reader, times);
    auto velocities = ReplayFunctions::DecodeVelocities(reader, count);
    std::vector<RagdollFrame> read(count);
    for (int i = 0; i < count; ++i) {
        read[i].rootBonePosition = positions[i];
        read[i].rootBoneVelocity = velocities[i];
        read[i].limbs.resize(limbs);
        for (auto& bone : read[i].limbs)
            ReplayFunctions::DecodeRotAndAngVel(reader, bone.rotation, bone.angularVelocity, min, max);
    }
    std::vector<glm::vec3> finals(limbs);
    for (auto& v : finals) v = ReplayFunctions::ReadVector3(reader, min, max);
    ReplayFunctions::Require(reader, "ragdoll stream");
    // Frames and final velocities are replaced together, so their limb counts agree.
    frames = std::move(read);
    ragdollFinalVelocities = std::move(finals);
}

}  // namespace vg
