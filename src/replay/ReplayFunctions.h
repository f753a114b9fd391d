#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"

namespace vg {

// A replay that cannot be written or read: a short or malformed block, a value out of range,
// a count the format cannot hold.
class ReplayFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The number codecs that keep replay files small: times and positions as a linear ramp plus
// 16-bit deviations, velocities as 16-bit steps between their per-axis extremes, rotations with
// angular velocities as 12-bit fields, single values as 16-bit fixed point; plus the list codecs
// and the interpolation used by playback.
//
// Values outside a fixed-point form's range are stored saturated (the nearest code), never
// wrapped, so +1.0 steering stays full right lock; the field widths and decoding formulas are
// those every build reads.
class ReplayFunctions {
public:
    enum class InterpolateMode : int32_t { Lerp = 0, Parabolic = 1, Spline = 2 };

    static constexpr int kMaxCount = 65535;  // a list's u16 count

    // ---- reading guard ----
    // Throws when the reader ran past its bytes; `what` names the block.
    static void Require(const engine::BinaryReader& reader, const char* what);
    // Throws when a block needs more bytes than are left, so no count in a file makes a reader
    // allocate more than the file could fill.
    static void RequireAvailable(engine::BinaryReader& reader, uint64_t bytes, const char* what);

    // ---- fixed point ----
    static int16_t ToFixedPoint(float v);            // saturating trunc(v * 32768)
    static uint16_t ToUnsignedFixedPoint(float v);   // saturating trunc(v * 65536)
    static float FromFixedPoint(int16_t code) { return static_cast<float>(code) / 32768.0f; }
    static float FromUnsignedFixedPoint(uint16_t code) { return static_cast<float>(code) / 65536.0f; }
    static void WriteFixedPoint(engine::BinaryWriter& writer, float v) { writer.WriteI16(ToFixedPoint(v)); }
    static float ReadFixedPoint(engine::BinaryReader& reader) { return FromFixedPoint(reader.ReadI16()); }
    static void WriteUnsignedFixedPoint(engine::BinaryWriter& writer, float v) {
        writer.WriteU16(ToUnsignedFixedPoint(v));
    }
    static float ReadUnsignedFixedPoint(engine::BinaryReader& reader) {
        return FromUnsignedFixedPoint(reader.ReadU16());
    }

    // ---- vectors and quaternions ----
    static void WriteVector3(const glm::vec3& v, engine::BinaryWriter& writer, bool crushed);
    static glm::vec3 ReadVector3(engine::BinaryReader& reader, bool crushed);
    static void WriteVector3(const glm::vec3& v, const glm::vec3& min, const glm::vec3& max,
                             engine::BinaryWriter& writer);
    static glm::vec3 ReadVector3(engine::BinaryReader& reader, const glm::vec3& min, const glm::vec3& max);
    static void WriteQuaternion(const glm::quat& q, engine::BinaryWriter& writer, bool fixedPoint, bool compress);
    static glm::quat ReadQuaternion(engine::BinaryReader& reader, bool fixedPoint, bool compress);
    static glm::vec3 QuaternionToFixed(const glm::quat& q);
    static glm::quat FixedToQuaternion(const glm::vec3& v);
    static void MinMax(glm::vec3& min, glm::vec3& max, const glm::vec3& v);

    // ---- lists (u16 count, then the elements) ----
    static void WriteUInt8List(engine::BinaryWriter& writer, const std::vector<int>& list);
    static void ReadUInt8List(engine::BinaryReader& reader, std::vector<int>& list);
    static void WriteUInt16List(engine::BinaryWriter& writer, const std::vector<int>& list);
    static void ReadUInt16List(engine::BinaryReader& reader, std::vector<int>& list);
    static void WriteInt16List(engine::BinaryWriter& writer, const std::vector<int>& list);
    static void ReadInt16List(engine::BinaryReader& reader, std::vector<int>& list);
    static void WriteInt32List(engine::BinaryWriter& writer, const std::vector<int>& list);
    static void ReadInt32List(engine::BinaryReader& reader, std::vector<int>& list);
    static void WriteBoolList(engine::BinaryWriter& writer, const std::vector<bool>& list);
    static void ReadBoolList(engine::BinaryReader& reader, std::vector<bool>& list);
    // A count as u16; throws for a count the format cannot hold.
    static void WriteCount(engine::BinaryWriter& writer, size_t count);

    // ---- blocks ----
    // n >= 1 times; 4 bytes for one, 12 + 2n otherwise.
    static constexpr uint64_t TimestampBlockBytes(int n) { return n == 1 ? 4 : 12 + 2ull * (n > 0 ? n : 0); }
    static void EncodeTimestamps(engine::BinaryWriter& writer, const std::vector<float>& times);
    static std::vector<float> DecodeTimestamps(engine::BinaryReader& reader, int count);
    // One position per time; 36 + 6n bytes.
    static void EncodePositions(engine::BinaryWriter& writer, const std::vector<float>& times,
                                const std::vector<glm::vec3>& positions);
    static std::vector<glm::vec3> DecodePositions(engine::BinaryReader& reader, const std::vector<float>& times);
    // 24 + 6n bytes.
    static void EncodeVelocities(engine::BinaryWriter& writer, const std::vector<glm::vec3>& velocities);
    static std::vector<glm::vec3> DecodeVelocities(engine::BinaryReader& reader, int count);
    // One 9-byte pack of a rotation and an angular velocity against the bounds.
    static void EncodeRotAndAngVel(engine::BinaryWriter& writer, const glm::quat& rotation,
                                   const glm::vec3& angularVelocity, const glm::vec3& minAngVel,
                                   const glm::vec3& maxAngVel);
    static void DecodeRotAndAngVel(engine::BinaryReader& reader, glm::quat& rotation, glm::vec3& angularVelocity,
                                   const glm::vec3& minAngVel, const glm::vec3& maxAngVel);
    // A rotation sequence as a position block of QuaternionToFixed values.
    static void EncodeRotations(engine::BinaryWriter& writer, const std::vector<float>& times,
                                const std::vector<glm::quat>& rotations);
    static std::vector<glm::quat> DecodeRotations(engine::BinaryReader& reader, const std::vector<float>& times);

    // The 12-bit codes of the rotation pack (exposed for the precision tables).
    static uint32_t RotationCode(float component);
    static uint32_t AngularCode(float value, float min, float max);

    // ---- interpolation (every mode is a clamped lerp; velocities and frame time unused) ----
    static float Clamp01(float x) { return x < 0 ? 0.0f : (x < 1 ? x : 1.0f); }
    static glm::vec3 ParabolicInterpolate(const glm::vec3& position0, const glm::vec3& velocity0,
                                          const glm::vec3& position1, const glm::vec3& velocity1, float t,
                                          float frametime);
    static glm::vec3 Interpolate(const glm::vec3& position0, const glm::vec3& velocity0, const glm::vec3& position1,
                                 const glm::vec3& velocity1, float t, float frametime);
    static glm::quat Interpolate(const glm::quat& rotation0, const glm::vec3& velocity0, const glm::quat& rotation1,
                                 const glm::vec3& velocity1, float t, float frametime);
    // Normalised linear interpolation along the shorter arc, t clamped to 0..1.
    static glm::quat Nlerp(const glm::quat& a, const glm::quat& b, float t);
};

}  // namespace vg
