#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/physics/Rigidbody.h"
#include "engine/scene/Ref.h"
#include "replay/BaseRecordingStream.h"
#include "replay/ReplayFunctions.h"

namespace vg {

// A vehicle body: world centre of mass, velocity, rotation and angular velocity per frame. On
// playback the body is placed between the two frames around the playback time.
class RigidBodyRecordingStream : public BaseRecordingStream {
public:
    struct RigidBodyFrame {
        glm::vec3 position{0};  // world centre of mass
        glm::vec3 velocity{0};
        glm::quat rotation{1, 0, 0, 0};
        glm::vec3 angularVelocity{0};
    };
    static constexpr int SAVE_FILE_VERSION = 1;

    RigidBodyRecordingStream() = default;
    explicit RigidBodyRecordingStream(int framesToAllocate) { frames.reserve(framesToAllocate); }

    std::vector<RigidBodyFrame> frames;
    engine::Ref<engine::Rigidbody> target;
    bool bUsingVelocity = true;
    ReplayFunctions::InterpolateMode interpolateMode = ReplayFunctions::InterpolateMode::Parabolic;

    void SetTargets(engine::Rigidbody* body) { target = body; }
    int FrameCount() const override { return static_cast<int>(frames.size()); }

    void RecordFrame() override;
    void Interpolate(int frame1, int frame2, float interpolation, float frametime) override;
    void FinishedPlayback() override;
    void ReturnPhysics() override;
    void Read(engine::BinaryReader& reader) override;
    void Write(engine::BinaryWriter& writer) override;
};

// The driver's ragdoll: the root body's position and velocity and every limb's rotation and
// angular velocity per frame, and each limb's velocity at the last frame, given back when
// playback hands the ragdoll to physics again.
class RagdollRecordingStream : public BaseRecordingStream {
public:
    struct RagdollFrame {
        struct Bone {
            glm::quat rotation{1, 0, 0, 0};
            glm::vec3 angularVelocity{0};
        };
        std::vector<Bone> limbs;
        glm::vec3 rootBonePosition{0};
        glm::vec3 rootBoneVelocity{0};
    };
    static constexpr int SAVE_FILE_VERSION = 1;
    // The most limbs a file may name.
    static constexpr int kMaxLimbs = 64;

    RagdollRecordingStream() = default;
    explicit RagdollRecordingStream(int framesToAllocate) { frames.reserve(framesToAllocate); }

    std::vector<RagdollFrame> frames;
    std::vector<glm::vec3> ragdollFinalVelocities;
    engine::Ref<engine::Rigidbody> target;  // the root (pelvis)
    std::vector<engine::Ref<engine::Rigidbody>> targetLimbs;
    ReplayFunctions::InterpolateMode interpolateMode = ReplayFunctions::InterpolateMode::Parabolic;

    // Binds the rig; a rig whose limb count differs from the frames read is not bound (false),
    // so a file from another rig can never index past a limb list.
    bool SetTargets(engine::Rigidbody* root, const std::vector<engine::Rigidbody*>& limbs);
    int FrameCount() const override { return static_cast<int>(frames.size()); }
    int LimbCount() const { return frames.empty() ? static_cast<int>(ragdollFinalVelocities.size()) : static_cast<int>(frames.front().limbs.size()); }

    void RecordFrame() override;
    void Interpolate(int frame1, int frame2, float interpolation, float frametime) override;
    void FinishedPlayback() override;
    void ReturnPhysics() override;
    void Read(engine::BinaryReader& reader) override;
    void Write(engine::BinaryWriter& writer) override;
};

// One value of any type, read and applied through callbacks; its owner's callbacks write and
// read the whole block. The game keeps the steering value with it.
template <class T, class X>
class GenericRecordingStream : public BaseRecordingStream {
public:
    struct GenericRecordingFrame {
        T data{};
    };
    using OnPlayFrameValue = std::function<void(T value1, T value2, float interpolation, float frametime)>;
    using OnGetFrameValue = std::function<T()>;
    using OnRead = std::function<void(engine::BinaryReader&)>;
    using OnWrite = std::function<void(engine::BinaryWriter&)>;

    GenericRecordingStream(int framesToAllocate, OnPlayFrameValue onPlay, OnGetFrameValue onGet, OnRead onRead,
                           OnWrite onWrite)
        : onPlayFrameValue(std::move(onPlay)), onGetFrameValue(std::move(onGet)), onRead(std::move(onRead)),
          onWrite(std::move(onWrite)) {
        frames.reserve(framesToAllocate);
    }

    std::vector<GenericRecordingFrame> frames;
    OnPlayFrameValue onPlayFrameValue;
    OnGetFrameValue onGetFrameValue;
    OnRead onRead;
    OnWrite onWrite;
    std::shared_ptr<X> target;

    void SetTargets(std::shared_ptr<X> t) { target = std::move(t); }
    int FrameCount() const override { return static_cast<int>(frames.size()); }

    void RecordFrame() override {
        BaseRecordingStream::RecordFrame();
        frames.push_back({onGetFrameValue ? onGetFrameValue() : T{}});
    }
    void Interpolate(int frame1, int frame2, float interpolation, float frametime) override {
        if (onPlayFrameValue) onPlayFrameValue(frames[frame1].data, frames[frame2].data, interpolation, frametime);
    }
    void Read(engine::BinaryReader& reader) override {
        if (onRead) onRead(reader);
    }
    void Write(engine::BinaryWriter& writer) override {
        if (onWrite) onWrite(writer);
    }
};

}  // namespace vg
